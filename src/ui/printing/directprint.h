#pragma once
// Printing without a dialog: receipts go straight to the printer.
#include "printing/reportrender.h"

class QPrinter;

namespace printing {

// Prints `report` on `printer`, or on the system's default printer when none
// is given ("没有可用的打印机" when there is none). Copies below 1 count as
// one; a device that cannot make copies itself gets each copy painted.
RenderResult printDirect(const FilledReport& report, int copies, QPrinter* printer = nullptr);

} // namespace printing
