// Opening the area tree of a company of 2,000 areas with 10 blocks each
// (20,000 block nodes): the one query over the tree view, building the
// nodes, and the widget showing them, against the mariadb command-line
// client running the same query.
#include "benchsupport.h"
#include "mainwindow/areatree.h"
#include "mainwindow/trees.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.gcustomcountstr = QStringLiteral("building_tree");
    dm.gareadiscontent = 15; // every label part, and the tree sorted by label

    bench::SilentNotifier note;
    mainwindow::AreaTreePanel widget(dm, note);
    widget.resize(300, 800);
    widget.show();

    int rows = 0;
    mainwindow::AreaTree tree;
    const double query = bench::bestOf(3, [&] {
        Query q;
        rows = dm.openRecord(q, mainwindow::AreaTree::querySql(dm.gcustomcountstr));
    });
    const double core = bench::bestOf(3, [&] { tree.load(dm); });
    // Building the nodes alone, from rows already fetched.
    Query rowsOnly;
    dm.openRecord(rowsOnly, mainwindow::AreaTree::querySql(dm.gcustomcountstr));
    const double build = bench::bestOf(3, [&] { tree.build(rowsOnly.result(), dm.gareadiscontent); });
    const double load = bench::bestOf(3, [&] {
        widget.load();
        QCoreApplication::processEvents(); // lay out and paint what is visible
    });
    dm.gareadiscontent = 8; // names only: no sorting
    const double unsorted = bench::bestOf(3, [&] {
        widget.load();
        QCoreApplication::processEvents();
    });
    const double cli = bench::bestOf(3, [&] {
        bench::cliSeconds(mainwindow::AreaTree::querySql(dm.gcustomcountstr) + QLatin1Char(';'));
    });
    const int areas = tree.areaCount() - 1;
    std::printf("BENCH areatree load_s=%.3f unsorted_s=%.3f core_s=%.3f build_s=%.3f query_s=%.3f cli_s=%.3f "
                "ratio=%.2f areas=%d rows=%d\n",
                load, unsorted, core, build, query, cli, load / cli, areas, rows);
    return areas >= 2000 && rows >= 20000 ? 0 : 1;
}
