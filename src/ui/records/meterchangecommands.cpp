/*
 * Registers three command handlers on the main window. Both windows are created on first use with
 * the main window as parent, and they are kept in a MeterChangeCommands that is deleted together
 * with the main window. The handlers use the first selected customer, or 0 when nothing is
 * selected, and run the windows through the test runner when one is set.
 */
#include "records/meterchangecommands.h"

#include "mainwindow/frmmain.h"
#include "records/frmchangemeter.h"
#include "records/meterchange.h"

#include <QDate>

namespace records {

namespace {

qint64 selectedCustomer(const TFrmMain& main)
{
    const mainwindow::CustomerSelection sel = main.customerSelection();
    // Only the first id of a multiple selection is used.
    return sel.isEmpty() ? 0 : sel.ids.first();
}

int run(const MeterChangeCommands& c, QDialog& d)
{
    return c.runner ? c.runner(d) : d.exec();
}

} // namespace

MeterChangeCommands* installMeterChangeCommands(TFrmMain& mainWindow)
{
    auto* c = new MeterChangeCommands;
    QObject::connect(&mainWindow, &QObject::destroyed, [c] { delete c; });
    TFrmMain* main = &mainWindow;
    mainWindow.setCommandHandler(u"ActChangeMeterQry", [c, main] {
        if (!c->query) c->query = new TFrmChangeMeterQry(main->dm(), main->notifier(), main);
        run(*c, *c->query);
    });
    mainWindow.setCommandHandler(u"ActChangeMeterRecord", [c, main] {
        if (!c->records) c->records = new TFrmFrmChangeMeterRecord(main->dm(), main->notifier(), main);
        const qint64 id = selectedCustomer(*main);
        // Without a positive selection, -1 is passed on to the window.
        c->records->setCustomer(id > 0 ? id : -1);
        run(*c, *c->records);
    });
    mainWindow.setCommandHandler(u"ActClearLog", [main] {
        clearCustomerLogs(main->dm(), main->notifier(), selectedCustomer(*main), QDate::currentDate());
    });
    return c;
}

} // namespace records
