// A receipt filled from the company's data and laid out to PDF, against its
// three queries alone through the session; and a 10,000-row charge log to
// PDF, in pages per second.
#include "benchsupport.h"
#include "printing/reportrender.h"
#include "printing/reports.h"
#include "shell/dmtwo.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace printing;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globaluserid = 1;
    dm.globalusername = u"bench"_s;
    dm.globalarryauths.fill(true);
    const QString templates = bench::env("TARN_SOURCE_DIR") + u"/templates"_s;

    // The customer of the newest top-up that has a scheme in force.
    Query q;
    if (dm.openRecord(q, u"select l.customer_id from payment_log l join customer c on c.id = l.customer_id"
                         u" where scheme_in_force(c.payments_id, l.change_datetime) is not null"
                         u" order by l.id desc limit 1"_s) <= 0) {
        std::fprintf(stderr, "no top-up to print\n");
        return 1;
    }
    PrintState state;
    state.customerId = int(q.intValue(u"customer_id"));
    const QString pdf = dir.filePath(u"receipt.pdf"_s);

    bool ok = true;
    // The three queries and the template, as every print of a receipt does.
    const auto fillReceipt = [&] {
        const ReportJob job = buildReport(dm, state, 3, Route::Caller);
        const LoadedReport data = loadReport(dm, job);
        FilledReport filled = fillReport(templates, job, data.data);
        ok = ok && data.ok && filled.ok;
        return filled;
    };
    const double receipt = bench::bestOf(5, [&] { ok = renderPdf(fillReceipt(), pdf).ok && ok; });
    // The same receipt painted on a 300 dpi page image, as a raster printer
    // driver takes it: what the PDF adds on top is the writer embedding the
    // fonts (a fixed cost per font face and document).
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    const double raster = bench::bestOf(5, [&] {
        const ReportPages pages(fillReceipt());
        QPainter painter(&page);
        for (int i = 0; i < pages.pageCount(); ++i)
            pages.paintPage(&painter, i, 300.0 / 96);
        ok = ok && pages.ok();
    });
    const ReportJob job = buildReport(dm, state, 3, Route::Caller);
    const double queries = bench::bestOf(5, [&] {
        for (const DatasetQuery& d : job.queries) {
            Query r;
            ok = ok && dm.openRecord(r, d.sql) >= 0;
        }
    });

    // The operator charge log of 10,000 top-ups.
    const CallerInput caller{u"select b.*,a.name,a.charge_id,a.mobile,a.address from customer as a inner join"
                             u" payment_log as b on (b.customer_id = a.id) where b.id > 0 order by b.id limit 10000"_s,
                             {u"2000-01-01"_s, u"2099-12-31"_s}};
    const ReportJob summaryJob = buildReport(dm, state, 4, Route::Caller, caller);
    const LoadedReport summaryData = loadReport(dm, summaryJob);
    const qsizetype rows = summaryData.data.datasets.value(u"ADODetail"_s).rows.size();
    int pages = 0;
    QElapsedTimer t;
    t.start();
    const FilledReport summary = fillReport(templates, summaryJob, summaryData.data);
    const RenderResult rr = renderPdf(summary, dir.filePath(u"summary.pdf"_s));
    const double summaryS = t.nsecsElapsed() / 1e9;
    pages = rr.pages;
    ok = ok && rr.ok && rows == 10000;

    std::printf("BENCH print receipt_s=%.4f queries_s=%.4f ratio=%.2f summary_pages=%d summary_s=%.3f "
                "pages_per_s=%.1f rows=%lld raster_s=%.4f raster_ratio=%.2f%s\n",
                receipt, queries, receipt / queries, pages, summaryS, pages / summaryS, qlonglong(rows), raster,
                raster / queries, ok ? "" : " FAILED");
    return ok ? 0 : 1;
}
