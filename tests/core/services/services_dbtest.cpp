// Uploads, reminders and unbinding against the test database and the relay
// double: what reaches the relay, what is counted, and what the operator is
// told when the relay fails in every way it can.
#include "services/messaging.h"
#include "services/relays.h"
#include "services/uploads.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/nbdouble.h"

#include <QFile>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace services;
using namespace Qt::StringLiterals;

namespace {

// kSms and kWx are the exact request paths the relay double records for SMS sends and for account
// reminders; requestsTo filters on them and setAnswer uses them to script those calls.
const QByteArray kSms = "/tarn_android_connect/smssendapp.php";
const QByteArray kWx = "/wxkz/watermeter/CustomerSendWXMsg";
// kSmsFailed is the one message the notifier must show for every failing SMS answer, and kNoQuota
// is the one shown when no quota is left or company_info has no row.
const QString kSmsFailed = u"发送错误，请检查电话号码是否正确或找供应商联系！"_s;
const QString kNoQuota = u"贵公司没有短信份额，请找供应商联系！"_s;

// The fixture shares one company database, one set of PKI files and one relay double across the
// suite, and resets the double, the relay config, the quota and sms_log before each test.
class Services : public testsupport::CompanyTest
{
protected:
    // Each of the 12 demo customers gets the mobile '1380013' plus its id padded to four digits
    // (id 5 becomes 13800130005, as the SMS test expects) and a name built from its id. Customer 3
    // is then cut to the bare seven characters so that RefusedBeforeAnyRequest can hit the
    // phone-number refusal. The HTTPS side of the server is started with the generated server
    // certificate and key, and SetUp later trusts it through the CA file.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"12"_s}));
        ASSERT_TRUE(company().exec(u"update customer set mobile = concat('1380013', lpad(id, 4, '0')), "
                                   u"name = concat('用户', id) where id > 0"_s));
        ASSERT_TRUE(company().exec(u"update customer set mobile = '1380013' where id = 3"_s));
        dir = new QTemporaryDir;
        QString err;
        ASSERT_TRUE(nbdouble::makePki(dir->path(), pki, &err)) << err.toStdString();
        server = new nbdouble::Server;
        ASSERT_TRUE(server->start(pki.serverCert, pki.serverKey, &err)) << err.toStdString();
    }
    // The server is deleted before the temporary directory that holds the certificate and key it
    // was started with.
    static void TearDownTestSuite()
    {
        delete server;
        delete dir;
    }

    // SetUp points uploads and messaging at the double's plain HTTP port and SMS at its HTTPS
    // port. It sets a quota of 100 and empties sms_log, so every count a test asserts starts from
    // the same state. Clearing the records and answers keeps requests and scripted failures from
    // one test out of the next.
    void SetUp() override
    {
        CompanyTest::SetUp();
        server->resetAnswers();
        server->clear();
        config.http.caFile = pki.caCert;
        config.http.connectTimeoutMs = 2000;
        config.http.timeoutMs = 3000;
        config.uploadAddress = u"127.0.0.1:%1"_s.arg(server->httpPort());
        config.smsBaseUrl = u"https://127.0.0.1:%1"_s.arg(server->httpsPort());
        config.messagingBaseUrl = u"http://127.0.0.1:%1/"_s.arg(server->httpPort());
        setQuota(100);
        ASSERT_TRUE(company().exec(u"delete from sms_log"_s));
    }

    // The quota is company_info.remains. quota() reads it back as text, which is why tests compare
    // it with strings such as "98".
    static void setQuota(int n)
    {
        ASSERT_TRUE(company().exec(u"update company_info set remains = %1"_s.arg(n)));
    }
    static QString quota() { return company().scalar(u"select remains from company_info"_s); }
    static QString smsRows() { return company().scalar(u"select count(*) from sms_log"_s); }

    // Reads the whole log file and decodes it as GB18030. If the file cannot be opened it returns
    // an empty string, so a contains check then fails instead of crashing.
    QString log()
    {
        QFile f(dm().logFile().fileName());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringDecoder gb("GB18030");
        return gb.decode(f.readAll());
    }
    // Keeps only the records whose path equals the given path, so other traffic in the same test
    // does not change the counts.
    QList<nbdouble::Recorded> requestsTo(const QByteArray& path) const
    {
        QList<nbdouble::Recorded> out;
        for (const auto& r : server->records())
            if (r.path() == path) out << r;
        return out;
    }
    // Binds an ephemeral localhost port, notes it and closes the socket, which gives a port that
    // should refuse connections when the dead relay is tried.
    static quint16 closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        const quint16 p = s.serverPort();
        s.close();
        return p;
    }

    // Suite-wide state is created in SetUpTestSuite and deleted in TearDownTestSuite; config
    // belongs to each test instance and is rebuilt in SetUp.
    static inline QTemporaryDir* dir = nullptr;
    static inline nbdouble::Pki pki;
    static inline nbdouble::Server* server = nullptr;
    RelayConfig config;
};

} // namespace

// Only rows 2 and 4 are ticked, yet progress is reported for all five rows. The two relay posts
// carry ids 2 and 4 in order, so body i holds 2 * (i + 1).
TEST_F(Services, MultiUploadPostsTheTickedRowsAndCountsEveryRow)
{
    devices::SyncHttpClient http(config.http);
    // An NB post first: none of its headers may follow to the relay.
    http.post(u"http://127.0.0.1:%1/KZ_01/NbiotRecvPost"_s.arg(server->httpPort()),
              {{"api-key", "secret-key"}, {"secret", "s"}, {"IP", "1"}, {"Port", "2"}, {"CMDID", "3"},
               {"urlparams", "4"}},
              "{}");
    // Clearing here drops the NB post, so the records that follow hold only the upload posts.
    server->clear();
    const UploadAction& a = *findUploadAction(u"ActJHUpUser");
    const QString url = uploadUrl(config, a.path);
    QList<UploadRow> rows;
    for (int i = 1; i <= 5; ++i)
        rows.append({i, qint64(i), i == 2 || i == 4, u"户%1"_s.arg(i)});
    QList<int> positions;
    const UploadOutcome o = UploadSelection(http, dm(), url, uploadTemplate(a, u"部门7"_s), rows,
                                       [&](int p) { positions << p; });
    // The callback sees every row position, ticked or not, while done counts only the two rows
    // that were posted.
    EXPECT_EQ(positions, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(o.done, 2);
    EXPECT_EQ(o.failed, 0);
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 2);
    const QByteArray schema = company().schema().toUtf8();
    for (int i = 0; i < 2; ++i) {
        const auto& r = recs[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/wmjhservice/WMJHInfo");
        EXPECT_EQ(r.body, R"({"op":"1","optype":"3","DeptId":"部门7","id":")" + QByteArray::number(2 * (i + 1)) +
                              R"(","aliasname":")" + schema + R"("})");
        EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8;");
        EXPECT_EQ(r.header("Accept"), "application/json;");
        // Each header sent with the earlier NB post is checked to be absent from the relay
        // request.
        for (const char* h : {"api-key", "secret", "IP", "Port", "CMDID", "urlparams"})
            EXPECT_FALSE(r.hasHeader(h)) << h;
    }
    EXPECT_TRUE(log().contains(QString::fromUtf8(recs[0].body))) << "the body is logged before the post";
    EXPECT_EQ(uploadMessage(true, {}, o), u"上传中间库:所有选择的用户\n成功 2 户，失败 0 户"_s);
}

// A 500 answer fails each row but does not stop the walk: both rows are still posted. A refused
// connection counts as one failure too.
TEST_F(Services, FailedUploadsAreCountedAndTheWalkGoesOn)
{
    const UploadAction& a = *findUploadAction(u"Actuploadmiddle");
    const QList<UploadRow> rows{{1, 1, true, u"户1"_s}, {2, 2, true, u"户2"_s}};
    const auto tmpl = uploadTemplate(a, {});
    {
        devices::SyncHttpClient http(config.http);
        // The answer's body holds a CR LF pair, which the log must show in escaped form.
        server->setAnswer("/wmdtservice/", {500, "boom\r\nline", false});
        const UploadOutcome o = UploadSelection(http, dm(), uploadUrl(config, a.path), tmpl, rows);
        EXPECT_EQ(o.failed, 2);
        EXPECT_EQ(server->requestCount(), 2);
        // The log holds the body's line break as the literal two-character sequences backslash-r
        // and backslash-n.
        EXPECT_TRUE(log().contains(u"boom\\r\\nline"_s));
    }
    // Only the upload address changes, to the just-closed port. The client itself is still built
    // from config.http.
    RelayConfig dead = config;
    dead.uploadAddress = u"127.0.0.1:%1"_s.arg(closedPort());
    devices::SyncHttpClient http(config.http);
    // mid(0, 1) keeps only the first row, so exactly one failure is expected.
    const UploadOutcome o = UploadSelection(http, dm(), uploadUrl(dead, a.path), tmpl, rows.mid(0, 1));
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(uploadMessage(false, u"户1"_s, o), u"上传中间库:户1\n上传失败，详见日志"_s);
}

// With fee 2 the quota drops from 100 to 98 and sms_log stores counts 2. The sid keeps its JSON
// quotes. A later answer without a fee counts as one message with an empty sid, taking the quota
// from 98 to 97.
TEST_F(Services, SmsIsCountedByTheFeeTheRelayCharged)
{
    devices::SyncHttpClient http(config.http);
    server->setAnswer(kSms, {200, R"({"result":0,"fee":2,"sid":"S2"})", false});
    // The false flag runs a single-customer send: no confirmation question is asked and a success
    // shows no message.
    const WalkResult w = runSmsReminders(dm(), notifier, http, config, false, {5});
    EXPECT_EQ(w.sent, 1);
    EXPECT_TRUE(notifier.messages.isEmpty()) << notifier.messages.join(u'|').toStdString();
    EXPECT_EQ(quota(), u"98"_s);
    const db::ResultSet rs = company().rows(u"select sid, counts, memo from sms_log"_s);
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.text(0, 0), u"\"S2\""_s) << "the sid as the relay wrote it, quotes included";
    EXPECT_EQ(rs.text(0, 1), u"2"_s);
    EXPECT_TRUE(rs.text(0, 2).endsWith(u"send message:"_s + company().scalar(u"select charge_id from customer where id = 5"_s) +
                                       u" count:2"_s));
    // What the relay read: the customer's decoded name and the company's signature.
    const auto reqs = requestsTo(kSms);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_TRUE(reqs[0].tls);
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json; charset=utf-8");
    const nbdouble::SmsRequest r = nbdouble::decodeSms(reqs[0].body);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.phones, QList<QByteArray>{"13800130005"});
    EXPECT_EQ(r.name, u"用户5"_s);
    EXPECT_EQ(r.signature, company().scalar(u"select ifnull(SmsTitle, '') from company_info"_s));
    // The balance sent to the relay is the customer's save_money, read back from the database for
    // comparison.
    EXPECT_EQ(r.balance, company().scalar(u"select save_money from customer where id = 5"_s));

    // No fee: one message, no sid.
    server->setAnswer(kSms, {200, R"({"result":0})", false});
    runSmsReminders(dm(), notifier, http, config, false, {6});
    EXPECT_EQ(quota(), u"97"_s);
    EXPECT_EQ(company().scalar(u"select concat(counts, '[', sid, ']') from sms_log order by id desc limit 1"_s),
              u"1[]"_s);
}

// Each answer must show kSmsFailed exactly once, leave the quota at 100 and write no sms_log row.
// The cases are a result that is text rather than a number, a non-zero result, a body that is not
// JSON, a JSON array, 10 << 20 spaces (10 MiB) before a valid object, HTTP 500, a closed
// connection and a delayed answer.
TEST_F(Services, FailingSmsAnswersCountNothing)
{
    const struct
    {
        const char* what;
        nbdouble::Answer answer;
    } cases[] = {
        {"result as text", {200, R"({"result":"0"})", false}},
        {"result 3", {200, R"({"result":3,"fee":1})", false}},
        {"not JSON", {200, "OK", false}},
        {"an array", {200, R"([{"result":0}])", false}},
        {"10 MB", {200, QByteArray(10 << 20, ' ') + R"({"result":0})", false}},
        {"HTTP 500", {500, R"({"result":0})", false}},
        {"closed", {200, {}, true}},
        {"silent", {200, R"({"result":0})", false, 5000}},
    };
    devices::SyncHttpClient http(config.http);
    // One client serves every case, so a case that breaks the connection must not spoil the next
    // one.
    for (const auto& c : cases) {
        server->setAnswer(kSms, c.answer);
        notifier.messages.clear();
        runSmsReminders(dm(), notifier, http, config, false, {5});
        EXPECT_EQ(notifier.messages, QStringList{kSmsFailed}) << c.what;
        EXPECT_EQ(quota(), u"100"_s) << c.what;
        EXPECT_EQ(smsRows(), u"0"_s) << c.what;
    }
}

// Each refusal adds one message in call order and sends no request. The calls are: customer 3's
// seven-digit mobile, an unknown id 99999, empty selections in multi and single mode, a quota of 0
// in multi mode, missing relay URLs for both SMS and account reminders, and a missing company_info
// row.
TEST_F(Services, RefusedBeforeAnyRequest)
{
    devices::SyncHttpClient http(config.http);
    runSmsReminders(dm(), notifier, http, config, false, {3}); // 7-character mobile
    runSmsReminders(dm(), notifier, http, config, false, {99999});
    runSmsReminders(dm(), notifier, http, config, true, {});
    runSmsReminders(dm(), notifier, http, config, false, {});
    setQuota(0);
    runSmsReminders(dm(), notifier, http, config, true, {4, 5});
    RelayConfig none = config;
    none.smsBaseUrl.clear();
    none.messagingBaseUrl.clear();
    // With quota 10 here, only the cleared URLs can cause the next two refusals.
    setQuota(10);
    runSmsReminders(dm(), notifier, http, none, false, {5});
    runAccountReminders(dm(), notifier, http, none, false, {5});
    // Without a company_info row the send is refused with kNoQuota. The row is then put back with
    // remains 10.
    ASSERT_TRUE(company().exec(u"delete from company_info"_s));
    runSmsReminders(dm(), notifier, http, config, false, {5});
    ASSERT_TRUE(company().exec(u"insert into company_info (id, remains, SmsTitle) values (1, 10, '【东湖水务】')"_s));
    EXPECT_EQ(notifier.messages,
              (QStringList{u"此用户没有录入手机号码或手机号码不正确！"_s, u"读数错误，请找供应商联系！"_s,
                           u"未选择用户!"_s, u"未选择用户"_s, kNoQuota, u"未配置服务地址！"_s,
                           u"未配置服务地址！"_s, kNoQuota}));
    EXPECT_EQ(server->requestCount(), 0);
    // Even the multi-mode call with zero quota is refused before any confirmation question.
    EXPECT_TRUE(notifier.questions.isEmpty());
}

// With quota 2 and five customers, the walk asks once, sends two messages at one each and then
// stops. It reports the three untried customers in a single combined message.
TEST_F(Services, WalkStopsOnceTheQuotaIsSpent)
{
    setQuota(2);
    devices::SyncHttpClient http(config.http);
    const WalkResult w = runSmsReminders(dm(), notifier, http, config, true, {4, 5, 6, 7, 8});
    EXPECT_EQ(notifier.questions, QStringList{u"确定对所有选择用户发送提醒短信吗?"_s});
    EXPECT_EQ(w.sent, 2);
    EXPECT_EQ(w.notTried, 3);
    EXPECT_EQ(notifier.messages, QStringList{kNoQuota + u"\n未发送 3 户"_s});
    EXPECT_EQ(requestsTo(kSms).size(), 2);
    EXPECT_EQ(quota(), u"0"_s);
    EXPECT_EQ(smsRows(), u"2"_s);

    // A relay that charges more than is left: the quota floors at 0 and the walk ends.
    setQuota(3);
    notifier.messages.clear();
    server->setAnswer(kSms, {200, R"({"result":0,"fee":5,"sid":"X"})", false});
    const WalkResult w2 = runSmsReminders(dm(), notifier, http, config, true, {4, 5});
    EXPECT_EQ(w2.sent, 1);
    EXPECT_EQ(quota(), u"0"_s);
    EXPECT_EQ(company().scalar(u"select sum(counts) from sms_log"_s), u"7"_s);
}

// A relay refusal (result 3) is one customer's failure, so all three are tried and each gets its
// own message. A 500 answer ends the walk after the first customer, leaving two untried, and the
// quota stays at 100.
TEST_F(Services, AnUnreachableRelayEndsTheWalkAndRelayRefusalsDoNot)
{
    devices::SyncHttpClient http(config.http);
    server->setAnswer(kSms, {200, R"({"result":3})", false});
    const WalkResult refused = runSmsReminders(dm(), notifier, http, config, true, {4, 5, 6});
    EXPECT_EQ(refused.tried, 3);
    EXPECT_EQ(notifier.messages, (QStringList{kSmsFailed, kSmsFailed, kSmsFailed}));

    notifier.messages.clear();
    server->setAnswer(kSms, {500, "down", false});
    const WalkResult down = runSmsReminders(dm(), notifier, http, config, true, {4, 5, 6});
    EXPECT_EQ(down.notTried, 2);
    EXPECT_EQ(notifier.messages, QStringList{kSmsFailed + u"\n未发送 2 户"_s});
    EXPECT_EQ(quota(), u"100"_s);
}

TEST_F(Services, AMessageThatCannotBeCountedStopsTheWalk)
{
    // sms_log refuses rows: the relay took the message but the count fails.
    ASSERT_TRUE(company().exec(u"alter table sms_log add column blocker int not null"_s));
    devices::SyncHttpClient http(config.http);
    server->setAnswer(kSms, {200, R"({"result":0,"fee":1,"sid":"LOST1"})", false});
    const WalkResult w = runSmsReminders(dm(), notifier, http, config, true, {4, 5, 6});
    // The column is dropped before any EXPECT, so a failing expectation cannot leave sms_log
    // unable to accept rows.
    ASSERT_TRUE(company().exec(u"alter table sms_log drop column blocker"_s));
    EXPECT_EQ(requestsTo(kSms).size(), 1);
    EXPECT_EQ(w.notTried, 2);
    EXPECT_EQ(notifier.messages, QStringList{u"短信已发送但份额扣减失败，已停止发送！\n未发送 2 户"_s});
    // The log must record the uncounted send together with the relay's sid, quotes included.
    EXPECT_TRUE(log().contains(u"短信已发送但未计数"_s) && log().contains(u"\"LOST1\""_s));
}

// Two sessions walk the same ten customers at once against a quota of 5, with id 3 left out for
// its short mobile. Each message costs 1. The total sent must be between 5 and 7, each sent
// message must have a log row, and the quota must end at 0.
TEST_F(Services, TwoWorkstationsOvershootByAtMostOneMessageEach)
{
    setQuota(5);
    testsupport::Session other(company());
    ASSERT_TRUE(other.ok());
    server->setAnswer(kSms, {200, R"({"result":0,"fee":1,"sid":"W"})", false, 20});
    WalkResult a, b;
    const QList<qint64> ids{1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    // Each thread gets its own notifier and HTTP client. Only the session and result slot are
    // shared by reference, and ids is copied into the lambda.
    auto walk = [&](TDM_TWO& session, WalkResult& out) {
        return QThread::create([&session, &out, ids, this] {
            RecordingNotifier n;
            devices::SyncHttpClient http(config.http);
            out = runSmsReminders(session, n, http, config, true, ids);
        });
    };
    std::unique_ptr<QThread> t1(walk(dm(), a)), t2(walk(other.dm(), b));
    t1->start();
    t2->start();
    ASSERT_TRUE(t1->wait(60000) && t2->wait(60000));
    EXPECT_LE(a.sent + b.sent, 7);
    EXPECT_GE(a.sent + b.sent, 5);
    EXPECT_EQ(smsRows().toInt(), a.sent + b.sent);
    EXPECT_EQ(quota(), u"0"_s);
}

// On success the relay receives the customer id and the company alias and the notifier shows one
// success message. Each failing answer shows the same failure text.
TEST_F(Services, AccountReminders)
{
    devices::SyncHttpClient http(config.http);
    runAccountReminders(dm(), notifier, http, config, false, {7});
    const auto reqs = requestsTo(kWx);
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].body, R"({"id":"7","companyalias":")" + dm().company_alias.toUtf8() + R"("})");
    EXPECT_EQ(notifier.messages, QStringList{u"发送成功!"_s});

    const QString failed = u"发送错误，请检查网络、缴费编号、微信ID！"_s;
    // The answers are a non-zero result, a missing result, a result given as text, and HTML.
    for (const char* answer : {R"({"result":1})", R"({"msg":"x"})", R"({"result":"0"})", "<html>\nx"}) {
        server->setAnswer(kWx, {200, answer, false});
        notifier.messages.clear();
        runAccountReminders(dm(), notifier, http, config, false, {7});
        EXPECT_EQ(notifier.messages, QStringList{failed}) << answer;
    }
    EXPECT_TRUE(log().contains(u"<html>\\nx"_s)) << "a non-JSON answer is logged";

    // Multi: asked once, every customer tried; a dead relay ends the walk.
    server->setAnswer(kWx, {200, R"({"result":0})", false});
    notifier.messages.clear();
    server->clear();
    // In multi mode, success for all three customers posts three requests and shows no message. A
    // closed connection ends the walk after the first customer, leaving two reported as unsent.
    runAccountReminders(dm(), notifier, http, config, true, {4, 5, 6});
    EXPECT_EQ(server->requestCount(), 3);
    EXPECT_TRUE(notifier.messages.isEmpty());
    server->setAnswer(kWx, {200, {}, true});
    runAccountReminders(dm(), notifier, http, config, true, {4, 5, 6});
    EXPECT_EQ(notifier.messages, QStringList{failed + u"\n未发送 2 户"_s});
}

// Unbinding clears wwpaccountid to an empty string and returns true. A second call finds nothing
// bound and id 0 means no customer; both return false, each with its own message.
TEST_F(Services, Unbinding)
{
    ASSERT_TRUE(company().exec(u"update customer set wwpaccountid = 'oX12' where id = 8"_s));
    EXPECT_TRUE(unbindAccount(dm(), notifier, 8));
    EXPECT_EQ(company().scalar(u"select wwpaccountid from customer where id = 8"_s), u""_s);
    EXPECT_FALSE(unbindAccount(dm(), notifier, 8));
    EXPECT_FALSE(unbindAccount(dm(), notifier, 0));
    EXPECT_EQ(notifier.messages,
              (QStringList{u"关联微信号解绑成功!"_s, u"关联微信号不存在"_s, u"未选择用户"_s}));
}

// From quota 3: counts 2 returns 1 and leaves 1; counts 5 returns 0 and floors the quota at 0;
// counts 0 and -2 return -1 and change nothing. Only the first two calls add an sms_log row.
TEST_F(Services, SendSmsCountProcedure)
{
    setQuota(3);
    const struct
    {
        int counts;
        int result;
        const char16_t* remains;
    } cases[] = {{2, 1, u"1"}, {5, 0, u"0"}, {0, -1, u"0"}, {-2, -1, u"0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dm().callproc(u"sendsms_count"_s,
                                {{u"workno1"_s, QString(100, u'x')}, {u"errormemo1"_s, u"m"_s}, {u"smscounts"_s, c.counts}},
                                0),
                  c.result)
            << c.counts;
        EXPECT_EQ(quota(), QString::fromUtf16(c.remains)) << c.counts;
    }
    EXPECT_EQ(smsRows(), u"2"_s);
}
