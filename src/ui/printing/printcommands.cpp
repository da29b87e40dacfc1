/*
 * Connects the main window's "ActPrintSetup" and "ActPrint" commands, and the top-up receipt
 * callback, to the run's single print window. Every path gets that window through printWindowFor,
 * which sets the customer before any print call. "ActPrintSetup" shows the window for the first
 * selected customer (0 when none) and the selected area. "ActPrint" prints entry gdirectprintindex
 * directly for the first chosen customer and does nothing when none is chosen.
 */
#include "printing/printcommands.h"

#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "printing/catalogue.h"
#include "printing/frmprint.h"
#include "shell/dmtwo.h"

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// A block stands for its area; without a selected node the first area.
int selectedArea(const TFrmMain& main)
{
    // Without an area tree a default AreaTarget is used, and its level decides between area 1 and
    // the node's buildingId.
    const mainwindow::AreaTarget t = main.areaTree() ? main.areaTree()->currentTarget() : mainwindow::AreaTarget{};
    return t.level < 0 ? 1 : int(t.buildingId);
}

TFrmPrint* printWindowFor(TFrmMain& main, int customerId)
{
    TFrmPrint* w = printwindow(main.dm(), main.notifier(), &main);
    w->setCustomer(customerId);
    return w;
}

} // namespace

void installPrintCommands(TFrmMain& mainWindow)
{
    TFrmMain* main = &mainWindow;
    // The handlers hold the main window by pointer, so it must outlive them.
    mainWindow.setCommandHandler(u"ActPrintSetup", [main] {
        const mainwindow::CustomerSelection s = main->customerSelection();
        TFrmPrint* w = printWindowFor(*main, s.isEmpty() ? 0 : int(s.ids.first()));
        w->setArea(selectedArea(*main));
        w->show();
        w->raise();
        w->activateWindow();
    });
    mainWindow.setCommandHandler(u"ActPrint", [main] {
        const QList<qint64> chosen = main->chosenCustomers();
        if (chosen.isEmpty()) return;
        // Empty summary dates and an empty detail query are passed, with direct set, so the report
        // goes to the printer.
        printWindowFor(*main, int(chosen.first()))->directprintex(main->dm().gdirectprintindex, true, {}, QString());
    });
}

std::function<void(int)> receiptPrinter(TFrmMain& mainWindow)
{
    TFrmMain* main = &mainWindow;
    return [main](int customer) {
        printWindowFor(*main, customer)->directprintex(kSaleReceiptReport, true, {}, QString());
    };
}

} // namespace printing
