// Meter exchange and the change log on the benchmark company.
// 1,000 replacements through the client's replace path (the check, then the
// call) against 1,000 "call exchange_meter" in one mariadb session, each on
// its own 1,000 accounts and free meters. Then "本年操作记录" over 1,000,000
// customer_log rows into the "日志" window (offscreen) against the mariadb
// client reading the same statement, and the time to the first page. The
// rows this program adds are removed at the end.
#include "benchsupport.h"
#include "billing/meterexchange.h"
#include "mainwindow/frmlvcommon.h"
#include "records/logloader.h"
#include "records/meterchange.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

constexpr int kExchanges = 1000;
constexpr int kLogRows = 1000000;
// Each set takes 2 × kExchanges ids from here: its accounts first, then its free meters' rows, so
// both sets together span kFirstId up to kFirstId + 4 × kExchanges. For example, set 0, i = 5
// gives account 80000006 and free row 80001006, and set 1, i = 5 gives 80002006 and 80003006.
constexpr qint64 kFirstId = 80000001; // ids and addresses of the rows added here
// accountMac adds set × 100000 to this base and freeMac adds a further 50000, so with 1,000 per
// set the four address ranges never overlap: base+0…999, base+50000…50999, base+100000…100999 and
// base+150000…150999.
constexpr quint64 kMacBase = 0x7E0000000ULL;
// Written into ctrluser of the generated log rows. Their customer_id (1 to 2000) lies outside the
// id range, so cleanupSql can only find them by this mark.
const QString kMark = QStringLiteral("benchmeterchange");

// Statements as root over the server's socket (rows the client account may
// not delete or write in bulk).
bool rootSql(const QString& sqlText)
{
    // The text goes to the client's stdin, so several semicolon-separated statements run in one
    // session. The call waits with no time limit, and it returns true only on exit code 0.
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mariadb"),
            {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
             QStringLiteral("--socket=") + bench::env("TARN_BENCH_DB_DIR") + QStringLiteral("/sock"),
             bench::schema()});
    p.waitForStarted();
    p.write(sqlText.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "root sql failed: %s\n", p.readAllStandardError().constData());
    return p.exitCode() == 0;
}

// Uppercase hex with no padding, for example 255 → "FF". It is the form stored in watermeter_logic
// and passed to the exchange calls.
QString hex(quint64 mac)
{
    return QString::number(mac, 16).toUpper();
}
quint64 accountMac(int set, int i)
{
    return kMacBase + quint64(set) * 100000 + quint64(i);
}
quint64 freeMac(int set, int i)
{
    return kMacBase + quint64(set) * 100000 + 50000 + quint64(i);
}

// Also run before set-up, so the insert starts from an empty id range if an earlier run stopped
// before cleaning up.
QString cleanupSql()
{
    const QString ids = QStringLiteral("id >= %1 and id < %2").arg(kFirstId).arg(kFirstId + 4 * kExchanges);
    return QStringLiteral("delete from customer_log where customer_id >= %1 and customer_id < %2;"
                          "delete from meter_exchange_log where customer_id >= %1 and customer_id < %2;"
                          "delete from customer where %3;"
                          "delete from customer_log where ctrluser = '%4';")
        .arg(kFirstId)
        .arg(kFirstId + 4 * kExchanges)
        .arg(ids, kMark);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.gcustominfostr = QStringLiteral("customer_info");
    dm.globalusername = QStringLiteral("基准");
    dm.globalmaxreadcount = 50;
    RecordingNotifier notifier;

    // Two sets of 1,000 accounts, each with 1,000 free meters.
    rootSql(cleanupSql());
    // One multi-row insert. Each index adds an account row with charge_id 'BMC<id>' and its meter,
    // plus a row with an empty charge_id holding a free meter at id account + kExchanges.
    QString rows;
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < kExchanges; ++i) {
            // set × 2 × kExchanges keeps the sets apart: set 0 starts at 80000001 and set 1 at
            // 80002001.
            const qint64 account = kFirstId + set * 2 * kExchanges + i;
            const quint64 am = accountMac(set, i), fm = freeMac(set, i);
            if (!rows.isEmpty()) rows += u',';
            rows += QStringLiteral("(%1,'BMC%1',%2,'%3'),(%4,'',%5,'%6')")
                        .arg(account)
                        .arg(am)
                        .arg(hex(am))
                        .arg(account + kExchanges)
                        .arg(fm)
                        .arg(hex(fm));
        }
    }
    // Stops without cleanup if the insert fails; the next run's first cleanupSql removes any
    // leftovers.
    if (!rootSql(
            QStringLiteral("insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values ") +
            rows + u';'))
        return 1;

    // ---- replacements: the client's path
    QElapsedTimer t, ct;
    // The client time includes the checks; checkNs reports their share separately.
    t.start();
    int done = 0;
    qint64 checkNs = 0;
    for (int i = 0; i < kExchanges; ++i) {
        const QString a = hex(accountMac(0, i)), b = hex(freeMac(0, i));
        ct.start();
        const bool ok = billing::checkExchange(dm, billing::ExchangeOp::Replace, a, b).isEmpty();
        checkNs += ct.nsecsElapsed();
        // A refused check skips the exchange, so done falls short of kExchanges and the exit code
        // reports failure.
        if (!ok) continue;
        if (billing::exchangeMeters(dm, billing::ExchangeOp::Replace, a, b, {QStringLiteral("基准"), 100, 0})
                .ok())
            ++done;
    }
    const double clientS = t.nsecsElapsed() / 1e9;
    // ---- the same number of calls in one mariadb session
    QString calls;
    // Uses set 1's meters, so the client path and the mariadb path never exchange the same meters.
    for (int i = 0; i < kExchanges; ++i)
        calls += QStringLiteral(
                     "set @r = 0; call exchange_meter('BMCW%1','%2','%3','基准','替换水表','基准',2,now(),"
                     "0,100,@r);\n")
                     .arg(i)
                     .arg(hex(accountMac(1, i)), hex(freeMac(1, i)));
    const double cliS = bench::cliSeconds(calls);
    Query q;
    dm.openRecord(q, QStringLiteral("select count(*) as n from meter_exchange_log where customer_id >= %1 and"
                                    " customer_id < %2")
                         .arg(kFirstId)
                         .arg(kFirstId + 4 * kExchanges));
    // Counts the rows of both sets, so a clean run expects 2 × kExchanges: one per exchange from
    // each path.
    const qint64 records = q.intValue(u"n");
    q.close();

    // ---- "本年操作记录" over 1,000,000 log rows
    rootSql(QStringLiteral(
                "insert into customer_log(customer_id,ctrlinfo,memo,ctrluser,oldmac_addr,ctrltime,ctrltype)"
                " select 1 + seq % 2000, concat('替换水表: [', seq, ']'), '基准', '%1', seq,"
                " now() - interval (seq * 31) second, 2 from seq_1_to_%2;")
                .arg(kMark)
                .arg(kLogRows));
    // The generated rows are spaced 31 s apart going back from now, spanning about 359 days.
    const records::LogQuery year =
        records::changeLogByPeriod(records::ChangeLogPeriod::Year, QDateTime::currentDateTime(), false);
    // Each value starts high, so the first run's time always replaces it; each is the best of
    // three runs.
    double oplogS = 1e30, firstPage = 1e30, oplogCli = 1e30;
    int oplogRows = 0;
    for (int run = 0; run < 3; ++run) {
        // A new window each run, so every load starts from an empty view.
        mainwindow::TFrmLVCommon w(dm, notifier);
        w.setQuery(year);
        w.resize(1200, 700);
        QEventLoop loop;
        QElapsedTimer lt;
        bool first = true;
        double firstS = 0;
        // Only the first page forces a synchronous repaint, so the first-page time includes
        // drawing the rows.
        QObject::connect(w.loader(), &records::LogLoader::pageLoaded, &loop, [&] {
            if (first) {
                w.view()->viewport()->repaint();
                firstS = lt.nsecsElapsed() / 1e9;
            }
            first = false;
        });
        // loop.exec() below returns only when the loader reports finished.
        QObject::connect(w.loader(), &records::LogLoader::finished, &loop, &QEventLoop::quit);
        lt.start();
        w.show();
        loop.exec();
        oplogS = std::min(oplogS, lt.nsecsElapsed() / 1e9);
        firstPage = std::min(firstPage, firstS);
        // Taken from the last run. The exit check requires at least kLogRows, because the period
        // query can also match log rows the company already had.
        oplogRows = w.loader()->rowsLoaded();
        w.close();
        oplogCli = std::min(oplogCli, bench::cliSeconds(year.sql + u';'));
    }
    rootSql(cleanupSql());

    std::printf(
        "BENCH meterchange client_s=%.3f cli_s=%.3f ratio=%.2f oplog_s=%.3f oplog_cli_s=%.3f "
        "oplog_ratio=%.2f oplog_first_page_s=%.3f check_s=%.3f exchanges=%d records=%lld oplog_rows=%d\n",
        clientS, cliS, clientS / cliS, oplogS, oplogCli, oplogS / oplogCli, firstPage, checkNs / 1e9, done,
        records, oplogRows);
    // Fails unless every exchange succeeded on both paths and the window loaded at least all
    // generated rows.
    return done == kExchanges && records == 2 * kExchanges && oplogRows >= kLogRows ? 0 : 1;
}
