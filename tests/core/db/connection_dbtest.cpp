// What every connection sets and checks before it is used: the session's
// character set and sql_mode (the escaping relies on them), the read
// time-outs of interactive statements and long runs, and TLS to the server.
#include "db/connection.h"
#include "db/sql.h"
#include "shell/dmtwo.h"
#include "support/privateserver.h"
#include "support/company.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString first(db::Connection& c, const QString& text)
{
    db::ResultSet rs;
    if (c.exec(text, &rs) != db::Status::Ok || rs.rowCount() < 1) return u"<error: "_s + c.lastError() + u">"_s;
    return rs.isNull(0, 0) ? u"NULL"_s : rs.text(0, 0);
}

TEST(Session, ProblemsOfTheSessionValues)
{
    const QString mode = u"STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION"_s;
    struct Case
    {
        QString client, connection, results, mode;
        bool ok;
    };
    const Case cases[] = {
        {u"utf8mb4"_s, u"utf8mb4"_s, u"utf8mb4"_s, mode, true},
        {u"utf8mb4"_s, u"utf8mb4"_s, u"utf8mb4"_s, QString(), true},
        {u"gbk"_s, u"utf8mb4"_s, u"utf8mb4"_s, mode, false},
        {u"utf8mb4"_s, u"gbk"_s, u"utf8mb4"_s, mode, false},
        {u"utf8mb4"_s, u"utf8mb4"_s, u"latin1"_s, mode, false},
        {u"utf8mb3"_s, u"utf8mb3"_s, u"utf8mb3"_s, mode, false},
        {u"utf8mb4"_s, u"utf8mb4"_s, u"utf8mb4"_s, mode + u",NO_BACKSLASH_ESCAPES"_s, false},
        {u"utf8mb4"_s, u"utf8mb4"_s, u"utf8mb4"_s, u"no_backslash_escapes"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::Connection::sessionProblem(c.client, c.connection, c.results, c.mode).isEmpty(), c.ok)
            << c.client.toStdString() << " " << c.connection.toStdString() << " " << c.mode.toStdString();
}

// A server whose own start-up command sets GBK for every client, and which
// speaks TLS with a certificate of a CA made here.
class PrivateServerDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new testdb::PrivateServer(35);
        s_certs = new QTemporaryDir;
        s_tls = makeCertificates(s_certs->path());
        QStringList options{u"--init-connect=SET NAMES gbk"_s};
        if (s_tls) {
            const QDir d(s_certs->path());
            options << u"--ssl-ca="_s + d.filePath(u"ca.pem"_s) << u"--ssl-cert="_s + d.filePath(u"server.pem"_s)
                    << u"--ssl-key="_s + d.filePath(u"server.key"_s);
        }
        ASSERT_TRUE(s_server->start(options));
        QString out;
        ASSERT_TRUE(s_server->install({u"--shared-only"_s, u"--account"_s, u"tarn_cs"_s, u"--password-file"_s, u"-"_s},
                                      "cs pw\n", &out))
            << out.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_certs;
    }

    // A CA, a server certificate for 127.0.0.1 signed by it (the name in
    // subjectAltName, where the host check looks), and a second CA that
    // signed nothing. False when openssl is not there.
    static bool makeCertificates(const QString& dir)
    {
        QFile ext(QDir(dir).filePath(u"ext.cnf"_s));
        if (!ext.open(QIODevice::WriteOnly)) return false;
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        auto run = [&dir](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(u"openssl"_s, args);
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        const QStringList key{u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s};
        return run(QStringList{u"req"_s, u"-x509"_s, u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-subj"_s,
                               u"/CN=tarn test CA"_s} +
                   key) &&
               run(QStringList{u"req"_s, u"-x509"_s, u"-keyout"_s, u"other.key"_s, u"-out"_s, u"other.pem"_s,
                               u"-subj"_s, u"/CN=another CA"_s} +
                   key) &&
               run({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"server.key"_s, u"-out"_s,
                    u"server.csr"_s, u"-subj"_s, u"/CN=tarn test server"_s}) &&
               run({u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s, u"-CAkey"_s, u"ca.key"_s,
                    u"-CAcreateserial"_s, u"-out"_s, u"server.pem"_s, u"-days"_s, u"2"_s, u"-extfile"_s,
                    ext.fileName()});
    }

    static db::ConnParams client() { return s_server->clientParams(u"tarn_cs"_s, u"cs pw"_s, u"tarn"_s); }

    static inline testdb::PrivateServer* s_server = nullptr;
    static inline QTemporaryDir* s_certs = nullptr;
    static inline bool s_tls = false;
};

TEST_F(PrivateServerDb, CharacterSetOfTheServersStartUpCommandIsReplacedAndChecked)
{
    db::Connection c;
    ASSERT_TRUE(c.open(client())) << c.lastError().toStdString();
    EXPECT_EQ(first(c, u"select concat_ws(',', @@character_set_client, @@character_set_connection,"
                       u" @@character_set_results)"_s),
              u"utf8mb4,utf8mb4,utf8mb4"_s);
    // In GBK the last byte of 丿 (E4 B8 BF) and the escaping backslash form
    // one character, and the quote after them would end the literal.
    const QString hostile = u"丿' or 1=1 -- "_s;
    EXPECT_EQ(first(c, sql::format(u"select ?", {hostile})), hostile);

    // A session whose character set or sql_mode changes under the escaping
    // is refused when checked.
    ASSERT_EQ(c.exec(u"SET NAMES gbk"_s), db::Status::Ok);
    EXPECT_FALSE(c.checkSession());
    EXPECT_TRUE(c.lastError().startsWith(db::badSessionText())) << c.lastError().toStdString();
    EXPECT_EQ(db::badSessionText(), u"数据库字符集不正确"_s);
    ASSERT_EQ(c.exec(u"SET NAMES utf8mb4"_s), db::Status::Ok);
    EXPECT_TRUE(c.checkSession()) << c.lastError().toStdString();
    ASSERT_EQ(c.exec(u"SET SESSION sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"_s), db::Status::Ok);
    EXPECT_FALSE(c.checkSession());
}

TEST_F(PrivateServerDb, TlsVerifiesTheServerAgainstTheGivenCa)
{
    if (!s_tls) GTEST_SKIP() << "openssl could not make the test certificates";
    const QDir d(s_certs->path());
    db::ConnParams p = client();
    db::Connection c;
    ASSERT_TRUE(c.open(p)) << c.lastError().toStdString();
    EXPECT_EQ(first(c, u"select variable_value from information_schema.session_status"
                       u" where variable_name = 'Ssl_cipher'"_s),
              QString());

    p.tlsCaFile = d.filePath(u"ca.pem"_s);
    ASSERT_TRUE(c.open(p)) << c.lastError().toStdString();
    EXPECT_NE(first(c, u"select variable_value from information_schema.session_status"
                       u" where variable_name = 'Ssl_cipher'"_s),
              QString());

    // A server whose certificate the CA did not sign, or no CA file at all:
    // no connection rather than an unverified one.
    p.tlsCaFile = d.filePath(u"other.pem"_s);
    EXPECT_FALSE(c.open(p));
    p.tlsCaFile = d.filePath(u"missing.pem"_s);
    EXPECT_FALSE(c.open(p));
    // The name is checked too: the certificate is for 127.0.0.1, not localhost.
    p = client();
    p.tlsCaFile = d.filePath(u"ca.pem"_s);
    p.host = u"localhost"_s;
    EXPECT_FALSE(c.open(p));
}

TEST(ReadTimeout, InteractiveStatementsGiveUpSoonLongRunsWait)
{
    db::ConnParams p = testdb::clientParams();
    p.readTimeoutS = 1;
    p.longReadTimeoutS = 20;
    db::Connection c;
    ASSERT_TRUE(c.open(p)) << c.lastError().toStdString();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(c.exec(u"select sleep(4)"_s), db::Status::Unreachable);
    EXPECT_LT(t.elapsed(), 3500);

    ASSERT_TRUE(c.open(p.forLongRuns())) << c.lastError().toStdString();
    EXPECT_EQ(c.exec(u"select sleep(2)"_s), db::Status::Ok) << c.lastError().toStdString();

    // The session: install.cfg's time-outs reach both of its pools.
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    QString err;
    const testsupport::Company company = testsupport::Company::ofCurrentSuite();
    ASSERT_TRUE(company.install({}, &err)) << err.toStdString();
    testdb::connectSession(dm, company.alias());
    EXPECT_EQ(dm.connectionParams().readTimeoutS, 30u);
    dm.setDatabaseOptions(1, 20, {});
    Query q;
    t.restart();
    EXPECT_EQ(dm.openRecord(q, u"select sleep(4)"_s), -2);
    EXPECT_LT(t.elapsed(), 3500);
    db::PooledConnection longRun = dm.getlongconnection();
    ASSERT_TRUE(longRun);
    EXPECT_EQ(longRun->exec(u"select sleep(2)"_s), db::Status::Ok) << longRun->lastError().toStdString();
}

} // namespace
