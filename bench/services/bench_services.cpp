// Walks over 1,000 ticked customers to the relay double (tarn-nbdouble,
// answering at once), each on a worker thread as the program runs them:
//  - upload walk: the uploads through the client, against a plain HTTP
//    client loop posting the same 1,000 bodies over one kept-alive connection;
//  - SMS walk: the reminders with an ample quota, against the same plain
//    posts plus the same customer reads and sendsms_count calls run by the
//    mariadb client in one session;
//  - UI stall: the longest gap of a 10 ms timer on the main thread during
//    both walks.
// The quota and the SMS log are left as they were.
#include "benchsupport.h"
#include "services/messaging.h"
#include "services/relays.h"
#include "services/uploads.h"
#include "shell/dmtwo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCount = 1000;

struct Double
{
    QProcess proc;
    quint16 http = 0;
    bool start()
    {
        proc.start(bench::env("TARN_BINARY_DIR") + u"/bin/tarn-nbdouble"_s, {});
        if (!proc.waitForStarted(10000) || !proc.waitForReadyRead(60000)) return false;
        const QString line = QString::fromUtf8(proc.readLine()).trimmed();
        for (const QString& part : line.split(u' '))
            if (part.startsWith(u"http="_s)) http = quint16(part.mid(5).toUInt());
        return line.startsWith(u"READY"_s) && http != 0;
    }
    ~Double()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(5000)) proc.kill();
    }
};

// Posts the bodies one after the other over one manager (one kept-alive
// connection); the number that succeeded.
int plainPosts(const QString& url, const QList<QByteArray>& bodies, const devices::HttpHeaders& headers)
{
    QNetworkAccessManager nam;
    int ok = 0;
    for (const QByteArray& body : bodies) {
        QNetworkRequest req{QUrl(url)};
        for (const auto& h : headers)
            req.setRawHeader(h.first, h.second);
        QNetworkReply* reply = nam.post(req, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        if (reply->error() == QNetworkReply::NoError) ++ok;
        delete reply;
    }
    return ok;
}

// Runs `work` on a worker thread while a 10 ms timer ticks here; the
// seconds it took, and the longest gap between ticks into `stallMs`.
double onWorker(const std::function<void()>& work, double& stallMs)
{
    QElapsedTimer t, sinceTick;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6 - 10.0);
        sinceTick.restart();
    });
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    t.start();
    sinceTick.start();
    tick.start();
    thread->start();
    loop.exec();
    tick.stop();
    return t.nsecsElapsed() / 1e9;
}

// Progress as the window gets it: a queued call to the main thread per row.
void postProgress(QObject* home, int position)
{
    QMetaObject::invokeMethod(home, [position] { (void)position; }, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globalusername = u"bench"_s;
    dm.companydb_alias = bench::schema();
    dm.company_alias = bench::alias();
    dm.gcustominfostr = u"customer_info"_s;

    Query q;
    const int n = dm.openRecord(
        q, u"select id from customer_info where char_length(trim(mobile)) >= 8 order by id limit %1"_s.arg(kCount));
    if (n < kCount) {
        std::fprintf(stderr, "not enough customers with a mobile: %d\n", n);
        return 1;
    }
    QList<qint64> ids;
    for (int i = 0; i < n; ++i, q.next())
        ids << q.intValue(u"id");

    Double dbl;
    if (!dbl.start()) {
        std::fprintf(stderr, "cannot start tarn-nbdouble\n");
        return 1;
    }
    services::RelayConfig config;
    config.uploadAddress = u"127.0.0.1:%1"_s.arg(dbl.http);
    config.smsBaseUrl = u"http://127.0.0.1:%1"_s.arg(dbl.http);
    QObject home;
    double stall = 0;

    // ---- uploads
    const services::UploadAction& action = *services::findUploadAction(u"Actuploadmiddle");
    const QString uploadUrl = services::uploadUrl(config, action.path);
    const auto tmpl = services::uploadTemplate(action, {});
    QList<services::UploadRow> rows;
    QList<QByteArray> uploadBodies;
    for (int i = 0; i < kCount; ++i) {
        rows.append({i + 1, ids[i], true, QString::number(ids[i])});
        uploadBodies << services::uploadBody(tmpl, ids[i], dm.companydb_alias);
    }
    plainPosts(uploadUrl, uploadBodies.mid(0, 20), services::uploadHeaders()); // warm both sides
    services::UploadOutcome outcome;
    const double uploadS = onWorker(
        [&] {
            devices::SyncHttpClient http(config.http);
            outcome = services::UploadSelection(http, dm, uploadUrl, tmpl, rows,
                                           [&home](int p) { postProgress(&home, p); });
        },
        stall);
    if (outcome.done != kCount) std::fprintf(stderr, "uploads: %d of %d\n", outcome.done, kCount);
    double ignored = 0;
    int plainOk = 0;
    const double uploadBase =
        onWorker([&] { plainOk = plainPosts(uploadUrl, uploadBodies, services::uploadHeaders()); }, ignored);
    if (plainOk != kCount) std::fprintf(stderr, "plain uploads: %d of %d\n", plainOk, kCount);

    // ---- SMS
    Query c;
    dm.openRecord(c, u"select remains, (select ifnull(max(id), 0) from sms_log) as lastlog from company_info"_s);
    const qint64 remains = c.intValue(u"remains");
    const qint64 lastLog = c.intValue(u"lastlog");
    dm.executesql(u"update company_info set remains = 1000000"_s);
    QList<QByteArray> smsBodies;
    QString script;
    Query info;
    dm.openRecord(info, u"select id, mobile, name, charge_id, save_money from customer_info where id in (%1)"_s.arg(
                            [&] {
                                QStringList s;
                                for (qint64 id : ids) s << QString::number(id);
                                return s.join(u',');
                            }()));
    for (; !info.eof(); info.next()) {
        smsBodies << services::smsBody(info.value(u"mobile").trimmed(), info.value(u"name"),
                                       info.value(u"charge_id"), info.value(u"save_money"), u"基准"_s);
        script += u"select * from customer_info where id = %1;\ncall sendsms_count('\"S0001\"', 'bench', 1, @r);\n"_s.arg(
            info.value(u"id"));
    }
    const QString smsUrl = services::relayUrl(config.smsBaseUrl, services::kSmsPath);
    bench::SilentNotifier yes(true);
    services::WalkResult walk;
    const double smsS = onWorker(
        [&] {
            devices::SyncHttpClient http(config.http);
            walk = services::runSmsReminders(dm, yes, http, config, true, ids,
                                             [&home](int p) { postProgress(&home, p); });
        },
        stall);
    if (walk.sent != kCount) std::fprintf(stderr, "sms: %d of %d\n", walk.sent, kCount);
    const double smsPosts =
        onWorker([&] { plainPosts(smsUrl, smsBodies, services::relayJsonHeaders()); }, ignored);
    const double smsBase = smsPosts + bench::cliSeconds(script);

    dm.executesql(u"update company_info set remains = %1"_s.arg(remains));
    dm.executesql(u"delete from sms_log where id > %1"_s.arg(lastLog));

    std::printf("BENCH services upload_s=%.3f upload_base_s=%.3f upload_ratio=%.2f sms_s=%.3f sms_base_s=%.3f "
                "sms_ratio=%.2f ui_stall_ms=%.1f\n",
                uploadS, uploadBase, uploadS / uploadBase, smsS, smsBase, smsS / smsBase, stall);
    return 0;
}
