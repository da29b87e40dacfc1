// The login check against a real company: passwords, company aliases, the
// upgrade of passwords stored before hashing, the operator log, and the
// permissions and company record the main window reads after login.
#include "db/connection.h"
#include "shell/dmtwo.h"
#include "shell/login.h"
#include "shell/session.h"
#include "support/company.h"
#include "support/privateserver.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The company installed for this suite; each call builds the handle anew from the current suite.
testsupport::Company company() { return testsupport::Company::ofCurrentSuite(); }
// A second company whose group must never lend its rights across.
testsupport::Company otherCompany()
{
    // Same application name, and a name made of the second '/'-separated field of this company's
    // name plus "/other": "suite/login" gives "login/other".
    return testsupport::Company(QCoreApplication::applicationName(), company().name().section(u'/', 1) + u"/other"_s);
}

// Takes the first column of the first row, or an empty string when there are no rows. Through
// rootCount, that empty result or any non-numeric text becomes 0.
QString rootValue(const QString& sqlText)
{
    const db::ResultSet rs = company().rows(sqlText);
    return rs.rowCount() < 1 ? QString() : rs.text(0, 0);
}

int rootCount(const QString& sqlText)
{
    return rootValue(sqlText).toInt();
}

class LoginDb : public ::testing::Test
{
protected:
    // Runs once per suite: the main company gets demo data with 50 customers, the other a plain
    // install. A failure prints the installer's message.
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(company().install({u"--demo"_s, u"--customers"_s, u"50"_s}, &err)) << err.toStdString();
        ASSERT_TRUE(otherCompany().install({}, &err)) << err.toStdString();
    }

    void SetUp() override
    {
        // A new TDM_TWO per test, based in the temporary directory, so each test's day log is
        // written there and found by logText.
        dm = std::make_unique<TDM_TWO>(dir.path());
        // What login.dll gives: the server and the installation's client account.
        testdb::setLoginDll(*dm);
    }

    // Counts error_log rows with errorid 999 whose memo ends with the given text. The pattern has
    // a '%' only in front, so the memo must end exactly there.
    int loginCount(const QString& what)
    {
        return rootCount(
            u"select count(*) from error_log where errorid = 999 and errormemo like '%"_s +
            what + u"'"_s);
    }

    // Returns an empty string when no log has been written yet, and reads the file as GB18030.
    QString logText() const
    {
        QFile f(dm->logFile().fileName());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QStringDecoder("GB18030").decode(f.readAll());
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
};

TEST_F(LoginDb, AdministratorLogsInAndTheLoginIsLogged)
{
    const int before = loginCount(u"登录"_s);
    // The alias is padded with spaces on both sides and is still expected to log in with code 1.
    ASSERT_EQ(dm->getpermisson(u"admin"_s, u"admin123"_s, u" "_s + company().alias() + u" "_s), 1);
    EXPECT_EQ(dm->company_alias, company().alias());
    EXPECT_EQ(dm->companydb_alias, company().schema());
    EXPECT_EQ(dm->globalusername, u"管理员"_s);
    EXPECT_GT(dm->globaluserid, 0);
    EXPECT_EQ(dm->globaluserisadmin, 1);
    EXPECT_EQ(dm->globaluserisvalid, 1);
    // The administrator is expected to hold every flag from 0 through 64.
    for (int i = 0; i <= 64; ++i)
        EXPECT_TRUE(dm->getauths(i)) << i;
    EXPECT_EQ(loginCount(u"登录"_s), before + 1);
    // The newest error_log row names the operator in workno.
    EXPECT_EQ(rootValue(u"select workno from error_log order by id desc limit 1"_s),
              u"管理员"_s);
    // The day's log file lives beside the program.
    EXPECT_TRUE(dm->logFile().fileName().startsWith(dir.path()));
}

TEST_F(LoginDb, RefusedLoginsChangeNothing)
{
    struct Case
    {
        const char* name;
        QString user, password, alias;
        int code;
    };
    // Bad credentials and malformed aliases give 0. Quotes in the name or password, and an alias
    // carrying a backtick, semicolon or dot, are refused the same way. A well-formed alias with no
    // schema behind it gives -2, the code failureText reports as a connection failure.
    const Case cases[] = {
        {"wrong password", u"admin"_s, u"admin124"_s, company().alias(), 0},
        {"empty password", u"admin"_s, QString(), company().alias(), 0},
        {"unknown operator", u"nobody"_s, u"admin123"_s, company().alias(), 0},
        {"operator of another company", u"admin"_s, u"admin123"_s, otherCompany().alias(), 0},
        {"quote in the login name", u"admin' -- "_s, u"x"_s, company().alias(), 0},
        {"quote in the password", u"admin"_s, u"' or '1'='1"_s, company().alias(), 0},
        {"alias that is not a name", u"admin"_s, u"admin123"_s, u"logintest`; drop table x; --"_s, 0},
        {"alias with a dot", u"admin"_s, u"admin123"_s, u"logintest.my_users"_s, 0},
        {"empty alias", u"admin"_s, u"admin123"_s, QString(), 0},
        {"company schema that does not exist", u"admin"_s, u"admin123"_s, u"nosuchcompany"_s, -2},
    };
    // Taken before the cases so that it can be checked afterwards that no refused login added a
    // row.
    const int before = rootCount(u"select count(*) from error_log"_s);
    for (const Case& c : cases) {
        // A fresh object for each case takes only the server settings from dm, so nothing from an
        // earlier case can carry over.
        TDM_TWO fresh(dir.path());
        fresh.ipaddr = dm->ipaddr;
        fresh.loginuser = dm->loginuser;
        fresh.loginpassword = dm->loginpassword;
        fresh.strport = dm->strport;
        EXPECT_EQ(fresh.getpermisson(c.user, c.password, c.alias), c.code) << c.name;
        EXPECT_EQ(fresh.globaluserid, 0) << c.name;
        EXPECT_TRUE(fresh.globalusername.isEmpty()) << c.name;
        EXPECT_FALSE(fresh.getauths(64)) << c.name;
        // For the alias with a backtick, no company schema name may be kept at all.
        if (c.alias.contains(u'`')) {
            EXPECT_TRUE(fresh.companydb_alias.isEmpty());
        }
    }
    EXPECT_EQ(rootCount(u"select count(*) from error_log"_s), before);
    EXPECT_EQ(login::failureText(-2), u"服务器连接不上，请确认网络正常！"_s);
    EXPECT_EQ(login::failureText(0), u"用户或密码输入不正确！"_s);
    // -1 shares the wrong-credentials text with 0.
    EXPECT_EQ(login::failureText(-1), u"用户或密码输入不正确！"_s);
}

TEST_F(LoginDb, UnreachableServerOrNoServerSettings)
{
    // Listening on a free port and closing it again leaves a local port with nothing behind it, so
    // the login must fail with -2.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    dm->strport = QString::number(closedPort);
    EXPECT_EQ(dm->getpermisson(u"admin"_s, u"admin123"_s, company().alias()), -2);

    // login.dll unreadable: no server at all, and no guess at a local one.
    TDM_TWO none(dir.path());
    // This object never had setLoginDll applied, so it holds no server settings and still gives
    // -2.
    EXPECT_EQ(none.getpermisson(u"admin"_s, u"admin123"_s, company().alias()), -2);
}

TEST_F(LoginDb, PasswordStoredAsTypedIsUpgradedToAHash)
{
    // Sets up "legacy" with its password stored as typed and flag 11 in its auths, and "nullpw"
    // whose password is cleared to '' by the update after the insert.
    ASSERT_TRUE(company().exec(
        u"delete from tarn.my_users where loginname = 'legacy' and company_id = get_company_id();"
        u"insert into tarn.my_users (loginname, password, username, company_id, isvalid, isadmin, auths) "
        u"values ('legacy', 'old pass 1', '老操作员', get_company_id(), 1, 0, '000000000001');"
        u"insert into tarn.my_users (loginname, password, username, company_id, isvalid, isadmin, auths) "
        u"values ('nullpw', 'x', '无密码', get_company_id(), 1, 0, '0');"
        u"update tarn.my_users set password = '' where loginname = 'nullpw' and company_id = get_company_id();"_s));
    const QString stored =
        u"select password from tarn.my_users where loginname = 'legacy' and company_id = get_company_id()"_s;

    // A wrong password is refused and leaves the stored text as it was, so no upgrade happens on
    // failure.
    EXPECT_EQ(dm->getpermisson(u"legacy"_s, u"old pass"_s, company().alias()), 0);
    EXPECT_EQ(rootValue(stored), u"old pass 1"_s);

    // The right password logs in, and the stored text is replaced by an argon2id hash that still
    // verifies.
    ASSERT_EQ(dm->getpermisson(u"legacy"_s, u"old pass 1"_s, company().alias()), 1);
    EXPECT_TRUE(dm->getauths(11));
    const QString hash = rootValue(stored);
    EXPECT_TRUE(hash.startsWith(u"$argon2id$"_s)) << hash.toStdString();
    EXPECT_TRUE(login::verifyPassword(hash, u"old pass 1"_s));

    // The next login goes through the hash, and nothing secret reached the log.
    TDM_TWO again(dir.path());
    again.ipaddr = dm->ipaddr;
    again.loginuser = dm->loginuser;
    again.loginpassword = dm->loginpassword;
    again.strport = dm->strport;
    EXPECT_EQ(again.getpermisson(u"legacy"_s, u"old pass 1"_s, company().alias()), 1);
    EXPECT_EQ(rootValue(stored), hash);
    // Neither the password, its hash nor the account's own password may reach the day log.
    const QString log = logText();
    EXPECT_FALSE(log.contains(u"old pass 1"_s));
    EXPECT_FALSE(log.contains(hash));
    EXPECT_FALSE(log.contains(dm->loginpassword));
}

TEST_F(LoginDb, GroupsOfTheOwnCompanyAddTheirFlags)
{
    // Right after login only the own text counts, read one flag per character from index 0:
    // "010101000000" gives 1, 3 and 5. Flag 64 is also expected.
    ASSERT_EQ(dm->getpermisson(u"operator"_s, u"oper123"_s, company().alias()), 1);
    // Own text 010101000000 and the group 收费组 000001001000.
    std::vector<int> own;
    for (int i = 0; i <= 64; ++i)
        if (dm->getauths(i)) own.push_back(i);
    EXPECT_EQ(own, (std::vector<int>{1, 3, 5, 64}));

    // A group of another company, with every flag, joined by this operator.
    ASSERT_TRUE(company().exec(
        u"insert into tarn.my_groups (groupname, company_id, auths) values ('外来组', %1, repeat('1', 12));"
        u"insert into tarn.my_group_users (user_id, group_id) select u.id, g.id from tarn.my_users u, "
        u"tarn.my_groups g where u.loginname = 'operator' and u.company_id = get_company_id() and g.groupname = '外来组';"_s.arg(otherCompany().id())));
    // readauths adds flag 8 from the own company's group, while the foreign group adds nothing
    // though it holds all twelve flags. With the acceptance argument false, the check views are
    // chosen.
    session::readauths(*dm, false);
    std::vector<int> merged;
    for (int i = 0; i <= 64; ++i)
        if (dm->getauths(i)) merged.push_back(i);
    EXPECT_EQ(merged, (std::vector<int>{1, 3, 5, 8, 64}));
    EXPECT_EQ(dm->gcustominfostr, u"customer_info_check"_s);
    EXPECT_EQ(dm->gcustomcountstr, u"building_tree_check"_s);

    // After the permission manager: the own text is read again, the acceptance flag picks the full views.
    ASSERT_TRUE(company().exec(
        u"update tarn.my_users set auths = '000000000100' where loginname = 'operator' and company_id = get_company_id()"_s));
    // With true, the own text is read again, so "000000000100" gives flag 9 and drops 1. Flag 5
    // stays because the group grants it. The full views are chosen.
    session::readauths(*dm, true);
    EXPECT_FALSE(dm->getauths(1));
    EXPECT_TRUE(dm->getauths(9));
    EXPECT_TRUE(dm->getauths(5)); // still from the own group
    EXPECT_EQ(dm->gcustominfostr, u"customer_info"_s);
    EXPECT_EQ(dm->gcustomcountstr, u"building_tree"_s);
    // Puts the operator's text back and removes the foreign group so later tests see the installed
    // state.
    ASSERT_TRUE(company().exec(
        u"update tarn.my_users set auths = '010101000000' where loginname = 'operator' and company_id = get_company_id();"
        u"delete from tarn.my_groups where groupname = '外来组'"_s));
}

TEST_F(LoginDb, CompanyRecordAndCardKeyFallback)
{
    ASSERT_EQ(dm->getpermisson(u"admin"_s, u"admin123"_s, company().alias()), 1);
    // Clears both the company's and the vendor's card keys and sets forwarding, so that the load
    // must fall back for the key.
    ASSERT_TRUE(company().exec(
        u"update tarn.company set isprepayment = 0, units = 3, cardkey = null, is_forward = 1,"
        u" forward_addr = 'fw.example', forward_port = 9000 where id = get_company_id();"
        u"update tarn.vendors set cardkey = null where id = 1"_s));
    // Preset to 1 so the check shows the load overwrites it with the stored 0.
    dm->gisprepayment = 1;
    const session::CompanyRecord c = session::loadcompanyinfo(*dm);
    EXPECT_TRUE(c.found);
    EXPECT_EQ(dm->gcompanyid, company().id());
    EXPECT_EQ(dm->gisprepayment, 0);
    EXPECT_EQ(dm->guints, 3);
    EXPECT_EQ(dm->gVendorid, 1);
    EXPECT_EQ(dm->gisforward, 1);
    EXPECT_EQ(dm->gforwardaddr, u"fw.example"_s);
    EXPECT_EQ(dm->gforwardport, 9000);
    // With both card keys null, this fixed value is expected.
    EXPECT_EQ(dm->gVendorCardkey, u"KQKQKQKQKQKQ"_s);

    ASSERT_TRUE(company().exec(
        u"update tarn.company set isprepayment = 1, units = 0, is_forward = 0 where id = get_company_id();"
        u"update tarn.vendors set cardkey = 'VENDORKEY123' where id = 1"_s));
    dm->gisprepayment = 1;
    // Cleared so the expected key can only have come from this load.
    dm->gVendorCardkey.clear();
    session::loadcompanyinfo(*dm);
    EXPECT_EQ(dm->gisprepayment, 1);
    EXPECT_EQ(dm->gVendorCardkey, u"VENDORKEY123"_s);
    // Restores the null vendor key for other tests.
    ASSERT_TRUE(company().exec(u"update tarn.vendors set cardkey = null where id = 1"_s));
}

// Passwords stored as typed, on a server of this test's own (the one-off
// step of the installer runs once per server, and the statement log is the
// server's): the installer hashes them once, through pipes only; the login
// upgrades one added later; neither the password nor its hexadecimal form
// ever appears in a statement; the login reads only the columns it needs.
TEST(LoginPasswords, StoredAsTypedAreHashedWithoutEverEnteringAStatement)
{
    // A private server is needed because the one-off installer step runs once per server. Its
    // general log records every statement the server receives.
    testdb::PrivateServer server(33);
    const QString generalLog = server.dir() + u"/general.log"_s;
    ASSERT_TRUE(server.start({u"--general-log=1"_s, u"--general-log-file="_s + generalLog}));
    QString out;
    // "-" as the password file makes the installer read the account's password from the input text
    // given here, not from the command line.
    ASSERT_TRUE(server.install({u"--alias"_s, u"pwtest"_s, u"--company-id"_s, u"881"_s, u"--demo"_s,
                                u"--customers"_s, u"5"_s, u"--account"_s, u"tarn_pw"_s, u"--password-file"_s, u"-"_s},
                               "pw of the account\n", &out))
        << out.toStdString();
    // Opens a new root connection per call and reports false on a failed open or a failed
    // statement.
    auto rootExec = [&server](const QString& text) {
        db::Connection c;
        if (!c.open(server.rootParams())) return false;
        testdb::allowScripts(c);
        return c.exec(text) == db::Status::Ok;
    };
    auto stored = [&server](const QString& login) {
        db::Connection c;
        db::ResultSet rs;
        if (!c.open(server.rootParams()) ||
            c.exec(u"select password from tarn.my_users where company_id = 881 and loginname = '"_s + login + u"'"_s,
                   &rs) != db::Status::Ok ||
            rs.rowCount() != 1)
            return u"<none>"_s;
        return rs.text(0, 0);
    };
    // An older server: rows as typed, the step not yet done. (Written in
    // base64, so that the statement log holds the passwords only if the
    // installer or the login put them there.)
    auto typed = [](const char* pw) { return u"from_base64('"_s + QString::fromLatin1(QByteArray(pw).toBase64()) + u"')"_s; };
    // Deleting install_steps makes the installer treat its one-off step as not yet done.
    ASSERT_TRUE(rootExec(u"insert into tarn.my_users (loginname, password, username, company_id, auths) values"
                         u" ('legacy1', "_s + typed("clear pass 1") + u", '甲', 881, '1'), ('legacy2', '', '乙', 881, '1');"
                         u"delete from tarn.install_steps"_s));

    // Without the hashing tool the installer stops and says what it needs.
    EXPECT_FALSE(server.install({u"--shared-only"_s}, {}, &out));
    // Without --hasher, the installer fails, names the option in its output, and legacy1 stays as
    // typed.
    EXPECT_TRUE(out.contains(u"--hasher"_s)) << out.toStdString();
    EXPECT_EQ(stored(u"legacy1"_s), u"clear pass 1"_s);

    const QString hasher = testenv::binaryDir() + u"/bin/tarn-hashpw"_s;
    // With the tool, legacy1 and admin become argon2id hashes, while the empty legacy2 stays
    // empty.
    ASSERT_TRUE(server.install({u"--shared-only"_s, u"--hasher"_s, hasher}, {}, &out)) << out.toStdString();
    const QString hash = stored(u"legacy1"_s);
    EXPECT_TRUE(hash.startsWith(u"$argon2id$"_s)) << hash.toStdString();
    EXPECT_TRUE(login::verifyPassword(hash, u"clear pass 1"_s));
    EXPECT_EQ(stored(u"legacy2"_s), QString()); // an empty password stays empty and never matches
    EXPECT_EQ(stored(u"admin"_s).left(10), u"$argon2id$"_s);

    // Once per server: a row added as typed afterwards waits for the login.
    ASSERT_TRUE(rootExec(u"insert into tarn.my_users (loginname, password, username, company_id, auths) values"
                         u" ('legacy3', "_s + typed("clear pass 3") + u", '丙', 881, '1')"_s));
    // The step is recorded now, so a second run leaves legacy3 as typed for the login to upgrade.
    ASSERT_TRUE(server.install({u"--shared-only"_s, u"--hasher"_s, hasher}, {}, &out)) << out.toStdString();
    EXPECT_EQ(stored(u"legacy3"_s), u"clear pass 3"_s);

    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    dm.ipaddr = u"127.0.0.1"_s;
    dm.loginuser = u"tarn_pw"_s;
    dm.loginpassword = u"pw of the account"_s;
    dm.strport = server.port();
    // An empty password is refused even against an empty stored one.
    EXPECT_EQ(dm.getpermisson(u"legacy2"_s, QString(), u"pwtest"_s), 0);
    EXPECT_EQ(dm.getpermisson(u"legacy1"_s, u"clear pass 1"_s, u"pwtest"_s), 1);
    EXPECT_EQ(dm.getpermisson(u"legacy3"_s, u"clear pass 3"_s, u"pwtest"_s), 1);
    const QString upgraded = stored(u"legacy3"_s);
    EXPECT_TRUE(upgraded.startsWith(u"$argon2id$"_s)) << upgraded.toStdString();
    EXPECT_TRUE(login::verifyPassword(upgraded, u"clear pass 3"_s));

    QFile f(generalLog);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // Both the raw text and the lowercase hexadecimal form of each password must be absent from
    // the server's statement log.
    for (const char* secret : {"clear pass 1", "clear pass 3"}) {
        EXPECT_FALSE(log.contains(secret)) << secret;
        EXPECT_FALSE(log.toLower().contains(QByteArray(secret).toHex())) << secret;
    }
    // The login's query names only the columns it needs, and no query selects every column of the
    // table.
    EXPECT_TRUE(log.contains("select id, password, username, isvalid, isadmin, auths from tarn.my_users"));
    EXPECT_FALSE(log.contains("select * from tarn.my_users"));
}

} // namespace
