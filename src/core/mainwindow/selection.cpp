/*
 * Turns a list model's selected or ticked rows into a CustomerSelection of ids and captions, tells
 * the operator when that selection is empty, and converts id lists to and from the "12,15,0" text
 * of the selection window. The batch helpers build the notes on repeats and unticked rows for a
 * closing message, and untick the customers a batch has finished.
 */
#include "mainwindow/selection.h"

#include "shell/columnmodel.h"
#include "shell/notifier.h"
#include "shell/strings.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace mainwindow {

QString CustomerSelection::caption(qsizetype i) const
{
    // An id with an empty or missing caption shows as its number: id 42 with no caption gives
    // "42".
    const QString c = i < captions.size() ? captions[i] : QString();
    return c.isEmpty() && i < ids.size() ? QString::number(ids[i]) : c;
}

void CustomerSelection::append(qint64 id, const QString& caption)
{
    // Captions stay beside their ids even when earlier rows brought none.
    while (captions.size() < ids.size()) captions << QString();
    ids << id;
    captions << caption;
}

CustomerSelection selectionOf(const shell::ColumnTableModel& model, bool multi, int currentRow)
{
    CustomerSelection s;
    s.multi = multi;
    if (multi) {
        // Rows come in checkedRows() order and are not merged, so a customer ticked on two rows is
        // listed twice; keepFirstOfEach drops such repeats.
        for (int row : model.checkedRows()) s.append(model.rowData(row), model.text(row, 0));
    } else if (currentRow >= 0 && currentRow < model.rowCount()) {
        s.append(model.rowData(currentRow), model.text(currentRow, 0));
    }
    return s;
}

bool checkChosen(const CustomerSelection& selection, Notifier& notifier)
{
    if (!selection.isEmpty()) return true;
    notifier.showmsg(selection.multi ? Str::text(Str::NoCustomerChosen) : Str::text(Str::NoRowSelected));
    return false;
}

QList<qint64> chosenCustomers(const CustomerSelection& selection, Notifier& notifier)
{
    return checkChosen(selection, notifier) ? selection.ids : QList<qint64>();
}

QString batchNotes(int duplicates, int unticked)
{
    QString s;
    if (duplicates > 0) s += u"\n"_s + Str::text(Str::DuplicatesSkipped).arg(duplicates);
    if (unticked > 0) s += u"\n"_s + Str::text(Str::DoneUnticked).arg(unticked);
    return s;
}

void untickCustomers(shell::ColumnTableModel& model, const QList<qint64>& ids)
{
    // Models without checkboxes are left as they are; the set keeps each row test constant-time
    // over long lists.
    if (ids.isEmpty() || !model.isCheckable()) return;
    const QSet<qint64> done(ids.cbegin(), ids.cend());
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        if (done.contains(model.rowData(row))) rows.push_back(row);
    model.setRowsChecked(rows, false);
}

QString idListText(const QList<qint64>& ids)
{
    QString s;
    for (qint64 id : ids) s += QString::number(id) + u',';
    // {12, 15} gives "12,15,0", and an empty list gives "0", which parseIdList reads back as an
    // empty list.
    return s + u'0';
}

std::optional<QList<qint64>> parseIdList(QStringView text)
{
    if (text.trimmed().isEmpty()) return std::nullopt;
    QList<qint64> ids;
    QSet<qint64> seen;
    for (QStringView part : text.split(u',')) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        // A part before the end that is not a number, as in "12,a,0", rejects the whole text, not
        // just that part.
        if (!ok) return std::nullopt;
        // Any id below 1, negative ones included, ends the list, and the parts after it are not
        // read: " 3, 5,3,0,x" gives [3, 5].
        if (id < 1) break;
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    return ids;
}

} // namespace mainwindow
