// The command paths against the database: CUSTOMER_SEND_CMD and the queue,
// the collection-server simulator executing it, the NB channel's device
// resolution, routing and control records, account frames, the batches and
// the query batches.
#include "devices/devicecommands.h"
#include "devices/nbchannel.h"
#include "devtest.h"
#include "shell/dmtwo.h"
#include "support/nbdouble.h"
#include "support/company.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Set as the global user name in SetUp and passed to every dispatcher and batch job, so the
// username and ctrluser checks below compare against this exact text, non-ASCII characters
// included.
const QString kOperator = u"O'Brien 操作员"_s; // a quote in the name must not break a statement

// Every helper below goes through the company of the running suite, so their queries and
// statements only see the company this suite installed.
testsupport::Company company() { return testsupport::Company::ofCurrentSuite(); }

db::ResultSet rootQuery(const QString& sqlText)
{
    return company().rows(sqlText);
}

// Gives -999 when the query returns no row, and uses -999 as the fallback for the first cell, so a
// missing value cannot be mistaken for a real count or id of 0.
qint64 rootInt(const QString& sqlText)
{
    const db::ResultSet rs = rootQuery(sqlText);
    return rs.rowCount() > 0 ? rs.toInt64(0, 0, -999) : -999;
}

// ASSERT_TRUE returns only from this helper, so a failed statement marks the test failed but the
// calling test body keeps running.
void rootRun(const QString& sqlText)
{
    ASSERT_TRUE(company().exec(sqlText));
}

// The customers of the fixture, numbered as the demo data made them.
qint64 macOf(int customerId)
{
    // -999 through rootInt if the customer does not exist.
    return rootInt(u"select watermeter_mac from customer where id = %1"_s.arg(customerId));
}

// Compared before and after an action to show that exactly the expected number of rows, or none,
// were queued.
qint64 commandCount()
{
    // Only this company's rows: other tests queue commands at the same time.
    return rootInt(u"select count(*) from tarn.command where watermeter_mac in (select watermeter_mac from customer)"_s);
}

// The suite installs one demo company with 200 customers, a certificate set and an HTTPS double,
// all shared by every test. Each test clears the double and points a fresh NbConfig at it.
class CommandsDb : public testsupport::CompanyTest
{
protected:
    // The certificates must exist before the server starts, because the server is started with the
    // server certificate and key they produce.
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"200"_s}));
        pkiDir = new QTemporaryDir;
        ASSERT_TRUE(nbdouble::makePki(pkiDir->path(), pki, &err)) << err.toStdString();
        server = new nbdouble::Server;
        ASSERT_TRUE(server->start(pki.serverCert, pki.serverKey, &err)) << err.toStdString();
    }
    // Deletes in reverse order of creation: the server first, then the directory holding its
    // certificate files.
    static void TearDownTestSuite()
    {
        delete server;
        delete pkiDir;
    }

    void SetUp() override
    {
        // Answers and recorded requests are reset before every test, so request counts and records
        // only reflect the current test.
        server->resetAnswers();
        server->clear();
        CompanyTest::SetUp();
        dm().globalusername = kOperator;
        cfg.aepHost = u"127.0.0.1"_s;
        // Every NB endpoint points at the double on loopback, so no request leaves the machine.
        cfg.aepPort = QString::number(server->httpsPort());
        cfg.nbiotDomain = u"127.0.0.1"_s;
        // Built from a colon, the double's port and /KZ_01. The 34-character identifier case
        // expects its post under /KZ_01/NbiotRecvPost.
        cfg.nbiotDir = u":"_s + cfg.aepPort + u"/KZ_01"_s;
        cfg.apiKey = u"api-key:K"_s;
        cfg.lwm2mHost = u"127.0.0.1"_s;
        cfg.lwm2mPort = server->httpsPort();
        // The channel is given the suite's CA certificate so it accepts the double's server
        // certificate.
        cfg.http.caFile = pki.caCert;
    }

    // Gives customer `id` an NB module with this platform identifier.
    static void makeNb(int id, const QString& identifier, int version = 0)
    {
        // The identifier becomes mac_addr and the customer's watermeter_logic becomes iccid.
        // Because of the select from customer, an unknown customer id inserts nothing. Values are
        // bound through placeholders, so an identifier containing CR LF is stored as written.
        rootRun(sql::format(
            u"insert into tarn.jizhongqi_info (mac_addr, iccid, version, company_id, node_updatetime) "
            u"select ?, watermeter_logic, ?, ?, now() from customer where id = ?",
            {identifier, version, company().id(), id}));
    }

    // Runs the collector once against the test database socket for this company's alias. The call
    // fails the test if the binary is missing, takes over 60 s, crashes or exits non-zero; the
    // output can be returned for further checks.
    static bool runCollector(QString* out = nullptr)
    {
        const QString exe = testenv::binaryDir() + u"/bin/tarn-collector"_s;
        if (!QFileInfo::exists(exe)) {
            ADD_FAILURE() << "build tarn-collector first: " << exe.toStdString();
            return false;
        }
        QProcess p;
        // Merging stderr into stdout puts the collector's error output into the failure message as
        // well.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, {u"--socket"_s, testdb::serverDir() + u"/sock"_s, u"--alias"_s, company().alias(), u"--once"_s});
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString text = QString::fromLocal8Bit(p.readAll());
        if (out) *out = text;
        if (!ok) ADD_FAILURE() << text.toStdString();
        return ok;
    }

    // The static inline members live for the whole suite; cfg is rebuilt for each test fixture.
    static inline QTemporaryDir* pkiDir = nullptr;
    static inline nbdouble::Pki pki;
    static inline nbdouble::Server* server = nullptr;
    NbConfig cfg;
};

} // namespace

TEST_F(CommandsDb, ProcedureQueuesThroughTheNewestConcentrator)
{
    const int id = 11;
    const qint64 mac = macOf(id);
    // A second concentrator heard the meter later, with a weaker signal.
    rootRun(
        u"insert into tarn.jizhongqi_info (mac_addr, company_id) values ('DEVHUB-NEWER', %1);"
        u"insert into tarn.jizhongqi_watermeter (jizhongqi_id, watermeter_mac, rssi, node_updatetime) "
        u"select id, %2, -110, now() + interval 1 minute from tarn.jizhongqi_info where mac_addr = 'DEVHUB-NEWER'"_s
            .arg(company().id())
            .arg(mac));
    // The new link is timed one minute after now with an rssi of -110, weaker than the existing
    // one. Expecting this id in jizhongqi_id shows the newest hearing wins over signal strength.
    const qint64 newest = rootInt(u"select id from tarn.jizhongqi_info where mac_addr = 'DEVHUB-NEWER'"_s);

    NbChannel nb(dm(), cfg);
    CommandDispatcher d(dm(), nb, kOperator);
    // The queue path writes a tarn.command row and a ctrltype 18 customer_log row. It never
    // contacts the NB double, which the requestCount of 0 below confirms.
    ASSERT_TRUE(d.SendMeterCommand(id, 8, 2, 0, u""_s, 0)) << d.lastError().toStdString();
    const db::ResultSet row = rootQuery(
        u"select cmd, change_switch, cmd_type, cmd_status, jizhongqi_id, username, change_ton, wait_time "
        u"from tarn.command where watermeter_mac = %1 order by id desc limit 1"_s.arg(mac));
    ASSERT_EQ(row.rowCount(), 1);
    // For command 8 the value argument lands in change_switch, and the row waits with status 0.
    EXPECT_EQ(row.toInt(0, 0), 8);
    EXPECT_EQ(row.toInt(0, 1), 2);
    EXPECT_EQ(row.toInt(0, 2), 187);
    EXPECT_EQ(row.toInt(0, 3), 0);
    EXPECT_EQ(row.toInt64(0, 4), newest);
    EXPECT_EQ(row.text(0, 5), kOperator);
    // A switch command leaves both the base-reading and interval columns empty.
    EXPECT_TRUE(row.isNull(0, 6) && row.isNull(0, 7));
    EXPECT_EQ(
        rootInt(
            u"select count(*) from customer_log where customer_id = %1 and ctrltype = 18 and ctrluser = %2"_s
                .arg(id)
                .arg(sql::quote(kOperator))),
        1);
    EXPECT_EQ(server->requestCount(), 0);

    // Base reading and interval fill their own columns.
    ASSERT_TRUE(d.SendMeterCommand(id, 2, 4321, 1, u"换基表"_s, 99));
    // The value of command 2 goes to change_ton and the value of command 64 goes to wait_time, as
    // the two checks that follow read back.
    ASSERT_TRUE(d.SendMeterCommand(id, 64, 1800, 0, u""_s, 0));
    EXPECT_EQ(rootInt(u"select change_ton from tarn.command where watermeter_mac = %1 and cmd = 2 "
                      u"order by id desc limit 1"_s.arg(mac)),
              4321);
    EXPECT_EQ(rootInt(u"select wait_time from tarn.command where watermeter_mac = %1 and cmd = 64 "
                      u"order by id desc limit 1"_s.arg(mac)),
              1800);
    // The memo given with the base-reading command is stored with (自动调整) appended, under ctrltype
    // 12.
    EXPECT_EQ(
        rootQuery(
            u"select memo from customer_log where customer_id = %1 and ctrltype = 12 and ctrluser = %2"_s
                .arg(id)
                .arg(sql::quote(kOperator)))
            .text(0, 0),
        u"换基表(自动调整)"_s);
}

// Every refused call must leave both the command queue and customer_log unchanged. Both counts are
// taken up front and compared at the end.
TEST_F(CommandsDb, ProcedureRefusesWhatTheQueueCannotCarry)
{
    const int id = 12;
    NbChannel nb(dm(), cfg);
    CommandDispatcher d(dm(), nb, kOperator);
    const qint64 before = commandCount();
    const QString logCount = u"select count(*) from customer_log where customer_id in (%1, 13)"_s.arg(id);
    const qint64 logsBefore = rootInt(logCount);
    const struct
    {
        int customer, cmd, value;
    } refused[] = {{id, 8, 134},   {id, 8, 1},  {id, 151, 0},  {id, 150, 5},
                   {id, 64, 1799}, {id, 2, -1}, {999999, 8, 2}};
    for (const auto& r : refused)
        EXPECT_FALSE(d.SendCommandByProcedure(r.customer, r.cmd, r.value, 0, u""_s))
            << r.cmd << "/" << r.value;

    // A meter that no concentrator hears gets nothing queued.
    rootRun(u"delete from tarn.jizhongqi_watermeter where watermeter_mac = %1"_s.arg(macOf(13)));
    // Removing every concentrator link of customer 13 leaves no route, so this call fails with the
    // message checked next.
    EXPECT_FALSE(d.SendCommandByProcedure(13, 8, 0, 0, u""_s));
    EXPECT_EQ(d.lastError(), u"no concentrator hears the meter"_s);
    // These two counts cover the refused loop and the unrouted call together.
    EXPECT_EQ(commandCount(), before);
    EXPECT_EQ(rootInt(logCount), logsBefore);
}

TEST_F(CommandsDb, CollectorExecutesTheQueueAndTheListSeesIt)
{
    const int id = 21;
    const qint64 mac = macOf(id);
    // The highest ids before the test bound the later queries to rows created here, since the demo
    // and other tests leave rows of their own.
    const qint64 base = rootInt(u"select ifnull(max(id), 0) from tarn.command"_s);
    const qint64 mqttBase = rootInt(u"select ifnull(max(id), 0) from tarn.mqttcommand"_s);
    NbChannel nb(dm(), cfg);
    CommandDispatcher d(dm(), nb, kOperator);
    // Four commands for one meter: switch, base reading 12345, command 16 and interval 7200. Their
    // effects are read back after the collector runs.
    ASSERT_TRUE(d.SendMeterCommand(id, 8, 0, 0, u""_s, 0));
    ASSERT_TRUE(d.SendMeterCommand(id, 2, 12345, 0, u""_s, 0));
    ASSERT_TRUE(d.SendMeterCommand(id, 16, 0, 0, u""_s, 0));
    ASSERT_TRUE(d.SendMeterCommand(id, 64, 7200, 0, u""_s, 0));
    // A row whose concentrator does not hear the meter fails on the server side.
    rootRun(
        u"insert into tarn.jizhongqi_info (mac_addr, company_id) values ('DEVHUB-DEAF', %1);"
        u"insert into tarn.command (cmd, cmd_type, cmd_status, jizhongqi_id, watermeter_mac, change_switch) "
        u"select 8, 187, 0, id, %2, 2 from tarn.jizhongqi_info where mac_addr = 'DEVHUB-DEAF'"_s.arg(company().id())
            .arg(macOf(22)));
    // A pending MQTT command for customer 23. After the run it is expected at status 2, with the
    // meter's switch_status set to 2.
    rootRun(u"insert into tarn.mqttcommand (device_id, watermeter_mac, cmdstr, cmd_type, cmd, value1) "
            u"values ('dev', %1, '68', 2, 8, 2)"_s.arg(macOf(23)));
    const qint64 logsBefore =
        rootInt(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac));

    // One collector pass works through everything queued above.
    ASSERT_TRUE(runCollector());

    const db::ResultSet rows =
        rootQuery(u"select cmd, cmd_status, sendtime is not null, processtime is not null "
                  u"from tarn.command where watermeter_mac = %1 and id > %2 order by id"_s.arg(mac)
                      .arg(base));
    // All four commands of customer 21 end at status 2 with send and process times set. The row
    // routed to DEVHUB-DEAF ends at status 3 instead.
    ASSERT_EQ(rows.rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(rows.toInt(r, 1), 2) << "cmd " << rows.toInt(r, 0);
        EXPECT_EQ(rows.toInt(r, 2), 1);
        EXPECT_EQ(rows.toInt(r, 3), 1);
    }
    EXPECT_EQ(
        rootInt(
            u"select cmd_status from tarn.command where watermeter_mac = %1 and id > %2"_s.arg(macOf(22)).arg(
                base)),
        3);
    EXPECT_EQ(rootInt(u"select cmd_status from tarn.mqttcommand where watermeter_mac = %1 and id > %2"_s
                          .arg(macOf(23))
                          .arg(mqttBase)),
              2);
    EXPECT_EQ(rootInt(u"select switch_status from tarn.watermeter_info where mac_addr = %1"_s.arg(macOf(23))),
              2);

    // What the customer list reads.
    Query q;
    // openRecord returns the number of rows read, so 1 means the customer_info row was found.
    ASSERT_EQ(
        dm().openRecord(q, u"select switch_status, lastreaddata from customer_info where id = %1"_s.arg(id)),
        1);
    // After the collector runs, customer_info shows switch_status 0 from the value-0 switch
    // command and lastreaddata 12345 from the base reading.
    EXPECT_EQ(q.intValue(u"switch_status"), 0);
    EXPECT_EQ(q.intValue(u"lastreaddata"), 12345);
    EXPECT_EQ(rootInt(u"select waittime from tarn.watermeter_info where mac_addr = %1"_s.arg(mac)), 7200);
    EXPECT_GT(rootInt(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac)),
              logsBefore);
    // The base reading also becomes today's end reading in the unstopped day-log row.
    EXPECT_EQ(
        rootInt(u"select endton from tarn.meter_daylog where meter_macaddr = %1 and usedate = curdate() "
                u"and ifstop = 0"_s.arg(mac)),
        12345);

    // A second pass finds nothing left to do.
    QString out;
    ASSERT_TRUE(runCollector(&out));
    // Passes when the output has no "commands done" line, or when that line reports zero done and
    // zero failed.
    EXPECT_FALSE(out.contains(u"commands done"_s) && !out.contains(u"commands done 0, failed 0"_s))
        << out.toStdString();
}

// The length of the platform identifier picks the route. 11 goes to the offline path, 12, 15 and
// 24 belong to no family, 25 and 33 post to the AEP service, and 34 goes to the KZ_01 relay.
TEST_F(CommandsDb, NbRoutingByIdentifierLengthAndControlRecords)
{
    const struct
    {
        int customer;
        int length;
        const char* path; // nullptr: nothing may be sent
    } cases[] = {
        {31, 11, "/nbiot/offline"},
        {32, 12, nullptr},
        {33, 15, nullptr},
        {34, 24, nullptr},
        {35, 25, "/wmaepservice_np/NbiotAEPRecvPost"},
        {36, 33, "/wmaepservice_np/NbiotAEPRecvPost"},
        {37, 34, "/KZ_01/NbiotRecvPost"},
    };
    for (const auto& c : cases)
        makeNb(c.customer, QString(c.length, QChar(u'a' + c.length % 26)));
    // Only records written from here on count (the demo has its own history).
    rootRun(u"delete from customer_log where customer_id between 31 and 38"_s);

    NbChannel nb(dm(), cfg);
    CommandDispatcher d(dm(), nb, kOperator);
    d.misnbcmd = true;
    for (const auto& c : cases) {
        // Cleared per case, so the records hold only the request of this customer.
        server->clear();
        const bool ok = d.SendMeterCommand(c.customer, 16, 0, 0, u""_s, 0);
        const auto recs = server->records();
        const qint64 logs = rootInt(
            u"select count(*) from customer_log where customer_id = %1 and ctrltype = 26"_s.arg(c.customer));
        // A customer with no route must fail with NoFamily, post nothing and write no control
        // record.
        if (!c.path) {
            EXPECT_FALSE(ok) << c.length;
            EXPECT_EQ(nb.lastOutcome(), NbOutcome::NoFamily) << c.length;
            EXPECT_TRUE(recs.isEmpty()) << c.length;
            EXPECT_EQ(logs, 0) << c.length;
            continue;
        }
        EXPECT_TRUE(ok) << c.length << " " << nb.lastError().toStdString();
        ASSERT_EQ(recs.size(), 1) << c.length;
        EXPECT_EQ(recs[0].path(), QByteArray(c.path)) << c.length;
        // The frame carries this meter's address nibble.
        const QByteArray frame =
            FrameToHex(BuildCommandFrame(quint64(macOf(c.customer)), 16, 0, 0, 0)).toUtf8();
        EXPECT_TRUE(recs[0].body.contains(frame)) << recs[0].body.constData();
        EXPECT_EQ(logs, 1) << c.length;
        const QString info =
            rootQuery(u"select ctrlinfo from customer_log where customer_id = %1 and ctrltype = 26"_s.arg(
                          c.customer))
                .text(0, 0);
        const QString reading = QString::number(
            rootInt(u"select ton from tarn.watermeter_info where mac_addr = %1"_s.arg(macOf(c.customer))));
        // The control record stores the meter's current ton reading, then "->0", for a command-16
        // send with value 0.
        EXPECT_EQ(info, u"operate:"_s + reading + u"->0"_s);
    }

    // A refused post is recorded as such; an unknown code is not posted at all.
    server->setAnswer("/wmaepservice", nbdouble::aepAnswer(R"({"code":"0"})"));
    EXPECT_FALSE(d.SendMeterCommand(35, 8, 0, 0, u"测试"_s, 0));
    const QString failedInfo =
        rootQuery(u"select ctrlinfo from customer_log where customer_id = 35 and ctrltype = 18"_s).text(0, 0);
    EXPECT_TRUE(failedInfo.endsWith(u"->0 发送失败"_s)) << failedInfo.toStdString();
    server->clear();
    // Command 99 is rejected as unknown before any post, and no ctrltype 109 record is written.
    EXPECT_FALSE(d.SendMeterCommand(35, 99, 0, 0, u""_s, 0));
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::UnknownCommand);
    EXPECT_EQ(server->requestCount(), 0);
    EXPECT_EQ(rootInt(u"select count(*) from customer_log where customer_id = 35 and ctrltype = 109"_s), 0);

    // "直改底数" with -1 over the NB path is refused before any frame is
    // built: nothing is posted and no control record claims it.
    server->clear();
    // Rejected with BadValue before a frame exists, so the request count stays 0 and there is no
    // ctrltype 160 row.
    EXPECT_FALSE(d.SendMeterCommand(35, CmdAbsolute, -1, 0, u""_s, 0));
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::BadValue);
    EXPECT_EQ(server->requestCount(), 0);
    EXPECT_EQ(rootInt(u"select count(*) from customer_log where customer_id = 35 and ctrltype = 160"_s), 0);
    // An identifier from the database that would bring a header of its own.
    makeNb(39, u"aaaaaaaaaaaaaaaa\r\nX-Evil: 1aaaa"_s); // 31 characters: the relay's family
    // The CR LF inside the stored identifier makes the channel refuse with BadIdentifier before
    // any request reaches the double.
    EXPECT_FALSE(d.SendMeterCommand(39, 16, 0, 0, u""_s, 0));
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::BadIdentifier);
    EXPECT_EQ(server->requestCount(), 0);

    // A customer without an NB module, and direct sending switched off.
    EXPECT_FALSE(d.SendMeterCommand(38, 16, 0, 0, u""_s, 0));
    // Customer 38 has no NB module. accountFrameFailure turns the NoDevice outcome into the
    // message checked next.
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::NoDevice);
    EXPECT_EQ(accountFrameFailure(nb, kFrameAccountTotal), u"找不到NB设备"_s);
    cfg.directSend = false;
    // A separate channel is built after the change so that it starts with directSend off. It
    // refuses with Disabled and posts nothing.
    NbChannel off(dm(), cfg);
    EXPECT_FALSE(off.SendCommandDirect(37, 8, 2, 0, u""_s, 0));
    EXPECT_EQ(off.lastOutcome(), NbOutcome::Disabled);
    EXPECT_EQ(accountFrameFailure(off, kFrameAccountPrices), u"未启用直接下发"_s);
    EXPECT_EQ(server->requestCount(), 0);
    // Neither refusal writes a ctrltype 18 record.
    EXPECT_EQ(rootInt(u"select count(*) from customer_log where customer_id in (37, 38) and ctrltype = 18"_s),
              0);
}

TEST_F(CommandsDb, AccountFramesCarryTheResolvedMetersAddress)
{
    // Customer 41 has top-ups (the demo's customers with a sumcharge above 0
    // have payment rows); 44 has none.
    ASSERT_GT(rootInt(u"select count(*) from payment_log where customer_id = 41"_s), 0);
    ASSERT_EQ(rootInt(u"select count(*) from payment_log where customer_id = 44"_s), 0);
    // All three identifiers have 30 characters, so they share the same routing family and differ
    // only by meter.
    makeNb(41, QString(30, u'b'), 0);
    makeNb(42, QString(30, u'c'), 0);
    makeNb(44, QString(30, u'd'), 0);

    NbChannel nb(dm(), cfg);
    // Resolving customer 42 first makes the check below fail if any of 42's address remained in
    // the channel and reached 41's frame.
    nb.ResolveNbDevice(42); // another meter first: its nibble must not leak into 41's frame
    ASSERT_TRUE(nb.SendAccountFrame(41, kFrameAccountTotal)) << nb.lastError().toStdString();
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    AccountFrameData d;
    // The same data loader the channel uses, run again here, so the expected frame can be rebuilt
    // independently.
    ASSERT_EQ(loadAccountFrameData(dm(), 41, kFrameAccountTotal, d), NbOutcome::Sent);
    // The frame carries the newest payment id and sumcharge in fen. For example, a sumcharge of
    // 12.34 gives 1234.
    EXPECT_EQ(d.lastPaymentId, rootInt(u"select max(id) from payment_log where customer_id = 41"_s));
    EXPECT_EQ(d.sumchargeFen, rootInt(u"select sumcharge * 100 from customer where id = 41"_s));
    const QByteArray expected =
        FrameToHex(*BuildAccountFrame(quint64(macOf(41)), kFrameAccountTotal, d)).toUtf8();
    EXPECT_TRUE(recs[0].body.contains("\"payload\":\"" + expected + "\"")) << recs[0].body.constData();

    server->clear();
    ASSERT_TRUE(nb.SendAccountFrame(41, kFrameAccountPrices)) << nb.lastError().toStdString();
    ASSERT_EQ(server->records().size(), 1);
    // The prices payload starts with 68, then the hex of 0x60 ORed with the low nibble of the
    // meter address, then 10300. A low nibble of 0xA gives 0x6A, so the payload starts
    // "686A10300".
    EXPECT_TRUE(server->records()[0].body.contains(
        "\"payload\":\"68" + QByteArray::number(0x60 | (macOf(41) & 0xF), 16).toUpper() + "10300"));

    server->clear();
    // Customer 44 has no payments, so nothing is posted and the outcome is NothingToSend. The
    // prices frame reports a wider reason for the same outcome.
    EXPECT_FALSE(nb.SendAccountFrame(44, kFrameAccountTotal));
    EXPECT_EQ(nb.lastOutcome(), NbOutcome::NothingToSend);
    EXPECT_EQ(server->requestCount(), 0);
    // The synchronisation messages name the reason by the frame.
    EXPECT_EQ(accountFrameFailure(nb, kFrameAccountTotal), u"没有充值记录"_s);
    EXPECT_EQ(accountFrameFailure(nb, kFrameAccountPrices), u"没有充值记录或没有生效的计价方案"_s);
}

TEST_F(CommandsDb, BatchesKeepOrderAndReportFailures)
{
    // Cutting 52's concentrator links makes the middle row fail while 51 and 53 still queue.
    rootRun(u"delete from tarn.jizhongqi_watermeter where watermeter_mac = %1"_s.arg(macOf(52)));
    BatchPlan plan;
    plan.rows = {CommandRow{51, u"甲"_s, 8, 0}, CommandRow{52, u"乙"_s, 8, 0}, CommandRow{53, u"丙"_s, 8, 0}};
    CommandBatchJob job(dm(), cfg, kOperator, plan);
    QSignalSpy progress(&job, &CommandBatchJob::progress);
    QSignalSpy finished(&job, &CommandBatchJob::finished);
    job.start();
    // The job runs asynchronously, and finished is awaited for up to 30 s.
    ASSERT_TRUE(finished.wait(30000));
    const BatchResult& r = job.result();
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.attempted, 3);
    EXPECT_EQ(r.succeeded, 2);
    ASSERT_EQ(r.failures.size(), 1);
    // Failures are reported by their index in plan.rows (0-based, so 1 is the second row) and by
    // caption.
    EXPECT_EQ(r.failures[0].row, 1);
    EXPECT_EQ(r.failures[0].caption, u"乙"_s);
    // Progress is throttled to a few updates a second; the last one is the whole batch.
    ASSERT_GE(progress.size(), 1);
    EXPECT_LE(progress.size(), 3);
    EXPECT_EQ(progress.last().at(0).toInt(), 3);
    EXPECT_EQ(progress.last().at(1).toInt(), 3);
    // Queued in list order.
    EXPECT_LT(rootInt(u"select max(id) from tarn.command where watermeter_mac = %1"_s.arg(macOf(51))),
              rootInt(u"select max(id) from tarn.command where watermeter_mac = %1"_s.arg(macOf(53))));
    // The batch message takes the action's text and adds the failed captions on a second line.
    const CommandAction& close = *findCommandAction(u"ActValveClose");
    EXPECT_EQ(batchMessage(close, true, plan, r), u"发送关阀门命令:成功 2 户，失败 1 户\n发送命令失败:乙"_s);

    CommandBatchJob cancelled(dm(), cfg, kOperator, plan);
    // Cancelling before start means the job must report cancelled without attempting a single row.
    cancelled.cancel();
    cancelled.start();
    cancelled.wait();
    EXPECT_TRUE(cancelled.result().cancelled);
    EXPECT_EQ(cancelled.result().attempted, 0);
}

TEST_F(CommandsDb, QueryBatchQueuesOneRowPerMeter)
{
    // Customer 61 gains a second link timed five minutes ahead, which makes DEVHUB-Q the expected
    // route. Customer 64 loses all its links.
    const QList<int> ids = {61, 62, 63, 64};
    // 61 is heard by two concentrators; 64 by none.
    rootRun(
        u"insert into tarn.jizhongqi_info (mac_addr, company_id) values ('DEVHUB-Q', %1);"
        u"insert into tarn.jizhongqi_watermeter (jizhongqi_id, watermeter_mac, rssi, node_updatetime) "
        u"select id, %2, -90, now() + interval 5 minute from tarn.jizhongqi_info where mac_addr = 'DEVHUB-Q';"
        u"delete from tarn.jizhongqi_watermeter where watermeter_mac = %3"_s.arg(company().id())
            .arg(macOf(61))
            .arg(macOf(64)));
    const qint64 before = commandCount();
    const QueueBatchResult r = queueQueryBatch(dm(), kOperator, 8, 2, ids);
    // Three of the four meters queue one row each, and 64 is reported by its watermeter_logic
    // rather than queued.
    EXPECT_EQ(r.queued, 3);
    EXPECT_EQ(commandCount() - before, 3);
    ASSERT_EQ(r.unrouted.size(), 1);
    EXPECT_EQ(r.unrouted[0], rootQuery(u"select watermeter_logic from customer where id = 64"_s).text(0, 0));
    EXPECT_EQ(
        rootInt(
            u"select jizhongqi_id from tarn.command where watermeter_mac = %1 order by id desc limit 1"_s.arg(
                macOf(61))),
        rootInt(u"select id from tarn.jizhongqi_info where mac_addr = 'DEVHUB-Q'"_s));
    // The newest three rows of this company must all carry the switch command, value 2, status 0
    // and the operator.
    EXPECT_EQ(
        rootInt(
            u"select count(*) from (select * from tarn.command where watermeter_mac in (select watermeter_mac "
            u"from customer) order by id desc limit 3) t where "
            u"cmd = 8 and change_switch = 2 and cmd_type = 187 and cmd_status = 0 and username = %1"_s.arg(
                sql::quote(kOperator))),
        3);
    const CommandAction& open = *findCommandAction(u"ActValveOpenQry");
    EXPECT_EQ(queueBatchMessage(open, r),
              u"发送 3 条开阀命令!\n以下水表没有集中器收到，未发送:\n"_s + r.unrouted[0]);

    // std::nullopt as the value leaves change_switch NULL on the queued read command.
    const QueueBatchResult read = queueQueryBatch(dm(), kOperator, 16, std::nullopt, {62});
    EXPECT_EQ(read.queued, 1);
    EXPECT_EQ(queueBatchMessage(*findCommandAction(u"ActRealCopyQry"), read), u"发送 1 条读参数命令!"_s);
    EXPECT_TRUE(rootQuery(u"select change_switch from tarn.command where watermeter_mac = %1 order by id desc limit 1"_s
                              .arg(macOf(62)))
                    .isNull(0, 0));
    // An empty result produces the message that nothing was sent.
    EXPECT_EQ(queueBatchMessage(open, QueueBatchResult{}), u"写入命令失败，没有发送任何命令!"_s);
}

TEST_F(CommandsDb, NbBatchPostsFromTheWorkerThread)
{
    // Customer 71 has 26 characters and version 142, customer 72 has 40 characters, and customer
    // 73 has no module, so it is the one failure.
    makeNb(71, QString(26, u'e'), 142);
    makeNb(72, QString(40, u'f'));
    BatchPlan plan;
    plan.nb = true;
    plan.rows = {CommandRow{71, u"甲"_s, 8, 134}, CommandRow{72, u"乙"_s, 16, 0},
                 CommandRow{73, u"丙"_s, 16, 0}};
    CommandBatchJob job(dm(), cfg, kOperator, plan);
    QSignalSpy finished(&job, &CommandBatchJob::finished);
    job.start();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(job.result().succeeded, 2);
    ASSERT_EQ(job.result().failures.size(), 1);
    EXPECT_EQ(job.result().failures[0].customerId, 73); // no NB module
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 2);
    // Requests arrive in plan order. The version-142 device posts to the MQTT variant of the AEP
    // path.
    EXPECT_EQ(recs[0].path(), "/wmaepservice_np_mqtt/NbiotAEPRecvPost");
    const QByteArray cancel = FrameToHex(BuildCommandFrame(quint64(macOf(71)), 8, 134, 0, 0)).toUtf8();
    // For this device the payload is an object holding the frame under CMD, not the plain string
    // the account frames carry.
    EXPECT_TRUE(recs[0].body.contains("\"payload\":{\"CMD\":\"" + cancel + "\"}"))
        << recs[0].body.constData();
    EXPECT_EQ(recs[1].path(), "/KZ_01/NbiotRecvPost");
}
