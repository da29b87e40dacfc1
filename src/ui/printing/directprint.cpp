#include "printing/directprint.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

using namespace Qt::StringLiterals;

namespace printing {

RenderResult printDirect(const FilledReport& report, int copies, QPrinter* printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            RenderResult r;
            r.error = u"没有可用的打印机"_s;
            return r;
        }
        own = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer = own.get();
    }
    copies = qMax(1, copies);
    // The copy count must be set before painting starts; a device that
    // ignores it would silently print one.
    if (printer->supportsMultipleCopies()) {
        printer->setCopyCount(copies);
        return renderReport(report, printer, 1);
    }
    printer->setCopyCount(1);
    return renderReport(report, printer, copies);
}

} // namespace printing
