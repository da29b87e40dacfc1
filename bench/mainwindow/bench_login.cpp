// From the login's OK to the main window shown with both trees loaded, for a
// company of 2,000 areas of 10 blocks and 100,000 customers, against the tree
// queries alone run by the mariadb command-line client.
#include "benchsupport.h"
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/trees.h"
#include "mainwindow/wiring.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {
const char16_t kHubQuery[] =
    u"select jizhongqi_view.id,jizhongqi_view.alias,jizhongqi_view.mac_addr,jizhongqi_view.is_online,"
    u"jizhongqi_view.is_check,jizhongqi_count.counts from jizhongqi_view left join jizhongqi_count on "
    u"jizhongqi_count.jizhongqi_id = jizhongqi_view.jizhongqi_id order by jizhongqi_view.alias, "
    u"jizhongqi_view.mac_addr;"
    u"select collector_id,jizhongqi_id,alias from collector_customer order by jizhongqi_id,collector_id;";
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    bench::SilentNotifier note;
    const db::ConnParams p = bench::params();

    double login = 1e30;
    auto once = [&] {
        TDM_TWO dm(dir.path());
        dm.ipaddr = p.host;
        dm.loginuser = p.user;
        dm.loginpassword = p.password;
        dm.strport = QString::number(p.port);
        QElapsedTimer t;
        t.start();
        // What the login thread does after OK, then the main window's show.
        if (dm.getpermisson(QStringLiteral("admin"), QStringLiteral("admin123"), bench::alias()) != 1) {
            std::fprintf(stderr, "login failed\n");
            std::exit(1);
        }
        login = std::min(login, t.nsecsElapsed() / 1e9);
        TFrmMain w(dm, note);
        mainwindow::installCommands(w);
        w.show();
        QCoreApplication::processEvents();
        const double s = t.nsecsElapsed() / 1e9;
        return s;
    };
    double total = 1e30;
    for (int i = 0; i < 3; ++i) total = std::min(total, once());

    const QString raw = mainwindow::AreaTree::querySql(QStringLiteral("building_tree")) + QStringLiteral(";") +
                        QString::fromUtf16(kHubQuery);
    const double cli = bench::bestOf(3, [&] { bench::cliSeconds(raw); });
    // login_s: connecting and checking the operator, Argon2id verification included.
    std::printf("BENCH login total_s=%.3f raw_s=%.3f ratio=%.2f login_s=%.3f\n", total, cli, total / cli, login);
    return 0;
}
