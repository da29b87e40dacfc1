#pragma once
// The customers a command acts on, in one form for every window: in single
// mode the selected row, in multi-select mode every ticked row in list order;
// the rule that tells the operator when none is chosen; and the id list
// "12,15,0" that the selection window's result is written as.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace mainwindow {

struct CustomerSelection
{
    bool multi = false;   // multi-select mode is on
    QList<qint64> ids;    // customer ids: the selected row, or the ticked rows
    QStringList captions; // the rows' captions beside `ids`; may be shorter

    bool isEmpty() const { return ids.isEmpty(); }
    // The caption of the i-th id, or the id as text when the list gave none.
    QString caption(qsizetype i) const;
    void append(qint64 id, const QString& caption);
};

// What a list offers to act on: the ticked rows when `multi`, otherwise the
// row `currentRow` (-1: none). Row data are the ids; the first column is the caption.
CustomerSelection selectionOf(const shell::ColumnTableModel& model, bool multi, int currentRow);

// The customers a command works on. When there are none the operator is told
// ("未选择用户" in single mode, "未选择用户!" in multi-select mode) and the
// result is empty.
QList<qint64> chosenCustomers(const CustomerSelection& selection, Notifier& notifier);
// The same check for commands that need the captions too: false (after the
// message) when nothing is chosen.
bool checkChosen(const CustomerSelection& selection, Notifier& notifier);

// ---- batches over the chosen customers

// Every batch acts once per customer, however often the list shows it: keeps
// the first row of each customer (`idOf(row)`), in order, and returns how
// many repeats it dropped.
template <typename Row, typename IdOf> int keepFirstOfEach(QList<Row>& rows, IdOf idOf)
{
    QSet<qint64> seen;
    QList<Row> kept;
    kept.reserve(rows.size());
    for (Row& r : rows)
        if (!seen.contains(qint64(idOf(r)))) {
            seen.insert(qint64(idOf(r)));
            kept.append(std::move(r));
        }
    const int dropped = int(rows.size() - kept.size());
    rows = std::move(kept);
    return dropped;
}

// What a batch adds to its closing message: the repeats it acted on once,
// and, when it stopped part-way over ticked rows, that the rows it did were
// unticked (so pressing the command again does not repeat them). Empty when
// there is nothing to say; otherwise starts with a line break.
QString batchNotes(int duplicates, int unticked);
// Unticks every row of the customers `ids` (all rows of a customer listed twice).
void untickCustomers(shell::ColumnTableModel& model, const QList<qint64>& ids);

// ---- the id list of the selection window

// "12,15,0": the ids joined by "," and closed by ",0".
QString idListText(const QList<qint64>& ids);
// Reads an id list: whole numbers separated by commas, blanks around them
// allowed. The list ends at the first number below 1 (the closing 0); an id
// given twice counts once. No value when the text is blank or a part before
// the end is not a whole number.
std::optional<QList<qint64>> parseIdList(QStringView text);

} // namespace mainwindow
