/*
 * Lays a filled HTML report out into pages at a fixed 96 dpi and paints them on a printer, a PDF
 * or any paged device. ReportPages reads the HTML; layOut then either lets QTextDocument paginate
 * the whole document, or, when findLongTable finds a long list, lays out a compact document
 * holding only a sizer row and blank rows and paginates it itself: text outside the list is cut
 * between lines, each list page starts with the header, and each row is painted from a recorded
 * blank row plus its own text. StretchRecorder records that blank row's borders and backgrounds
 * once. renderReport sets the page layout before laying out and paints every page for each copy.
 * renderPdf renders into memory and then replaces the file in one step.
 */
#include "printing/reportrender.h"

#include "printing/longtable.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace printing {

// Known size names map to Qt's page sizes; any other name uses widthMm by heightMm as an exact
// custom size. Margins are in millimetres. Example: "A4" gives QPageSize::A4 whatever the width
// and height fields hold.
QPageLayout pageLayout(const PageSetup& page)
{
    QPageSize size;
    struct Named { const char16_t* name; QPageSize::PageSizeId id; };
    static const Named named[] = {{u"A3", QPageSize::A3}, {u"A4", QPageSize::A4}, {u"A5", QPageSize::A5},
                                  {u"B5", QPageSize::B5}, {u"Letter", QPageSize::Letter}};
    for (const Named& n : named)
        if (page.sizeName == QString::fromUtf16(n.name))
            size = QPageSize(n.id);
    // A default QPageSize is invalid, so an unmatched name reaches this line. A zero width or
    // height gives an invalid size here too, so the layout is invalid and renderReport rejects it.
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

// Records what the document paints into one stretch of its height, so a
// blank row can be painted again and again without the whole table: a
// table paints the borders of every cell whatever the clip, and on a PDF
// each of them is written out.
class StretchRecorder : public QPaintDevice
{
public:
    struct Op
    {
        enum Kind { Rects, Lines, Path, Polygon } kind = Rects;
        QTransform transform;
        QPen pen;
        QBrush brush;
        QList<QRectF> rects;
        QList<QLineF> lines;
        QPainterPath path;
        QPolygonF polygon;
        QPaintEngine::PolygonDrawMode mode = QPaintEngine::OddEvenMode;
    };

    // The stretch is widened by 2 units on each side, so borders lying exactly on a row's edges
    // are still kept.
    StretchRecorder(QRectF stretch) : m_engine(this), m_stretch(stretch.adjusted(-2, -2, 2, 2)) {}
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
    const QList<Op>& ops() const { return m_ops; }

    // The painter's current transform is combined with each op's own, so a caller's translate
    // moves the whole recording. save and restore keep each op's pen and brush from leaking into
    // the next op.
    static void replay(QPainter* p, const QList<Op>& ops)
    {
        for (const Op& op : ops) {
            p->save();
            p->setTransform(op.transform, true);
            p->setPen(op.pen);
            p->setBrush(op.brush);
            switch (op.kind) {
            case Op::Rects: p->drawRects(op.rects.constData(), int(op.rects.size())); break;
            case Op::Lines: p->drawLines(op.lines.constData(), int(op.lines.size())); break;
            case Op::Path: p->drawPath(op.path); break;
            case Op::Polygon:
                if (op.mode == QPaintEngine::PolylineMode)
                    p->drawPolyline(op.polygon);
                else
                    p->drawPolygon(op.polygon, op.mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
                break;
            }
            p->restore();
        }
    }

protected:
    // The device is a 100000-pixel square at 96 dpi, large enough for the document's drawing to
    // fit on it.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 100000;
        case PdmHeight: return 100000;
        case PdmWidthMM: return 100000 * 254 / 960;
        case PdmHeightMM: return 100000 * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // AllFeatures makes QPainter pass drawing straight to this engine instead of emulating
        // features it would think are missing.
        explicit Engine(StretchRecorder* owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        // QPainter reports only the changed parts of its state, so the last pen, brush and
        // transform are kept here and copied into each op by start().
        void updateState(const QPaintEngineState& st) override
        {
            if (st.state() & DirtyPen)
                m_pen = st.pen();
            if (st.state() & DirtyBrush)
                m_brush = st.brush();
            if (st.state() & DirtyTransform)
                m_transform = st.transform();
        }
        // Pixmaps and text are not recorded. The blank rows hold only non-breaking spaces, and
        // paintRow paints each row's own text.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        void drawRects(const QRectF* rects, int count) override
        {
            Op op = start(Op::Rects);
            QRectF bounds;
            for (int i = 0; i < count; ++i) {
                op.rects << rects[i];
                bounds |= rects[i];
            }
            keep(op, bounds);
        }
        void drawLines(const QLineF* lines, int count) override
        {
            Op op = start(Op::Lines);
            QRectF bounds;
            for (int i = 0; i < count; ++i) {
                op.lines << lines[i];
                // Each line's box gets one unit of slack: a horizontal or vertical line has a box
                // of zero height or width, which would intersect nothing.
                bounds |= QRectF(lines[i].p1(), lines[i].p2()).normalized().adjusted(-1, -1, 1, 1);
            }
            keep(op, bounds);
        }
        void drawPath(const QPainterPath& path) override
        {
            Op op = start(Op::Path);
            op.path = path;
            keep(op, path.controlPointRect());
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            Op op = start(Op::Polygon);
            op.polygon = QPolygonF(QList<QPointF>(points, points + count));
            op.mode = mode;
            keep(op, op.polygon.boundingRect());
        }

    private:
        Op start(Op::Kind kind) const
        {
            Op op;
            op.kind = kind;
            op.transform = m_transform;
            op.pen = m_pen;
            op.brush = m_brush;
            return op;
        }
        // Bounds are mapped to device coordinates before the test, so only drawing that touches
        // the recorded row is kept; the rest of the table is dropped.
        void keep(Op& op, const QRectF& bounds)
        {
            if (m_transform.mapRect(bounds).intersects(m_owner->m_stretch))
                m_owner->m_ops.append(std::move(op));
        }
        StretchRecorder* m_owner;
        QPen m_pen;
        QBrush m_brush;
        QTransform m_transform;
    };

    Engine m_engine;
    QRectF m_stretch;
    QList<Op> m_ops;
};

struct ReportPages::Impl
{
    // Layout happens at a fixed 96 dpi, so pixel sizes in a template mean
    // the same on screen, PDF and printer; painting scales to the device.
    mutable QImage metrics{1, 1, QImage::Format_RGB32};
    // The 1×1 image is the 96 dpi device for every font metric and text layout; layOut sets its
    // resolution.
    QPaintDevice* device() const { return &metrics; }
    QTextDocument doc;
    QFont font;
    bool pageNumbers = false;
    QSizeF paintSize;
    // width and height are the page's paint area in 96 dpi units, less the footer; footer is the
    // height of the page-number strip, 0 without page numbers.
    qreal width = 0, height = 0, footer = 0;
    int pages = 0;
    bool laidOut = false;
    QString error;
    QString html; // as filled, for the plain layout when the long list cannot be used

    // ---- a long list painted row by row (see longtable.h)
    static constexpr int kMaxLines = 4;
    static constexpr int kMinRows = 60;
    std::optional<LongTable> list;
    QStringList sizerTexts; // the widest text of each column
    bool sizerMeasured = false;
    struct Column
    {
        qreal x = 0, w = 0, dy = 0;
        QFont font;
        QColor color = Qt::black;
        Qt::Alignment align = Qt::AlignLeft;
    };
    QList<Column> columns;
    // Each value is between 1 and kMaxLines and picks the blank row, and so the height, that row
    // uses.
    QList<quint8> rowLines;               // lines of each row of the list
    // Index k holds the blank row of k+1 lines.
    QList<qreal> stampTop, stampHeight;   // the blank rows of 1..kMaxLines lines
    QList<QList<StretchRecorder::Op>> stamps; // what painting each of them takes
    qreal headTop = 0, headHeight = 0;
    // A page is a list of pieces placed top to bottom: a stretch of the document, the list header,
    // or one list row.
    struct Piece
    {
        enum Kind { Doc, Head, Row } kind = Doc;
        qreal top = 0, bottom = 0; // Doc: the document's stretch shown
        int row = 0;               // Row: index into the list
        qreal at = 0;              // where it goes on the page
    };
    QList<QList<Piece>> layout; // pieces of each page

    // The HTML is read without a document layout, so no font is bound to
    // the reading thread.
    void read(const FilledReport& report, QSizeF size)
    {
        // A failed report only stores its error; layOut then does nothing, and ok() returns false.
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
        // The templates' shared rules, under each template's own.
        doc.setDefaultStyleSheet(report.styleSheet);
        html = report.html;
        // With a long list only the compact document is set; the full HTML is kept for the
        // fallback in layOut.
        list = findLongTable(html, kMinRows);
        doc.setHtml(list ? compactHtml() : html);
    }

    // The document with the list's rows left out: a row of the longest text
    // of each column (so the columns get the widths all rows would give
    // them), blank rows of 1..kMaxLines lines to paint under the text, and
    // one more blank row to measure the last of them.
    QString compactHtml()
    {
        // The texts are guessed only once; listLayout's corrected texts survive its rebuild of the
        // document.
        if (sizerTexts.isEmpty()) {
            // A first guess by characters, wide ones counting twice; the
            // layout measures and corrects it.
            sizerTexts = QStringList(list->columns());
            QList<int> widths(list->columns(), 0);
            for (const QStringList& row : list->rows) {
                for (int c = 0; c < list->columns(); ++c) {
                    const QString& t = row.at(c);
                    int w = 0;
                    for (QChar ch : t)
                        w += ch.unicode() >= 0x2E80 ? 2 : 1;
                    if (w > widths[c]) {
                        widths[c] = w;
                        sizerTexts[c] = t;
                    }
                }
            }
        }
        QStringList escaped;
        for (const QString& t : sizerTexts)
            escaped << t.toHtmlEscaped();
        // Table order: header rows, sizer row, blank rows of 1 to kMaxLines lines, one more
        // single-line blank row, then the table's tail rows.
        QString s = list->before + list->tableOpen + list->head + list->rowHtml(escaped);
        // k from 1 to 4 gives k lines, joined by <br>; k = 5 gives one line. That last row exists
        // so the 4-line row's height can be measured as the distance to its top.
        for (int k = 1; k <= kMaxLines + 1; ++k) {
            QString blank = u"&nbsp;"_s;
            for (int i = 1; i < (k > kMaxLines ? 1 : k); ++i)
                blank += u"<br>&nbsp;"_s;
            s += list->rowHtml(QStringList(list->columns(), blank));
        }
        return s + list->tailRows + list->after;
    }

    // QTextDocument paginates by itself; page i is then the stretch from i*height to (i+1)*height,
    // as paintPage paints it.
    void plainLayout()
    {
        doc.setPageSize(QSizeF(width, height));
        pages = doc.pageCount();
    }

    // Collects tables depth first, nested ones included; listLayout sorts them by position
    // afterwards.
    static void tablesIn(QTextFrame* frame, QList<QTextTable*>& out)
    {
        for (QTextFrame* child : frame->childFrames()) {
            if (auto* t = qobject_cast<QTextTable*>(child))
                out << t;
            tablesIn(child, out);
        }
    }

    // Top of a row's cell boxes: its first cell's text less the cell's
    // padding and border.
    qreal rowTop(QTextTable* t, int row) const
    {
        // The cell's own top padding and border are used when set, otherwise the table's.
        const QTextTableCell cell = t->cellAt(row, 0);
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const QTextTableFormat tf = t->format();
        const qreal pad = cf.hasProperty(QTextFormat::TableCellTopPadding) ? cf.topPadding() : tf.cellPadding();
        const qreal border = cf.hasProperty(QTextFormat::TableCellTopBorder) ? cf.topBorder() : tf.border();
        return doc.documentLayout()->blockBoundingRect(cell.firstCursorPosition().block()).top() - pad - border;
    }

    bool listLayout()
    {
        doc.setTextWidth(width);
        QList<QTextTable*> tables;
        tablesIn(doc.rootFrame(), tables);
        std::sort(tables.begin(), tables.end(),
                  [](QTextTable* a, QTextTable* b) { return a->firstPosition() < b->firstPosition(); });
        // The list's table is picked by its position among the tables. A missing table or a column
        // mismatch means the HTML did not take the expected shape, and the caller falls back to
        // the whole document.
        QTextTable* t = tables.value(list->tablesBefore);
        if (!t || t->columns() != list->columns())
            return false;
        const int head = t->format().headerRowCount();
        // Example with one header row: sizer row 1, blank rows 2 to 5, the extra blank row 6,
        // tailRow 7.
        const int sizer = head, stamp1 = head + 1, tailRow = head + 2 + kMaxLines;
        if (head < 1 || t->rows() < tailRow)
            return false;
        // Spanned cells would break the per-column geometry taken from the sizer row, so any span
        // rejects the list.
        for (int r = sizer; r < tailRow; ++r)
            for (int c = 0; c < t->columns(); ++c)
                if (t->cellAt(r, c).rowSpan() != 1 || t->cellAt(r, c).columnSpan() != 1)
                    return false;

        headTop = rowTop(t, 0);
        headHeight = rowTop(t, sizer) - headTop;
        stampTop.clear();
        stampHeight.clear();
        for (int k = 0; k < kMaxLines; ++k) {
            stampTop << rowTop(t, stamp1 + k);
            // A blank row's height is the next row's top minus its own; for the 4-line row the
            // next row is the extra blank row.
            stampHeight << rowTop(t, stamp1 + k + 1) - stampTop.last();
        }
        stamps.clear();
        for (int k = 0; k < kMaxLines; ++k)
            stamps << record(stampTop[k], stampTop[k] + stampHeight[k]);
        // What follows the list starts where a row after the last blank one
        // would: the extra blank row is as tall as the first.
        const qreal tailTop = rowTop(t, stamp1 + kMaxLines) + stampHeight.first();

        columns.clear();
        const qreal sizerTop = rowTop(t, sizer);
        for (int c = 0; c < t->columns(); ++c) {
            // Each column's x and width come from the sizer cell's text area; dy is that text's
            // offset below the row's top.
            const QTextBlock b = t->cellAt(sizer, c).firstCursorPosition().block();
            const QRectF r = doc.documentLayout()->blockBoundingRect(b);
            Column col;
            col.x = r.left();
            col.w = r.width();
            col.dy = r.top() - sizerTop;
            // An empty cell has no fragment, so the block's own character format is used.
            const QTextCharFormat cf = b.begin() != b.end() ? b.begin().fragment().charFormat() : b.charFormat();
            col.font = cf.font().resolve(doc.defaultFont());
            if (cf.foreground().style() != Qt::NoBrush)
                col.color = cf.foreground().color();
            const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
            // Any alignment is reduced to right, centre or left, in that order of precedence.
            col.align = (a & Qt::AlignRight) ? Qt::AlignRight : (a & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
            if (col.w <= 0)
                return false;
            columns << col;
        }
        QList<QFontMetricsF> fms;
        for (const Column& col : columns)
            fms << QFontMetricsF(col.font, &metrics);
        // Measured only once. If any row is more than 0.01 wider than the guessed widest text, the
        // document is rebuilt and laid out again; the flag makes that second pass skip this step,
        // so the recursion is one level deep.
        if (!sizerMeasured) {
            // The columns get their widths from the widest text, as they
            // would with every row in the table.
            sizerMeasured = true;
            bool changed = false;
            for (int c = 0; c < columns.size(); ++c) {
                qreal widest = fms[c].horizontalAdvance(sizerTexts.at(c));
                for (const QStringList& row : list->rows) {
                    const qreal w = fms[c].horizontalAdvance(row.at(c));
                    if (w > widest + 0.01) {
                        widest = w;
                        sizerTexts[c] = row.at(c);
                        changed = true;
                    }
                }
            }
            if (changed) {
                doc.setHtml(compactHtml());
                return listLayout();
            }
        }
        rowLines.resize(list->rows.size());
        for (qsizetype i = 0; i < list->rows.size(); ++i) {
            int lines = 1;
            const QStringList& row = list->rows.at(i);
            for (int c = 0; c < columns.size(); ++c) {
                const QString& text = row.at(c);
                // Empty text, and text whose width fits the column, keeps the row at one line
                // without a layout.
                if (text.isEmpty() || fms[c].horizontalAdvance(text) <= columns[c].w)
                    continue;
                QTextLayout lay(text, columns[c].font, device());
                // Up to kMaxLines+1 lines are laid out, then clamped: longer text uses the tallest
                // blank row, and paintRow lays out only that many lines.
                lines = std::max(lines, cellLayout(lay, columns[c], kMaxLines + 1));
            }
            rowLines[i] = quint8(std::clamp(lines, 1, kMaxLines));
        }

        // Places where a page may end outside the list: between lines.
        QList<qreal> cuts;
        // Possible cuts are the top of each line and the bottom of each block outside the stretch
        // from the header's top to tailTop; that stretch is placed by the row loop, never cut
        // here.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QRectF r = doc.documentLayout()->blockBoundingRect(b);
            if (r.top() >= headTop && r.top() < tailTop)
                continue;
            if (const QTextLayout* lay = b.layout())
                for (int i = 0; i < lay->lineCount(); ++i)
                    cuts << r.top() + lay->lineAt(i).y();
            cuts << r.bottom();
        }
        std::sort(cuts.begin(), cuts.end());

        layout.clear();
        layout.append(QList<Piece>());
        qreal y = 0;
        const auto newPage = [&] {
            layout.append(QList<Piece>());
            y = 0;
        };
        // Places the document stretch from top to bottom, breaking at the last cut no lower than
        // the room left. Example: height 1000, y 900, stretch 0 to 300, cuts at 80 and 120: room
        // is 100, so the piece from 0 to 80 goes at 900, a new page starts, and the piece from 80
        // to 300 goes at 0.
        const auto flow = [&](qreal top, qreal bottom) {
            while (bottom - top > 0.5) {
                const qreal room = height - y;
                if (bottom - top <= room) {
                    layout.last().append({Piece::Doc, top, bottom, 0, y});
                    y += bottom - top;
                    return;
                }
                auto it = std::upper_bound(cuts.cbegin(), cuts.cend(), top + room);
                qreal cut = it == cuts.cbegin() ? top : *(it - 1);
                // With no cut inside the room, a partly filled page gives way to a fresh one; on
                // an empty page the stretch is split at the page height.
                if (cut <= top + 0.5) {
                    if (y > 0) {
                        newPage();
                        continue;
                    }
                    cut = top + room; // a single line taller than the page
                }
                layout.last().append({Piece::Doc, top, cut, 0, y});
                newPage();
                top = cut;
            }
        };
        flow(0, headTop);
        for (qsizetype i = 0; i < list->rows.size(); ++i) {
            const qreal h = stampHeight.at(rowLines.at(i) - 1);
            // The first row, and any row that overflows, starts a list page, which repeats the
            // header above it.
            const bool startsPage = i == 0 || y + h > height;
            // A row whose header and row together do not fit moves to a new page, unless the page
            // is still empty.
            if (startsPage && (y + headHeight + h > height) && y > 0)
                newPage();
            if (startsPage || y == 0) {
                layout.last().append({Piece::Head, 0, 0, 0, y});
                y += headHeight;
            }
            layout.last().append({Piece::Row, 0, 0, int(i), y});
            y += h;
        }
        // The document after the list, from tailTop to its end, flows on below the last row.
        flow(tailTop, doc.size().height());
        // A trailing page left without pieces is dropped.
        if (layout.last().isEmpty() && layout.size() > 1)
            layout.removeLast();
        pages = int(layout.size());
        return true;
    }

    // Lays a cell's text out as the document would: the layout is made
    // with the column's font on the same 96 dpi device, wrapped at words or
    // anywhere. Returns the lines.
    static int cellLayout(QTextLayout& lay, const Column& col, int maxLines)
    {
        QTextOption opt(col.align);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        lay.setTextOption(opt);
        lay.beginLayout();
        qreal y = 0;
        int n = 0;
        while (n < maxLines) {
            QTextLine line = lay.createLine();
            if (!line.isValid())
                break;
            // The 0.01 of slack keeps text that horizontalAdvance measured as exactly fitting from
            // wrapping.
            line.setLineWidth(col.w + 0.01);
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++n;
        }
        lay.endLayout();
        return n;
    }

    // Shifts the document so the stretch's top lands at `at` and clips to the stretch; ctx.clip
    // also limits what the layout draws.
    void paintDoc(QPainter* p, qreal top, qreal bottom, qreal at) const
    {
        p->save();
        p->translate(0, at - top);
        const QRectF clip(0, top, width, bottom - top);
        p->setClipRect(clip, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(p, ctx);
        p->restore();
    }

    // Painted in place, so the ops keep document coordinates; paintRow translates by at minus the
    // blank row's top.
    QList<StretchRecorder::Op> record(qreal top, qreal bottom) const
    {
        StretchRecorder rec(QRectF(0, top, width, bottom - top));
        QPainter p(&rec);
        paintDoc(&p, top, bottom, top);
        p.end();
        return rec.ops();
    }

    // Two passes, each clipped to the row: the recorded blank row for borders and backgrounds,
    // then each cell's text laid out again at its column's x and dy. A colour other than black is
    // applied as one format range over the whole text.
    void paintRow(QPainter* p, int row, qreal at) const
    {
        const int lines = rowLines.at(row);
        const qreal top = stampTop.at(lines - 1), h = stampHeight.at(lines - 1);
        p->save();
        p->setClipRect(QRectF(0, at, width, h), Qt::IntersectClip);
        p->translate(0, at - top);
        StretchRecorder::replay(p, stamps.at(lines - 1));
        p->restore();
        const QStringList& texts = list->rows.at(row);
        p->save();
        p->setClipRect(QRectF(0, at, width, h), Qt::IntersectClip);
        p->setPen(Qt::black);
        for (int c = 0; c < columns.size(); ++c) {
            const Column& col = columns.at(c);
            if (texts.at(c).isEmpty())
                continue;
            QTextLayout lay(texts.at(c), col.font, device());
            cellLayout(lay, col, lines);
            QList<QTextLayout::FormatRange> color;
            if (col.color != Qt::black) {
                QTextLayout::FormatRange fr;
                fr.start = 0;
                fr.length = int(texts.at(c).size());
                fr.format.setForeground(col.color);
                color << fr;
            }
            lay.draw(p, QPointF(col.x, at + col.dy), color);
        }
        p->restore();
    }
};

namespace {

// The paint area in inches times 96 gives its size in layout pixels. Example: an A4 page, 210 mm
// wide, with 10 mm left and right margins gives 190 mm, about 7.48 inches, or about 718 pixels.
QSizeF templatePaintSize(const PageSetup& page) { return pageLayout(page).paintRect(QPageLayout::Inch).size() * 96; }

} // namespace

// This constructor lays out at once; the LayOutLater form only reads, so moveToThread can come
// before layOut.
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
    // Runs once; a read error or an earlier layout skips it.
    if (d->laidOut || !d->error.isEmpty())
        return;
    d->laidOut = true;
    // 3780 dots per metre is 96 dpi, since 96 / 0.0254 ≈ 3779.5.
    d->metrics.setDotsPerMeterX(3780);
    d->metrics.setDotsPerMeterY(3780);
    d->doc.documentLayout()->setPaintDevice(&d->metrics);
    // With page numbers the footer is 1.5 line heights of the report font.
    d->footer = d->pageNumbers ? QFontMetricsF(d->font, &d->metrics).height() * 1.5 : 0;
    d->width = d->paintSize.width();
    d->height = d->paintSize.height() - d->footer;
    // Margins that leave no paint area fail the whole report.
    if (d->width <= 0 || d->height <= 0) {
        d->error = u"页边距过大"_s;
        return;
    }
    // A failed list layout falls back to the whole HTML and the plain layout.
    if (d->list && !d->listLayout()) {
        // Not the shape we paint ourselves after all: the whole document.
        d->list.reset();
        d->doc.setHtml(d->html);
    }
    if (!d->list)
        d->plainLayout();
}

void ReportPages::moveToThread(QThread* thread) { d->doc.moveToThread(thread); }

bool ReportPages::ok() const { return d->error.isEmpty(); }
const QString& ReportPages::error() const { return d->error; }
int ReportPages::pageCount() const { return d->pages; }

void ReportPages::paintPage(QPainter* painter, int index, qreal scale) const
{
    // Indexes out of range paint nothing.
    if (index < 0 || index >= d->pages)
        return;
    painter->save();
    // Layout is in 96 dpi units; the scale maps them to the device.
    painter->scale(scale, scale);
    if (d->list) {
        // The clip keeps pieces out of the footer strip.
        painter->setClipRect(QRectF(0, 0, d->width, d->height), Qt::IntersectClip);
        for (const Impl::Piece& piece : d->layout.at(index)) {
            switch (piece.kind) {
            case Impl::Piece::Doc: d->paintDoc(painter, piece.top, piece.bottom, piece.at); break;
            case Impl::Piece::Head: d->paintDoc(painter, d->headTop, d->headTop + d->headHeight, piece.at); break;
            case Impl::Piece::Row: d->paintRow(painter, piece.row, piece.at); break;
            }
        }
    } else {
        // Black on white whatever the desktop's colour scheme: the paper is.
        d->paintDoc(painter, index * d->height, (index + 1) * d->height, 0);
    }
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
    // The pages are laid out in the device's real paint area, converted to 96 dpi units.
    const ReportPages pages(report, paint.size() / scale);
    if (!pages.ok()) {
        r.error = pages.error();
        return r;
    }

    // A copy count below 1 prints once.
    copies = qMax(1, copies);
    QPainter painter;
    if (!painter.begin(device)) {
        r.error = kDeviceError;
        return r;
    }
    for (int c = 0; c < copies; ++c) {
        for (int i = 0; i < pages.pageCount(); ++i) {
            // A new page comes before every page but the very first; each copy prints all pages in
            // order.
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
    // The page count is for one copy.
    r.pages = pages.pageCount();
    return r;
}

RenderResult renderPdf(const FilledReport& report, const QString& path)
{
    // Laid out in memory, then written to a temporary file beside the target
    // and renamed over it when complete: a failed export leaves the old file,
    // or none, never half a PDF. The write is unbuffered and counted, as a
    // short write (a full disk) would otherwise pass unnoticed.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    RenderResult r;
    {
        QPdfWriter writer(&pdf);
        // The PDF is written at 300 dpi; renderReport scales the 96 dpi layout to it.
        writer.setResolution(300);
        writer.setCreator(u"tarn"_s);
        // The writer is destroyed before the buffer is read.
        r = renderReport(report, &writer);
    }
    if (!r.ok) return r;
    QSaveFile file(path);
    // commit renames the temporary file over the target only when the whole buffer was written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(pdf.data()) == pdf.data().size() &&
        file.commit())
        return r;
    // Discards the temporary file and leaves any existing target as it was.
    file.cancelWriting();
    r.ok = false;
    r.error = u"无法写入文件: "_s + path;
    return r;
}

} // namespace printing
