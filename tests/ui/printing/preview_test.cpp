/*
 * Renders filled receipts to PDF and to the preview window. The cases cover copies painted onto a
 * device that cannot make them, the error when there is no default printer, page navigation, the
 * paper taken from the template's page meta, printing and export, and a large report. receipt()
 * builds every report from one template with a chosen number of detail rows, and pdfPages counts
 * page objects in the written file to check totals of pages and copies.
 */
#include "printing/directprint.h"
#include "printing/frmpreview.h"
#include "support/recordingnotifier.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

// The page argument becomes the page meta's content. The copies test expects 3 rows to fit one
// 80x120 mm page and 80 rows to need more.
FilledReport receipt(int detailRows, const QString& page = u"80x120mm; margins 3mm; page-numbers"_s)
{
    ReportData d;
    // The single ADOMaster row supplies {{name}} outside the each block.
    d.datasets[u"ADOMaster"_s] = {{u"name"_s}, {{u"李四"_s}}};
    Dataset detail{{u"item"_s, u"amount"_s}, {}};
    for (int i = 0; i < detailRows; ++i)
        detail.rows << QStringList{u"水费 %1"_s.arg(i), u"12.50"_s};
    d.datasets[u"ADODetail"_s] = detail;
    const QString html = u"<html><head><meta name=\"page\" content=\"%1\"></head><body><h3>售水收据</h3>"
                         "<p>户名: {{name}}</p><table><thead><tr><th>项目</th><th>金额</th></tr></thead>"
                         "{{#each ADODetail}}<tr><td>{{item}}</td><td>{{amount}}</td></tr>{{/each}}</table>"
                         "</body></html>"_s.arg(page);
    return fill(Template(html), d);
}

// Page objects of a PDF as Qt writes it (dictionaries are not compressed).
int pdfPages(const QString& path)
{
    QFile f(path);
    // -1 for an unreadable file never equals a page total.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    // Matches /Type /Page but not /Type /Pages, the page-tree node, by requiring a character other
    // than s afterwards.
    static const QRegularExpression page(uR"(/Type\s*/Page[^s])"_s);
    return int(text.count(page));
}

void waitLaidOut(FrmPreview& w)
{
    // Layout of a large report may take long, so this runs the event loop for up to 60 s until
    // isLaidOut.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isLaidOut(); }, 60000));
}

} // namespace

// Each case writes a PDF through printDirect on a QPrinter or renderReport on a QPdfWriter. The
// page count must equal pages times copies, with 0 copies counted as 1.
TEST(DirectPrint, CopiesArePaintedWhenTheDeviceCannotMakeThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case { const char* name; int rows; int copies; int expectedCopies; };
    for (const Case& c : {Case{"printer two", 3, 2, 2}, Case{"printer none", 3, 0, 1},
                          Case{"writer three", 3, 3, 3}, Case{"long list twice", 80, 2, 2}}) {
        SCOPED_TRACE(c.name);
        const FilledReport report = receipt(c.rows);
        ASSERT_TRUE(report.ok) << report.error.toStdString();
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".pdf"_s);
        RenderResult r;
        // The first word of the case name picks the device.
        if (QByteArray(c.name).startsWith("printer")) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            r = printDirect(report, c.copies, &printer);
        } else {
            QPdfWriter writer(path);
            r = renderReport(report, &writer, c.copies);
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // For example, 80 rows printed twice must leave 2 × r.pages page objects.
        EXPECT_EQ(pdfPages(path), r.pages * c.expectedCopies);
        EXPECT_EQ(r.pages > 1, c.rows > 10);
    }
}

TEST(DirectPrint, NoDefaultPrinterIsAnError)
{
    // Skips on a machine with a default printer so nothing is sent to it.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer; the test would print on it";
    const RenderResult r = printDirect(receipt(1), 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"没有可用的打印机"_s);
}

// 80 rows give more than two pages, so both ends and a middle page are visited. First and previous
// are enabled only past page 1, next and last only before the final page.
TEST(FrmPreview, PageNavigation)
{
    RecordingNotifier n;
    FrmPreview w(receipt(80), n);
    w.show();
    waitLaidOut(w);
    const int pages = w.pageCount();
    ASSERT_GT(pages, 2);
    EXPECT_EQ(w.windowTitle(), u"打印预览"_s);
    auto expectAt = [&](int page) {
        EXPECT_EQ(w.pageLabel()->text(), u"第 %1 / %2 页"_s.arg(page).arg(pages));
        EXPECT_EQ(w.firstAction()->isEnabled(), page > 1);
        EXPECT_EQ(w.previousAction()->isEnabled(), page > 1);
        EXPECT_EQ(w.nextAction()->isEnabled(), page < pages);
        EXPECT_EQ(w.lastAction()->isEnabled(), page < pages);
    };
    expectAt(1);
    w.nextAction()->trigger();
    expectAt(2);
    w.lastAction()->trigger();
    expectAt(pages);
    w.previousAction()->trigger();
    expectAt(pages - 1);
    w.firstAction()->trigger();
    expectAt(1);
    EXPECT_TRUE(n.messages.isEmpty()) << n.messages.join(u'\n').toStdString();
}

// A failed fill reaches the preview as zero pages, with its error as the only message and
// navigation off. It is laid out without being shown.
TEST(FrmPreview, UnprintableReportIsTold)
{
    RecordingNotifier n;
    const FilledReport failed = fill(Template(u"{{ nosuch }}"_s), ReportData{});
    FrmPreview w(failed, n);
    waitLaidOut(w);
    EXPECT_EQ(n.messages, QStringList{u"未知字段: nosuch"_s});
    EXPECT_EQ(w.pageCount(), 0);
    EXPECT_EQ(w.pageLabel()->text(), u"第 0 / 0 页"_s);
    EXPECT_FALSE(w.nextAction()->isEnabled());
}

// The 80x120 mm page shows taller than wide, and A4 landscape shows wider than tall.
TEST(FrmPreview, ShowsTheTemplatesPaper)
{
    struct Case { QString page; bool taller; };
    for (const Case& c : {Case{u"80x120mm; margins 3mm"_s, true}, Case{u"A4; landscape"_s, false}}) {
        SCOPED_TRACE(c.page.toStdString());
        RecordingNotifier n;
        FrmPreview w(receipt(1, c.page), n);
        w.show();
        waitLaidOut(w);
        ASSERT_EQ(w.pageCount(), 1);
        const QSizeF shown = w.view()->pageSizePixels();
        EXPECT_EQ(shown.height() > shown.width(), c.taller) << shown.width() << "x" << shown.height();
    }
}

TEST(FrmPreview, PrintAndExport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingNotifier n;
    FrmPreview w(receipt(3), n);

    // The print dialog's copy count reaches a device that cannot copy.
    const QString printed = dir.filePath(u"printed.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // The copy count set on the printer, as the print dialog would set it, gives 2 page objects
    // for a one-page receipt.
    printer.setCopyCount(2);
    EXPECT_TRUE(w.printTo(&printer).ok);
    EXPECT_EQ(pdfPages(printed), 2);

    const QString good = dir.filePath(u"收据.pdf"_s);
    EXPECT_TRUE(w.exportPdf(good));
    EXPECT_EQ(n.messages, QStringList{good + u" 导出完成!"_s});
    EXPECT_EQ(pdfPages(good), 1);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first bytes are the PDF signature.
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));

    n.messages.clear();
    // Writing into a folder that does not exist fails with the path in the message.
    const QString bad = dir.filePath(u"no-such-dir/x.pdf"_s);
    EXPECT_FALSE(w.exportPdf(bad));
    EXPECT_EQ(n.messages, QStringList{u"无法写入文件: "_s + bad});
}

TEST(FrmPreview, LargeSummary)
{
    // 10000 rows on A4 give more than 100 pages.
    const FilledReport report = receipt(10000, u"A4; margins 10mm; page-numbers"_s);
    ASSERT_TRUE(report.ok);
    RecordingNotifier n;
    {
        // Closed while its pages are still being read.
        FrmPreview early(report, n);
    }
    FrmPreview w(report, n);
    w.show();
    waitLaidOut(w);
    EXPECT_GT(w.pageCount(), 100);
    EXPECT_EQ(w.pageLabel()->text(), u"第 1 / %1 页"_s.arg(w.pageCount()));
    // Pages read in the worker thread paint in this one.
    w.lastAction()->trigger();
    // Painting the last page yields an image.
    EXPECT_FALSE(w.grab().isNull());
    EXPECT_TRUE(n.messages.isEmpty());
}
