// Top-ups under faults: 8 workstations, each a thread with its own session,
// top up 20 customers through the client's own top-up path for 60 seconds,
// while a TCP relay of ours between them and the server cuts a random
// connection every few hundred milliseconds (a row lock is held now and then,
// so some cuts meet a call that waits on it) and the server is killed and
// started again once. Afterwards the ledger is checked against what the
// client said: every balance equals its start plus its ledger, every request
// the client counted as done is in the ledger exactly once, nothing the
// client called refused is there, and every request it called unknown is
// resolved by its work number. The throughput is set against the same calls
// from one mariadb session without faults. The company is left as it was.
#include "benchsupport.h"
#include "billing/charging.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"
#include "support/tcprelay.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWorkstations = 8;
constexpr int kCustomers = 20;
constexpr int kSeconds = 60;

struct Request
{
    QString workno;
    int customer = 0;
    qint64 fen = 0;
    billing::ChargeState state = billing::ChargeState::Refused;
};

db::ConnParams rootParams()
{
    db::ConnParams p;
    p.host = u"localhost"_s;
    p.unixSocket = bench::env("TARN_BENCH_DB_DIR") + u"/sock"_s;
    p.user = u"root"_s;
    p.database = bench::schema();
    return p;
}

// A root connection for set-up, checks and clean-up.
class Root
{
public:
    bool open()
    {
        m_c = std::make_unique<db::Connection>();
        return m_c->open(rootParams());
    }
    bool exec(const QString& text)
    {
        if (m_c->exec(text) == db::Status::Ok) return true;
        std::fprintf(stderr, "root: %s\n%s\n", qPrintable(m_c->lastError()), qPrintable(text.left(300)));
        return false;
    }
    db::ResultSet rows(const QString& text)
    {
        db::ResultSet rs;
        if (m_c->exec(text, &rs) != db::Status::Ok) std::fprintf(stderr, "root: %s\n", qPrintable(m_c->lastError()));
        return rs;
    }

private:
    std::unique_ptr<db::Connection> m_c;
};

qint64 serverPid()
{
    QFile f(bench::env("TARN_BENCH_DB_DIR") + u"/pid"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Kills the server as a crash would, and starts it again.
bool killAndRestart()
{
    const qint64 pid = serverPid();
    if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0) return false;
    for (int i = 0; i < 200 && ::kill(pid_t(pid), 0) == 0; ++i) QThread::msleep(25);
    QProcess p;
    p.start(bench::env("TARN_SOURCE_DIR") + u"/scripts/dbserver"_s,
            {u"start"_s, bench::env("TARN_BENCH_DB_DIR"), bench::env("TARN_BENCH_PORT")});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

QString idList(const QList<int>& ids)
{
    QStringList s;
    for (int id : ids) s << QString::number(id);
    return s.join(u',');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Root root;
    if (!root.open()) {
        std::fprintf(stderr, "no root connection to the benchmark server\n");
        return 1;
    }
    // Twenty accounts whose group has a scheme in force.
    const QString pick = u"select id from customer where charge_id <> '' and scheme_in_force(payments_id, now())"
                         u" is not null order by id limit "_s +
                         QString::number(kCustomers);
    db::ResultSet rs = root.rows(pick);
    if (rs.rowCount() < kCustomers) {
        root.exec(u"insert into paymentgroups(name,in_using,editdate) values('混沌方案',0,curdate())"_s);
        root.exec(u"insert into payments(groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,rate_step3,"
                  "startdate,enddate,in_using) select max(id),'混沌方案',3,10,250,20,300,500,'2000-01-01',"
                  "'2099-12-31 23:59:59',1 from paymentgroups where name = '混沌方案'"_s);
        root.exec(u"update customer set payments_id = (select max(id) from paymentgroups where name = '混沌方案')"
                  " where charge_id <> '' order by id limit "_s +
                  QString::number(kCustomers));
        rs = root.rows(pick);
        if (rs.rowCount() < kCustomers) {
            std::fprintf(stderr, "not enough accounts with a price scheme\n");
            return 1;
        }
    }
    QList<int> ids;
    for (int r = 0; r < rs.rowCount(); ++r) ids << int(rs.toInt64(r, 0));
    const QString in = idList(ids);
    // What to put back at the end, and where the run's ledger rows start.
    const db::ResultSet before = root.rows(u"select id, save_money, sumcharge, sum_charge_tons, curperiodcharge, "
                                           u"ifnull(chargetime,'') from customer where id in ("_s +
                                           in + u") order by id"_s);
    const qint64 firstRow = root.rows(u"select ifnull(max(id),0) + 1 from payment_log"_s).toInt64(0, 0);

    testsupport::TcpRelay relay(quint16(bench::env("TARN_BENCH_PORT").toUShort()));
    if (!relay.start()) {
        std::fprintf(stderr, "relay could not listen\n");
        return 1;
    }
    std::atomic_bool stop{false};
    std::mutex requestsM;
    QList<Request> requests;

    QList<QThread*> threads;
    for (int w = 0; w < kWorkstations; ++w) {
        threads << QThread::create([&, w] {
            QTemporaryDir dir;
            TDM_TWO dm(dir.path());
            const db::ConnParams p = bench::params();
            dm.setconnectiondef(p.host, p.user, p.password, p.database, QString::number(relay.port()));
            dm.globaluserid = 100 + w;
            dm.globalusername = u"ws%1"_s.arg(w);
            RecordingNotifier n;
            QRandomGenerator random(quint32(7919 * (w + 1)));
            while (!stop) {
                Request r;
                r.customer = ids[random.bounded(int(ids.size()))];
                r.fen = 100 * (1 + random.bounded(50));
                r.workno = billing::newChargeWorkno();
                r.state = billing::chargeCustomer(dm, n, r.customer, billing::Money::fromFen(r.fen),
                                                  random.bounded(6), r.workno)
                              .state;
                n.messages.clear();
                std::lock_guard l(requestsM);
                requests << r;
            }
        });
    }
    // A row lock held now and then (not through the relay): calls queue up
    // behind it, and the cuts meet some of them waiting.
    QThread* holder = QThread::create([&] {
        QRandomGenerator random(4242);
        while (!stop) {
            db::Connection c;
            if (!c.open(rootParams())) {
                QThread::msleep(200);
                continue;
            }
            while (!stop && c.exec(u"start transaction"_s) == db::Status::Ok) {
                c.exec(u"select id from customer where id = "_s + QString::number(ids[random.bounded(kCustomers)]) +
                       u" for update"_s);
                QThread::msleep(300);
                if (c.exec(u"commit"_s) != db::Status::Ok) break;
                QThread::msleep(400);
            }
        }
    });

    QElapsedTimer clock;
    clock.start();
    for (QThread* t : threads) t->start();
    holder->start();
    int restarts = 0;
    QRandomGenerator random(99);
    while (clock.elapsed() < kSeconds * 1000) {
        QThread::msleep(unsigned(150 + random.bounded(300)));
        relay.cutRandom();
        if (restarts == 0 && clock.elapsed() > kSeconds * 1000 / 3) {
            if (!killAndRestart()) std::fprintf(stderr, "the server could not be restarted\n");
            ++restarts;
        }
    }
    stop = true;
    for (QThread* t : threads) t->wait();
    holder->wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    relay.stop();
    qDeleteAll(threads);
    delete holder;

    // Unknown requests are resolved by their work numbers, the server back.
    if (!root.open()) {
        std::fprintf(stderr, "no root connection after the run\n");
        return 1;
    }
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    int done = 0, refused = 0, unknown = 0, unknownResolved = 0;
    for (Request& r : requests) {
        if (r.state == billing::ChargeState::Done) ++done;
        if (r.state == billing::ChargeState::Refused) ++refused;
        if (r.state != billing::ChargeState::Unknown) continue;
        ++unknown;
        const qint64 row = billing::ledgerRowOf(dm, r.workno);
        if (row < 0) continue;
        ++unknownResolved;
        r.state = row > 0 ? billing::ChargeState::Done : billing::ChargeState::Refused;
    }

    // The ledger of the run against what the client said.
    QHash<QString, std::pair<int, qint64>> ledger; // work number -> customer, fen
    const db::ResultSet rows = root.rows(u"select workno, customer_id, round(change_money * 100) from payment_log "
                                         u"where id >= "_s +
                                         QString::number(firstRow) + u" and customer_id in ("_s + in + u")"_s);
    int doubled = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString w = rows.text(r, 0);
        if (ledger.contains(w)) ++doubled; // the unique key makes this impossible; counted all the same
        ledger.insert(w, {int(rows.toInt64(r, 1)), rows.toInt64(r, 2)});
    }
    int lost = 0, refusedButDone = 0, matched = 0;
    for (const Request& r : std::as_const(requests)) {
        const auto it = ledger.constFind(r.workno);
        const bool there = it != ledger.constEnd() && it->first == r.customer && it->second == r.fen;
        if (r.state == billing::ChargeState::Done) {
            if (there) ++matched;
            else ++lost;
        } else if (r.state == billing::ChargeState::Refused && it != ledger.constEnd()) {
            ++refusedButDone;
        }
    }
    // Rows nobody asked for (or asked for once and written twice).
    doubled += int(ledger.size()) - matched - refusedButDone;
    bool balancesOk = true;
    for (int r = 0; r < before.rowCount(); ++r) {
        const QString id = before.text(r, 0);
        const db::ResultSet check = root.rows(
            u"select (select save_money - "_s + before.text(r, 1) + u" from customer where id = "_s + id +
            u") = (select ifnull(sum(change_money),0) from payment_log where id >= "_s + QString::number(firstRow) +
            u" and customer_id = "_s + id + u") and (select sumcharge - "_s + before.text(r, 2) +
            u" from customer where id = "_s + id + u") = (select ifnull(sum(change_money),0) from payment_log where "
            u"id >= "_s + QString::number(firstRow) + u" and customer_id = "_s + id + u")"_s);
        if (check.rowCount() < 1 || check.toInt64(0, 0) != 1) balancesOk = false;
    }
    const bool identityOk = balancesOk && lost == 0 && doubled == 0 && refusedButDone == 0 &&
                            unknownResolved == unknown;

    // The same calls from one mariadb session without faults.
    const int baselineCalls = std::clamp(done, 200, 3000);
    QString script;
    const QString run = billing::newChargeWorkno();
    for (int i = 0; i < baselineCalls; ++i)
        script += u"SET @resval1 = %3; CALL CUSTOMER_CHARGE('%1-%2', %4, 5.00, 'bench', 1, @resval1); "
                  u"SELECT @resval1;\n"_s.arg(run)
                      .arg(i)
                      .arg(i % 6)
                      .arg(ids[i % kCustomers]);
    const double cli = bench::cliSeconds(script);
    const double donePerS = done / seconds, baselinePerS = baselineCalls / cli;

    // Leave the company as it was found.
    root.exec(u"delete from payment_log where id >= "_s + QString::number(firstRow) + u" and customer_id in ("_s + in +
              u")"_s);
    for (int r = 0; r < before.rowCount(); ++r)
        root.exec(sql::format(u"update customer set save_money = ?, sumcharge = ?, sum_charge_tons = ?, "
                              u"curperiodcharge = ?, chargetime = nullif(?, '') where id = ?",
                              {sql::Value::decimal(before.text(r, 1)), sql::Value::decimal(before.text(r, 2)),
                               sql::Value::decimal(before.text(r, 3)), sql::Value::decimal(before.text(r, 4)),
                               before.text(r, 5), before.toInt64(r, 0)}));

    std::printf("BENCH chaos requests=%lld done=%d refused=%d unknown=%d unknown_resolved=%d cuts=%d restarts=%d "
                "lost=%d doubled=%d identity_ok=%d done_per_s=%.1f baseline_per_s=%.1f ratio=%.2f\n",
                static_cast<long long>(requests.size()), done, refused, unknown, unknownResolved, relay.cuts(),
                restarts, lost, doubled, identityOk ? 1 : 0, donePerS, baselinePerS,
                donePerS / baselinePerS);
    return identityOk ? 0 : 1;
}
