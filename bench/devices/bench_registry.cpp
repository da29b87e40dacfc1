// The meter registry: the warehouse's "未用水表" and "全部水表" through the
// window's own loader into its model (offscreen) against the same statements
// in the mariadb client, the time to the first page, 1,000 random locates,
// and the two statements of the per-customer concentrator window for 1,000
// customers through the session against one mariadb session. Adds 100,000
// unused meters and 2,000,000 relation rows to the benchmark company and
// removes them at the end.
#include "benchsupport.h"
#include "db/sql.h"
#include "devices/frmwarehouse.h"
#include "devices/hubs.h"
#include "devices/registry.h"
#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kBase = 0x7A00000000ULL; // apart from the demo's addresses
constexpr int kHubBase = 900000;

bool run(TDM_TWO& dm, const QString& s)
{
    if (dm.executesql(s) < 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(s.left(200)));
        return false;
    }
    return true;
}

void cleanup(TDM_TWO& dm)
{
    // One hub at a time: each delete stays within the read time-out.
    for (int h = kHubBase; h <= kHubBase + 100; ++h)
        run(dm, sql::format(u"delete from tarn.jizhongqi_watermeter where jizhongqi_id = ?", {h}));
    run(dm, sql::format(u"delete from tarn.watermeter_info where mac_addr between ? and ?",
                        {kBase, kBase + 200000ULL}));
}

// Loads a view into the window's model and waits; seconds to the first page and to the end.
std::pair<double, double> load(TFrmWAREHOUSE& w, devices::WarehouseView v)
{
    double first = -1;
    QElapsedTimer t;
    bool done = false;
    auto c1 = QObject::connect(w.loader(), &records::LogLoader::pageLoaded, [&](int before, int) {
        if (before == 0 && first < 0) first = t.nsecsElapsed() / 1e9;
    });
    auto c2 = QObject::connect(w.loader(), &records::LogLoader::finished, [&](bool, int) { done = true; });
    t.start();
    w.load(v);
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double all = t.nsecsElapsed() / 1e9;
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return {first, all};
}

// 1,980,000 rows: every unused meter heard by 20 hubs (with the customers'
// 20,000 below, 2,000,000), in pieces that stay within the read time-out.
bool addRelations(TDM_TWO& dm)
{
    for (int k = 0; k < 20; ++k) {
        if (!run(dm, sql::format(u"insert into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac,rssi,node_updatetime) "
                                 u"select ?, ? + seq, (seq + ?) mod 31, now() - interval ((seq + ?) mod 977) minute "
                                 u"from seq_1_to_99000",
                                 {kHubBase + k, kBase, k, k * 7})))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globalusername = u"bench"_s;
    Query q;
    if (dm.openRecord(q, u"select get_company_id() as c"_s) <= 0) return 1;
    dm.gcompanyid = int(q.intValue(u"c"));
    dm.globalmaxreadcount = 500;
    bench::SilentNotifier quiet(true);

    cleanup(dm);
    std::fprintf(stderr, "adding 100,000 unused meters and 2,000,000 relations ...\n");
    if (!run(dm, sql::format(u"insert into tarn.watermeter_info(mac_addr,company_id,ton,node_updatetime) "
                             u"select ? + seq, ?, seq, now() from seq_1_to_100000",
                             {kBase, dm.gcompanyid})) ||
        !addRelations(dm) ||
        !run(dm, sql::format(u"insert into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac,rssi,node_updatetime) "
                             u"select ? + 50 + h.seq, c.watermeter_mac, h.seq, now() - interval h.seq hour "
                             u"from (select watermeter_mac from customer order by id limit 1000) as c "
                             u"cross join seq_0_to_19 as h",
                             {kHubBase}))) {
        cleanup(dm);
        return 1;
    }

    TFrmWAREHOUSE w(dm, quiet);
    w.load(devices::WarehouseView::Unused); // what the window shows first; warms the server
    while (w.loader()->isLoading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    auto ordered = [&dm](devices::WarehouseView v) {
        const QString o = devices::warehouseOrderBy(v);
        return devices::warehouseSql(dm, v) + (o.isEmpty() ? QString() : u" order by "_s + o);
    };
    const auto unused = load(w, devices::WarehouseView::Unused);
    const double unusedCli = bench::cliSeconds(ordered(devices::WarehouseView::Unused));
    const auto all = load(w, devices::WarehouseView::All);
    const double allCli = bench::cliSeconds(ordered(devices::WarehouseView::All));

    // Random captions of the loaded list, located one by one.
    const int rows = w.model()->rowCount();
    QStringList wanted;
    for (int i = 0; i < 1000 && rows > 0; ++i)
        wanted << w.model()->text(int(QRandomGenerator::global()->bounded(rows)), 0).toLower();
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (const QString& s : wanted) found += w.locate(s) ? 1 : 0;
    const double locateMs = wanted.isEmpty() ? -1 : t.nsecsElapsed() / 1e6 / wanted.size();

    // The concentrator window's two statements per customer.
    QList<int> ids;
    for (int i = 0, n = dm.openRecord(q, u"select id from customer order by id limit 1000"_s); i < n; ++i, q.next())
        ids << int(q.intValue(u"id"));
    QString script;
    t.restart();
    for (int id : ids) {
        Query a, b;
        dm.openRecord(a, devices::jzqRelationsSql(id));
        dm.openRecord(b, devices::jzqCommandsSql(id));
    }
    const double jzq = t.nsecsElapsed() / 1e9;
    for (int id : ids) script += devices::jzqRelationsSql(id) + u";\n"_s + devices::jzqCommandsSql(id) + u";\n"_s;
    const double jzqCli = bench::cliSeconds(script);

    cleanup(dm);
    std::printf("BENCH registry unused_s=%.3f unused_cli_s=%.3f unused_ratio=%.2f all_s=%.3f all_cli_s=%.3f "
                "all_ratio=%.2f first_page_s=%.3f locate_ms=%.3f jzq_s=%.3f jzq_cli_s=%.3f jzq_ratio=%.2f rows=%d found=%d\n",
                unused.second, unusedCli, unused.second / unusedCli, all.second, allCli, all.second / allCli,
                std::max(unused.first, all.first), locateMs, jzq, jzqCli, jzq / jzqCli, rows, found);
    return 0;
}
