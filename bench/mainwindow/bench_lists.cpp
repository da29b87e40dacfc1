// The customer list of an area of 100,000 customers: loaded through the
// loader pair into the list model shown in a list view (offscreen), against
// the mariadb command-line client reading the same rows; time to the first
// page, sorting by "信号" and "用户名称", peak memory, and what reading the
// same rows as deep "limit offset,count" pages costs.
#include "benchsupport.h"
#include "mainwindow/lists.h"
#include "mainwindow/loader.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.gcustominfostr = QStringLiteral("customer_info");
    dm.globalmaxreadcount = 50;

    Query q;
    if (dm.openRecord(q, QStringLiteral("select building_id from customer group by building_id "
                                        "order by count(*) desc limit 1")) <= 0) {
        std::fprintf(stderr, "no customers\n");
        return 1;
    }
    const qint64 area = q.intValue(u"building_id");
    q.close();
    const QString sqlText = mainwindow::customerAreaSql(QStringLiteral("customer_info"), area, 0);

    shell::ColumnTableModel model;
    model.setColumns(shell::customerColumns(), shell::customerColumns().allTags());
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(1200, 700);
    view.show();
    mainwindow::ListLoader loader(dm, std::make_shared<QMutex>());

    double firstPage = 0;
    int rows = 0;
    auto loadOnce = [&] {
        QEventLoop loop;
        QElapsedTimer t;
        bool first = true;
        auto c1 = QObject::connect(&loader, &mainwindow::ListLoader::pageAppended, &loop, [&] {
            if (first) {
                // The first page counts once the view has painted it.
                view.viewport()->repaint();
                firstPage = t.nsecsElapsed() / 1e9;
                first = false;
            }
        });
        auto c2 = QObject::connect(&loader, &mainwindow::ListLoader::loadFinished, &loop, &QEventLoop::quit);
        t.start();
        loader.startload(mainwindow::customerLoad(dm, sqlText, true), &model);
        loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        rows = model.rowCount();
    };
    // Best of three for the load and the client alike, alternating so both see the same server.
    double load = 1e30, cli = 1e30, first = 1e30;
    for (int i = 0; i < 3; ++i) {
        load = std::min(load, bench::bestOf(1, loadOnce));
        first = std::min(first, firstPage);
        cli = std::min(cli, bench::bestOf(1, [&] {
                           bench::cliSeconds(sqlText + QStringLiteral(" order by ") + mainwindow::kCustomerOrder +
                                             QLatin1Char(';'));
                       }));
    }

    const int rssi = model.columnOfField(u"rssi");
    const int name = model.columnOfField(u"name");
    const double sortSignal = bench::bestOf(1, [&] { model.sort(rssi, Qt::AscendingOrder); });
    const double sortName = bench::bestOf(1, [&] { model.sort(name, Qt::AscendingOrder); });
    const double peak = bench::peakMb();

    // Deep offset pages over the unordered statement, as the original read it.
    // Stopped after 120 s; the rest is extrapolated (each page costs its offset).
    double offsetS = 0;
    int offsetRows = 0;
    bool extrapolated = false;
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const int n = dm.openRecord(q, sqlText + QStringLiteral(" limit %1,%2").arg(offsetRows).arg(50), false);
            q.close();
            if (n > 0) offsetRows += n;
            if (n < 50) break;
            if (t.elapsed() > 120000) {
                extrapolated = true;
                break;
            }
        }
        offsetS = t.nsecsElapsed() / 1e9;
        if (extrapolated && offsetRows > 0) {
            const double k = double(rows) / double(offsetRows);
            offsetS *= k * k;
        }
    }

    std::printf("BENCH lists load_s=%.3f cli_s=%.3f ratio=%.2f first_page_s=%.3f sort_signal_s=%.3f "
                "sort_name_s=%.3f peak_mb=%.0f offset_paging_s=%.1f%s rows=%d\n",
                load, cli, load / cli, first, sortSignal, sortName, peak, offsetS,
                extrapolated ? " offset_paging_extrapolated=1" : "", rows);
    return rows >= 100000 ? 0 : 1;
}
