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

RenderResult renderReport(const FilledReport& report, QPagedPaintDevice* device)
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
    // Layout happens at a fixed 96 dpi, so pixel sizes in a template mean
    // the same on screen, PDF and printer; painting scales to the device.
    QImage metrics(1, 1, QImage::Format_RGB32);
    metrics.setDotsPerMeterX(3780);
    metrics.setDotsPerMeterY(3780);
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&metrics);
    QFont font;
    font.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s, u"SimSun"_s});
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(report.html);

    const qreal scale = qreal(device->logicalDpiY()) / metrics.logicalDpiY();
    const QRectF paint = device->pageLayout().paintRectPixels(device->logicalDpiY());
    const qreal width = paint.width() / scale;
    const qreal footer = report.page.pageNumbers ? QFontMetricsF(font, &metrics).height() * 1.5 : 0;
    const qreal height = paint.height() / scale - footer;
    if (width <= 0 || height <= 0) {
        r.error = u"页边距过大"_s;
        return r;
    }
    doc.setPageSize(QSizeF(width, height));
    const int pages = doc.pageCount();

    QPainter painter;
    if (!painter.begin(device)) {
        r.error = u"无法打开打印设备"_s;
        return r;
    }
    painter.scale(scale, scale);
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device->newPage()) {
            painter.end();
            r.error = u"无法打开打印设备"_s;
            return r;
        }
        painter.save();
        painter.translate(0, -i * height);
        doc.drawContents(&painter, QRectF(0, i * height, width, height));
        painter.restore();
        if (footer > 0) {
            // In device units: a point size on the painter already follows
            // the device's resolution.
            painter.save();
            painter.resetTransform();
            painter.setFont(font);
            painter.drawText(QRectF(0, height * scale, width * scale, footer * scale), Qt::AlignCenter,
                             u"第 %1 页 / 共 %2 页"_s.arg(i + 1).arg(pages));
            painter.restore();
        }
    }
    if (!painter.end()) {
        r.error = u"打印失败"_s;
        return r;
    }
    r.ok = true;
    r.pages = pages;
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
    if (r.ok && !QFile::exists(path)) {
        r.ok = false;
        r.error = u"无法写入文件: "_s + path;
    }
    return r;
}

} // namespace printing
