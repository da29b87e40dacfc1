// Renders one report of a company to PDF, the way the print window fills it,
// without the windows: for checking templates against real data.
#include "printing/reportrender.h"
#include "printing/reports.h"
#include "shell/dmtwo.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace printing;

// Runs the whole pipeline in order: build a job, run its queries, fill the template, then render
// the PDF. Each step needs the previous result. An unreadable password file exits with 2, any
// later failure exits with 1, and success exits with 0.
int main(int argc, char** argv)
{
    // Must run before QGuiApplication is built, since the platform plugin is chosen there.
    // Offscreen lets it run without a display, and an explicitly set platform is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"Fills a report template with a company's data and writes a PDF."_s);
    p.addHelpOption();
    const QList<QCommandLineOption> opts = {
        {u"port"_s, u"server port"_s, u"port"_s, u"3308"_s},
        {u"user"_s, u"account"_s, u"user"_s, u"tarn_client"_s},
        {u"password-file"_s, u"file holding the account's password"_s, u"file"_s},
        {u"schema"_s, u"company schema"_s, u"schema"_s, u"tarn_demo"_s},
        {u"report"_s, u"report index"_s, u"n"_s, u"3"_s},
        {u"layout"_s, u"public, re03, ruror or zudi"_s, u"name"_s, u"public"_s},
        {u"route"_s, u"window, designer or caller"_s, u"route"_s, u"window"_s},
        {u"customer"_s, u"customer id"_s, u"id"_s, u"1"_s},
        {u"area"_s, u"area id"_s, u"id"_s, u"1"_s},
        {u"start"_s, u"range start (yyyy-MM-dd)"_s, u"date"_s},
        {u"end"_s, u"range end (yyyy-MM-dd)"_s, u"date"_s},
        {u"sql"_s, u"the caller's detail SQL"_s, u"sql"_s},
        {u"payment"_s, u"reprint this top-up instead"_s, u"id"_s},
        {u"statement"_s, u"customer statement of this customer instead"_s, u"id"_s},
        {u"templates"_s, u"template directory"_s, u"dir"_s, u"."_s},
        {u"operator"_s, u"operator name"_s, u"name"_s, u"系统管理员"_s},
        {u"pdf"_s, u"output file"_s, u"file"_s, u"report.pdf"_s},
        {u"html"_s, u"also write the filled HTML here"_s, u"file"_s},
    };
    p.addOptions(opts);
    p.process(app);

    TDM_TWO dm(QDir::currentPath());
    QString password;
    if (p.isSet(u"password-file"_s)) {
        QFile f(p.value(u"password-file"_s));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the password file\n");
            return 2;
        }
        // Trimming drops the trailing newline a password file usually ends with. Without the
        // option the password stays empty.
        password = QString::fromUtf8(f.readAll()).trimmed();
    }
    dm.setconnectiondef(u"127.0.0.1"_s, p.value(u"user"_s), password, p.value(u"schema"_s), p.value(u"port"_s));
    dm.globaluserid = 1;
    dm.globalusername = p.value(u"operator"_s);
    dm.globalarryauths.fill(true);

    PrintState s;
    const QString layout = p.value(u"layout"_s);
    // Comparison is case-sensitive, and anything unrecognised falls back to Public; for example
    // "RE03" gives Public.
    s.layout = layout == u"re03"_s    ? Layout::RE03
               : layout == u"ruror"_s ? Layout::RUROR
               : layout == u"zudi"_s  ? Layout::ZUDI
                                      : Layout::Public;
    s.customerId = p.value(u"customer"_s).toInt();
    s.areaId = p.value(u"area"_s).toInt();
    // The default range is filled first so --start and --end can each override one end
    // independently. A date that doesn't parse as yyyy-MM-dd leaves an invalid QDate.
    defaultRange(0, QDate::currentDate(), &s.startDate, &s.endDate);
    if (p.isSet(u"start"_s))
        s.startDate = QDate::fromString(p.value(u"start"_s), Qt::ISODate);
    if (p.isSet(u"end"_s))
        s.endDate = QDate::fromString(p.value(u"end"_s), Qt::ISODate);

    ReportJob job;
    // --payment wins over --statement, and both bypass --report and --route. A non-numeric id
    // becomes 0 through toInt.
    if (p.isSet(u"payment"_s)) {
        job = buildSinglePayment(dm, p.value(u"payment"_s).toInt());
    } else if (p.isSet(u"statement"_s)) {
        job = buildCustomerCharge(dm, p.value(u"statement"_s).toInt(), s.endDate.startOfDay(),
                                  s.startDate.startOfDay());
    } else {
        const QString r = p.value(u"route"_s);
        const Route route = r == u"designer"_s ? Route::Designer : r == u"caller"_s ? Route::Caller : Route::Window;
        // Without --sql the caller SQL is empty; the range is passed alongside it in SQL date
        // form.
        CallerInput caller{p.value(u"sql"_s), {sqlDate(s.startDate), sqlDate(s.endDate)}};
        job = buildReport(dm, s, p.value(u"report"_s).toInt(), route, caller);
    }
    if (!job.ready()) {
        // Only a Refused job carries a message worth showing; every other not-ready status is
        // reported as nothing to print.
        std::fprintf(stderr, "%s\n", job.status == ReportJob::Refused ? qPrintable(job.message) : "nothing to print");
        return 1;
    }
    // The SQL is printed before loading, so it is visible even when loading then fails.
    for (const DatasetQuery& q : job.queries)
        std::printf("%s: %s\n", qPrintable(q.name), qPrintable(q.sql));
    const LoadedReport loaded = loadReport(dm, job);
    if (!loaded.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.message));
        return 1;
    }
    for (auto it = loaded.data.datasets.cbegin(); it != loaded.data.datasets.cend(); ++it)
        std::printf("%s: %lld rows [%s]\n", qPrintable(it.key()), qlonglong(it->rows.size()),
                    qPrintable(it->columns.join(u',')));
    const FilledReport filled = fillReport(p.value(u"templates"_s), job, loaded.data);
    if (!filled.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(filled.error));
        return 1;
    }
    // The HTML is written before rendering, so it is still there to inspect if the PDF step fails.
    if (p.isSet(u"html"_s)) {
        QFile out(p.value(u"html"_s));
        if (!out.open(QIODevice::WriteOnly) || out.write(filled.html.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write the HTML file\n");
            return 1;
        }
    }
    // Timing starts here, so the reported seconds cover only rendering, not the queries or
    // template filling.
    QElapsedTimer timer;
    timer.start();
    const RenderResult rr = renderPdf(filled, p.value(u"pdf"_s));
    if (!rr.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(rr.error));
        return 1;
    }
    // nsecsElapsed divided by 1e9 gives seconds; 1 234 000 000 ns prints as 1.234 s.
    std::printf("%s: %d page(s) from %s in %.3f s\n", qPrintable(p.value(u"pdf"_s)), rr.pages,
                qPrintable(job.templateName), timer.nsecsElapsed() / 1e9);
    return 0;
}
