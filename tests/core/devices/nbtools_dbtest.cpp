// The NB and Cat.1 tools against the database and the NB double: parameter
// frames per family and mode with their control records, the Cat.1 queue
// rows and the simulator executing them, the offset adjustment, the IMSI
// look-up and export, stored pictures and the QR code request.
#include "devices/devicecommands.h"
#include "devices/meterpicture.h"
#include "devices/nbparams.h"
#include "devices/nbtools.h"
#include "devtest.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/nbdouble.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// The company installed for the current test suite. Every query helper below runs through it.
testsupport::Company company()
{
    return testsupport::Company::ofCurrentSuite();
}

db::ResultSet rootQuery(const QString& sqlText)
{
    return company().rows(sqlText);
}

// Returns the first column of the first row, or -999 when the query returns no rows. The same -999
// is passed to toInt64 as its third argument.
qint64 rootInt(const QString& sqlText)
{
    const db::ResultSet rs = rootQuery(sqlText);
    return rs.rowCount() > 0 ? rs.toInt64(0, 0, -999) : -999;
}

void rootRun(const QString& sqlText)
{
    // ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps running,
    // but the failure is still recorded.
    ASSERT_TRUE(company().exec(sqlText));
}

qint64 macOf(int customerId)
{
    return rootInt(u"select watermeter_mac from customer where id = %1"_s.arg(customerId));
}

// Customers whose meter has no module row yet, so each test gives them the one it needs.
QList<int> plainCustomers(int n, bool nbAddress)
{
    // Keeps only customers with no tarn.jizhongqi_info row whose iccid equals their
    // watermeter_logic. It then splits on watermeter_mac against 4294967296 (2^32): above when
    // nbAddress is true, below otherwise. It may return fewer than n ids, so callers check the
    // size.
    const db::ResultSet rs = rootQuery(
        u"select id from customer c where not exists (select 1 from tarn.jizhongqi_info j "
        u"where j.iccid = c.watermeter_logic) and c.watermeter_mac %1 4294967296 order by id limit %2"_s
            .arg(nbAddress ? u">"_s : u"<"_s)
            .arg(n));
    QList<int> ids;
    for (int r = 0; r < rs.rowCount(); ++r)
        ids << rs.toInt(r, 0);
    return ids;
}

// Setup shared by the suite: one demo company with 200 customers, a temporary PKI, and an HTTPS NB
// double. The static members live for the whole suite, while cfg is rebuilt for each test to point
// at the double.
class NbToolsDb : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        QString err;
        // Any failed step here aborts the suite setup, so no test runs without a server.
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"200"_s}));
        pkiDir = new QTemporaryDir;
        // Writes the certificates and keys into the temporary directory; pki keeps their paths for
        // the server and the client.
        ASSERT_TRUE(nbdouble::makePki(pkiDir->path(), pki, &err)) << err.toStdString();
        server = new nbdouble::Server;
        ASSERT_TRUE(server->start(pki.serverCert, pki.serverKey, &err)) << err.toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before the directory holding its certificate files.
        delete server;
        delete pkiDir;
    }

    void SetUp() override
    {
        // Canned answers and recorded requests from an earlier test are dropped, so a setAnswer or
        // a record count never carries over.
        server->resetAnswers();
        server->clear();
        CompanyTest::SetUp();
        cfg.aepHost = u"127.0.0.1"_s;
        cfg.aepPort = QString::number(server->httpsPort());
        cfg.nbiotDomain = u"127.0.0.1"_s;
        // The directory text starts with a colon and the double's port, followed by a path.
        cfg.nbiotDir = u":"_s + cfg.aepPort + u"/KZ_01"_s;
        cfg.apiKey = u"api-key:K"_s;
        cfg.lwm2mHost = u"127.0.0.1"_s;
        cfg.lwm2mPort = server->httpsPort();
        // The client trusts the double's CA; the QR test swaps in another CA to show the request
        // then fails.
        cfg.http.caFile = pki.caCert;
    }

    static void makeModule(int id, const QString& identifier, const QString& imsi = {})
    {
        // Gives the customer a module row keyed by its watermeter_logic as iccid. The identifier
        // goes into mac_addr, and the IMSI into iccid2, or NULL when empty. The identifier's
        // length is what sets the tested families apart.
        rootRun(
            sql::format(u"insert into tarn.jizhongqi_info (mac_addr, iccid, iccid2, version, company_id, "
                        u"node_updatetime) "
                        u"select ?, watermeter_logic, ?, 0, ?, now() from customer where id = ?",
                        {identifier, imsi.isEmpty() ? sql::Value() : sql::Value(imsi), company().id(), id}));
    }

    static bool runCollector()
    {
        // A missing collector binary is recorded as a failure, not a skip.
        const QString exe = testenv::binaryDir() + u"/bin/tarn-collector"_s;
        if (!QFileInfo::exists(exe)) {
            ADD_FAILURE() << "build tarn-collector first: " << exe.toStdString();
            return false;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // --once makes one pass against the test database socket for this company alias. The
        // merged output becomes the failure message when the run times out after 60 s or exits
        // abnormally or with a nonzero code.
        p.start(exe, {u"--socket"_s, testdb::serverDir() + u"/sock"_s, u"--alias"_s, company().alias(),
                      u"--once"_s});
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) ADD_FAILURE() << QString::fromLocal8Bit(p.readAll()).toStdString();
        return ok;
    }

    static inline QTemporaryDir* pkiDir = nullptr;
    static inline nbdouble::Pki pki;
    static inline nbdouble::Server* server = nullptr;
    NbConfig cfg;
};

} // namespace

TEST_F(NbToolsDb, ParameterFramePerFamilyAndModeWithControlRecords)
{
    // Five customers without modules; each gets an identifier of a different length: 11, 10, 25,
    // 34 and 15 characters.
    const QList<int> ids = plainCustomers(5, false);
    ASSERT_EQ(ids.size(), 5);
    const int lwm2m = ids[0], lwm2m10 = ids[1], aep = ids[2], platform = ids[3], imei = ids[4];
    makeModule(lwm2m, QString(11, u'a'));
    makeModule(lwm2m10, QString(10, u'b'));
    makeModule(aep, QString(25, u'c'));
    makeModule(platform, QString(34, u'd'));
    makeModule(imei, QString(15, u'8'));
    // Clears earlier ctrltype 99 records so the counts below see only this test's.
    rootRun(u"delete from customer_log where ctrltype = 99"_s);

    NbParamSettings s; // the address box as typed: "CC00CC00"
    s.heartbeatOn = true;
    s.heartbeat = u"60"_s;
    // Unspaced uppercase hex, the text the parameter box would hold.
    const QString typed = QString::fromLatin1(buildParamFrame(s)->toHex().toUpper());

    // Single mode, one customer of each family.
    NbChannel nb(dm(), cfg);
    // The 25- and 34-character identifiers each cause one request, whose body carries the typed
    // frame unchanged.
    for (int id : {aep, platform}) {
        server->clear();
        ASSERT_TRUE(sendMeterConfig(dm(), nb, id, typed)) << nb.lastError().toStdString();
        const auto recs = server->records();
        ASSERT_EQ(recs.size(), 1);
        EXPECT_TRUE(recs[0].body.contains(typed.toUtf8())) << recs[0].body.constData();
    }
    server->clear();
    ASSERT_TRUE(sendMeterConfig(dm(), nb, lwm2m, typed));
    const QString rewritten = RewriteFrameAddress(typed, quint64(macOf(lwm2m)));
    // The rewrite must actually change the text, or the contains check below could not tell a
    // rewritten frame from the typed one.
    ASSERT_NE(rewritten, typed);
    ASSERT_EQ(server->records().size(), 1);
    EXPECT_EQ(server->records()[0].path(), "/nbiot/offline");
    EXPECT_TRUE(server->records()[0].body.contains(rewritten.toUtf8()));
    // The 11-character identifier's record keeps the rewritten frame in memo and the meter's mac
    // in oldmac_addr.
    const db::ResultSet rec = rootQuery(
        u"select ctrlinfo, memo, ctrluser, oldmac_addr from customer_log where ctrltype = 99 and customer_id = %1"_s
            .arg(lwm2m));
    ASSERT_EQ(rec.rowCount(), 1);
    EXPECT_EQ(rec.text(0, 0), u"设置NB参数"_s);
    EXPECT_EQ(rec.text(0, 1), rewritten);
    EXPECT_EQ(rec.text(0, 2), dm().globalusername);
    EXPECT_EQ(rec.toInt64(0, 3), macOf(lwm2m));
    // Only the LwM2M family writes the record.
    EXPECT_EQ(rootInt(u"select count(*) from customer_log where ctrltype = 99"_s), 1);

    // The platform refuses: "设置失败" and a record that says so.
    server->setAnswer("/nbiot", nbdouble::Answer{200, R"({"errno":1,"error":"no"})"});
    // With the double answering errno 1 the send fails, and exactly one failure record is written
    // for the customer.
    EXPECT_FALSE(sendMeterConfig(dm(), nb, lwm2m, typed));
    EXPECT_EQ(meterConfigMessage(u"张三"_s, false), u"张三设置失败"_s);
    EXPECT_EQ(
        rootInt(u"select count(*) from customer_log where ctrltype = 99 and ctrlinfo = '设置NB参数 发送失败' "
                u"and customer_id = %1"_s.arg(lwm2m)),
        1);
    server->resetAnswers();

    // Multi mode: every family by the same rule as single mode, 10 characters
    // included; the 15-character identifier and a customer without a module fail.
    server->clear();
    // The five customers above now have modules and are excluded, so this is a different customer,
    // one with no module.
    const int none = plainCustomers(1, false).value(0);
    BatchPlan plan;
    plan.kind = BatchKind::ParamFrame;
    plan.frameText = typed;
    // Rows are processed in this order. Requests arrive for the 10-, 25- and 34-character
    // identifiers, and failures list the 15-character identifier before the customer without a
    // module.
    for (int id : {lwm2m10, aep, imei, platform, none})
        plan.rows << CommandRow{id, u"户%1"_s.arg(id), 0, 0, 0, {}, 0};
    const BatchResult r = runCommandBatch(dm(), cfg, dm().globalusername, plan);
    EXPECT_EQ(r.succeeded, 3);
    ASSERT_EQ(r.failures.size(), 2);
    EXPECT_EQ(r.failures[0].customerId, imei);
    EXPECT_EQ(r.failures[1].customerId, none);
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 3);
    // The 10-character identifier is rewritten like the 11-character one; the other two keep the
    // typed text.
    EXPECT_TRUE(recs[0].body.contains(RewriteFrameAddress(typed, quint64(macOf(lwm2m10))).toUtf8()));
    EXPECT_TRUE(recs[1].body.contains(typed.toUtf8()));
    EXPECT_TRUE(recs[2].body.contains(typed.toUtf8()));
}

TEST_F(NbToolsDb, StoredConfigurationFillsTheFields)
{
    const int id = plainCustomers(1, false).value(0);
    const qint64 mac = macOf(id);
    // With no stored row the loader returns 0 and leaves the address at its default.
    rootRun(u"delete from tarn.watermeter_cfg where mac_addr = %1"_s.arg(mac));
    NbParamSettings s;
    EXPECT_EQ(loadStoredParamConfig(dm(), id, s), 0);
    EXPECT_EQ(s.address, u"CC00CC00"_s);

    rootRun(
        u"insert into tarn.watermeter_cfg (mac_addr, ipaddr, heartinterval, readmetercfg, valvefixcfg, rate, "
        u"`offset`, TestThreshold, flowuplimit) values (%1, '120.26.10.8:5683', 1440, '022501021200', "
        u"'020102000304%2', 10, -5, 7, 12)"_s.arg(mac)
            .arg(u"05"_s));
    ASSERT_EQ(loadStoredParamConfig(dm(), id, s), 1);
    EXPECT_EQ(s.address,
              rootQuery(u"select watermeter_logic from customer where id = %1"_s.arg(id)).text(0, 0));
    EXPECT_EQ(s.newIp, u"120.26.10.8"_s);
    EXPECT_EQ(s.heartbeat, u"1440"_s);
    EXPECT_EQ(s.readStyle, 2);
    EXPECT_EQ(s.readTime, 25);
    EXPECT_EQ(s.uploadStyle, 1);
    EXPECT_EQ(s.readLines, (QList<int>{12, 0}));
    EXPECT_EQ(s.valveEntries, (QList<ValveFixEntry>{{1, 2, 0}, {3, 4, 5}}));
    EXPECT_EQ(s.rate, u"10"_s);
    EXPECT_EQ(s.offset, u"-5"_s);
    EXPECT_EQ(s.testReading, u"7"_s);
    EXPECT_EQ(s.alarmFlow, u"12"_s);
    EXPECT_FALSE(s.readCfg || s.valveFix || s.heartbeatOn || s.newIpOn);

    // Texts longer than their limits are ignored.
    rootRun(u"update tarn.watermeter_cfg set readmetercfg = '050000000000000000', valvefixcfg = "
            u"'0401020003040506070809101112' where mac_addr = %1"_s.arg(mac));
    NbParamSettings t;
    ASSERT_EQ(loadStoredParamConfig(dm(), id, t), 1);
    // The read style is still taken from the longer reading text, while the longer valve text
    // leaves no entries.
    EXPECT_EQ(t.readStyle, 5);
    EXPECT_TRUE(t.valveEntries.isEmpty());
}

TEST_F(NbToolsDb, Cat1CommandsSupersedePendingRowsAndTheSimulatorRunsThem)
{
    const QList<int> ids = plainCustomers(2, false);
    ASSERT_EQ(ids.size(), 2);
    const int id = ids[0], noModule = ids[1];
    // A module identifier that differs from this meter's address; the rows below must carry it as
    // device_id.
    makeModule(id, u"CAT1-%1"_s.arg(id));
    const qint64 mac = macOf(id);
    const QString logic =
        rootQuery(u"select watermeter_logic from customer where id = %1"_s.arg(id)).text(0, 0);
    // watermeter_logic read as hex equals watermeter_mac in decimal, the link the frame address
    // relies on.
    ASSERT_EQ(QString::number(mac), rootQuery(u"select conv('%1',16,10)"_s.arg(logic)).text(0, 0));
    // Three earlier rows: a pending valve row (status 0), a delivered valve row (status 2) and a
    // pending code-150 row. base is the highest id before sending, so later rows have ids above
    // it.
    rootRun(
        u"insert into tarn.mqttcommand (device_id, watermeter_mac, cmdstr, cmd_type, cmd, value1, "
        u"cmd_status) "
        u"values ('old', %1, '68', 2, 8, 0, 0), ('old', %1, '68', 2, 8, 0, 2), ('old', %1, '68', 2, 150, 5, 0)"_s
            .arg(mac));
    const qint64 base = rootInt(u"select max(id) from tarn.mqttcommand"_s);

    ASSERT_EQ(sendCat1Command(dm(), id, CmdValve, kValveOpen), Cat1Outcome::Sent);
    const db::ResultSet old = rootQuery(
        u"select cmd, cmd_status from tarn.mqttcommand where watermeter_mac = %1 and id <= %2 order by id"_s
            .arg(mac)
            .arg(base));
    ASSERT_EQ(old.rowCount(), 3);
    EXPECT_EQ(old.toInt(0, 1), 8); // pending valve row superseded
    EXPECT_EQ(old.toInt(1, 1), 2); // delivered row keeps its outcome
    EXPECT_EQ(old.toInt(2, 1), 0); // another code is left alone

    const QString frame = FrameToHex(BuildCommandFrame(quint64(mac), CmdValve, kValveOpen, 0, 0));
    const db::ResultSet added = rootQuery(
        u"select device_id, cmdstr, cmd_type, cmd, value1, jizhongqi_id is not null, cmd_status from "
        u"tarn.mqttcommand where watermeter_mac = %1 and id > %2 order by id"_s.arg(mac)
            .arg(base));
    // One send adds two identical rows, each with the module identifier, the built frame, a hub
    // id, and pending status 0.
    ASSERT_EQ(added.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(added.text(r, 0), u"CAT1-%1"_s.arg(id));
        EXPECT_EQ(added.text(r, 1), frame);
        EXPECT_EQ(added.toInt(r, 2), 2);
        EXPECT_EQ(added.toInt(r, 3), 8);
        EXPECT_EQ(added.toInt(r, 4), 2);
        EXPECT_EQ(added.toInt(r, 5), 1);
        EXPECT_EQ(added.toInt(r, 6), 0);
    }
    // The frame's address nibble is this meter's, not a previously resolved one.
    EXPECT_EQ(frame.mid(2, 2), u"6%1"_s.arg(QString::number(mac & 0xF, 16).toUpper()));

    // Base reading: code 150, no hub id, the older pending 150 row superseded.
    ASSERT_EQ(sendCat1Command(dm(), id, CmdAbsolute, 1234), Cat1Outcome::Sent);
    EXPECT_EQ(
        rootInt(
            u"select cmd_status from tarn.mqttcommand where watermeter_mac = %1 and cmd = 150 and id <= %2"_s
                .arg(mac)
                .arg(base)),
        8);
    // The base-reading send also adds two rows, with value1 1234, no hub id and the frame for code
    // 150.
    EXPECT_EQ(
        rootInt(u"select count(*) from tarn.mqttcommand where watermeter_mac = %1 and cmd = 150 and id > %2 "
                u"and value1 = 1234 and jizhongqi_id is null and cmdstr = '%3'"_s.arg(mac)
                    .arg(base)
                    .arg(FrameToHex(BuildCommandFrame(quint64(mac), CmdAbsolute, 1234, 0, 0)))),
        2);

    // No module: nothing changes, the supersede included.
    const qint64 before = rootInt(u"select count(*) from tarn.mqttcommand"_s);
    rootRun(u"insert into tarn.mqttcommand (device_id, watermeter_mac, cmdstr, cmd_type, cmd, value1) "
            u"values ('x', %1, '68', 2, 8, 0)"_s.arg(macOf(noModule)));
    EXPECT_EQ(sendCat1Command(dm(), noModule, CmdValve, kValveClose), Cat1Outcome::NoModule);
    EXPECT_EQ(rootInt(u"select count(*) from tarn.mqttcommand"_s), before + 1);
    EXPECT_EQ(
        rootInt(u"select cmd_status from tarn.mqttcommand where watermeter_mac = %1"_s.arg(macOf(noModule))),
        0);
    // A negative base reading is refused before any row is written.
    EXPECT_EQ(sendCat1Command(dm(), id, CmdAbsolute, -1), Cat1Outcome::BadValue);

    // The simulator delivers the pending rows and leaves the superseded ones.
    rootRun(u"update tarn.mqttcommand set cmd_status = 2 where watermeter_mac = %1"_s.arg(macOf(noModule)));
    ASSERT_TRUE(runCollector());
    // After the run none of this meter's new rows is pending, and the two superseded rows (the
    // valve row and the code-150 row) still read 8.
    EXPECT_EQ(
        rootInt(
            u"select count(*) from tarn.mqttcommand where watermeter_mac = %1 and id > %2 and cmd_status = 0"_s
                .arg(mac)
                .arg(base)),
        0);
    EXPECT_EQ(
        rootInt(
            u"select count(*) from tarn.mqttcommand where watermeter_mac = %1 and cmd_status = 8"_s.arg(mac)),
        2);

    // Through the batch runner (multi mode): one failure listed by caption.
    BatchPlan plan;
    plan.kind = BatchKind::Cat1;
    // The batch reports a failure by the row's caption and a reason text, not by the customer id
    // alone.
    plan.rows = {CommandRow{id, u"甲"_s, CmdValve, kValveClose},
                 CommandRow{noModule, u"乙"_s, CmdValve, kValveClose}};
    const BatchResult r = runCommandBatch(dm(), cfg, dm().globalusername, plan);
    EXPECT_EQ(r.succeeded, 1);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures[0].caption, u"乙"_s);
    EXPECT_EQ(r.failures[0].reason, u"没有Cat.1模块"_s);
}

TEST_F(NbToolsDb, OffsetChangesNbMetersOnly)
{
    // NB meters are taken here as those with watermeter_mac above 2^32, and the plain meter as one
    // below.
    const int nbMeter = int(rootInt(u"select min(id) from customer where watermeter_mac > 4294967296"_s));
    const int plain = plainCustomers(1, false).value(0);
    ASSERT_GT(nbMeter, 0);
    ASSERT_GT(plain, 0);
    rootRun(u"update tarn.watermeter_info set ton = 1000, tonoffset = 0 where mac_addr in (%1, %2)"_s
                .arg(macOf(nbMeter))
                .arg(macOf(plain)));
    // The parser trims spaces, accepts a sign, and turns non-numeric text into 0.
    EXPECT_EQ(parseOffsetValue(u" 25 "_s), 25);
    EXPECT_EQ(parseOffsetValue(u"abc"_s), 0);
    EXPECT_EQ(parseOffsetValue(u"-7"_s), -7);
    // Worked: ton 1000 with offset 25 becomes 1000 − 25 = 975, and tonoffset stores 25.
    ASSERT_TRUE(editOffsetNb(dm(), nbMeter, 25));
    EXPECT_EQ(rootInt(u"select ton from tarn.watermeter_info where mac_addr = %1"_s.arg(macOf(nbMeter))),
              975);
    EXPECT_EQ(
        rootInt(u"select tonoffset from tarn.watermeter_info where mac_addr = %1"_s.arg(macOf(nbMeter))), 25);
    // A plain meter is refused and its ton stays 1000.
    EXPECT_FALSE(editOffsetNb(dm(), plain, parseOffsetValue(u"abc"_s)));
    EXPECT_EQ(rootInt(u"select ton from tarn.watermeter_info where mac_addr = %1"_s.arg(macOf(plain))), 1000);
}

TEST_F(NbToolsDb, ImsiLookupAndExport)
{
    const QList<int> ids = plainCustomers(3, false);
    ASSERT_EQ(ids.size(), 3);
    // One module with an IMSI, one without; the third customer has no module.
    makeModule(ids[0], u"IMSI-A"_s, u"460011234567890"_s);
    makeModule(ids[1], u"IMSI-B"_s); // online without an IMSI
    // A comma, double quotes and CRLF in the fields exercise CSV quoting in the export.
    rootRun(
        u"update customer set name = '王, \"小\"二', address = '一号\r\n二楼' where id = %1"_s.arg(ids[0]));

    EXPECT_EQ(imsiLookupMessage(dm(), ids[0]), u"此设备的IMSI:460011234567890"_s);
    EXPECT_EQ(imsiLookupMessage(dm(), ids[2]), u"此设备没有上线!"_s);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"otsv.csv"_s);
    const ImsiExportResult r = exportImsi(dm(), file, exchange::CsvEncoding::Utf8);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, u"保存数据到文件%1完成！"_s.arg(file));
    // The expected count comes from the same join, because the demo data may hold other modules
    // with an IMSI.
    const qint64 expected = rootInt(u"select count(*) from tarn.jizhongqi_info as a inner join customer as b "
                                    u"on (a.iccid = b.watermeter_logic) "
                                    u"where a.iccid2 is not null and a.iccid2 <> ''"_s);
    EXPECT_EQ(r.rows, expected);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(u"用户名称,缴费编号,水表地址码,用户地址,小区ID,楼栋ID,ICCID\r\n"_s));
    // A field with a comma is quoted, and its inner quotes are doubled.
    EXPECT_TRUE(text.contains(u"\"王, \"\"小\"\"二\","_s)) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(u"\"一号\r\n二楼\""_s));
    EXPECT_TRUE(text.contains(u",460011234567890\r\n"_s));
    // A module without an IMSI is not exported.
    EXPECT_FALSE(text.contains(u"IMSI-B"_s));

    // GB18030 on request.
    const QString gbFile = dir.filePath(u"gb.csv"_s);
    ASSERT_TRUE(exportImsi(dm(), gbFile, exchange::CsvEncoding::Gb18030).ok);
    QFile g(gbFile);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_TRUE(g.readAll().startsWith(QByteArray("\xD3\xC3\xBB\xA7\xC3\xFB\xB3\xC6,"))); // 用户名称

    // An unwritable target: a failure, never "完成".
    const ImsiExportResult bad =
        exportImsi(dm(), dir.filePath(u"no/such/dir/x.csv"_s), exchange::CsvEncoding::Utf8);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.message.contains(u"完成"_s));
}

TEST_F(NbToolsDb, StoredPicturesAreCheckedWrittenAndConverted)
{
    const QList<int> ids = plainCustomers(1, false);
    const int id = ids.value(0);
    const qint64 mac = macOf(id);
    // Replaces the meter's picture row with the given frame count and pieces in picfield0,
    // picfield1 and so on, with a fixed lasttime.
    auto store = [&](int frames, const QStringList& pieces) {
        rootRun(u"delete from tarn.watermeter_otherinfo where mac_addr = %1"_s.arg(mac));
        QString cols, vals;
        for (int i = 0; i < pieces.size(); ++i) {
            cols += u",picfield%1"_s.arg(i);
            vals += u",'%1'"_s.arg(pieces[i]);
        }
        rootRun(u"insert into tarn.watermeter_otherinfo (mac_addr, picframes, lasttime%1) values (%2, %3, "
                u"'2026-12-01 08:00:00'%4)"_s.arg(cols)
                    .arg(mac)
                    .arg(frames)
                    .arg(vals));
    };
    EXPECT_EQ(loadStoredPicture(dm(), id).status, StoredPicture::Status::NoRow);

    const struct
    {
        const char* what;
        int frames;
        QStringList pieces;
        StoredPicture::Status status;
        const char* message;
    } cases[] = {
        {"no pieces", 0, {}, StoredPicture::Status::NoData, "无数据"},
        {"no start marker", 1, {u"AABB"_s}, StoredPicture::Status::DataError, "数据错误AABB"},
        {"more pieces than columns", 70, {u"FFD8"_s}, StoredPicture::Status::DataError, "数据错误"},
        {"a piece that is not hexadecimal",
         2,
         {u"FFD8FF"_s, u"E0ZZ"_s},
         StoredPicture::Status::DataError,
         "数据错误"},
        {"three pieces", 3, {u"FFD8FF"_s, u"E0"_s, u"FFD9"_s}, StoredPicture::Status::Ready, ""},
    };
    // The last case stores three valid pieces, so the picture loaded after the loop is that one.
    for (const auto& c : cases) {
        store(c.frames, c.pieces);
        const StoredPicture p = loadStoredPicture(dm(), id);
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.message, QString::fromUtf8(c.message)) << c.what;
    }
    const StoredPicture p = loadStoredPicture(dm(), id);
    EXPECT_EQ(p.lasttime, u"2026-12-01 08:00:00"_s);

    QTemporaryDir dir;
    const QString txt = dir.filePath(QString::fromUtf16(kPictureTextFile));
    const QString jpeg = dir.filePath(QString::fromUtf16(kPictureFile));
    ASSERT_TRUE(writePictureText(txt, p.pieces));
    QFile t(txt);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // Each byte is written as two uppercase digits followed by a space; the three pieces join into
    // six bytes.
    EXPECT_EQ(t.readAll(), QByteArray("FF D8 FF E0 FF D9 "));
    ASSERT_TRUE(convertPictureText(txt, jpeg));
    QFile j(jpeg);
    ASSERT_TRUE(j.open(QIODevice::ReadOnly));
    EXPECT_EQ(j.readAll(), QByteArray("\xFF\xD8\xFF\xE0\xFF\xD9", 6));
    // Pairing is done within each piece: joining first would give "FF D8 FE ", but each piece's
    // leftover digit is dropped instead.
    EXPECT_EQ(pictureText({u"FFD8F"_s, u"E"_s}), QByteArray("FF D8 ")); // odd digits dropped
}

TEST_F(NbToolsDb, QrCodeRequestCarriesTheEncodedLink)
{
    const QList<int> ids = plainCustomers(2, false);
    ASSERT_EQ(ids.size(), 2);
    const QString logic =
        rootQuery(u"select watermeter_logic from customer where id = %1"_s.arg(ids[0])).text(0, 0);
    // A 7-character serial is not used; the second customer's serial holds characters that are
    // special in a URL query.
    rootRun(u"update tarn.watermeter_info set serialno = 'S123456' where mac_addr = %1"_s.arg(macOf(ids[0])));
    rootRun(
        u"update tarn.watermeter_info set serialno = 'A&B#C+D E' where mac_addr = %1"_s.arg(macOf(ids[1])));

    QrCustomer c;
    ASSERT_EQ(loadQrCustomer(dm(), ids[0], c), 1);
    EXPECT_EQ(c.serial, logic); // 7 characters: the address is used
    EXPECT_EQ(qrPathWord(true, 553), u"dthy2mp"_s);
    EXPECT_EQ(qrPathWord(true, 1), u"dtmp"_s);
    EXPECT_EQ(qrPathWord(false, 553), u"mp"_s);
    EXPECT_EQ(loadQrCustomer(dm(), 999999, c), 0);

    // A PNG signature plus 200 bytes gives a 208-byte answer, counted as a picture; the 100-byte
    // cut below is not.
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png.append(QByteArray(200, 'x'));
    server->setAnswer("/tarn_android_connect/qrcode/", nbdouble::Answer{200, png});
    SyncHttpClient http(cfg.http);
    const QString link = qrLinkContent(u"relay.example"_s, qrPathWord(true, 553), c.serial);
    QrImage img = fetchQrImage(http, qrServiceUrl(u"127.0.0.1"_s, server->httpsPort(), link));
    EXPECT_EQ(img.result, 0) << img.error.toStdString();
    EXPECT_EQ(img.png, png);
    auto recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(recs[0].method, "GET");
    EXPECT_EQ(recs[0].path(), "/tarn_android_connect/qrcode/kzgetqrcode.php");
    // The qrcontent value decodes back to the full link, with the path word for 553 and the
    // address as id.
    EXPECT_EQ(
        QUrlQuery(QString::fromLatin1(recs[0].query())).queryItemValue(u"qrcontent"_s, QUrl::FullyDecoded),
        u"https://relay.example/dthy2mp?id="_s + logic);

    // Characters that would split the query stay inside the value.
    QrCustomer odd;
    ASSERT_EQ(loadQrCustomer(dm(), ids[1], odd), 1);
    EXPECT_EQ(odd.serial, u"A&B#C+D E"_s);
    server->clear();
    fetchQrImage(
        http, qrServiceUrl(u"127.0.0.1"_s, server->httpsPort(), qrLinkContent(u"h"_s, u"mp"_s, odd.serial)));
    recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    // The '#' must be percent-encoded, or it would end the query and cut off the value.
    EXPECT_FALSE(recs[0].query().contains('#'));
    EXPECT_EQ(QUrl::fromPercentEncoding(recs[0].query().mid(QByteArray("qrcontent=").size())),
              u"https://h/mp?id=A&B#C+D E"_s);

    // A 100-byte answer, a 404 and a certificate the client does not trust give no picture.
    server->setAnswer("/tarn_android_connect/qrcode/", nbdouble::Answer{200, png.left(100)});
    // A short body, a 404 and an untrusted certificate all give result -2, while success gives 0.
    EXPECT_EQ(fetchQrImage(http, qrServiceUrl(u"127.0.0.1"_s, server->httpsPort(), link)).result, -2);
    server->setAnswer("/tarn_android_connect/qrcode/", nbdouble::Answer{404, png});
    EXPECT_EQ(fetchQrImage(http, qrServiceUrl(u"127.0.0.1"_s, server->httpsPort(), link)).result, -2);
    server->setAnswer("/tarn_android_connect/qrcode/", nbdouble::Answer{200, png});
    HttpOptions other = cfg.http;
    other.caFile = pki.otherCaCert;
    SyncHttpClient untrusting(other);
    EXPECT_EQ(fetchQrImage(untrusting, qrServiceUrl(u"127.0.0.1"_s, server->httpsPort(), link)).result, -2);
}

TEST_F(NbToolsDb, ValveWithParametersCarriesTheClosingParameterAndDays)
{
    const int id = plainCustomers(1, false).value(0);
    // A 30-character identifier; plan.nb sends the valve rows as NB requests.
    makeModule(id, QString(30, u'v'));
    rootRun(u"delete from customer_log where customer_id = %1"_s.arg(id));
    const struct
    {
        int value, choice, days;
    } cases[] = {{kValveClose, 0, 1}, {kValveOpen, 2, -1}};
    for (const auto& c : cases) {
        server->clear();
        BatchPlan plan;
        plan.nb = true;
        plan.rows = {CommandRow{id, u"甲"_s, CmdValve, c.value, closingParameter(c.choice), {}, c.days}};
        const BatchResult r = runCommandBatch(dm(), cfg, dm().globalusername, plan);
        EXPECT_TRUE(r.allSucceeded());
        const auto recs = server->records();
        ASSERT_EQ(recs.size(), 1);
        const QByteArray frame = FrameToHex(BuildCommandFrame(quint64(macOf(id)), CmdValve, c.value,
                                                              closingParameter(c.choice), c.days))
                                     .toUtf8();
        EXPECT_TRUE(recs[0].body.contains(frame)) << recs[0].body.constData();
    }
    EXPECT_EQ(closingParameter(1), 150);
    // The customer's records were cleared first, so exactly one ctrltype 18 record per send is
    // expected.
    EXPECT_EQ(
        rootInt(u"select count(*) from customer_log where customer_id = %1 and ctrltype = 18"_s.arg(id)), 2);
}
