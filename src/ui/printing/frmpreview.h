#pragma once
// "打印预览": the pages of a filled template as they will print, with page
// navigation, zoom, printing through the print dialog and PDF export.
#include "printing/reportrender.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class Notifier;

namespace printing {

// Pages stacked on a grey desk, each on the template's own paper. Only the
// pages in view are painted, so a long summary scrolls without delay.
class ReportView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Zoom { FitWidth, WholePage, Fixed };

    explicit ReportView(QWidget* parent = nullptr);
    // Shows `pages` laid out for `page`; an empty or failed layout shows
    // nothing.
    void setPages(std::shared_ptr<const ReportPages> pages, const PageSetup& page);

    int pageCount() const;
    int currentPage() const { return m_current; } // from 1; 0 without pages
    void setCurrentPage(int page);
    // The paper on screen, in pixels at the current zoom.
    QSizeF pageSizePixels() const;
    qreal zoomFactor() const { return m_zoom; }
    void setZoomMode(Zoom mode);
    void zoomIn();
    void zoomOut();

Q_SIGNALS:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    qreal pageStride() const;
    void setCurrent(int page);

    std::shared_ptr<const ReportPages> m_pages;
    QSizeF m_paperMm;
    QPointF m_paintOffsetMm;
    Zoom m_mode = Zoom::FitWidth;
    qreal m_zoom = 1;
    int m_current = 0;
    bool m_scrolling = false;
};

class FrmPreview : public QDialog
{
    Q_OBJECT
public:
    // The HTML is read in a worker thread (a long summary takes a second or
    // more) and laid out once read; the window opens at once meanwhile.
    FrmPreview(const FilledReport& report, Notifier& n, QWidget* parent = nullptr);
    ~FrmPreview() override;

    bool isLaidOut() const { return m_laidOut; }
    // Pages of one copy, 0 when the report could not be laid out.
    int pageCount() const { return m_view->pageCount(); }
    int currentPage() const { return m_view->currentPage(); }

    // The printing behind "打印...": `printer`'s copy count is honoured
    // whether or not the device makes copies itself. Errors go to the
    // notifier.
    RenderResult printTo(QPrinter* printer);
    // Writes the PDF and tells the result: the error, or "<path> 导出完成!".
    bool exportPdf(const QString& path);

    QAction* firstAction() const { return m_first; }
    QAction* previousAction() const { return m_previous; }
    QAction* nextAction() const { return m_next; }
    QAction* lastAction() const { return m_last; }
    QLabel* pageLabel() const { return m_pageLabel; }
    ReportView* view() const { return m_view; }

private:
    void showPages(std::shared_ptr<const ReportPages> pages);
    void updateNavigation();
    void printWithDialog();
    void exportWithDialog();

    FilledReport m_report;
    Notifier& m_n;
    ReportView* m_view;
    QAction *m_first, *m_previous, *m_next, *m_last;
    QLabel* m_pageLabel;
    bool m_laidOut = false;
};

} // namespace printing
