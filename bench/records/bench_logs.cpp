// The record windows on a large company. A meter with a year of 15-minute
// reports (most of them archived): the reading history's "查找" over the
// year through the log window's loader into its list (offscreen), against
// the mariadb client reading the same statement, the time to the first page,
// and what the statement read as deep "limit offset,50" pages costs. Then
// "日平均用水超过" over the company's daily rows through the paged loader,
// against the client. The reports added are removed at the end.
#include "benchsupport.h"
#include "records/abnormal.h"
#include "records/frmlogcommon.h"
#include "records/logloader.h"
#include "records/logmodes.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

const QString kMark = QStringLiteral("benchlogs"); // alias of the reports this program adds

// Runs one load of the loader and returns its seconds; `firstPage` gets the
// time until the first page was painted.
double timedLoad(records::LogLoader& loader, QTreeView* view, const std::function<void()>& start,
                 double* firstPage = nullptr)
{
    QEventLoop loop;
    QElapsedTimer t;
    bool first = true;
    auto c1 = QObject::connect(&loader, &records::LogLoader::pageLoaded, &loop, [&] {
        if (first && firstPage) {
            if (view) view->viewport()->repaint();
            *firstPage = t.nsecsElapsed() / 1e9;
        }
        first = false;
    });
    auto c2 = QObject::connect(&loader, &records::LogLoader::finished, &loop, &QEventLoop::quit);
    t.start();
    start();
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.gcustominfostr = QStringLiteral("customer_info_check");
    dm.globalmaxreadcount = 50;
    RecordingNotifier notifier;

    Query q;
    if (dm.openRecord(q, QStringLiteral("select id, watermeter_mac, get_company_id() as company from customer"
                                        " where charge_id <> '' order by id limit 1")) <= 0) {
        std::fprintf(stderr, "no customers\n");
        return 1;
    }
    const qint64 customer = q.intValue(u"id");
    const QString mac = q.value(u"watermeter_mac");
    dm.gcompanyid = int(q.intValue(u"company"));
    q.close();

    // A year of reports every 15 minutes; those older than the cut archived.
    const QString year = QStringLiteral(
        "select %1 as mac_addr, 1000000 + seq * 3 as ton, 2 as switch_status, 4700 as freq_rx, 4710 as freq_tx,"
        " 90 as battery, -80 as rssi, '%2' as alias,"
        " from_unixtime(unix_timestamp(now()) div 900 * 900 - seq * 900 + 7) as node_updatetime"
        " from seq_0_to_35039").arg(mac, kMark);
    const QString cut = QStringLiteral("now() - interval 744 hour");
    const int added =
        dm.executesql(QStringLiteral("insert ignore into tarn.watermeter_log(mac_addr,ton,switch_status,freq_rx,"
                                     "freq_tx,battery,rssi,alias,node_updatetime) select * from (%1) y"
                                     " where node_updatetime >= %2")
                          .arg(year, cut)) +
        dm.executesql(QStringLiteral("insert ignore into tarn.watermeter_log_history(id,mac_addr,ton,switch_status,"
                                     "freq_rx,freq_tx,battery,rssi,alias,node_updatetime) select 900000000 + ton,"
                                     " y.* from (%1) y where node_updatetime < %2")
                          .arg(year, cut));
    auto cleanup = [&] {
        const QString where = QStringLiteral(" where mac_addr = %1 and alias = '%2'").arg(mac, kMark);
        dm.executesql(QStringLiteral("delete from tarn.watermeter_log") + where);
        dm.executesql(QStringLiteral("delete from tarn.watermeter_log_history") + where);
    };
    if (added < 35000) {
        std::fprintf(stderr, "could not add the reports (%d)\n", added);
        cleanup();
        return 1;
    }

    // ---- the reading history over the year, through the log window
    TFrmLogCommon window(dm, notifier);
    window.setMode(records::kReadingLogItem, customer);
    window.resize(1200, 700);
    window.show();
    window.loader()->waitThreads();
    QCoreApplication::processEvents();
    const QDate today = QDate::currentDate();
    window.startEdit()->setDate(today.addDays(-366));
    window.endEdit()->setDate(today);
    const records::LogQuery history = window.mode()->find(window.queryInput());

    double historyS = 1e30, historyCli = 1e30, firstPage = 1e30;
    int historyRows = 0;
    for (int i = 0; i < 3; ++i) {
        double first = 0;
        historyS = std::min(historyS, timedLoad(*window.loader(), window.view(), [&] { window.ActFindExecute(); },
                                                &first));
        firstPage = std::min(firstPage, first);
        historyRows = window.loader()->rowsLoaded();
        historyCli = std::min(historyCli, bench::bestOf(1, [&] { bench::cliSeconds(history.sql + u';'); }));
    }

    // The same statement read as the original did.
    bool extrapolated = false;
    const double offsetS = bench::offsetPagingSeconds(dm, history.sql, 50, historyRows, &extrapolated);
    window.reject();

    // ---- "日平均用水超过" over the company's daily rows
    if (dm.openRecord(q, QStringLiteral("select min(usedate) as d0, max(usedate) as d1, count(*) as n"
                                        " from tarn.meter_daylog where company_id = get_company_id() and ifstop = 0")) <= 0) {
        cleanup();
        return 1;
    }
    records::AbnormalRequest r;
    r.search = records::AbnormalSearch::AverageOver;
    r.period = {QDate::fromString(q.value(u"d0"), Qt::ISODate), QDate::fromString(q.value(u"d1"), Qt::ISODate)};
    const qint64 dailyRows = q.intValue(u"n");
    q.close();
    r.amountText = QStringLiteral("2");
    r.customerView = dm.gcustominfostr;
    r.companyId = dm.gcompanyid;
    const records::LogQuery except = records::abnormalQuery(r);
    shell::ColumnTableModel model;
    model.setColumns(shell::abnormalMeterColumns(), shell::abnormalMeterColumns().allTags());
    QMutex lock;
    records::LogLoader loader(dm, lock);
    records::LogLoadRequest req;
    req.query = except;
    req.pageSize = dm.globalmaxreadcount;
    double exceptS = 1e30, exceptCli = 1e30;
    for (int i = 0; i < 3; ++i) {
        exceptS = std::min(exceptS, timedLoad(loader, nullptr, [&] { loader.start(req, &model); }));
        exceptCli = std::min(exceptCli, bench::bestOf(1, [&] { bench::cliSeconds(except.sql + u';'); }));
    }
    const int exceptRows = loader.rowsLoaded();
    cleanup();

    std::printf("BENCH logs history_s=%.3f history_cli_s=%.3f history_ratio=%.2f first_page_s=%.3f "
                "offset_paging_s=%.1f%s except_s=%.3f except_cli_s=%.3f except_ratio=%.2f history_rows=%d "
                "daily_rows=%lld except_rows=%d\n",
                historyS, historyCli, historyS / historyCli, firstPage, offsetS,
                extrapolated ? " offset_paging_extrapolated=1" : "", exceptS, exceptCli, exceptS / exceptCli,
                historyRows, dailyRows, exceptRows);
    return historyRows >= 35000 ? 0 : 1;
}
