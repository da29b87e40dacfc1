#include "printing/printcommands.h"

#include "billing/billingwindows.h"
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "printing/frmprint.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

using namespace Qt::StringLiterals;

namespace printing {

namespace {

int selectedCustomer(const TFrmMain& main)
{
    const mainwindow::CustomerSelection s = main.customerSelection();
    return !s.ids.isEmpty() ? int(s.ids.first()) : 0;
}

// A block stands for its area; without a selected node the first area.
int selectedArea(const TFrmMain& main)
{
    const mainwindow::AreaTarget t = main.areaTree() ? main.areaTree()->currentTarget() : mainwindow::AreaTarget{};
    return t.level < 0 ? 1 : int(t.buildingId);
}

} // namespace

void installPrintCommands(TFrmMain& mainWindow, TDM_TWO& dm, Notifier& notifier, BillingWindows* billing)
{
    TFrmMain* main = &mainWindow;
    TDM_TWO* session = &dm;
    Notifier* n = &notifier;
    mainWindow.setCommandHandler(u"ActPrintSetup", [main, session, n] {
        TFrmPrint* w = printwindow(*session, *n, main);
        w->setCustomer(selectedCustomer(*main));
        w->setArea(selectedArea(*main));
        w->show();
        w->raise();
        w->activateWindow();
    });
    mainWindow.setCommandHandler(u"ActPrint", [main, session, n] {
        const int customer = selectedCustomer(*main);
        if (customer <= 0) {
            n->showmsg(u"未选择用户"_s);
            return;
        }
        TFrmPrint* w = printwindow(*session, *n, main);
        w->setCustomer(customer);
        w->directprintex(session->gdirectprintindex, true, {}, QString());
    });
    if (billing) {
        billing->setReceiptPrinter([main, session, n](int customer) {
            TFrmPrint* w = printwindow(*session, *n, main);
            w->setCustomer(customer);
            w->directprintex(3, true, {}, QString());
        });
    }
}

} // namespace printing
