#include "printing/reportrender.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace printing {

QPageLayout pageLayout(const PageSetup& page)
{
    QPageSize size;
    struct Named { const char16_t* name; QPageSize::PageSizeId id; };
    static const Named named[] = {{u"A3", QPageSize::A3}, {u"A4", QPageSize::A4}, {u"A5", QPageSize::A5},
                                  {u"B5", QPageSize::B5}, {u"Letter", QPageSize::Letter}};
    for (const Named& n : named)
        if (page.sizeName == QString::fromUtf16(n.name))
            size = QPageSize(n.id);
    if (!size.isValid())
        size = QPageSize(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(page.marginLeftMm, page.marginTopMm, page.marginRightMm, page.marginBottomMm),
                       QPageLayout::Millimeter);
}

namespace {

const QString kDeviceError = u"无法打开打印设备"_s;

} // namespace

struct ReportPages::Impl
{
    // Layout happens at a fixed 96 dpi, so pixel sizes in a template mean
    // the same on screen, PDF and printer; painting scales to the device.
    QImage metrics{1, 1, QImage::Format_RGB32};
    QTextDocument doc;
    QFont font;
    bool pageNumbers = false;
    QSizeF paintSize;
    qreal width = 0, height = 0, footer = 0;
    int pages = 0;
    bool laidOut = false;
    QString error;

    // The HTML is read without a document layout, so no font is bound to
    // the reading thread.
    void read(const FilledReport& report, QSizeF size)
    {
        paintSize = size;
        pageNumbers = report.page.pageNumbers;
        if (!report.ok) {
            error = report.error;
            return;
        }
        font.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s, u"SimSun"_s});
        font.setPointSizeF(10);
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setHtml(report.html);
    }
};

namespace {

QSizeF templatePaintSize(const PageSetup& page) { return pageLayout(page).paintRect(QPageLayout::Inch).size() * 96; }

} // namespace

ReportPages::ReportPages(const FilledReport& report, QSizeF paintSize) : d(std::make_unique<Impl>())
{
    d->read(report, paintSize);
    layOut();
}

ReportPages::ReportPages(const FilledReport& report) : ReportPages(report, templatePaintSize(report.page)) {}

ReportPages::ReportPages(const FilledReport& report, LayOutLater) : d(std::make_unique<Impl>())
{
    d->read(report, templatePaintSize(report.page));
}

ReportPages::~ReportPages() = default;

void ReportPages::layOut()
{
    if (d->laidOut || !d->error.isEmpty())
        return;
    d->laidOut = true;
    d->metrics.setDotsPerMeterX(3780);
    d->metrics.setDotsPerMeterY(3780);
    d->doc.documentLayout()->setPaintDevice(&d->metrics);
    d->footer = d->pageNumbers ? QFontMetricsF(d->font, &d->metrics).height() * 1.5 : 0;
    d->width = d->paintSize.width();
    d->height = d->paintSize.height() - d->footer;
    if (d->width <= 0 || d->height <= 0) {
        d->error = u"页边距过大"_s;
        return;
    }
    d->doc.setPageSize(QSizeF(d->width, d->height));
    d->pages = d->doc.pageCount();
}

void ReportPages::moveToThread(QThread* thread) { d->doc.moveToThread(thread); }

bool ReportPages::ok() const { return d->error.isEmpty(); }
const QString& ReportPages::error() const { return d->error; }
int ReportPages::pageCount() const { return d->pages; }

void ReportPages::paintPage(QPainter* painter, int index, qreal scale) const
{
    if (index < 0 || index >= d->pages)
        return;
    painter->save();
    painter->scale(scale, scale);
    painter->translate(0, -index * d->height);
    // Black on white whatever the desktop's colour scheme: the paper is.
    const QRectF clip(0, index * d->height, d->width, d->height);
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    d->doc.documentLayout()->draw(painter, ctx);
    painter->restore();
    if (d->footer > 0) {
        // A point size on the painter follows the device's resolution; on
        // a 96 dpi screen the zoom still applies.
        const qreal s = scale * 96 / painter->device()->logicalDpiY();
        painter->save();
        painter->scale(s, s);
        painter->setFont(d->font);
        painter->setPen(Qt::black);
        painter->drawText(QRectF(0, d->height * scale / s, d->width * scale / s, d->footer * scale / s),
                          Qt::AlignCenter, u"第 %1 页 / 共 %2 页"_s.arg(index + 1).arg(d->pages));
        painter->restore();
    }
}

RenderResult renderReport(const FilledReport& report, QPagedPaintDevice* device, int copies)
{
    RenderResult r;
    if (!report.ok) {
        r.error = report.error;
        return r;
    }
    const QPageLayout layout = pageLayout(report.page);
    // The page must be set before layout: without it text is laid out in
    // character-wide columns.
    if (!layout.isValid() || !device->setPageLayout(layout)) {
        r.error = u"页面设置无效"_s;
        return r;
    }
    // Laid out in the paint area the device really has (a printer may widen
    // the margins to what it can reach).
    const qreal scale = device->logicalDpiY() / 96.0;
    const QRectF paint = device->pageLayout().paintRectPixels(device->logicalDpiY());
    const ReportPages pages(report, paint.size() / scale);
    if (!pages.ok()) {
        r.error = pages.error();
        return r;
    }

    copies = qMax(1, copies);
    QPainter painter;
    if (!painter.begin(device)) {
        r.error = kDeviceError;
        return r;
    }
    for (int c = 0; c < copies; ++c) {
        for (int i = 0; i < pages.pageCount(); ++i) {
            if ((c > 0 || i > 0) && !device->newPage()) {
                painter.end();
                r.error = kDeviceError;
                return r;
            }
            pages.paintPage(&painter, i, scale);
        }
    }
    if (!painter.end()) {
        r.error = u"打印失败"_s;
        return r;
    }
    r.ok = true;
    r.pages = pages.pageCount();
    return r;
}

RenderResult renderPdf(const FilledReport& report, const QString& path)
{
    RenderResult r;
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setCreator(u"tarn"_s);
        r = renderReport(report, &writer);
    }
    // The writer opens the file when painting starts; failing there means
    // the file, not a printer.
    if (!r.ok && r.error == kDeviceError)
        r.error = u"无法写入文件: "_s + path;
    if (r.ok && !QFile::exists(path)) {
        r.ok = false;
        r.error = u"无法写入文件: "_s + path;
    }
    return r;
}

} // namespace printing
