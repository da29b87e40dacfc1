// The three posters against the service double: what arrives on the wire
// (method, path, headers, raw body) and how answers are judged.
#include "devices/nbchannel.h"
#include "devtest.h"
#include "shell/dmtwo.h"
#include "support/nbdouble.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// kKeyString is the configured form with its "api-key:" prefix. kKey is the part after the first
// colon, which the LWM2M request must carry as its api-key header.
const QString kKeyString = u"api-key:Zk7TestKey0000000000000000000"_s;
const QByteArray kKey = "Zk7TestKey0000000000000000000";
// Identifier length chooses the request family: 36 characters falls in the Platform range and 32
// in the Aep range, as the nbFamilyOf cases show.
const QString kPlatformId = u"0123456789abcdef0123456789abcdef-xyz"_s; // 36 characters
const QString kAepId = u"c4ca4238a0b923820dcc509a6f75849b"_s;          // 32 characters
// The frame text is passed through unchanged into every body, so tests compare it byte for byte.
const QString kHex = u"686510030048000B716"_s;

class NbChannelTest : public ::testing::Test
{
protected:
    // One PKI and one double server serve the whole suite. The certificates are made first because
    // start needs the server certificate and key. Both objects are raw pointers freed in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        QString err;
        ASSERT_TRUE(nbdouble::makePki(dir->path(), pki, &err)) << err.toStdString();
        server = new nbdouble::Server;
        ASSERT_TRUE(server->start(pki.serverCert, pki.serverKey, &err)) << err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete dir;
    }

    // Each test starts with default answers and no recorded requests. It also gets a fresh TDM_TWO
    // built on its own temporary log directory, so log() sees only this test's output. Every
    // family points at the double: the AEP and LWM2M ports are the HTTPS port, and nbiotDir
    // carries ":port/KZ_01", giving the platform target "/KZ_01/NbiotRecvPost".
    void SetUp() override
    {
        server->resetAnswers();
        server->clear();
        dm = std::make_unique<TDM_TWO>(logDir.path());
        cfg.aepHost = u"127.0.0.1"_s;
        cfg.aepPort = QString::number(server->httpsPort());
        cfg.nbiotDomain = u"127.0.0.1"_s;
        cfg.nbiotDir = u":"_s + cfg.aepPort + u"/KZ_01"_s;
        cfg.apiKey = kKeyString;
        cfg.lwm2mHost = u"127.0.0.1"_s;
        cfg.lwm2mPort = server->httpsPort();
        cfg.http.caFile = pki.caCert;
        cfg.http.connectTimeoutMs = 5000;
        cfg.http.timeoutMs = 10000;
    }

    // Reads the whole file named by logFile(). A file that cannot be opened yields an empty
    // string, so a contains check fails rather than the test crashing.
    QString log() const
    {
        QFile f(dm->logFile().fileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline nbdouble::Pki pki;
    static inline nbdouble::Server* server = nullptr;
    QTemporaryDir logDir;
    std::unique_ptr<TDM_TWO> dm;
    NbConfig cfg;
};

// All three families share these POST headers, and each is compared byte for byte, trailing
// semicolons included.
void expectContentHeaders(const nbdouble::Recorded& r)
{
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8;");
    EXPECT_EQ(r.header("Accept"), "application/json;");
    EXPECT_EQ(r.header("Accept-Encoding"), "UTF-8");
}

} // namespace

// A 36-character identifier goes to the middle service over TLS, with relay headers naming the
// target IP and port and CMDID 20. The urlparams header names the device-command endpoint, and no
// api-key header is sent.
TEST_F(NbChannelTest, PlatformFamilyRequest)
{
    NbChannel nb(*dm, cfg);
    EXPECT_TRUE(nb.SendFrameDirect(kPlatformId, kHex));
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    const auto& r = recs[0];
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.target, "/KZ_01/NbiotRecvPost");
    expectContentHeaders(r);
    EXPECT_EQ(r.header("CMDID"), "20");
    EXPECT_EQ(r.header("IP"), "127.0.0.1");
    EXPECT_EQ(r.header("Port"), cfg.aepPort.toUtf8());
    // hasHeader tells an empty secret header apart from a missing one; the header must be present
    // with an empty value.
    EXPECT_TRUE(r.hasHeader("secret"));
    EXPECT_EQ(r.header("secret"), "");
    EXPECT_EQ(r.header("urlparams"), "iocm/app/cmd/v1.4.0/deviceCommands");
    EXPECT_FALSE(r.hasHeader("api-key"));
    EXPECT_EQ(r.body,
              "{\"deviceId\":\"" + kPlatformId.toUtf8() +
                  "\",\"command\":{\"serviceId\":\"Msg\",\"method\":\"SEND_MSG\",\"paras\":{\"sendMsg\":\"" +
                  kHex.toUtf8() + "\"}}}");
    // The exact request body must appear in the log.
    EXPECT_TRUE(log().contains(QString::fromUtf8(r.body))) << "the body is logged";
}

// LastPlatformVersion picks the AEP path, CMDID and content shape. 0 and 217 share one form, 216
// uses the imei path with CMDID 21, 142 nests the payload under CMD, and 7 falls to the command
// form.
TEST_F(NbChannelTest, AepFamilyRequestPerVersion)
{
    const struct
    {
        int version;
        const char* path;
        const char* cmdId;
        const char* content;
    } cases[] = {
        {0, "/wmaepservice_np/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"HEX"},)"},
        {217, "/wmaepservice_np/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"HEX"},)"},
        {216, "/wmaepservice_np_imei/NbiotAEPRecvPost", "21",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"HEX"},)"},
        {142, "/wmaepservice_np_mqtt/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":{"CMD":"HEX"}},)"},
        {7, "/wmaepservice/NbiotAEPRecvPost", "20",
         R"({"command":{"serviceId":"Msg","method":"SEND_MSG","paras":{"sendMsg":"HEX"}},)"},
    };
    NbChannel nb(*dm, cfg);
    for (const auto& c : cases) {
        server->clear();
        // The version is changed on the same channel between posts, so one NbChannel serves every
        // case.
        nb.LastPlatformVersion = c.version;
        EXPECT_TRUE(nb.SendFrameDirect(kAepId, kHex)) << c.version;
        const auto recs = server->records();
        ASSERT_EQ(recs.size(), 1) << c.version;
        const auto& r = recs[0];
        EXPECT_TRUE(r.tls);
        EXPECT_EQ(r.target, QByteArray(c.path)) << c.version;
        expectContentHeaders(r);
        EXPECT_EQ(r.header("CMDID"), QByteArray(c.cmdId)) << c.version;
        EXPECT_EQ(r.header("IP"), "127.0.0.1");
        EXPECT_EQ(r.header("Port"), cfg.aepPort.toUtf8());
        EXPECT_TRUE(r.hasHeader("secret"));
        EXPECT_EQ(r.header("urlparams"), kAepId.toUtf8());
        EXPECT_FALSE(r.hasHeader("api-key"));
        // Every AEP body ends with the deviceId, operator and ttl members, in this order, after
        // the content part.
        const QByteArray expected = QByteArray(c.content).replace("HEX", kHex.toUtf8()) + "\"deviceId\":\"" +
                                    kAepId.toUtf8() + "\",\"operator\":\"b\",\"ttl\":\"345600\"}";
        EXPECT_EQ(r.body, expected) << c.version;
    }
}

TEST_F(NbChannelTest, Lwm2mRequestKeepsItsKeyToItself)
{
    NbChannel nb(*dm, cfg);
    // The address is written as hex digits for the imei in the query, giving 861234567890123.
    nb.LastMeterAddress = 0x0861234567890123ull;
    // An 11-character identifier selects the Lwm2m family.
    EXPECT_TRUE(nb.SendFrameDirect(u"12345678901"_s, kHex));
    // The next post goes to the relay: the platform key must not travel with it.
    nb.LastPlatformVersion = 0;
    EXPECT_TRUE(nb.SendFrameDirect(kAepId, kHex));

    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 2);
    const auto& r = recs[0];
    EXPECT_TRUE(r.tls) << "the key goes over HTTPS";
    EXPECT_EQ(r.path(), "/nbiot/offline");
    const QByteArray q = r.query();
    EXPECT_TRUE(q.startsWith("imei=861234567890123&expired_time=")) << q.constData();
    EXPECT_TRUE(q.endsWith("&obj_id=3341&obj_inst_id=0&mode=2")) << q.constData();
    // The prefix "imei=861234567890123&expired_time=" is 34 characters long, and 19 is the length
    // of a yyyy-MM-ddTHH:mm:ss stamp.
    const QDateTime expiry =
        QDateTime::fromString(QString::fromLatin1(q.mid(34, 19)), u"yyyy-MM-dd'T'HH:mm:ss"_s);
    ASSERT_TRUE(expiry.isValid()) << q.constData();
    // The expiry is 240 hours (ten days) after now, with two minutes of slack for a slow run.
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(expiry), 240 * 3600, 120);
    expectContentHeaders(r);
    EXPECT_EQ(r.header("api-key"), kKey);
    EXPECT_FALSE(r.hasHeader("CMDID"));
    EXPECT_FALSE(r.hasHeader("urlparams"));
    EXPECT_EQ(r.body, R"({"data":[{"res_id":"5750","val":")" + kHex.toUtf8() + "\"}]}");

    // The following AEP post carries no api-key, so the key given to the LWM2M request does not
    // carry over to later requests on the same channel.
    EXPECT_FALSE(recs[1].hasHeader("api-key"));
    EXPECT_FALSE(log().contains(QString::fromLatin1(kKey))) << "keys are never logged";
}

// Only with lwm2mHttps set to false, and the double's plain port, does the LWM2M post go without
// TLS. Every other test here uses TLS.
TEST_F(NbChannelTest, Lwm2mOverPlainHttpOnlyWhenConfigured)
{
    cfg.lwm2mHttps = false;
    cfg.lwm2mPort = server->httpPort();
    NbChannel nb(*dm, cfg);
    EXPECT_TRUE(nb.SendFrameDirect(u"1234"_s, kHex));
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    EXPECT_FALSE(recs[0].tls);
}

// Each case installs one answer for a path prefix and posts with an identifier of the matching
// family. Any false result must also report PostFailed. The relay succeeds only on HTTP 200 with
// Base64 text holding a numeric code 0. The middle service needs just a 200. The platform needs a
// 200 with an answer that lwm2mAnswerSucceeded accepts.
TEST_F(NbChannelTest, AnswersDecideTheResult)
{
    using nbdouble::Answer;
    const struct
    {
        const char* what;
        QByteArray prefix;
        Answer answer;
        QString id;
        bool ok;
    } cases[] = {
        {"relay code 0", "/wmaepservice", nbdouble::aepAnswer(R"({"code":0})"), kAepId, true},
        {"relay code \"0\"", "/wmaepservice", nbdouble::aepAnswer(R"({"code":"0"})"), kAepId, false},
        {"relay code 1", "/wmaepservice", nbdouble::aepAnswer(R"({"code":1,"msg":"x"})"), kAepId, false},
        {"relay without code", "/wmaepservice", nbdouble::aepAnswer(R"({"msg":"ok"})"), kAepId, false},
        {"relay not JSON", "/wmaepservice", nbdouble::aepAnswer("<html>"), kAepId, false},
        {"relay not Base64", "/wmaepservice", Answer{200, R"({"code":0})", false}, kAepId, false},
        {"relay 500 with a good body", "/wmaepservice",
         Answer{500, QByteArray(R"({"code":0})").toBase64(), false}, kAepId, false},
        {"relay drops the connection", "/wmaepservice", Answer{200, {}, true}, kAepId, false},
        {"middle service 200", "/KZ_01", Answer{200, "whatever", false}, kPlatformId, true},
        {"middle service 500", "/KZ_01", Answer{500, "error", false}, kPlatformId, false},
        {"middle service drops", "/KZ_01", Answer{200, {}, true}, kPlatformId, false},
        {"platform succ", "/nbiot", nbdouble::lwm2mOk(), u"1"_s, true},
        {"platform refuses", "/nbiot", Answer{200, R"({"errno":1,"error":"auth failed"})", false}, u"1"_s,
         false},
        {"platform 500", "/nbiot", Answer{500, "succ", false}, u"1"_s, false},
    };
    for (const auto& c : cases) {
        server->resetAnswers();
        server->setAnswer(c.prefix, c.answer);
        // A fresh channel per case, so lastOutcome reflects only this post.
        NbChannel nb(*dm, cfg);
        EXPECT_EQ(nb.SendFrameDirect(c.id, kHex), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(nb.lastOutcome(), NbOutcome::PostFailed) << c.what;
        }
    }
}

// An empty identifier gives NoDevice. A 15-character one falls in the 12–24 gap with no family and
// gives NoFamily. directSend set to false gives Disabled. None of the three reaches the server.
TEST_F(NbChannelTest, RefusalsSendNothing)
{
    NbChannel nb(*dm, cfg);
    EXPECT_FALSE(nb.SendFrameDirect(u""_s, kHex));
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::NoDevice);
    EXPECT_FALSE(nb.SendFrameDirect(u"861234567890123"_s, kHex)); // 15 characters: an IMEI
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::NoFamily);
    cfg.directSend = false;
    NbChannel off(*dm, cfg);
    EXPECT_FALSE(off.SendFrameDirect(kAepId, kHex));
    EXPECT_EQ(off.lastOutcome(), NbOutcome::Disabled);
    EXPECT_EQ(server->requestCount(), 0);
}

// With otherCaCert the double's certificate fails verification during the handshake, so no request
// is recorded.
TEST_F(NbChannelTest, UntrustedCertificateAndDeadServiceFail)
{
    cfg.http.caFile = pki.otherCaCert;
    NbChannel untrusted(*dm, cfg);
    EXPECT_FALSE(untrusted.SendFrameDirect(kAepId, kHex));
    EXPECT_EQ(untrusted.lastOutcome(), NbOutcome::PostFailed);
    EXPECT_EQ(server->requestCount(), 0) << "nothing is sent before the peer is verified";

    // Listening and then closing yields a localhost port with no listener, so the connection is
    // refused. That also ends in PostFailed.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    cfg.http.caFile = pki.caCert;
    cfg.aepPort = QString::number(port);
    NbChannel dead(*dm, cfg);
    EXPECT_FALSE(dead.SendFrameDirect(kAepId, kHex));
    EXPECT_EQ(dead.lastOutcome(), NbOutcome::PostFailed);
}
