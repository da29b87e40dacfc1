// tarn-collector: a stand-in for the collection server, for the demo and the
// tests. For one company it
//  - executes the queued device commands (tarn.command and tarn.mqttcommand
//    rows with status 0): marks them sent, checks that the concentrator named
//    in the row hears the meter, applies the effect to the device row (valve
//    state, base reading, reporting interval, radio settings; "read now"
//    makes the meter report at once), and marks them done or failed with
//    their send and process times;
//  - makes the company's meters report on their interval (watermeter_log,
//    the latest state in watermeter_info, the day's total in meter_daylog),
//    so the demo's readings move. Meters silent for more than a day stay
//    silent, as broken meters do.
//
// Status codes written: 1 sent, 2 done, 3 failed (no route to the meter).
//
//   tarn-collector (--socket PATH | --host H --port P) [--user U] [--password PW]
//                  --alias ALIAS [--once] [--interval S]
// The password may also come from the environment variable TARN_COLLECTOR_PASSWORD.
#include "db/connection.h"
#include "db/sql.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// cmd_status values. Rows are selected only at 0 and are set to kSent before anything else
// happens, so a pass that stops partway leaves rows at 1, and later passes never select them
// again.
constexpr int kSent = 1;
constexpr int kDone = 2;
constexpr int kFailed = 3;
// A command whose watermeter_mac equals this number is handled like type 170: it changes the
// concentrator's own row, not a meter's.
constexpr qint64 kHubSelf = 3439329279LL; // conv('CCffffff',16,10): the concentrator itself

// Written only by the signal handler and polled by main's sleep loop; a volatile sig_atomic_t is
// the kind of object a handler may set.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

// Meter addresses are unsigned 64-bit numbers.
sql::Value macValue(const QString& decimal)
{
    // toULongLong yields 0 for an empty or non-numeric string, so such an address becomes meter 0
    // and not an error.
    return sql::Value(static_cast<unsigned long long>(decimal.toULongLong()));
}

void say(const QString& s)
{
    // Each message goes to standard error as one line with a local timestamp in front.
    std::fprintf(stderr, "%s %s\n",
                 qPrintable(QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)), qPrintable(s));
}

// Runs one pass for one company over an open connection. main builds a fresh instance for each
// pass, so the counters count that pass only.
class Collector
{
public:
    Collector(db::Connection& c, int companyId) : m_db(c), m_company(companyId) {}

    // The stages run in this order and stop at the first failed statement. Later stages are
    // skipped, and main closes the connection when this returns false.
    bool pass() { return executeCommands() && executeMqttCommands() && writeDueReports(); }

    // Used only for main's summary line.
    int executed = 0, failed = 0, reports = 0;

private:
    // Any status other than Ok is logged with the connection's last error and turns into false,
    // which ends the pass.
    bool exec(const QString& text, db::ResultSet* rs = nullptr, qint64* affected = nullptr)
    {
        if (m_db.exec(text, rs, affected) == db::Status::Ok) return true;
        say(u"statement failed: "_s + m_db.lastError());
        return false;
    }

    // The company's devices only: other companies' queues are not ours to run.
    QString companyMeters() const
    {
        // The company id is formatted into the text, and the query is spliced into the callers' IN
        // lists as a subquery.
        return sql::format(u"select mac_addr from tarn.watermeter_info where company_id = ?", {m_company});
    }
    QString companyHubs() const
    {
        return sql::format(u"select id from tarn.jizhongqi_info where company_id = ?", {m_company});
    }

    bool executeCommands()
    {
        db::ResultSet rs;
        // Picks waiting commands whose meter or concentrator belongs to the company, oldest id
        // first. At most 5000 rows are taken per pass; the rest wait for the next pass.
        if (!exec(u"select id, cmd, cmd_type, jizhongqi_id, watermeter_mac, change_switch, change_ton, "
                  u"wait_time, "
                  u"change_bw, change_factor, change_preamble, change_freq_rx, change_freq_tx "
                  u"from tarn.command where cmd_status = 0 and (watermeter_mac in ("_s +
                      companyMeters() + u") or jizhongqi_id in ("_s + companyHubs() +
                      u")) order by id limit 5000"_s,
                  &rs))
            return false;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const qint64 id = rs.toInt64(r, 0);
            const int cmd = rs.toInt(r, 1);
            const int type = rs.toInt(r, 2);
            const bool hasHub = !rs.isNull(r, 3);
            const qint64 hub = rs.toInt64(r, 3);
            const QString mac = rs.text(r, 4);
            // A NULL column stays a NULL value, so the ifnull(?, column) updates below keep the
            // stored setting.
            auto value = [&](int col) {
                return rs.isNull(r, col) ? sql::Value() : sql::Value(rs.toInt64(r, col));
            };

            // Marked sent before routing is checked, so failed commands also carry a sendtime.
            if (!exec(sql::format(u"update tarn.command set cmd_status = ?, sendtime = now() where id = ?",
                                  {kSent, id})))
                return false;

            // The concentrator must exist and, for a meter, have heard it; a
            // collector of the concentrator is reached over its wire.
            db::ResultSet route;
            bool routed = false;
            if (hasHub) {
                // Concentrator commands only need the concentrator to exist. A meter command needs
                // the concentrator to have heard the meter, or the meter to be one of its
                // collectors; a row in either table is enough.
                const QString q =
                    type == 170 || mac.toLongLong() == kHubSelf
                        ? sql::format(u"select 1 from tarn.jizhongqi_info where id = ?", {hub})
                        : sql::format(u"select 1 from tarn.jizhongqi_watermeter where jizhongqi_id = ? and "
                                      u"watermeter_mac = ? union all select 1 from collector_customer where "
                                      u"jizhongqi_id = ? and collector_id = ?",
                                      {hub, macValue(mac), hub, macValue(mac)});
                if (!exec(q, &route)) return false;
                routed = route.rowCount() > 0;
            }
            // A row without a concentrator can never be routed, so it fails. An empty meter
            // address also fails, even when the route query found a row.
            if (!routed || mac.isEmpty()) {
                if (!finish(id, kFailed)) return false;
                ++failed;
                continue;
            }

            const sql::Value meter = macValue(mac);
            bool report = false;
            QString effect;
            // Columns 11, 12, 8, 9 and 10 go to freq_rx, freq_tx, bw, factor and preamble. A NULL
            // column keeps the current value, and node_updatetime is set to now.
            if (type == 170 || mac.toLongLong() == kHubSelf) {
                effect =
                    sql::format(u"update tarn.jizhongqi_info set node_updatetime = now(), freq_rx = "
                                u"ifnull(?, freq_rx), freq_tx = ifnull(?, freq_tx), bw = ifnull(?, bw), "
                                u"factor = ifnull(?, factor), preamble = ifnull(?, preamble) where id = ?",
                                {value(11), value(12), value(8), value(9), value(10), hub});
            } else {
                switch (cmd) {
                case 8:
                    // Only 0 and 2 are written to switch_status; any other value leaves the valve
                    // as it was, but the meter still reports.
                    if (!rs.isNull(r, 5) && (rs.toInt(r, 5) == 0 || rs.toInt(r, 5) == 2))
                        effect = sql::format(
                            u"update tarn.watermeter_info set switch_status = ? where mac_addr = ?",
                            {value(5), meter});
                    report = true;
                    break;
                case 2:
                    // The new ton is stored before the report runs, so the report's reading starts
                    // from it.
                    if (!rs.isNull(r, 6))
                        effect = sql::format(u"update tarn.watermeter_info set ton = ? where mac_addr = ?",
                                             {value(6), meter});
                    report = true;
                    break;
                case 64:
                    // Changes only the reporting interval and triggers no report; writeDueReports
                    // uses the new interval on later passes.
                    if (!rs.isNull(r, 7))
                        effect =
                            sql::format(u"update tarn.watermeter_info set waittime = ? where mac_addr = ?",
                                        {value(7), meter});
                    break;
                case 4:
                    effect = sql::format(
                        u"update tarn.watermeter_info set freq_rx = ifnull(?, freq_rx), freq_tx = "
                        u"ifnull(?, freq_tx) where mac_addr = ?",
                        {value(11), value(12), meter});
                    break;
                case 32:
                    effect =
                        sql::format(u"update tarn.watermeter_info set bw = ifnull(?, bw), factor = ifnull(?, "
                                    u"factor), preamble = ifnull(?, preamble) where mac_addr = ?",
                                    {value(8), value(9), value(10), meter});
                    break;
                case 16:
                    // Without a sub-function: read now. Collector list operations only complete.
                    report = rs.isNull(r, 5) || rs.toInt(r, 5) == 0;
                    break;
                // Any other cmd is marked done with no effect on the device rows.
                default:
                    break;
                }
            }
            // The effect runs before the report, so the report reads the updated valve state and
            // reading.
            if (!effect.isEmpty() && !exec(effect)) return false;
            // The report is limited to this one meter and is carried by the command's
            // concentrator.
            if (report && !writeReports(sql::format(u"mac_addr = ?", {meter}),
                                        hasHub ? std::optional<qint64>(hub) : std::nullopt))
                return false;
            if (!finish(id, kDone)) return false;
            ++executed;
        }
        return true;
    }

    // Sets the final status and the processing time; done and failed commands both pass through
    // here.
    bool finish(qint64 id, int status)
    {
        return exec(sql::format(u"update tarn.command set cmd_status = ?, processtime = now() where id = ?",
                                {status, id}));
    }

    bool executeMqttCommands()
    {
        db::ResultSet rs;
        // Unlike tarn.command rows, these are matched on the meter alone and have no route check,
        // so every selected row ends up done.
        if (!exec(u"select id, cmd, value1, watermeter_mac from tarn.mqttcommand where cmd_status = 0 and "
                  u"watermeter_mac in ("_s +
                      companyMeters() + u") order by id limit 5000"_s,
                  &rs))
            return false;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const qint64 id = rs.toInt64(r, 0);
            const int cmd = rs.toInt(r, 1);
            const sql::Value meter = macValue(rs.text(r, 3));
            const sql::Value value = rs.isNull(r, 2) ? sql::Value() : sql::Value(rs.toInt64(r, 2));
            QString effect;
            // cmd 8 sets the valve for values 0 and 2 only. cmd 2 and cmd 150 set the reading when
            // value1 is present. Anything else completes with no effect.
            if (cmd == 8 && !rs.isNull(r, 2) && (rs.toInt(r, 2) == 0 || rs.toInt(r, 2) == 2))
                effect = sql::format(u"update tarn.watermeter_info set switch_status = ? where mac_addr = ?",
                                     {value, meter});
            else if ((cmd == 2 || cmd == 150) && !rs.isNull(r, 2))
                effect = sql::format(u"update tarn.watermeter_info set ton = ? where mac_addr = ?",
                                     {value, meter});
            // Each row goes through three statements in order: sent, effect, done. A failure
            // between them leaves the row at status 1.
            if (!exec(
                    sql::format(u"update tarn.mqttcommand set cmd_status = ?, sendtime = now() where id = ?",
                                {kSent, id})))
                return false;
            if (!effect.isEmpty() && !exec(effect)) return false;
            if (!exec(sql::format(
                    u"update tarn.mqttcommand set cmd_status = ?, processtime = now() where id = ?",
                    {kDone, id})))
                return false;
            ++executed;
        }
        return true;
    }

    // Meters whose interval has passed since their last report, and which
    // reported within the last day.
    bool writeDueReports()
    {
        // Due means waittime seconds have passed, counted as 3600 when NULL and never less than
        // 60. A meter with waittime 30 and last heard 70 seconds ago is due; one last heard two
        // days ago is not, and neither is one with a NULL node_updatetime.
        return writeReports(
            sql::format(u"company_id = ? and node_updatetime > now() - interval 1 day and "
                        u"node_updatetime <= now() - interval greatest(ifnull(waittime, 3600), 60) "
                        u"second",
                        {m_company}),
            std::nullopt);
    }

    // One report per meter matching `where` (on watermeter_info): the
    // reading moves by the water used since the last report (none with the
    // valve closed), through `hub` or the concentrator that heard it last.
    bool writeReports(const QString& where, std::optional<qint64> hub)
    {
        db::ResultSet rs;
        // The last column is the concentrator with the newest node_updatetime for this meter, or
        // NULL if none has heard it. A NULL switch_status counts as 1, so only an explicit 0 stops
        // use.
        if (!exec(
                u"select w.mac_addr, w.ton, ifnull(w.switch_status, 1), w.waittime, w.battery, "
                u"timestampdiff(second, ifnull(w.node_updatetime, now()), now()), "
                u"(select jizhongqi_id from tarn.jizhongqi_watermeter j where j.watermeter_mac = w.mac_addr "
                u"order by node_updatetime desc limit 1) "
                u"from tarn.watermeter_info w where "_s +
                    where + u" limit 20000"_s,
                &rs))
            return false;
        // Returning here skips the batched inserts, which need at least one row in their values
        // list.
        if (rs.rowCount() == 0) return true;
        QStringList logRows, dayRows;
        for (int r = 0; r < rs.rowCount(); ++r) {
            const quint64 mac = rs.text(r, 0).toULongLong();
            const qint64 ton = rs.toInt64(r, 1);
            const int valve = rs.toInt(r, 2);
            // A meter never heard gets ifnull(now()) and so 0 seconds; a negative difference is
            // clamped to 0.
            const qint64 seconds = std::max<qint64>(0, rs.toInt64(r, 5));
            // 1 to 5 meter units an hour, a steady household's use.
            const qint64 used = valve == 0 ? 0 : qint64(mac % 5 + 1) * seconds / 3600;
            const qint64 newTon = ton + used;
            // The concentrator given by the command wins, then the one that heard the meter last;
            // otherwise the log row has no concentrator.
            const sql::Value carrier =
                hub ? sql::Value(*hub) : (rs.isNull(r, 6) ? sql::Value() : sql::Value(rs.toInt64(r, 6)));
            // The log row fills pin_status with 0 and alias with 'sim'. waittime and battery are
            // copied as stored, NULL included.
            logRows << sql::format(u"(?,?,?,?,0,?,?,now(),curdate(),'sim')",
                                   {mac, carrier, newTon, valve,
                                    rs.isNull(r, 3) ? sql::Value() : sql::Value(rs.toInt64(r, 3)),
                                    rs.isNull(r, 4) ? sql::Value() : sql::Value(rs.toInt64(r, 4))});
            // The day row starts at the reading before this report and ends at the new one.
            dayRows << sql::format(u"(?,curdate(),0,?,?,?)", {mac, ton, newTon, m_company});
            // The meter row is updated as each meter is handled, while the log and day rows are
            // written in batches after the loop.
            if (!exec(sql::format(u"update tarn.watermeter_info set ton = ?, node_updatetime = now(), "
                                  u"server_updatetime = curdate() where mac_addr = ?",
                                  {newTon, mac})))
                return false;
            // The link row is touched only when a carrier is known.
            if (!carrier.isNull() &&
                !exec(sql::format(
                    u"update tarn.jizhongqi_watermeter set node_updatetime = now(), server_updatetime = "
                    u"curdate() where jizhongqi_id = ? and watermeter_mac = ?",
                    {carrier, mac})))
                return false;
        }
        if (!exec(u"insert into tarn.watermeter_log (mac_addr, jizhongqi_id, ton, switch_status, pin_status, "
                  u"waittime, battery, node_updatetime, server_updatetime, alias) values "_s +
                  logRows.join(u',') +
                  u" on duplicate key update ton = values(ton), switch_status = values(switch_status)"_s))
            return false;
        // The day's row keeps its start; a new day starts where the last report ended.
        if (!exec(u"insert into tarn.meter_daylog (meter_macaddr, usedate, ifstop, startton, endton, "
                  u"company_id) "
                  u"values "_s +
                  dayRows.join(u',') + u" on duplicate key update endton = values(endton)"_s))
            return false;
        // NB modules show when they were last heard too.
        if (!exec(sql::format(
                      u"update tarn.jizhongqi_info set node_updatetime = now() where company_id = ? and "
                      u"iccid in (select conv(mac_addr, 10, 16) from tarn.watermeter_info where ",
                      {m_company}) +
                  where + u")"_s))
            return false;
        // Counts meters reported. It is added only after all the batch statements have succeeded.
        reports += rs.rowCount();
        return true;
    }

    // Held by reference: the connection belongs to main and outlives each per-pass Collector.
    db::Connection& m_db;
    int m_company;
};

} // namespace

// Parses the options, then loops: connect if needed, run one pass, sleep for the interval. Without
// --once it keeps retrying failed connections and passes until SIGTERM or SIGINT.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        u"Executes queued device commands and writes meter reports for one company."_s);
    p.addHelpOption();
    const QCommandLineOption socket(u"socket"_s, u"server socket"_s, u"path"_s);
    const QCommandLineOption host(u"host"_s, u"server host"_s, u"host"_s, u"127.0.0.1"_s);
    const QCommandLineOption port(u"port"_s, u"server port"_s, u"port"_s, u"3306"_s);
    const QCommandLineOption user(u"user"_s, u"database user"_s, u"user"_s);
    const QCommandLineOption password(u"password"_s, u"password (or TARN_COLLECTOR_PASSWORD)"_s,
                                      u"password"_s);
    const QCommandLineOption alias(u"alias"_s, u"company alias"_s, u"alias"_s);
    const QCommandLineOption once(u"once"_s, u"one pass, then exit"_s);
    const QCommandLineOption interval(u"interval"_s, u"seconds between passes"_s, u"s"_s, u"30"_s);
    p.addOptions({socket, host, port, user, password, alias, once, interval});
    p.process(app);

    const QString companyAlias = p.value(alias);
    // The alias becomes part of the database name "tarn_" + alias, so only an identifier is
    // accepted.
    if (!sql::isIdentifier(companyAlias)) {
        std::fprintf(stderr, "tarn-collector: --alias must be a company alias\n");
        return 2;
    }
    db::ConnParams cp;
    // With a socket the host is localhost and the user defaults to root. Over TCP the user stays
    // empty unless --user is given.
    if (p.isSet(socket)) {
        cp.host = u"localhost"_s;
        cp.unixSocket = p.value(socket);
        cp.user = p.isSet(user) ? p.value(user) : u"root"_s;
    } else {
        cp.host = p.value(host);
        cp.port = p.value(port).toUInt();
        cp.user = p.value(user);
    }
    // A password on the command line takes precedence over the environment variable.
    cp.password = p.isSet(password) ? p.value(password) : qEnvironmentVariable("TARN_COLLECTOR_PASSWORD");
    cp.database = u"tarn_"_s + companyAlias;
    bool ok = false;
    // A non-number or a value below 1 is rejected before any connection is made.
    const int seconds = p.value(interval).toInt(&ok);
    if (!ok || seconds < 1) {
        std::fprintf(stderr, "tarn-collector: --interval takes a number of seconds\n");
        return 2;
    }

    // The handlers only set the flag, so a pass in progress finishes before the loop exits.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    db::Connection c;
    int companyId = 0;
    for (;;) {
        if (!c.isOpen()) {
            // With --once a failed connection exits with 1; otherwise the loop sleeps and tries
            // again.
            if (!c.open(cp)) {
                say(u"cannot connect: "_s + c.lastError());
                if (p.isSet(once)) return 1;
            } else {
                db::ResultSet rs;
                // Without a company id no pass can run, so this failure exits even without --once.
                if (c.exec(u"select get_company_id()"_s, &rs) != db::Status::Ok || rs.rowCount() < 1) {
                    say(u"no company "_s + companyAlias + u": "_s + c.lastError());
                    return 1;
                }
                // Fetched again on every reconnect.
                companyId = rs.toInt(0, 0);
            }
        }
        if (c.isOpen()) {
            Collector col(c, companyId);
            const bool passed = col.pass();
            // Quiet passes leave nothing in the log.
            if (col.executed || col.failed || col.reports)
                say(u"commands done %1, failed %2, reports %3"_s.arg(col.executed)
                        .arg(col.failed)
                        .arg(col.reports));
            if (!passed) {
                c.close(); // reconnect on the next pass
                if (p.isSet(once)) return 1;
            }
        }
        if (p.isSet(once)) return 0;
        // Sleeps in 100 ms slices, so a signal is noticed within about 0.1 s; 30 seconds makes 300
        // slices.
        for (int i = 0; i < seconds * 10 && !g_stop; ++i)
            QThread::msleep(100);
        if (g_stop) return 0;
    }
}
