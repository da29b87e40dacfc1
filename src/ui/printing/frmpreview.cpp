/*
 * ReportView draws a filled report's pages one under another on a scrolling surface, turns the
 * template's paper size from millimetres into screen pixels at the chosen zoom, and works out the
 * current page from the scroll position. FrmPreview places that view under a toolbar and builds
 * the ReportPages in a background job. The finished object is moved to the window's thread, laid
 * out there and passed to the view through showPages. The navigation actions stay disabled until
 * then. Printing and PDF export work from the stored FilledReport, not from the pages on screen,
 * and errors go to the notifier.
 */
#include "printing/frmpreview.h"

#include "exchange/filedialogs.h"
#include "printing/directprint.h"
#include "shell/job.h"
#include "shell/notifier.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QThread>
#include <QtMath>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

constexpr int kGap = 16; // screen pixels around and between pages
// 96 pixels per inch divided by 25.4 mm per inch, so a 210 mm wide sheet is about 793.7 px at zoom
// 1.
constexpr qreal kPixelsPerMm = 96 / 25.4;

} // namespace

// ================================================================ page view

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(u"ReportView"_s);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

void ReportView::setPages(std::shared_ptr<const ReportPages> pages, const PageSetup& page)
{
    m_pages = std::move(pages);
    // The paint rect's top-left is the margin offset; paintEvent adds it so page content lands
    // inside the printable area.
    const QPageLayout layout = pageLayout(page);
    m_paperMm = layout.fullRect(QPageLayout::Millimeter).size();
    m_paintOffsetMm = layout.paintRect(QPageLayout::Millimeter).topLeft();
    relayout();
    // Keeps the page being read when it still exists. With no pages the bound is qBound(0,
    // m_current, 0), which gives 0.
    setCurrentPage(qBound(pageCount() > 0 ? 1 : 0, m_current, pageCount()));
    viewport()->update();
}

// A failed layout counts as zero pages, so paintEvent draws nothing and every navigation action
// ends up disabled.
int ReportView::pageCount() const { return m_pages && m_pages->ok() ? m_pages->pageCount() : 0; }

QSizeF ReportView::pageSizePixels() const { return m_paperMm * kPixelsPerMm * m_zoom; }

// Each page takes its height plus one gap, so page i (from 0) starts at kGap + i * stride.
qreal ReportView::pageStride() const { return pageSizePixels().height() + kGap; }

void ReportView::setZoomMode(Zoom mode)
{
    m_mode = mode;
    relayout();
}

void ReportView::zoomIn()
{
    m_mode = Zoom::Fixed;
    // Switching to Fixed stops relayout from recomputing a fit zoom; each step multiplies by 1.25,
    // up to 8 (zoomOut stops at 0.1).
    m_zoom = qMin(m_zoom * 1.25, 8.0);
    relayout();
}

void ReportView::zoomOut()
{
    m_mode = Zoom::Fixed;
    m_zoom = qMax(m_zoom / 1.25, 0.1);
    relayout();
}

void ReportView::relayout()
{
    const QSize vp = viewport()->size();
    // Fit modes recompute the zoom on every relayout, including resizes. Example: an 800 px wide
    // viewport and 210 mm paper (793.7 px) give byWidth = (800 - 32) / 793.7 ≈ 0.97. WholePage
    // also takes the height ratio into account and uses the smaller one. The 0.1 floor keeps a
    // tiny viewport from producing a zoom of zero or less.
    if (!m_paperMm.isEmpty() && m_mode != Zoom::Fixed) {
        const QSizeF paper = m_paperMm * kPixelsPerMm;
        const qreal byWidth = (vp.width() - 2 * kGap) / paper.width();
        const qreal byHeight = (vp.height() - 2 * kGap) / paper.height();
        m_zoom = qMax(0.1, m_mode == Zoom::FitWidth ? byWidth : qMin(byWidth, byHeight));
    }
    const QSizeF page = pageSizePixels();
    const int contentWidth = qRound(page.width()) + 2 * kGap;
    // One leading gap plus one stride per page. For example, 3 pages 1000 px tall give 3 * 1016 +
    // 16 = 3064 px.
    const int contentHeight = pageCount() > 0 ? qCeil(pageCount() * pageStride()) + kGap : 0;
    // The page being read stays in view across zoom changes, whatever the
    // new ranges do to the scroll position meanwhile.
    const int reading = m_current;
    // Setting the ranges can clamp the scroll value and call scrollContentsBy; the flag stops that
    // from changing the current page halfway through.
    m_scrolling = true;
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, qMax(0, contentHeight - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    m_scrolling = false;
    if (reading > 0)
        setCurrentPage(reading);
    viewport()->update();
}

void ReportView::setCurrentPage(int page)
{
    if (pageCount() == 0) {
        setCurrent(0);
        return;
    }
    page = qBound(1, page, pageCount());
    m_scrolling = true;
    // Scrolling to (page - 1) * stride puts that page's top edge kGap pixels below the top of the
    // viewport.
    verticalScrollBar()->setValue(qRound((page - 1) * pageStride()));
    m_scrolling = false;
    setCurrent(page);
}

// The signal is emitted only on a real change, so repeated scroll events do not refresh the
// toolbar each time.
void ReportView::setCurrent(int page)
{
    if (page == m_current)
        return;
    m_current = page;
    Q_EMIT currentPageChanged(page);
}

void ReportView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_scrolling || pageCount() == 0)
        return;
    // The page that holds the upper third of the view is the one being read.
    const qreal y = verticalScrollBar()->value() + viewport()->height() / 3.0;
    setCurrent(qBound(1, int(y / pageStride()) + 1, pageCount()));
}

void ReportView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ReportView::paintEvent(QPaintEvent*)
{
    if (pageCount() == 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF page = pageSizePixels();
    // A page narrower than the viewport is centred; a wider one starts kGap from the left and
    // moves with the horizontal scroll bar.
    const qreal left = qMax<qreal>(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const qreal top = kGap - verticalScrollBar()->value();
    // Skips pages wholly above the view. With top = 16 - 2100 and a stride of 1016, the loop
    // starts at index 2. It stops at the first page that begins below the viewport.
    const int first = qMax(0, int(-top / pageStride()));
    for (int i = first; i < pageCount(); ++i) {
        const QRectF paper(left, top + i * pageStride(), page.width(), page.height());
        if (paper.top() > viewport()->height())
            break;
        painter.fillRect(paper.translated(3, 3), palette().shadow());
        painter.fillRect(paper, Qt::white);
        painter.save();
        painter.setClipRect(paper);
        // The clip keeps content on the paper. The origin moves to the printable area, with the
        // millimetre offset scaled by the same factor as the paper, and paintPage draws page i at
        // m_zoom.
        painter.translate(paper.topLeft() + m_paintOffsetMm * kPixelsPerMm * m_zoom);
        m_pages->paintPage(&painter, i, m_zoom);
        painter.restore();
    }
}

// ================================================================ window

FrmPreview::FrmPreview(const FilledReport& report, Notifier& n, QWidget* parent)
    : QDialog(parent), m_report(report), m_n(n)
{
    setObjectName(u"FrmPreview"_s);
    setWindowTitle(u"打印预览"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 700);

    m_view = new ReportView(this);
    // The label and the four navigation actions are refreshed whenever scrolling or a jump changes
    // the page.
    connect(m_view, &ReportView::currentPageChanged, this, &FrmPreview::updateNavigation);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        a->setIconText(text); // a tool button would drop the "..."
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // These jumps rely on setCurrentPage clamping to 1..pageCount, so "上一页" on page 1 stays on
    // page 1.
    m_first = add(u"ActFirst"_s, u"首页"_s, [this] { m_view->setCurrentPage(1); });
    m_previous = add(u"ActPrior"_s, u"上一页"_s, [this] { m_view->setCurrentPage(currentPage() - 1); });
    m_next = add(u"ActNext"_s, u"下一页"_s, [this] { m_view->setCurrentPage(currentPage() + 1); });
    m_last = add(u"ActLast"_s, u"末页"_s, [this] { m_view->setCurrentPage(pageCount()); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(u"LabelPage"_s);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    add(u"ActZoomIn"_s, u"放大"_s, [this] { m_view->zoomIn(); });
    add(u"ActZoomOut"_s, u"缩小"_s, [this] { m_view->zoomOut(); });
    add(u"ActFitWidth"_s, u"适合宽度"_s, [this] { m_view->setZoomMode(ReportView::Zoom::FitWidth); });
    add(u"ActWholePage"_s, u"整页"_s, [this] { m_view->setZoomMode(ReportView::Zoom::WholePage); });
    bar->addSeparator();
    add(u"ActPrint"_s, u"打印..."_s, [this] { printWithDialog(); });
    add(u"ActExport"_s, u"导出PDF..."_s, [this] { exportWithDialog(); });
    add(u"ActClose"_s, u"关闭"_s, [this] { reject(); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(bar);
    root->addWidget(m_view, 1);

    // Receipts on their own small paper are read whole; sheets by width.
    m_view->setZoomMode(report.page.sizeName.isEmpty() ? ReportView::Zoom::WholePage : ReportView::Zoom::FitWidth);
    m_pageLabel->setText(u"正在排版..."_s);
    // No pages exist yet, so navigation stays off until showPages calls updateNavigation.
    for (QAction* a : {m_first, m_previous, m_next, m_last})
        a->setEnabled(false);

    // Reading cannot be interrupted; it is short, and the job waits for it
    // when the window goes first.
    QThread* gui = thread();
    // The worker builds a deferred ReportPages and moves it to the window's thread before handing
    // it back; layOut and all later painting use it in that thread.
    shell::runJob(
        this,
        [report, gui](shell::JobControl&) {
            auto pages = std::make_shared<ReportPages>(report, ReportPages::Deferred);
            pages->moveToThread(gui);
            return pages;
        },
        [this](std::shared_ptr<ReportPages> pages) {
            // layOut runs in the window's thread and blocks it, so a wait cursor is shown
            // meanwhile.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            pages->layOut();
            QGuiApplication::restoreOverrideCursor();
            showPages(std::move(pages));
        });
}

FrmPreview::~FrmPreview() = default;

void FrmPreview::showPages(std::shared_ptr<const ReportPages> pages)
{
    // Set even when the layout failed: it means the attempt has finished, not that it succeeded.
    m_laidOut = true;
    // A failed layout is still passed to the view, which treats it as zero pages.
    if (!pages->ok())
        m_n.showmsg(pages->error());
    m_view->setPages(std::move(pages), m_report.page);
    updateNavigation();
}

void FrmPreview::updateNavigation()
{
    const int count = pageCount();
    const int current = currentPage();
    // With no pages the label reads "第 0 / 0 页" and all four actions are disabled, because 0 > 1
    // and 0 < 0 are both false.
    m_pageLabel->setText(u"第 %1 / %2 页"_s.arg(current).arg(count));
    m_first->setEnabled(current > 1);
    m_previous->setEnabled(current > 1);
    m_next->setEnabled(current < count);
    m_last->setEnabled(current < count);
}

RenderResult FrmPreview::printTo(QPrinter* printer)
{
    // The copy count chosen in the dialog is passed on to printDirect together with the configured
    // printer.
    const RenderResult r = printDirect(m_report, printer->copyCount(), printer);
    if (!r.ok)
        m_n.showmsg(r.error);
    return r;
}

void FrmPreview::printWithDialog()
{
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    // The dialog shows the template's paper; the range options are left out
    // because every page is printed.
    printer.setPageLayout(pageLayout(m_report.page));
    QPrintDialog dlg(&printer, this);
    dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                   | QAbstractPrintDialog::PrintCollateCopies);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // printTo reports any error itself, so the result is not needed here.
    printTo(&printer);
}

bool FrmPreview::exportPdf(const QString& path)
{
    // The PDF is rendered again from the stored report, not copied from the pages on screen.
    const RenderResult r = renderPdf(m_report, path);
    if (!r.ok) {
        m_n.showmsg(r.error);
        return false;
    }
    m_n.showmsg(path + u" 导出完成!"_s);
    return true;
}

void FrmPreview::exportWithDialog()
{
    // Proposes report.pdf in the home directory; any question the picker raises is put to the
    // operator through the notifier. An empty path means the dialog was cancelled.
    const QString path = exchange::ui::selectsavefile(
        this, QDir::home().filePath(u"report.pdf"_s), u"PDF文件(*.pdf)|*.pdf"_s, u".pdf"_s,
        [this](const QString& question) { return m_n.ask(question); });
    if (!path.isEmpty())
        exportPdf(path);
}

} // namespace printing
