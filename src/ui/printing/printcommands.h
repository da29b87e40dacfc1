#pragma once
// "报表中心" and "充值打印" of the main window, and the receipt after a
// top-up: all through the run's print window.
class BillingWindows;
class Notifier;
class TDM_TWO;
class TFrmMain;

namespace printing {

void installPrintCommands(TFrmMain& mainWindow, TDM_TWO& dm, Notifier& notifier, BillingWindows* billing);

} // namespace printing
