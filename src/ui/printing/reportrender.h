#pragma once
// Lays a filled template out in pages and paints it on a printer or a PDF.
#include "printing/template.h"
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QThread;

namespace printing {

QPageLayout pageLayout(const PageSetup& page);

// A filled template laid out in pages once, so a page can be painted on its
// own (the preview paints only the pages in view).
class ReportPages
{
public:
    // Laid out on the template's own paper.
    explicit ReportPages(const FilledReport& report);
    // Laid out in a paint area of `paintSize` units of 1/96 inch.
    ReportPages(const FilledReport& report, QSizeF paintSize);
    // In two steps for a long report: reading the HTML may run in a worker
    // thread; then moveToThread() there, and layOut() in the thread that
    // paints. Laid-out text holds fonts of its thread, so the layout itself
    // cannot be handed over.
    enum LayOutLater { Deferred };
    ReportPages(const FilledReport& report, LayOutLater);
    void moveToThread(QThread* thread);
    void layOut();

    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    bool ok() const;
    const QString& error() const; // the fill error, or why the page has no room
    int pageCount() const;
    // Paints page `index` (from 0) with the painter's origin at the top left
    // of the paint area; `scale` is device units per 1/96 inch.
    void paintPage(QPainter* painter, int index, qreal scale) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

struct RenderResult
{
    bool ok = false;
    QString error;
    int pages = 0;
};

// Paints every page on `device` (a QPrinter or a QPdfWriter), with the
// template's page size, orientation and margins. Table header rows
// (<thead>) repeat on each page; page numbers go in a footer when the
// template asks for them. The whole document is painted `copies` times in
// one job, each copy on new pages, for devices that cannot make copies
// themselves (PDF, many receipt printers). `pages` counts one copy.
RenderResult renderReport(const FilledReport& report, QPagedPaintDevice* device, int copies = 1);
RenderResult renderPdf(const FilledReport& report, const QString& path);

} // namespace printing
