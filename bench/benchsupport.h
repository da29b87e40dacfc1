#pragma once
// Shared by the benchmark programs: the server and company scripts/bench set up,
// a wall clock, and the mariadb command-line client as the baseline.
#include "db/connection.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

inline QString env(const char* name) { return qEnvironmentVariable(name); }
inline QString alias() { return env("TARN_BENCH_ALIAS"); }
inline QString schema() { return QStringLiteral("tarn_") + alias(); }

inline db::ConnParams params()
{
    db::ConnParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = env("TARN_BENCH_PORT").toUInt();
    p.user = env("TARN_BENCH_USER");
    p.password = env("TARN_BENCH_PASSWORD");
    p.database = schema();
    return p;
}

// Points a session at the benchmark company through the benchmark account.
inline void connect(TDM_TWO& dm)
{
    const db::ConnParams p = params();
    dm.setconnectiondef(p.host, p.user, p.password, p.database, QString::number(p.port));
}

// Seconds the mariadb client takes to run `sqlText` over TCP as the same
// account, its output thrown away.
inline double cliSeconds(const QString& sqlText, const QStringList& extra = {})
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                     QStringLiteral("-P") + env("TARN_BENCH_PORT"), QStringLiteral("-u") + env("TARN_BENCH_USER"),
                     QStringLiteral("-p") + env("TARN_BENCH_PASSWORD"), QStringLiteral("--batch"),
                     schema()};
    args << extra;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), args);
    p.waitForStarted();
    p.write(sqlText.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0) std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
    return s;
}

// Tells nobody: messages go to stderr, questions get one fixed answer.
class SilentNotifier : public Notifier
{
public:
    explicit SilentNotifier(bool answer = false) : m_answer(answer) {}
    void showmsg(const QString& t) override { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
    bool ask(const QString&) override { return m_answer; }
    void shownotice(const QString&, int, bool) override {}

private:
    bool m_answer;
};

inline double peakMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// Seconds it takes to read a statement's rows as deep "limit offset,count"
// pages, each page costing its offset, as the original program read long
// lists. Stopped after `limitS`; then the rest is extrapolated from the rows
// read against `expectedRows` (the cost grows with the square of the rows)
// and `extrapolated` says so.
inline double offsetPagingSeconds(TDM_TWO& dm, const QString& sqlText, int pageSize, qint64 expectedRows,
                                  bool* extrapolated, double limitS = 120)
{
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    *extrapolated = false;
    Query q;
    for (;;) {
        const int n =
            dm.openRecord(q, sqlText + QStringLiteral(" limit %1,%2").arg(rows).arg(pageSize), false);
        q.close();
        if (n > 0) rows += n;
        if (n < pageSize) break;
        if (t.elapsed() > limitS * 1000) {
            *extrapolated = true;
            break;
        }
    }
    double s = t.nsecsElapsed() / 1e9;
    if (*extrapolated && rows > 0) {
        const double k = double(expectedRows) / double(rows);
        s *= k * k;
    }
    return s;
}

// Best of n runs, which is what a repeated interactive action approaches.
template <typename F>
double bestOf(int n, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace bench
