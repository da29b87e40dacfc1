// From the login's OK to the main window shown with both trees loaded, for a
// company of 2,000 areas of 10 blocks and 100,000 customers, against the tree
// queries alone run by the mariadb command-line client. The password check
// (Argon2id, slow on purpose) is timed on its own as well, and the ratio is
// also given without it.
#include "benchsupport.h"
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/trees.h"
#include "mainwindow/wiring.h"
#include "shell/login.h"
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

    // The stored hash of the operator, verified as the login does.
    db::Connection c;
    db::ResultSet rs;
    if (!c.open(p) ||
        c.exec(QStringLiteral("select password from tarn.my_users where loginname = 'admin' and company_id = ") +
                   bench::schema() + QStringLiteral(".get_company_id()"),
               &rs) != db::Status::Ok ||
        rs.rowCount() != 1) {
        std::fprintf(stderr, "cannot read the operator's password hash: %s\n", qPrintable(c.lastError()));
        return 1;
    }
    const QString stored = rs.text(0, 0);
    const double hash = bench::bestOf(3, [&] {
        if (!login::verifyPassword(stored, QStringLiteral("admin123"))) {
            std::fprintf(stderr, "password check failed\n");
            std::exit(1);
        }
    });
    // login_s: connecting and checking the operator, the hash included.
    std::fprintf(stderr, "login_s=%.3f\n", login);
    std::printf("BENCH login total_s=%.3f hash_s=%.3f raw_s=%.3f ratio=%.2f ratio_without_hash=%.2f\n", total, hash,
                cli, total / cli, (total - hash) / cli);
    return 0;
}
