#include "mainwindow/wiring.h"

#include "admin/admincommands.h"
#include "billing/billingwindows.h"
#include "billing/exchangecommands.h"
#include "devices/cardcommands.h"
#include "devices/cardwriter.h"
#include "devices/devicecommandui.h"
#include "mainwindow/columnchoice.h"
#include "mainwindow/commreactions.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/listsview.h"
#include "printing/printcommands.h"
#include "records/meterchangecommands.h"
#include "records/recordscommands.h"

namespace mainwindow {

void installCommands(TFrmMain& mainWindow)
{
    MainLists* lists = installListCommands(mainWindow);
    installColumnChoiceCommands(mainWindow, *lists);
    CommReactions* reactions = installCommReactions(mainWindow);
    devices::installDeviceCommands(mainWindow);
    billing::BillingWindows* billing = billing::installBillingCommands(mainWindow);
    printing::installPrintCommands(mainWindow);
    records::installRecordsCommands(mainWindow);
    admin::AdminWindows* admin = admin::installAdminCommands(mainWindow);
    devices::CardCommands* cards = devices::installCardCommands(mainWindow, *billing, *reactions);

    // Between subsystems: the top-up dialog prints its receipt through the
    // print window; an edited customer's row is read again in place, an added
    // one shows with its area, deleted ones leave the list.
    billing->setReceiptPrinter(printing::receiptPrinter(mainWindow));
    QObject::connect(billing, &billing::BillingWindows::customerChanged, lists,
                     [lists](int id) { lists->refreshCustomers({qint64(id)}); });
    QObject::connect(&cards->writer(), &devices::CardWriter::customerChanged, lists,
                     [lists](int id) { lists->refreshCustomers({qint64(id)}); });
    QObject::connect(billing, &billing::BillingWindows::customerAdded, lists,
                     [lists](int id) { lists->showAddedCustomer(id); });
    QObject::connect(billing, &billing::BillingWindows::customersRemoved, lists, [lists](const QList<int>& ids) {
        lists->removeCustomers(QList<qint64>(ids.begin(), ids.end()));
    });
    // Accepted or withdrawn customers show their new marks.
    QObject::connect(admin, &admin::AdminWindows::customersChanged, lists,
                     [lists](const QList<qint64>& ids) { lists->refreshCustomers(ids); });

    // Meter exchange and its change records.
    billing::installExchangeCommands(mainWindow)->changed = [lists](const QList<qint64>& ids) {
        lists->refreshCustomers(ids);
    };
    records::installMeterChangeCommands(mainWindow);
}

} // namespace mainwindow
