// The usage statistics on a large company, through "用水统计"'s query path
// (worker, list rows and chart points, then the list and chart drawn
// offscreen) against the mariadb client running the same statements: the
// day totals of every customer over 31 days, the blocks of the largest area
// over 31 days, the reporting share over 3 days and a year of one customer's
// months. Then a chart of 400 points redrawn with its value labels on.
// The set-up (not timed) gives the largest area 31 days of daily rows and one
// customer a year; the rows added are removed at the end.
#include "benchsupport.h"
#include "records/frmusewatertotal.h"
#include "records/statschart.h"
#include "records/usestats.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Seconds of one query through the window, until its list and chart are drawn.
double windowQuery(TFrmUseWaterTotal& w, int* rows)
{
    QEventLoop loop;
    QElapsedTimer t;
    int code = 0;
    auto c = QObject::connect(&w, &TFrmUseWaterTotal::queryEnded, &loop, [&](int r) {
        code = r;
        loop.quit();
    });
    t.start();
    w.query();
    if (w.isBusy()) loop.exec();
    w.repaint();
    QCoreApplication::processEvents();
    const double s = t.nsecsElapsed() / 1e9;
    QObject::disconnect(c);
    *rows = code;
    return s;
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
    if (dm.openRecord(q, QStringLiteral("select building_id, count(*) as n from customer where building_id > 0"
                                        " group by building_id order by n desc limit 1")) <= 0) {
        std::fprintf(stderr, "no areas\n");
        return 1;
    }
    const qint64 area = q.intValue(u"building_id");
    q.close();
    if (dm.openRecord(q, QStringLiteral("select min(d.usedate) as d0, max(d.usedate) as d1 from tarn.meter_daylog d"
                                        " join customer c on c.watermeter_mac = d.meter_macaddr")) <= 0 ||
        q.isNull(u"d0")) {
        std::fprintf(stderr, "no daily rows\n");
        return 1;
    }
    const QDate d0 = QDate::fromString(q.value(u"d0").left(10), Qt::ISODate);
    const QDate d1 = QDate::fromString(q.value(u"d1").left(10), Qt::ISODate);
    q.close();
    if (dm.openRecord(q, QStringLiteral("select id, watermeter_mac from customer where building_id = %1 and"
                                        " charge_id <> '' order by id limit 1").arg(area)) <= 0) {
        std::fprintf(stderr, "no customer\n");
        return 1;
    }
    const qint64 customer = q.intValue(u"id");
    const QString mac = q.value(u"watermeter_mac");
    q.close();

    // 31 days for the area (the days before the first one there), a year for one customer.
    const QDate from31 = d1.addDays(-30);
    const QDate fromYear = d1.addDays(-364);
    // Day by day, so no statement outlasts the read time-out; only the days
    // the area was given (each day is a join over its customers).
    auto cleanup = [&] {
        for (QDate d = from31; d < d0; d = d.addDays(1))
            dm.executesql(QStringLiteral("delete d from tarn.meter_daylog d join customer c on c.watermeter_mac ="
                                         " d.meter_macaddr where c.building_id = %1 and d.usedate = '%2'")
                              .arg(area)
                              .arg(d.toString(Qt::ISODate)));
        dm.executesql(QStringLiteral("delete from tarn.meter_daylog where meter_macaddr = %1 and usedate < '%2'")
                          .arg(mac, d0.toString(Qt::ISODate)));
    };
    cleanup();
    int added31 = 0;
    for (QDate d = from31; d < d0; d = d.addDays(1)) {
        const int n = dm.executesql(
            QStringLiteral("insert ignore into tarn.meter_daylog(meter_macaddr,usedate,ifstop,startton,endton,"
                           "company_id) select c.watermeter_mac, '%1', 0, 100000, 100100 + c.id %% 100,"
                           " get_company_id() from customer c where c.building_id = %2")
                .arg(d.toString(Qt::ISODate))
                .arg(area)
                .replace(u"%%"_s, u"%"_s));
        if (n < 0) {
            added31 = n;
            break;
        }
        added31 += n;
    }
    const int addedYear = dm.executesql(
        QStringLiteral("insert ignore into tarn.meter_daylog(meter_macaddr,usedate,ifstop,startton,endton,company_id)"
                       " select %1, '%2' + interval seq day, 0, 10000 + seq * 120, 10000 + seq * 120 + 120,"
                       " get_company_id() from seq_0_to_364 where '%2' + interval seq day < '%3'")
            .arg(mac, fromYear.toString(Qt::ISODate), d0.toString(Qt::ISODate)));
    if (added31 < 0 || addedYear <= 0) {
        std::fprintf(stderr, "could not add daily rows (%d, %d)\n", added31, addedYear);
        cleanup();
        return 1;
    }

    TFrmUseWaterTotal w(dm, notifier);
    w.resize(1200, 760);
    w.show();
    QCoreApplication::processEvents();

    struct Case
    {
        const char* name;
        int item;
        records::StatsInput input;
        records::DayPeriod period;
        double s = 1e30, cli = 1e30;
        int rows = 0;
    };
    records::StatsInput all;
    all.level = 0;
    all.nodeText = QStringLiteral("全部");
    records::StatsInput areaIn;
    areaIn.level = 1;
    areaIn.buildingId = area;
    areaIn.nodeText = QStringLiteral("小区");
    records::StatsInput one;
    one.customerId = customer;
    const QDate today = QDate::currentDate();
    Case cases[] = {
        {"day", records::kDayTotalAllItem, all, {from31, d1}},
        {"area", records::kBlockTotalItem, areaIn, {from31, d1}},
        {"share", records::kShareAllItem, all, {today.addDays(-3), today.addDays(1)}},
        {"month", records::kCustomerMonthsItem, one, {fromYear, d1}},
    };
    for (Case& c : cases) {
        w.setMode(c.item, c.input);
        w.startEdit()->setDate(c.period.start);
        w.endEdit()->setDate(c.period.end);
        records::StatsInput in = c.input;
        in.period = c.period;
        in.customerView = dm.gcustominfostr;
        const QString text = records::findStatsMode(c.item)->sql(in);
        for (int i = 0; i < 3; ++i) {
            c.s = std::min(c.s, windowQuery(w, &c.rows));
            c.cli = std::min(c.cli, bench::bestOf(1, [&] { bench::cliSeconds(text + u';'); }));
        }
        if (c.rows <= 0) std::fprintf(stderr, "%s: no rows (%d)\n", c.name, c.rows);
    }
    w.reject();

    // A chart of 400 points, drawn with its value labels.
    records::ui::StatsChartView chart;
    chart.resize(1600, 500);
    chart.show();
    records::ChartData data;
    for (int i = 0; i < 400; ++i)
        data.bars.points.push_back({QString::number(i), double((i * 37) % 101)});
    chart.setValueLabelsVisible(true);
    const double chartS = bench::bestOf(3, [&] {
        chart.setData(data);
        chart.repaint();
        QCoreApplication::processEvents();
    });
    cleanup();

    double worst = 0;
    for (const Case& c : cases) worst = std::max(worst, c.s / std::max(c.cli, 1e-6));
    std::printf("BENCH stats day_s=%.3f day_cli_s=%.3f area_s=%.3f area_cli_s=%.3f share_s=%.3f share_cli_s=%.3f"
                " month_s=%.3f month_cli_s=%.3f worst_ratio=%.2f chart_s=%.3f day_rows=%d area_rows=%d"
                " share_rows=%d month_rows=%d\n",
                cases[0].s, cases[0].cli, cases[1].s, cases[1].cli, cases[2].s, cases[2].cli, cases[3].s, cases[3].cli,
                worst, chartS, cases[0].rows, cases[1].rows, cases[2].rows, cases[3].rows);
    return 0;
}
