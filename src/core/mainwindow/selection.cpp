#include "mainwindow/selection.h"

#include "shell/notifier.h"
#include "shell/strings.h"

namespace mainwindow {

QList<qint64> chosenCustomers(const CustomerSelection& selection, Notifier& notifier)
{
    if (selection.ids.isEmpty()) {
        notifier.showmsg(selection.multi ? Str::text(Str::NoCustomerChosen) : QStringLiteral("未选择用户"));
        return {};
    }
    return selection.ids;
}

} // namespace mainwindow
