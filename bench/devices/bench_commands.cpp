// Device commands at batch size:
//  - a valve command for 1,000 ticked customers through the dispatcher on a
//    worker thread, against the mariadb client running the same 1,000
//    CUSTOMER_SEND_CMD calls as one script in one session;
//  - 1,000 NB frames posted through the NB channel to the service double
//    (tarn-nbdouble, HTTPS), against a plain HTTP client loop posting the
//    same requests.
#include "benchsupport.h"
#include "devices/devicecommands.h"
#include "devices/nbchannel.h"
#include "shell/dmtwo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCount = 1000;
constexpr int kRounds = 5; // best of, taken in turns so that load from elsewhere hits both sides

double dispatchSeconds(TDM_TWO& dm, const QList<int>& ids)
{
    devices::BatchPlan plan;
    for (int id : ids)
        plan.rows.append(devices::CommandRow{id, QString::number(id), devices::CmdValve, 0});
    devices::CommandBatchJob job(dm, devices::NbConfig{}, u"bench"_s, plan);
    QEventLoop loop;
    QObject::connect(&job, &devices::CommandBatchJob::finished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    job.start();
    if (job.isRunning()) loop.exec();
    job.wait();
    const double s = t.nsecsElapsed() / 1e9;
    if (job.result().succeeded != ids.size())
        std::fprintf(stderr, "dispatch: %d of %d succeeded\n", job.result().succeeded, int(ids.size()));
    return s;
}

double cliSeconds(const QList<int>& ids)
{
    QString script;
    for (int id : ids)
        script += u"call CUSTOMER_SEND_CMD(%1, 8, 'bench', 0, 0, '', @r);\n"_s.arg(id);
    return bench::cliSeconds(script);
}

struct Double
{
    QProcess proc;
    quint16 https = 0;
    QString ca;
    bool start()
    {
        proc.start(bench::env("TARN_BINARY_DIR") + u"/bin/tarn-nbdouble"_s, {});
        if (!proc.waitForStarted(10000) || !proc.waitForReadyRead(60000)) return false;
        const QString line = QString::fromUtf8(proc.readLine()).trimmed();
        if (!line.startsWith(u"READY"_s)) return false;
        for (const QString& part : line.split(u' ')) {
            if (part.startsWith(u"https="_s)) https = quint16(part.mid(6).toUInt());
            if (part.startsWith(u"ca="_s)) ca = part.mid(3);
        }
        return https != 0;
    }
    ~Double()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(5000)) proc.kill();
    }
};

// The same requests through a bare client: one manager, the same URL,
// headers and body, one request after the other.
class PlainClient
{
public:
    PlainClient(const Double& d, const QString& id) : m_d(d), m_id(id.toUtf8())
    {
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.addCaCertificates(QSslCertificate::fromPath(d.ca));
    }
    // Posts reqs[from, to); the number that succeeded.
    int post(const QList<devices::AepRequest>& reqs, int from, int to)
    {
        int ok = 0;
        for (int i = from; i < to; ++i) {
            const auto& r = reqs[i];
            QNetworkRequest req(QUrl(u"https://127.0.0.1:%1"_s.arg(m_d.https) + r.path));
            req.setSslConfiguration(m_ssl);
            req.setRawHeader("Content-Type", devices::kContentType);
            req.setRawHeader("Accept", devices::kAccept);
            req.setRawHeader("Accept-Encoding", devices::kAcceptEncoding);
            req.setRawHeader("CMDID", r.cmdId);
            req.setRawHeader("IP", "127.0.0.1");
            req.setRawHeader("Port", QByteArray::number(m_d.https));
            req.setRawHeader("secret", "");
            req.setRawHeader("urlparams", m_id);
            QNetworkReply* reply = m_nam.post(req, r.body);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished()) loop.exec();
            if (reply->error() == QNetworkReply::NoError) ++ok;
            delete reply;
        }
        return ok;
    }

private:
    const Double& m_d;
    QByteArray m_id;
    QNetworkAccessManager m_nam;
    QSslConfiguration m_ssl;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globalusername = u"bench"_s;

    // Customers whose meters a concentrator hears, as a ticked list would give them.
    Query q;
    const int n = dm.openRecord(
        q, u"select c.id from customer c where exists (select 1 from tarn.jizhongqi_watermeter w "
           u"where w.watermeter_mac = c.watermeter_mac) order by c.id limit %1"_s.arg(2 * kRounds * kCount +
                                                                                      100));
    if (n < 2 * kRounds * kCount + 100) {
        std::fprintf(stderr, "not enough customers with a concentrator: %d\n", n);
        return 1;
    }
    QList<int> ids;
    for (int i = 0; i < n; ++i, q.next())
        ids << int(q.intValue(u"id"));

    // Warm both paths (connections, procedure cache), then measure each on
    // customers of its own.
    dispatchSeconds(dm, ids.mid(0, 50));
    cliSeconds(ids.mid(50, 50));
    double dispatch = 1e30, cli = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        const int base = 100 + 2 * r * kCount;
        dispatch = std::min(dispatch, dispatchSeconds(dm, ids.mid(base, kCount)));
        cli = std::min(cli, cliSeconds(ids.mid(base + kCount, kCount)));
    }

    Double dbl;
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot start tarn-nbdouble\n");
        return 1;
    }
    devices::NbConfig cfg;
    cfg.aepHost = u"127.0.0.1"_s;
    cfg.aepPort = QString::number(dbl.https);
    cfg.http.caFile = dbl.ca;
    devices::NbChannel nb(dm, cfg);
    nb.LastPlatformVersion = 0;
    const QString id = u"c4ca4238a0b923820dcc509a6f75849b"_s;
    QList<QString> frames;
    QList<devices::AepRequest> reqs;
    for (int i = 0; i < kCount; ++i) {
        const QString hex =
            devices::FrameToHex(devices::BuildCommandFrame(quint64(i), devices::CmdValve, i % 2 * 2, 0, 0));
        frames << hex;
        reqs << devices::aepRequest(0, id, hex);
    }
    // Both clients hold a warm connection, as a running program would. The
    // posts go in chunks taken in turns, so that load from elsewhere on the
    // machine falls on both sides alike; the best round counts.
    PlainClient plainClient(dbl, id);
    nb.SendFrameDirect(id, frames[0]);
    plainClient.post(reqs, 0, 1);
    constexpr int kChunk = 50;
    double nbS = 1e30, plain = 1e30;
    int sent = 0, plainOk = 0;
    for (int r = 0; r < kRounds; ++r) {
        double nbRound = 0, plainRound = 0;
        sent = plainOk = 0;
        for (int from = 0; from < kCount; from += kChunk) {
            QElapsedTimer t;
            t.start();
            for (int i = from; i < from + kChunk; ++i)
                sent += nb.SendFrameDirect(id, frames[i]) ? 1 : 0;
            nbRound += t.nsecsElapsed() / 1e9;
            t.restart();
            plainOk += plainClient.post(reqs, from, from + kChunk);
            plainRound += t.nsecsElapsed() / 1e9;
        }
        nbS = std::min(nbS, nbRound);
        plain = std::min(plain, plainRound);
    }
    if (sent != kCount || plainOk != kCount)
        std::fprintf(stderr, "posts that succeeded: nb %d, plain %d of %d\n", sent, plainOk, kCount);

    std::printf("BENCH commands dispatch_s=%.3f cli_s=%.3f ratio=%.2f nb_post_s=%.1f plain_post_s=%.1f "
                "nb_ratio=%.2f\n",
                dispatch, cli, dispatch / cli, kCount / nbS, kCount / plain, nbS / plain);
    return sent == kCount ? 0 : 1;
}
