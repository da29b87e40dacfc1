// Acceptance and the address manager on the benchmark company, each against
// the mariadb command-line client in the same run:
// - the 100,000-customer area accepted with the baseline reset through the
//   client (BUILDING_CHECK) against the statements of that procedure run by
//   the mariadb client in one transaction (the marks reset between the two);
// - 1,000 ticked customers accepted through the worker against the same
//   1,000 procedure calls sent by the mariadb client in one session;
// - opening "地址管理" offscreen until its area list is filled against the
//   list's query alone.
// The area's customers, blocks and the area itself are put back as they were.
#include "admin/acceptance.h"
#include "admin/areas.h"
#include "admin/frmarea.h"
#include "benchsupport.h"
#include "db/proccall.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/job.h"
#include "shell/notifier.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The server's root over its socket: arranging and putting back rows the
// benchmark account may not write (balances), and the baseline of the
// area acceptance, whose statements write them.
double rootSeconds(const QString& sqlText)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const QStringList args{u"--no-defaults"_s, u"-uroot"_s,
                           u"--socket="_s + bench::env("TARN_BENCH_DB_DIR") + u"/sock"_s, u"--batch"_s,
                           bench::schema()};
    QElapsedTimer t;
    t.start();
    p.start(u"mariadb"_s, args);
    p.waitForStarted();
    p.write(sqlText.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) std::fprintf(stderr, "mariadb (root) failed: %s\n", p.readAllStandardError().constData());
    return s;
}

// The marks and baselines the acceptance changes, kept aside and put back.
const QString kSaved = u"bench_admin_saved"_s;
QString saveState(qint64 area)
{
    return u"drop table if exists %1, %1_house, %1_building;"
           "create table %1 as select id, is_check, checkman, checktime, save_money, last_ton, last_ton_date,"
           " month_start_ton, auto_updatetime from customer where building_id = %2;"
           "alter table %1 add primary key (id);"
           "create table %1_house as select id, isvalid, is_check, checktime, checkman from house"
           " where building_id = %2;"
           "create table %1_building as select id, isvalid, is_check, checktime, checkman from building"
           " where id = %2;"_s.arg(kSaved)
        .arg(area);
}
// Puts back the customers `customerWhere` picks (columns of c; all the area's when empty), its blocks and the area.
QString restoreState(const QString& customerWhere = {})
{
    return u"update customer c join %1 s on s.id = c.id%2 set c.is_check = s.is_check, c.checkman = s.checkman,"
           " c.checktime = s.checktime, c.save_money = s.save_money, c.last_ton = s.last_ton,"
           " c.last_ton_date = s.last_ton_date, c.month_start_ton = s.month_start_ton,"
           " c.auto_updatetime = s.auto_updatetime;"
           "update house h join %1_house s on s.id = h.id set h.isvalid = s.isvalid, h.is_check = s.is_check,"
           " h.checktime = s.checktime, h.checkman = s.checkman;"
           "update building b join %1_building s on s.id = b.id set b.isvalid = s.isvalid,"
           " b.is_check = s.is_check, b.checktime = s.checktime, b.checkman = s.checkman;"_s.arg(kSaved)
               .arg(customerWhere.isEmpty() ? QString() : u" and "_s + customerWhere);
}
// Not accepted yet: what the acceptance then changes.
QString unmark(qint64 area, const QString& customerWhere)
{
    return u"update building set is_check = 0 where id = %1; update house set is_check = 0 where building_id = %1;"
           "update customer set is_check = 0 where %2;"_s.arg(area)
        .arg(customerWhere);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    bench::SilentNotifier note(true);

    Query q;
    if (dm.openRecord(q, u"select b.id, count(c.id) as n from building b join customer c on c.building_id = b.id"
                         " group by b.id order by n desc limit 1"_s) <= 0) {
        std::fprintf(stderr, "no area with customers\n");
        return 1;
    }
    const qint64 area = q.intValue(u"id");
    const qint64 customers = q.intValue(u"n");
    if (dm.openRecord(q, u"select id from tarn.my_users where company_id = get_company_id() and loginname = 'admin'"_s) <= 0) {
        std::fprintf(stderr, "no administrator in the benchmark company\n");
        return 1;
    }
    dm.globaluserid = int(q.intValue(u"id"));
    dm.globalusername = u"基准"_s;
    rootSeconds(saveState(area));

    admin::AcceptInput in;
    in.checkman = u"基准"_s;
    in.date = QDate::currentDate();
    in.recalc = true;

    // Each side runs twice, taking turns, each time from the same prepared
    // state (marks reset; the rows changed before put back), and the better
    // of its two runs counts: the server's own work after a large change
    // (purging old row versions) then weighs on both sides alike.
    auto measure = [](const std::function<void()>& prepare, const std::function<void()>& client,
                      const std::function<double()>& cli, double* clientS, double* cliS) {
        *clientS = *cliS = 1e30;
        for (int round = 0; round < 2; ++round) {
            prepare();
            QElapsedTimer t;
            t.start();
            client();
            *clientS = std::min(*clientS, t.nsecsElapsed() / 1e9);
            prepare();
            *cliS = std::min(*cliS, cli());
        }
    };
    const QString when = admin::isoDateTime(in.date, QTime::currentTime());

    // ---- the big area, with the baseline reset
    const QString areaWhere = u"building_id = %1"_s.arg(area);
    admin::NodeAcceptResult r;
    const QString areaCli =
        u"start transaction;"
        "update building set is_check = 1, isvalid = 1, checktime = '%2', checkman = '基准' where id = %1;"
        "update house set is_check = 1, isvalid = 1, checktime = '%2', checkman = '基准'"
        " where id > 0 and building_id = %1;"
        "update customer inner join tarn.watermeter_info on (customer.watermeter_mac = tarn.watermeter_info.mac_addr)"
        " set customer.save_money = customer.sumcharge, customer.last_ton = tarn.watermeter_info.ton,"
        " customer.last_ton_date = current_date(), customer.month_start_ton = tarn.watermeter_info.ton,"
        " customer.auto_updatetime = now(), customer.is_check = 1, customer.checkman = '基准',"
        " customer.checktime = date('%2') where customer.id > 0 and customer.building_id = %1"
        " and (customer.is_check = 0 or customer.is_check is null);"
        "update customer set is_check = 1, checkman = '基准', checktime = date('%2')"
        " where id > 0 and building_id = %1 and (is_check = 0 or is_check is null);"
        "commit;"_s.arg(area)
            .arg(when);
    double acceptArea = 0, acceptAreaCli = 0;
    measure([&] { rootSeconds(restoreState() + unmark(area, areaWhere)); },
            [&] { r = admin::acceptNode(dm, area, 0, in); }, [&] { return rootSeconds(areaCli); }, &acceptArea,
            &acceptAreaCli);
    rootSeconds(restoreState());

    // ---- 1,000 ticked customers, one call each on the worker
    constexpr int kTicked = 1000;
    QList<admin::CustomerRow> rows;
    if (dm.openRecord(q, u"select id, name from customer where building_id = %1 order by id limit %2"_s.arg(area).arg(
                             kTicked)) < kTicked) {
        std::fprintf(stderr, "the area has fewer than %d customers\n", kTicked);
        return 1;
    }
    for (q.first(); !q.eof(); q.next()) rows.append({q.intValue(u"id"), q.value(u"name")});
    const QString tickedWhere = u"id between %1 and %2"_s.arg(rows.first().id).arg(rows.last().id);
    // The same calls, statement for statement, from the mariadb client as the same account.
    QString script;
    for (const admin::CustomerRow& row : rows) {
        const db::ProcCall call = db::procCall(u"CUSTOMER_CHECK"_s, {{u"actor1"_s, dm.globaluserid},
                                                                     {u"customer_id1"_s, row.id},
                                                                     {u"is_check1"_s, 1},
                                                                     {u"checkman1"_s, in.checkman},
                                                                     {u"checktime1"_s, when},
                                                                     {u"recalc1"_s, 1}});
        script += call.setResval + u";\n"_s + call.call + u";\n"_s + call.readResval + u";\n"_s;
    }
    admin::WalkResult walked;
    auto walk = [&] {
        QEventLoop loop;
        shell::runJob(
            &app,
            [&](shell::JobControl& c) {
                return admin::walkCustomers(dm, rows, true, true, in, c.cancelFlag(),
                                            [&c](int d, int n) { c.progress(d, n); });
            },
            [&](admin::WalkResult w) {
                walked = std::move(w);
                loop.quit();
            });
        loop.exec();
    };
    double acceptRows = 0, acceptRowsCli = 0;
    measure([&] { rootSeconds(restoreState(u"c."_s + tickedWhere) + unmark(area, tickedWhere)); }, walk,
            [&] { return bench::cliSeconds(script); }, &acceptRows, &acceptRowsCli);
    rootSeconds(restoreState(u"c."_s + tickedWhere) + u"drop table %1, %1_house, %1_building;"_s.arg(kSaved));

    // ---- opening the address manager
    int listed = 0;
    const double openAreas = bench::bestOf(3, [&] {
        admin::TFrmArea w(dm, note);
        w.show();
        QCoreApplication::processEvents(); // lay out and paint what is visible
        listed = w.areas()->rowCount();
    });
    const double openAreasCli = bench::bestOf(3, [&] { bench::cliSeconds(admin::areaListSql() + u';'); });

    std::printf("BENCH admin accept_area_s=%.3f accept_area_cli_s=%.3f accept_area_ratio=%.2f accept_rows_s=%.3f "
                "accept_rows_cli_s=%.3f accept_rows_ratio=%.2f open_areas_s=%.3f open_areas_cli_s=%.3f "
                "open_areas_ratio=%.2f customers=%lld accepted=%lld rows_done=%d areas=%d\n",
                acceptArea, acceptAreaCli, acceptArea / acceptAreaCli, acceptRows, acceptRowsCli,
                acceptRows / acceptRowsCli, openAreas, openAreasCli, openAreas / openAreasCli, customers, r.accepted,
                walked.done, listed);
    return r.done() && r.accepted == customers && walked.done == kTicked && listed >= 2000 ? 0 : 1;
}
