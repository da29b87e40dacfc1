#pragma once
// "报表中心" and "充值打印" of the main window, and the receipt after a
// top-up: all through the run's print window.
#include <functional>

class TFrmMain;

namespace printing {

void installPrintCommands(TFrmMain& mainWindow);
// Prints the receipt of a customer's newest top-up (the top-up dialog's
// "确定并打印"), directly through the run's print window.
std::function<void(int customerId)> receiptPrinter(TFrmMain& mainWindow);

} // namespace printing
