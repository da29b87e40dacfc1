#pragma once
// Conversion of database rows into list rows. It is a pure function of a
// column table, the visible columns and a few options, so a loader thread
// converts whole pages and the user-interface thread only appends ready rows.
#include "shell/cellformat.h"
#include "shell/columns.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <QStringList>
#include <limits>
#include <vector>

namespace db {
class ResultSet;
}

namespace shell {

// ---- sources of rows

// Read access to rows by column name; a NULL cell reads as an empty text.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnIndex(QStringView name) const = 0; // -1 when absent
    virtual bool isNull(int row, int col) const = 0;
    virtual QString text(int row, int col) const = 0;
};

// A fetched result set (the set must outlive this view).
class ResultSetRows final : public RowSource
{
public:
    explicit ResultSetRows(const db::ResultSet& rs) : m_rs(rs) {}
    int rowCount() const override;
    int columnIndex(QStringView name) const override;
    bool isNull(int row, int col) const override;
    QString text(int row, int col) const override;

private:
    const db::ResultSet& m_rs;
};

// Plain rows held in memory (files, tests). A null QString is a NULL cell.
class TableRows final : public RowSource
{
public:
    explicit TableRows(QStringList names) : m_names(std::move(names)) {}
    void addRow(QStringList cells) { m_rows.push_back(std::move(cells)); }
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(QStringView name) const override;
    bool isNull(int row, int col) const override;
    QString text(int row, int col) const override;

private:
    QStringList m_names;
    std::vector<QStringList> m_rows;
};

// ---- filling rules

// When a row counts as online by its node_updatetime.
enum class OnlineRule : quint8 {
    None,              // rows carry no online mark
    Within25Hours,     // fewer than 25 whole hours between now and the time
    Within1440Minutes, // the time is later than now minus 1440 minutes
};

struct FillOptions
{
    QString dataField;                    // field whose integer becomes the row data; empty = none
    OnlineRule online = OnlineRule::None;
    QDateTime now;                        // reference time for the online mark; invalid = at conversion
    UnitDisplay units = UnitDisplay::AsStored;
    QString rateField = QStringLiteral("rate");          // units per ton of the row's meter
    QString onlineField = QStringLiteral("node_updatetime");
    QString tonField = QStringLiteral("ton");            // summed for the list summaries
    QString lastTonField = QStringLiteral("last_ton");
    // Names for the id kinds (101 area, 102 block, 103 price scheme); an id
    // without a name shows the number.
    QHash<int, QHash<qint64, QString>> lookups;
    // The row's icon index (ListRow::icon): from `iconOf` when set, else the
    // integer of `iconField` when named; -1 (no icon) otherwise. `iconOf`
    // sees the whole source row, shown or not, and runs on the converting
    // thread, so it must only read what it captured.
    QString iconField;
    std::function<int(const RowSource& src, int row)> iconOf;
};

// One list row, already formatted. Everything a row shows lives in one block
// (cell ends, kept integers, then the texts back to back), so a 100,000-row
// list costs one allocation per row and sorting touches one block per row.
class ListRow
{
public:
    ListRow() = default;
    // Builds a row from its cell texts (concatenated), their end offsets and
    // the integers kept for its coded cells.
    ListRow(QStringView texts, const std::vector<quint32>& ends, const std::vector<qint64>& codes);

    int cellCount() const { return m_buf.isEmpty() ? 0 : int(m_buf.at(0).unicode()); }
    int codeCount() const { return m_buf.isEmpty() ? 0 : int(m_buf.at(1).unicode()); }
    QStringView cell(int i) const
    {
        if (i < 0 || i >= cellCount()) return {};
        const quint32 b = i == 0 ? 0 : end(i - 1);
        return QStringView(m_buf).sliced(textStart() + b, end(i) - b);
    }
    qint64 code(int slot) const; // kNoCode when absent
    // The same row with `cells` cells and `codes` integers (missing ones empty).
    ListRow resized(int cells, int codes) const;

    qint64 data = 0;   // the row's id or address
    qint8 online = -1; // -1 not marked, 0 offline, 1 online
    bool checked = false;
    qint16 icon = -1;  // index into the list's icons; -1 none

private:
    static constexpr int kHeader = 2;
    quint32 end(int i) const
    {
        const QChar* p = m_buf.constData() + kHeader + 2 * i;
        return quint32(p[0].unicode()) | (quint32(p[1].unicode()) << 16);
    }
    qsizetype textStart() const { return kHeader + 2 * cellCount() + 4 * codeCount(); }
    QString m_buf;
};

inline constexpr qint64 kNoCode = std::numeric_limits<qint64>::min();

// Rows converted from one page of a source.
struct RowBatch
{
    std::vector<ListRow> rows;
};

class RowConverter
{
public:
    RowConverter() = default;
    RowConverter(const ColumnTable& table, std::vector<int> tags, FillOptions options);

    // Converts every row of the source; `firstNumber` is the running number
    // of the first row (for "index" columns). Safe on any thread.
    RowBatch convert(const RowSource& src, int firstNumber = 1) const;
    // Converts one row of the source.
    ListRow convertRow(const RowSource& src, int row, int number) const;

    const std::vector<int>& tags() const { return m_tags; }
    const FillOptions& options() const { return m_opt; }

private:
    struct Binding;
    Binding bind(const RowSource& src) const;
    ListRow convertOne(const RowSource& src, const Binding& b, int row, int number, qint64 nowSecs) const;

    const ColumnTable* m_table = nullptr;
    std::vector<int> m_tags;
    FillOptions m_opt;
};

} // namespace shell
