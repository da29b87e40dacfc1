// Card writing: 1,000 meter-state cards through the card processing of event
// 178 (the account window suppressed) against the same 1,000 update and
// insert pairs sent by the mariadb command-line client in one session, each
// pair in a transaction as the client's are; then 200 write cycles over a
// pseudo-terminal pair with the card writer's double answering at once (on
// a thread of its own), timing from the answer reaching the port to the
// reaction, and the longest stall of the event loop meanwhile.
#include "benchsupport.h"
#include "db/sql.h"
#include "devices/cardblocks.h"
#include "devices/cardwriter.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/seriallink.h"
#include "support/cardwriterdouble.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Answers yes to every question and shows nothing, so confirmations inside card processing always
// proceed.
struct QuietNotifier : Notifier
{
    void showmsg(const QString&) override {}
    bool ask(const QString&) override { return true; }
    void shownotice(const QString&, int, bool) override {}
};

// A monotonic clock, unaffected by changes to the wall clock. Reaction times subtract the double's
// lastAnswerNs from this value.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins the event loop in slices of at most 5 ms until done() holds or ms pass. A timeout returns
// silently, so a lost answer only shows up as answered < kCycles.
void waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globaluserid = 1;
    dm.globalusername = u"bench"_s;
    QuietNotifier quiet;

    constexpr int kCards = 1000;
    constexpr int kCycles = 200;
    Query q;
    // The bound is 2^48, so every address fits the 12 hex digits a card carries. Ordering by id
    // keeps the picked meters the same from run to run.
    const int n = dm.openRecord(q, u"select a.id,a.watermeter_mac,a.watermeter_logic from customer as a inner join "
                                   u"tarn.watermeter_info as b on (a.watermeter_mac = b.mac_addr) "
                                   u"where a.watermeter_mac < 281474976710656 order by a.id limit 1000"_s);
    if (n < kCards) {
        std::fprintf(stderr, "need %d meters, found %d\n", kCards, n);
        return 1;
    }
    QList<int> ids;
    QList<quint64> macs;
    QStringList addresses, logics;
    for (q.first(); !q.eof(); q.next()) {
        ids << int(q.intValue(u"id"));
        macs << q.value(u"watermeter_mac").toULongLong();
        // The six address bytes a card carries, as the meter writes them back.
        addresses << QString::number(macs.last(), 16).toUpper().rightJustified(12, u'0');
        logics << q.value(u"watermeter_logic");
    }
    QStringList macTexts;
    for (quint64 m : macs) macTexts << QString::number(m);
    // Used to snapshot, restore and delete rows for exactly these meters.
    const QString macList = macTexts.join(u',');

    // What the benchmark changes, to put back afterwards.
    const QString cols = u"ton,switch_status,pin_status,waittime,freq_tx,battery,version,bw,node_updatetime,"
                         u"server_updatetime"_s;
    Query saved;
    // Snapshot taken before any card is processed, so the restore below writes back the original
    // values.
    dm.openRecord(saved, u"select mac_addr,"_s + cols + u" from tarn.watermeter_info where mac_addr in ("_s +
                             macList + u")"_s);
    const QString started = u"select now()"_s;
    Query t0;
    dm.openRecord(t0, started);
    // The server's own time, as the cutoff for the log rows this run writes. The script's rows
    // take node_updatetime from now() on the same server.
    const QString since = t0.value(0);

    // ---- 1,000 state cards through the 178 path
    devices::CardWriter card(dm, quiet);
    // Returning nullopt keeps the account window from opening while the cards are processed.
    card.setAccountWindow([](const QString&, bool) { return std::nullopt; });
    // Outside the timed loop, so opening the connection is not counted.
    card.processCard(cardwriterdouble::stateCard(addresses[0], 1, 1, 2)); // warm the pool
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kCards; ++i) {
        card.misreadcard = true;
        card.processCard(cardwriterdouble::stateCard(addresses[i], quint32(1000 + i), quint32(i), 2));
    }
    const double store = t.nsecsElapsed() / 1e9;

    QString script;
    for (int i = 0; i < kCards; ++i) {
        script += u"start transaction; update tarn.watermeter_info set ton = %1,switch_status=2,pin_status = 1,"
                  u"waittime=30,freq_tx=360,battery=360,version=33,bw=%2,node_updatetime=now(),"
                  u"server_updatetime=curdate() where mac_addr = %3; insert into tarn.watermeter_log(mac_addr,ton,"
                  u"switch_status,pin_status,waittime,freq_tx,battery,bw,node_updatetime,server_updatetime) "
                  u"values(%3,%1,2,1,30,360,360,%2,now(),curdate()) on duplicate key update bw = values(bw); "
                  u"commit;\n"_s.arg(2000 + i)
                      .arg(i)
                      .arg(macs[i]);
    }
    // The script performs the same update and insert pair per card, each in its own transaction,
    // as the card path does.
    const double cli = bench::cliSeconds(script);

    // ---- 200 write cycles over the pseudo-terminal pair
    QThread writerThread;
    writerThread.start();
    QObject inThread; // made on the writer's thread, the double and its pieces live there
    inThread.moveToThread(&writerThread);
    cardwriterdouble::CardWriterDouble* writer = nullptr;
    QString err;
    bool started_ok = false;
    // Blocking queued, so the double and its objects are created with the writer thread's
    // affinity. After this call returns, writer, err and started_ok are safe to read here.
    QMetaObject::invokeMethod(
        &inThread,
        [&] {
            writer = new cardwriterdouble::CardWriterDouble;
            started_ok = writer->start({}, &err);
        },
        Qt::BlockingQueuedConnection);
    if (!started_ok) {
        std::fprintf(stderr, "card writer double: %s\n", qPrintable(err));
        return 1;
    }
    // Points the session's serial link at the double's path, so dm.comm() talks to it.
    dm.mCommName = writer->appPath();
    SerialLink& link = dm.comm();
    QList<double> reactMs;
    int answered = 0;
    // Each frame is processed, then timed against the moment the double answered. The card context
    // disconnects the handler if card goes away.
    QObject::connect(&link, &SerialLink::commEvent, &card, [&](int ev, int) {
        if (ev != SerialLink::EvFrame) return;
        card.processCard(link.globalarrycarddata());
        reactMs << (nowNs() - writer->lastAnswerNs) / 1e6;
        ++answered;
    });
    qint64 stallMaxNs = 0, lastTick = nowNs();
    QTimer tick;
    // A 1 ms precise timer: the largest gap between two timeouts is the longest stall of the event
    // loop, measured only while it runs.
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const qint64 now = nowNs();
        stallMaxNs = std::max(stallMaxNs, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    // The benchmark company's meters have 8-digit addresses; the cycles'
    // customers carry theirs in 12 digits meanwhile (the same meters).
    constexpr int kCycleCustomers = 5;
    // Only five customers take the 12-digit address. They are cycled by i % kCycleCustomers and
    // put back from logics afterwards.
    for (int i = 0; i < kCycleCustomers; ++i)
        dm.executesql(sql::format(u"update customer set watermeter_logic = ? where id = ?", {addresses[i], ids[i]}), true);
    for (int i = 0; i < kCycles; ++i) {
        const int before = answered;
        card.writeUserCard(ids[i % kCycleCustomers]);
        // Waits until both the answer is counted and the link is closed, so cycles never overlap.
        waitUntil([&] { return answered > before && !link.isOpen(); }, 5000);
    }
    tick.stop();
    // Deleted on its own thread, before that thread stops.
    QMetaObject::invokeMethod(&inThread, [writer] { delete writer; }, Qt::BlockingQueuedConnection);
    writerThread.quit();
    writerThread.wait();

    // ---- put the company back
    for (int i = 0; i < kCycleCustomers; ++i)
        dm.executesql(sql::format(u"update customer set watermeter_logic = ? where id = ?", {logics[i], ids[i]}), true);
    QStringList rows;
    const QStringList colList = cols.split(u',');
    for (saved.first(); !saved.eof(); saved.next()) {
        // A NULL column stays NULL in the restore rather than becoming an empty value.
        auto v = [&saved](const char16_t* c) {
            return saved.isNull(c) ? sql::Value() : sql::Value(saved.value(c));
        };
        rows << sql::format(u"(?,?,?,?,?,?,?,?,?,?,?)",
                            {saved.value(u"mac_addr").toULongLong(), v(u"ton"), v(u"switch_status"), v(u"pin_status"),
                             v(u"waittime"), v(u"freq_tx"), v(u"battery"), v(u"version"), v(u"bw"),
                             v(u"node_updatetime"), v(u"server_updatetime")});
    }
    // Upsert keyed on mac_addr: every saved column is overwritten with its snapshot value.
    QString restore = u"insert into tarn.watermeter_info(mac_addr,"_s + cols + u") values "_s + rows.join(u',') +
                      u" on duplicate key update "_s;
    QStringList sets;
    for (const QString& c : colList) sets << c + u"=values("_s + c + u")"_s;
    restore += sets.join(u',');
    dm.executesql(restore, true);
    // Removes only these meters' log rows written since the run began.
    dm.executesql(u"delete from tarn.watermeter_log where mac_addr in ("_s + macList + u") and "_s +
                      sql::format(u"node_updatetime >= ?", {since}),
                  true);

    std::sort(reactMs.begin(), reactMs.end());
    // With 200 samples the index is 190. The min guards small lists, and -1 means no reaction was
    // measured.
    const double p95 = reactMs.isEmpty() ? -1 : reactMs[std::min<qsizetype>(reactMs.size() - 1, reactMs.size() * 95 / 100)];
    std::printf("BENCH cards store_s=%.3f store_cli_s=%.3f store_ratio=%.2f react_p95_ms=%.2f ui_stall_max_ms=%.2f "
                "cycles=%d answered=%d\n",
                store, cli, store / cli, p95, stallMaxNs / 1e6, kCycles, answered);
    // Fails if any write cycle went unanswered within its 5 s wait.
    return answered == kCycles ? 0 : 1;
}
