#pragma once
// A long list in a filled report: the table with a header whose body is a
// run of plain rows alike in everything but their text. Rich-text layout
// costs far too much per cell for summaries of thousands of rows, so the
// renderer lays out the table's header and one row of each height once and
// paints the run's rows itself.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace printing {

struct LongTable
{
    QString before;     // the HTML before the table
    int tablesBefore = 0; // tables that start before it, in document order
    QString tableOpen;  // "<table ...>"
    QString head;       // "<thead>...</thead>"
    QString rowOpen;    // "<tr ...>" of the run's rows
    QStringList cellOpen; // "<td ...>" of each column
    QList<QStringList> rows; // the run: each cell's text, entities decoded
    QString tailRows;   // body rows after the run (totals), as HTML
    QString after;      // "</table>" and the rest of the document

    int columns() const { return int(cellOpen.size()); }
    // The table's row of `texts` (escaped) in the run's cells.
    QString rowHtml(const QStringList& texts) const;
};

// The first table with a <thead> whose body starts with at least `minRows`
// plain rows: <td> cells holding text only, the same tags as the first row,
// as many cells as the header has columns. Nothing when there is none.
std::optional<LongTable> findLongTable(const QString& html, int minRows);

// Cell text as it shows: entities decoded, white space collapsed. Nothing
// for text with markup or an entity we do not know.
std::optional<QString> plainCellText(QStringView html);

} // namespace printing
