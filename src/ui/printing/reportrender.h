#pragma once
// Lays a filled template out in pages and paints it on a printer or a PDF.
#include "printing/template.h"
#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace printing {

QPageLayout pageLayout(const PageSetup& page);

struct RenderResult
{
    bool ok = false;
    QString error;
    int pages = 0;
};

// Paints every page on `device` (a QPrinter or a QPdfWriter), with the
// template's page size, orientation and margins. Table header rows
// (<thead>) repeat on each page; page numbers go in a footer when the
// template asks for them.
RenderResult renderReport(const FilledReport& report, QPagedPaintDevice* device);
RenderResult renderPdf(const FilledReport& report, const QString& path);

} // namespace printing
