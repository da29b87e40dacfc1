#pragma once
// What the commands of the main window act on: in single mode the selected
// customer row, in multi-select mode every ticked row in list order.
#include <QList>

class Notifier;

namespace mainwindow {

struct CustomerSelection
{
    bool multi = false; // multi-select mode is on
    QList<qint64> ids;  // customer ids: the selected row, or the ticked rows
};

// The customers a command works on. When there are none the operator is told
// ("未选择用户" in single mode, "未选择用户!" in multi-select mode) and the
// result is empty.
QList<qint64> chosenCustomers(const CustomerSelection& selection, Notifier& notifier);

} // namespace mainwindow
