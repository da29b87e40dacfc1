/*
 * Runs the TDM_TWO session object against a test database. The tests cover openRecord, executesql
 * and callproc results and their error codes, and check that text with quotes, backslashes, NUL
 * and wildcards passes unchanged through sql::format and sql::likeContains. They also check what
 * the session writes to its log, which is read back as GB18030. The SessionDb fixture installs a
 * company schema once per suite and adds a table and a stored procedure. One test needs no
 * database, and the last starts a server of its own so it can stop and restart it.
 */
#include "shell/dmtwo.h"
#include "shell/logfile.h"
#include "support/company.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the whole log decoded as GB18030, or an empty string when the file cannot be opened.
// logFile() is reached through a const_cast because dm arrives as const.
QString readLog(const TDM_TWO& dm)
{
    QFile f(const_cast<TDM_TWO&>(dm).logFile().fileName());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringDecoder dec("GB18030");
    return dec.decode(f.readAll());
}

class SessionDb : public testsupport::CompanyTest
{
protected:
    // Runs once per suite, so rows in hostile persist between tests, and the tests that count them
    // clear the table first. The procedure raises SQLSTATE 45000 on a negative count. Otherwise it
    // stores errormemo1 under id 1000 + smscounts and returns smscounts + 1 through resval1.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(QStringLiteral(
            "create table %1.hostile(id int primary key, t text);"
            "grant select, insert, update, delete on %1.hostile to 'tarn_test'@'127.0.0.1';"
            "drop procedure if exists %1.sendsms_count;"
            "create procedure %1.sendsms_count(in workno1 varchar(40), in errormemo1 text,"
            " in smscounts int, inout resval1 int)"
            " begin"
            "  if smscounts < 0 then signal sqlstate '45000' set message_text = 'negative count'; end if;"
            "  insert into hostile(id, t) values (1000 + smscounts, errormemo1);"
            "  set resval1 = smscounts + 1;"
            " end;"
            "grant execute on procedure %1.sendsms_count to 'tarn_test'@'127.0.0.1';")
                                       .arg(company().schema())));
    }
};

TEST_F(SessionDb, OpenRecordCountsRowsAndClosesOnNone)
{
    Query q;
    // openRecord returns the row count and leaves the query on the first row. Column lookup
    // ignores case, so a and A both match.
    EXPECT_EQ(dm().openRecord(q, QStringLiteral("select 1 as a union all select 2")), 2);
    ASSERT_TRUE(q.isOpen());
    EXPECT_EQ(q.intValue(u"a"), 1);
    q.next();
    EXPECT_EQ(q.intValue(u"A"), 2);
    q.next();
    EXPECT_TRUE(q.eof());

    // With no rows the count is 0 and the query is closed, not left open at eof.
    EXPECT_EQ(dm().openRecord(q, QStringLiteral("select 1 from dual where 1 = 0")), 0);
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(dm().openRecord(q, QStringLiteral("select get_company_id() as id")), 1);
    EXPECT_EQ(q.intValue(u"id"), company().id());
}

TEST_F(SessionDb, FailedStatementIsLoggedWithItsText)
{
    Query q;
    const QString bad = QStringLiteral("selec nothing from nowhere");
    // A statement the server rejects gives -1 from both calls, and each failure adds one
    // CRLF-terminated line to the log.
    EXPECT_EQ(dm().openRecord(q, bad), -1);
    EXPECT_EQ(dm().executesql(QStringLiteral("update no_such_table set x = 1")), -1);
    const QStringList lines = readLog(dm()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Each line holds fifteen digits starting with 2, an equals sign, the statement, " -- " and
    // then the server's message.
    const QRegularExpression form(QStringLiteral("^2\\d{14}=(.*)$"));
    const auto m = form.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    // The statement, then the server's reason.
    EXPECT_TRUE(m.captured(1).startsWith(bad + QStringLiteral(" -- "))) << lines[0].toStdString();
    EXPECT_TRUE(m.captured(1).contains(QStringLiteral("syntax"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("=update no_such_table set x = 1 -- ")));
    EXPECT_TRUE(QFileInfo(dm().logFile().fileName()).fileName().startsWith(QStringLiteral("log")));
}

TEST_F(SessionDb, HostileTextRoundTripsAndTouchesNoOtherRow)
{
    QString kb10(10240, QChar(u'\''));
    const QStringList hostile{
        QStringLiteral("O'Brien"), QStringLiteral("'; delete from hostile; --"), QStringLiteral("back\\slash\\"),
        QStringLiteral("\\' or 1=1 -- "), QStringLiteral("\"double\""), QString::fromUtf16(u"\u00bf\u0027 bogus"),
        QString::fromUtf16(u"\u7e3e\u005c"), QStringLiteral("line\nbreak\r\ttab\x1a"), QString(QChar(0)) + QStringLiteral("nul"),
        kb10, QStringLiteral("%_%"), QString::fromUtf16(u"张伟 幸福花园3栋")};
    // Row ids are the list indexes, so the update loop moves them to 100 through 111, and the %_%
    // entry at index 10 ends as id 110.
    ASSERT_GE(dm().executesql(QStringLiteral("delete from hostile")), 0);
    for (int i = 0; i < hostile.size(); ++i) {
        ASSERT_EQ(dm().executesql(sql::format(u"insert into hostile(id, t) values (?, ?)", {i, hostile[i]})), 1) << i;
    }
    Query q;
    ASSERT_EQ(dm().openRecord(q, QStringLiteral("select id, t from hostile order by id")), hostile.size());
    for (int i = 0; i < hostile.size(); ++i, q.next()) EXPECT_EQ(q.value(u"t"), hostile[i]) << i;

    // An update keyed by a hostile text changes exactly its own row.
    for (int i = 0; i < hostile.size(); ++i) {
        // Each update must change exactly one row; if a quote or backslash in the text altered the
        // condition, it would match other rows or none.
        EXPECT_EQ(dm().executesql(sql::format(u"update hostile set id = id + 100 where t = ?", {hostile[i]})), 1) << i;
    }
    // LIKE with wildcards in the operator's text matches only the literal.
    EXPECT_EQ(dm().openRecord(q, QStringLiteral("select id from hostile where t like ") + sql::likeContains(u"%_%")), 1);
    EXPECT_EQ(q.intValue(u"id"), 110);

    // Through a stored procedure as well.
    for (int i = 0; i < hostile.size(); ++i) {
        // callproc binds arguments by parameter name and returns resval1, which is i + 1 here.
        // Each call stores its text under id 1000 + i, above the 100 to 111 rows, so the select
        // below sees only the rows the procedure wrote.
        EXPECT_EQ(dm().callproc(QStringLiteral("sendsms_count"),
                               {{QStringLiteral("workno1"), QStringLiteral("SMS")},
                                {QStringLiteral("errormemo1"), hostile[i]},
                                {QStringLiteral("smscounts"), i}}),
                  i + 1);
    }
    ASSERT_EQ(dm().openRecord(q, QStringLiteral("select t from hostile where id >= 1000 order by id")), hostile.size());
    for (int i = 0; i < hostile.size(); ++i, q.next()) EXPECT_EQ(q.value(u"t"), hostile[i]) << i;
}

TEST_F(SessionDb, ProcedureErrorGivesMinusTwoAndIsLogged)
{
    // A SIGNAL inside the procedure, an unknown parameter name and an unknown procedure all give
    // -2, and the signal's message reaches the log.
    EXPECT_EQ(dm().callproc(QStringLiteral("sendsms_count"), {{QStringLiteral("smscounts"), -1}}), -2);
    EXPECT_TRUE(readLog(dm()).contains(QStringLiteral("negative count")));
    EXPECT_EQ(dm().callproc(QStringLiteral("sendsms_count"), {{QStringLiteral("nosuchparam"), 1}}), -2);
    EXPECT_EQ(dm().callproc(QStringLiteral("NO_SUCH_PROC"), {}), -2);
}

TEST_F(SessionDb, OneStatementPerQuery)
{
    // A second statement smuggled into a text is refused by the server, not run.
    ASSERT_GE(dm().executesql(QStringLiteral("delete from hostile")), 0);
    ASSERT_EQ(dm().executesql(QStringLiteral("insert into hostile(id, t) values (1, 'x')")), 1);
    // Neither part of a two-statement text runs: afterwards t is still x.
    EXPECT_EQ(dm().executesql(QStringLiteral("update hostile set t = 'y' where id = 1; delete from hostile")),
              TDM_TWO::kFailed);
    Query q;
    EXPECT_EQ(dm().openRecord(q, QStringLiteral("select 1; select 2")), TDM_TWO::kFailed);
    ASSERT_EQ(dm().openRecord(q, QStringLiteral("select t from hostile")), 1);
    EXPECT_EQ(q.value(u"t"), QStringLiteral("x"));
    // The connection stays usable after the refusal, and a call still reads its result.
    EXPECT_EQ(dm().callproc(QStringLiteral("sendsms_count"), {{QStringLiteral("smscounts"), 4}}), 5);
}

TEST_F(SessionDb, CommonContentAndOperatorLog)
{
    // The reads pass empty names yet see the value written under TFrmCustomer and x, and a write
    // with empty names replaces it.
    EXPECT_TRUE(dm().WriteCommonContent(QStringLiteral("TFrmCustomer"), QStringLiteral("x"), QStringLiteral("000123")));
    EXPECT_EQ(dm().ReadCommonContent({}, {}, QStringLiteral("def")), QStringLiteral("000123"));
    EXPECT_TRUE(dm().WriteCommonContent({}, {}, QStringLiteral("000124")));
    EXPECT_EQ(dm().ReadCommonContent({}, {}, QStringLiteral("def")), QStringLiteral("000124"));

    dm().globalusername = QStringLiteral("张三'");
    // operatelog stores globalusername as workno, even when the name holds a quote, and ends
    // errormemo with a space followed by the given text.
    dm().operatelog(999, QStringLiteral("登录"));
    Query q;
    ASSERT_EQ(dm().openRecord(q, QStringLiteral("select * from error_log where errorid = 999 order by edittime desc limit 1")), 1);
    EXPECT_EQ(q.value(u"workno"), QStringLiteral("张三'"));
    EXPECT_TRUE(q.value(u"errormemo").endsWith(QStringLiteral(" 登录")));
}

TEST(SessionNoDb, NfcVendorNumber)
{
    TDM_TWO dm(QDir::tempPath());
    dm.gcompanyid = 7;
    dm.gVendorCardkey = QStringLiteral("ABCDE1234567");
    // The expected number is 1, then the company id, with 7 padded to 0007, then 1234567 from the
    // end of the key, or the filler when there is no key.
    EXPECT_EQ(dm.getnfcvendorno(), QStringLiteral("100071234567"));
    dm.gcompanyid = 12345;
    dm.gVendorCardkey.clear();
    dm.gnfcfiller = QStringLiteral("QQQQQQQ");
    EXPECT_EQ(dm.getnfcvendorno(), QStringLiteral("112345QQQQQQQ"));
}

TEST(SessionServerDown, UnreachableIsMinusTwoUnloggedAndRecovers)
{
    // A private server of this test's own, so stopping it disturbs no other test.
    QTemporaryDir tmp;
    const QString script = testenv::sourceDir() + QStringLiteral("/scripts/dbserver");
    const QString port = QString::number(testdb::port() + 7);
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(script, args);
        // A start or stop counts only if the script exits with 0 within 60 seconds.
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(run({QStringLiteral("start"), tmp.path(), port}));
    db::Connection root;
    db::ConnParams rp;
    rp.host = QStringLiteral("localhost");
    // root connects over the socket in the temporary directory to create the account u, which the
    // session then uses over TCP on port.
    rp.unixSocket = tmp.path() + QStringLiteral("/sock");
    rp.user = QStringLiteral("root");
    ASSERT_TRUE(root.open(rp));
    ASSERT_EQ(root.exec(QStringLiteral("create user 'u'@'127.0.0.1' identified by 'p'")), db::Status::Ok);
    root.close();

    TDM_TWO dm(tmp.path());
    dm.setconnectiondef(QStringLiteral("127.0.0.1"), QStringLiteral("u"), QStringLiteral("p"), {}, port);
    Query q;
    EXPECT_EQ(dm.openRecord(q, QStringLiteral("select 1")), 1);
    ASSERT_TRUE(run({QStringLiteral("stop"), tmp.path()}));
    // With the server stopped, openRecord gives -2 rather than -1 on every call, and the statement
    // is not logged.
    EXPECT_EQ(dm.openRecord(q, QStringLiteral("select 1")), -2);
    EXPECT_EQ(dm.openRecord(q, QStringLiteral("select 1")), -2);
    const QString logged = readLog(dm);
    EXPECT_FALSE(logged.contains(QStringLiteral("select 1")));
    EXPECT_FALSE(logged.contains(QStringLiteral("=p"))); // the password never reaches the log
    ASSERT_TRUE(run({QStringLiteral("start"), tmp.path(), port}));
    // After the restart the same session succeeds again without a new setconnectiondef call.
    EXPECT_EQ(dm.openRecord(q, QStringLiteral("select 1")), 1);
    run({QStringLiteral("stop"), tmp.path()});
}

} // namespace
