#include "billing/exchangecommands.h"

#include "billing/frmexchangemeter.h"
#include "mainwindow/frmmain.h"

namespace billing {

// Registers the ActExchangeMeter handler and keeps its state in a heap ExchangeCommands, which is
// deleted when the main window is destroyed. The window is created on the first command and
// forwards customersChanged to the changed callback whenever one is set.
ExchangeCommands* installExchangeCommands(TFrmMain& mainWindow)
{
    auto* c = new ExchangeCommands;
    QObject::connect(&mainWindow, &QObject::destroyed, [c] { delete c; });
    TFrmMain* main = &mainWindow;
    mainWindow.setCommandHandler(u"ActExchangeMeter", [c, main] {
        if (!c->window) {
            c->window = new TFrmExchangeMeter(main->dm(), main->notifier(), main);
            QObject::connect(c->window, &TFrmExchangeMeter::customersChanged, c->window,
                             [c](const QList<qint64>& ids) {
                                 if (c->changed) c->changed(ids);
                             });
        }
        const mainwindow::CustomerSelection sel = main->customerSelection();
        c->window->setCustomer(sel.isEmpty() ? 0 : sel.ids.first());
        // A runner, when set, is used in place of the modal exec.
        if (c->runner)
            c->runner(*c->window);
        else
            c->window->exec();
    });
    return c;
}

} // namespace billing
