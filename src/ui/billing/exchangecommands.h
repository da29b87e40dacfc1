#pragma once
// "换表" (ActExchangeMeter) on the main window: the exchange window, created
// on first use and kept, opened with the selected customer (or none).
#include <QList>
#include <functional>

class QDialog;
class TFrmMain;

namespace billing {

class TFrmExchangeMeter;

struct ExchangeCommands
{
    TFrmExchangeMeter* window = nullptr;
    // How the window is run (tests answer it in place of the operator).
    std::function<int(QDialog&)> runner;
    // Told the customers an exchange changed (the main window's list reads them again).
    std::function<void(const QList<qint64>&)> changed;
};

ExchangeCommands* installExchangeCommands(TFrmMain& mainWindow);

} // namespace billing
