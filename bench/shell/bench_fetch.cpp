// Fetching one area of 100,000 customers through the session against the
// mariadb command-line client fetching the same rows.
#include "benchsupport.h"
#include "shell/dmtwo.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);

    Query q;
    if (dm.openRecord(q, QStringLiteral("select building_id from customer_info group by building_id "
                                        "order by count(*) desc limit 1")) <= 0) {
        std::fprintf(stderr, "no customers\n");
        return 1;
    }
    const QString area = q.value(u"building_id");
    const QString sqlText = QStringLiteral("select * from customer_info where building_id = ") + area;

    int rows = 0;
    qint64 chars = 0;
    const double client = bench::bestOf(3, [&] {
        rows = dm.openRecord(q, sqlText);
        // Every cell is read as text, as a list or an export would.
        const db::ResultSet& rs = q.result();
        for (int r = 0; r < rs.rowCount(); ++r)
            for (int c = 0; c < rs.columnCount(); ++c) chars += rs.text(r, c).size();
        q.close();
    });
    const double cli = bench::bestOf(3, [&] { bench::cliSeconds(sqlText + QLatin1Char(';')); });
    std::printf("BENCH fetch client_s=%.3f cli_s=%.3f ratio=%.2f rows=%d\n", client, cli, client / cli, rows);
    return rows >= 100000 ? 0 : 1;
}
