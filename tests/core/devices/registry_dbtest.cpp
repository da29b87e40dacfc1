// The meter registry and the company's concentrators against the database:
// the three procedures and the return (results, archive, release, claim,
// rollback by a caller), the meter window's address check and saving, the
// warehouse statements, returns, the hub life cycle, the parameter pad and
// the sub-meter lists.
#include "db/transaction.h"
#include "devices/hubs.h"
#include "devices/registry.h"
#include "devtest.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "support/privateserver.h"
#include "support/recordingnotifier.h"
#include "support/rootdb.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QDate>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Each call asks the test support for the company tied to the running suite; every helper below
// goes through it, so all rows land in that company's schema.
testsupport::Company company() { return testsupport::Company::ofCurrentSuite(); }
testsupport::Company otherCompany()
{
    // A second company with the same application name, named by the field after the first
    // company's name's first slash plus "/other". For example, "a/RegistryDb" gives
    // "RegistryDb/other". The tests give it devices and hubs that the first company must not take.
    return testsupport::Company(QCoreApplication::applicationName(), company().name().section(u'/', 1) + u"/other"_s);
}

// Returns a single query value as text, so expected numbers are written as the database prints
// them, such as "1250" or "12.00".
QString scalar(const QString& s) { return company().scalar(s); }

// Runs the collector program once against the shared test server's socket for this company's
// alias. It reports true only for a normal exit with code 0.
bool runCollector()
{
    const QString exe = testenv::binaryDir() + u"/bin/tarn-collector"_s;
    QProcess p;
    // Stderr is merged into stdout so that a failure report carries all of the program's output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {u"--socket"_s, testdb::serverDir() + u"/sock"_s, u"--alias"_s, company().alias(), u"--once"_s});
    // Waits up to 60 seconds; a timeout, a crash or a nonzero exit all count as failure.
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The failure is recorded here with the program's output, so callers only assert on the
    // result.
    if (!ok) ADD_FAILURE() << QString::fromLocal8Bit(p.readAll()).toStdString();
    return ok;
}
// Upper-case hex without leading zeros, the text the tests expect for most logical addresses. For
// example, 0xA1 gives "A1".
QString hex(quint64 a) { return QString::number(a, 16).toUpper(); }

class RegistryDb : public testsupport::CompanyTest
{
protected:
    // Installs both companies once for the whole suite; a failed install stops the suite before
    // any test touches their schemas.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        QString err;
        ASSERT_TRUE(otherCompany().install({}, &err)) << err.toStdString();
    }
    // Each test uses its own range of n, so address rows of different tests do not meet.
    quint64 mac(int n) const { return company().meterAddress(n); }
    // A delivered device of `owner` (0: with the vendor).
    void device(quint64 m, int owner, const QString& serial = {}, int type = 0)
    {
        // This is an upsert. An existing device takes the new owner, serial and type but keeps its
        // ton; only a new row starts at 7. An empty serial is written as SQL null.
        ASSERT_TRUE(company().exec(u"insert into tarn.watermeter_info(mac_addr,company_id,serialno,devicetype,ton) "
                                   u"values (%1,%2,%3,%4,7) on duplicate key update company_id = values(company_id),"
                                   u"serialno = values(serialno),devicetype = values(devicetype)"_s.arg(mac_str(m))
                                       .arg(owner)
                                       .arg(serial.isEmpty() ? u"null"_s : u"'"_s + serial + u"'"_s)
                                       .arg(type)));
    }
    // Decimal text for the numeric mac_addr columns, where hex() gives the logical form.
    static QString mac_str(quint64 m) { return QString::number(m); }
    // Calls the import procedure with fixed values for everything but the address, type and base
    // number. It returns what the call yields: a new customer id on success, or 0 or a negative
    // code as the first test traces. The mode argument is accepted and ignored.
    int import(const QString& logic, int type, const QString& base = {}, const QString& mode = {})
    {
        Q_UNUSED(mode);
        return dm().callproc(u"IMPORT_COMPANYWATERINFO1"_s,
                             {{u"workno1"_s, u"WTWM1"_s}, {u"watermeter_logic1"_s, logic}, {u"watermeter_mac1"_s, u"123"_s},
                              {u"basetable_id1"_s, base}, {u"metertype1"_s, type}, {u"caliber1"_s, 20},
                              {u"has_switch1"_s, 1}, {u"model1"_s, u"LXS"_s}, {u"rate1"_s, 100},
                              {u"month_start_ton1"_s, 35}, {u"last_ton_date1"_s, u"2026-01-02"_s},
                              {u"operator1"_s, u"op"_s}},
                             0);
    }
};

TEST_F(RegistryDb, ImportMeterRegistersOnlyTheCompanysFreeDevices)
{
    device(mac(1), company().id(), u"SN1"_s);
    device(mac(2), otherCompany().id());
    // Malformed input gives -1: empty text, text that is not hex, and seventeen characters.
    EXPECT_EQ(import(u""_s, 0), -1);
    EXPECT_EQ(import(u"XYZ"_s, 0), -1);
    EXPECT_EQ(import(u"12345678901234567"_s, 0), -1);
    // A well-formed address with no device, or with another company's device, gives -3 whatever
    // the type.
    EXPECT_EQ(import(hex(mac(3)), 0), -3) << "no device";
    EXPECT_EQ(import(hex(mac(2)), 0), -3) << "another company's device";
    EXPECT_EQ(import(hex(mac(2)), 2), -3) << "type other may not take another company's device";

    // Surrounding spaces and lower case are accepted; the expected row shows the logical address
    // stored trimmed and upper-case.
    const int id = import(u"  "_s + hex(mac(1)).toLower() + u" "_s, 0);
    ASSERT_GT(id, 0);
    // Rate is 100 as given and rate1 is 1. last_ton copies the month start of 35, and the serial
    // comes from the device. charge_id is an empty string, not null, since ifnull would print '-'.
    EXPECT_EQ(scalar(u"select concat_ws('|',watermeter_logic,watermeter_mac,rate,rate1,month_start_ton,last_ton,"
                     u"serialno,caliber,has_switch,model,ifnull(charge_id,'-'),date(last_ton_date)) from customer where id = %1"_s
                         .arg(id)),
              u"%1|%2|100|1|35|35|SN1|20|1|LXS||2026-01-02"_s.arg(hex(mac(1))).arg(mac(1)));
    // Registering also writes one customer_log row, with control type 690.
    EXPECT_EQ(scalar(u"select ctrltype from customer_log where customer_id = %1"_s.arg(id)), u"690"_s);
    // Importing the same address again yields 0 and no second customer.
    EXPECT_EQ(import(hex(mac(1)), 0), 0) << "already registered";

    // A base-meter number in use elsewhere; type other creates its own device.
    ASSERT_TRUE(company().exec(u"update customer set basetable_id = 'B-1' where id = %1"_s.arg(id)));
    // Type 2 would create a missing device, but a base number held by another customer makes the
    // call return 0. The next check shows no device is left behind.
    EXPECT_EQ(import(hex(mac(4)), 2, u"B-1"_s), 0);
    EXPECT_EQ(scalar(u"select count(*) from tarn.watermeter_info where mac_addr = %1"_s.arg(mac(4))), u"0"_s)
        << "a refused call leaves nothing";
    // With a free base number the same call succeeds, and the created device belongs to this
    // company.
    EXPECT_GT(import(hex(mac(4)), 2, u"B-2"_s), 0);
    EXPECT_EQ(scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(mac(4))),
              QString::number(company().id()));
}

TEST_F(RegistryDb, ProceduresJoinACallersTransaction)
{
    device(mac(11), company().id());
    // Customer 12 starts with a period start of 5, the value the rollback must restore.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,month_start_ton) "
                               u"values (12,'R12',%1,'%2',5)"_s.arg(mac(12)).arg(hex(mac(12)))));
    {
        // All three procedures run inside one caller's transaction. The checks after the rollback
        // show none of them committed anything on its own.
        db::Transaction tx(dm());
        EXPECT_GT(tx.call(u"IMPORT_COMPANYWATERINFO1"_s,
                          {{u"workno1"_s, u"W"_s}, {u"watermeter_logic1"_s, hex(mac(11))}, {u"watermeter_mac1"_s, u""_s},
                           {u"basetable_id1"_s, u""_s}, {u"metertype1"_s, 0}, {u"caliber1"_s, 15},
                           {u"has_switch1"_s, 0}, {u"model1"_s, u""_s}, {u"rate1"_s, 100},
                           {u"month_start_ton1"_s, 0}, {u"last_ton_date1"_s, u"2026-01-01"_s}, {u"operator1"_s, u"op"_s}},
                          0),
                  0);
        // Sets customer 12's period start inside the transaction and returns 1.
        EXPECT_EQ(tx.call(u"init_period_data"_s,
                          {{u"customer_id1"_s, 12}, {u"ton1"_s, sql::Value::decimal(u"1.5"_s)}, {u"memo1"_s, u"m"_s},
                           {u"ctrluser1"_s, u"op"_s}, {u"reserve1"_s, 0}},
                          0),
                  1);
        // Returns customer 12's meter to the vendor within the same transaction, which would
        // archive and log it if committed.
        EXPECT_EQ(tx.call(u"return_vendor_meter"_s,
                          {{u"customer_id1"_s, 12}, {u"enddate1"_s, u"2026-01-01"_s}, {u"username1"_s, u"op"_s},
                           {u"workno1"_s, u"RV"_s}, {u"reserve1"_s, 0}, {u"reserve2"_s, u""_s}},
                          0),
                  1);
        EXPECT_TRUE(tx.ok());
        tx.rollback();
    }
    // After rollback there is no customer for the imported address, the period start is back at 5,
    // and no archive or log rows remain.
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_mac = %1"_s.arg(mac(11))), u"0"_s);
    EXPECT_EQ(scalar(u"select month_start_ton from customer where id = 12"_s), u"5"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer_bak where id = 12"_s), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer_log where customer_id = 12"_s), u"0"_s);
}

TEST_F(RegistryDb, PeriodStartScalesByTheRates)
{
    // Three customers with rate 100 and rate1 of 1, 0 and 2, all starting at 7.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,rate,rate1,month_start_ton) "
                               u"values (21,'P21',%1,'%2',100,1,7),(22,'P22',%3,'%4',100,0,7),(23,'P23',%5,'%6',100,2,7)"_s
                                   .arg(mac(21)).arg(hex(mac(21))).arg(mac(22)).arg(hex(mac(22))).arg(mac(23)).arg(hex(mac(23)))));
    // "abc" is refused before anything runs; the rest are saved.
    EXPECT_FALSE(savePeriodStart(dm(), notifier, 21, u"abc"_s, u"x"_s));
    // The refusal shows a format message and asks no question.
    EXPECT_EQ(notifier.messages.last(), u"数据格式不对！"_s);
    EXPECT_TRUE(notifier.questions.isEmpty());
    // Padding is trimmed. 12.5 × 100 gives 1250 for rate1 of 1 and of 0, and 1250 / 2 gives 625
    // for rate1 of 2, as the expected list shows.
    for (int id : {21, 22, 23}) EXPECT_TRUE(savePeriodStart(dm(), notifier, id, u" 12.5 "_s, u"抄错"_s));
    EXPECT_EQ(scalar(u"select group_concat(month_start_ton order by id) from customer where id in (21,22,23)"_s),
              u"1250,1250,625"_s);
    // The log keeps old and new values as "7->1250", the memo, the session's operator and control
    // type 695.
    EXPECT_EQ(scalar(u"select concat_ws('|',ctrlinfo,memo,ctrluser,ctrltype) from customer_log where customer_id = 21"_s),
              u"初始周期原始数:7->1250|抄错|%1|695"_s.arg(testsupport::Company::operatorName()));
    // Loading shows the stored value back through the rate: 1250 / 100 is "12.50", both printed
    // with two decimals.
    const auto shown = loadPeriodStart(dm(), 22);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rate, u"100.00"_s);
    EXPECT_EQ(shown->current, u"12.50"_s);
    // An unknown customer id makes the procedure return 0 instead of failing.
    EXPECT_EQ(dm().callproc(u"init_period_data"_s,
                            {{u"customer_id1"_s, 99999}, {u"ton1"_s, sql::Value::decimal(u"1"_s)}, {u"memo1"_s, u""_s},
                             {u"ctrluser1"_s, u"op"_s}, {u"reserve1"_s, 0}},
                            0),
              0);
}

TEST_F(RegistryDb, AddressCheckTable)
{
    device(mac(31), company().id());
    // A device whose serial equals its twelve-digit address text; the next device has the same
    // shape of address but no serial.
    device(0x0A1B2C3D4E5FULL, company().id(), u"0A1B2C3D4E5F"_s);
    device(0x0B1B2C3D4E5FULL, company().id());
    device(mac(32), otherCompany().id());
    // Customer 33 already holds mac(33), so checking that address hits the already-added case.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values (33,'',%1,'%2')"_s
                                   .arg(mac(33)).arg(hex(mac(33)))));
    device(mac(33), company().id());
    // One check holds the typed address, the meter type, the value expected back (empty when
    // refused) and the first message expected (empty when none).
    struct Case
    {
        QString address;
        int type;
        std::optional<QString> stored;
        QString message;
    };
    // Each refusal returns nothing and shows one message. A serial match returns the device's
    // address padded to fifteen digits, "0000A1B2C3D4E5F". The serial-less twelve-digit device
    // returns the text as typed, and lower case comes back upper-case. Type 2 accepts an address
    // with no device yet, but names an existing one.
    const QList<Case> cases = {
        {u""_s, 0, {}, u"地址不能为空！"_s},
        {u"12G4"_s, 0, {}, u"12G4 是非正常地址！"_s},
        {u"12345678901234567"_s, 0, {}, u"12345678901234567 是非正常地址！"_s},
        {u"0A1B2C3D4E5F"_s, 0, u"0000A1B2C3D4E5F"_s, {}},
        {u"0B1B2C3D4E5F"_s, 0, u"0B1B2C3D4E5F"_s, {}},
        {hex(mac(31)).toLower(), 0, hex(mac(31)), {}},
        {hex(mac(32)), 0, {}, u"地址 %1 的设备不存在或已经被其他公司应用！"_s.arg(hex(mac(32)))},
        // Twelve digits (as these addresses have): looked up by address or serial.
        {hex(mac(33)), 0, {}, u"地址 %1 的设备已经添加！"_s.arg(hex(mac(33)))},
        {u"123456789"_s, 0, {}, u"地址 123456789 的设备不存在或已经被其他公司应用！"_s},
        {hex(mac(33)), 2, {}, u"地址 %1 的设备已经存在！"_s.arg(hex(mac(33)))},
        {hex(mac(34)), 2, hex(mac(34)), {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that messages.value(0) is this case's first message, or empty
        // when it showed none.
        notifier.messages.clear();
        const auto r = checkMeterAddress(dm(), notifier, c.address, c.type);
        EXPECT_EQ(r, c.stored) << c.address.toStdString();
        EXPECT_EQ(notifier.messages.value(0), c.message) << c.address.toStdString();
    }
    // Twelve characters of a registered device.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values (35,'',%1,'0B1B2C3D4E5F')"_s
                                   .arg(0x0B1B2C3D4E5FULL)));
    // Once a customer holds that twelve-character address, the same check refuses it as already
    // added.
    EXPECT_FALSE(checkMeterAddress(dm(), notifier, u"0B1B2C3D4E5F"_s, 0));
    EXPECT_EQ(notifier.messages.last(), u"地址 0B1B2C3D4E5F 的设备已经添加！"_s);
}

TEST_F(RegistryDb, MeterWindowAddsEditsAndReturns)
{
    device(mac(41), company().id());
    device(mac(42), company().id());
    MeterForm f;
    f.address = hex(mac(41));
    f.baseNumber = u"JB-41"_s;
    // A zero rate and a non-numeric rate both get the same zero-rate message and save nothing.
    for (const QString& bad : {u"0"_s, u"abc"_s}) {
        f.rate = bad;
        EXPECT_FALSE(saveMeter(dm(), notifier, kMeterAdd, 0, f));
        EXPECT_EQ(notifier.messages.last(), u"水表倍率不能为 0"_s);
    }
    f.rate = u"100"_s;
    f.caliber = u"x"_s; // add mode keeps 15
    const auto id = saveMeter(dm(), notifier, kMeterAdd, 0, f);
    ASSERT_TRUE(id);
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_EQ(scalar(u"select concat_ws('|',caliber,basetable_id) from customer where id = %1"_s.arg(*id)), u"15|JB-41"_s);
    // The base number of another meter is refused; a meter keeps its own.
    MeterForm g;
    g.address = hex(mac(42));
    g.baseNumber = u"JB-41"_s;
    // A second meter asking for the base number already held by mac(41)'s customer is refused, and
    // the message names that address.
    EXPECT_FALSE(saveMeter(dm(), notifier, kMeterAdd, 0, g));
    EXPECT_EQ(notifier.messages.last(), u"地址 %1 的设备占用了这个基表号码！"_s.arg(hex(mac(41))));

    MeterForm e;
    // loadMeterForm fills the form from the stored customer, with the address read back as hex
    // text.
    ASSERT_TRUE(loadMeterForm(dm(), *id, e));
    EXPECT_EQ(e.address, hex(mac(41)));
    // "2O" holds a letter O, so it fails the integer check.
    e.caliber = u"2O"_s;
    EXPECT_FALSE(saveMeter(dm(), notifier, kMeterEdit, *id, e));
    EXPECT_EQ(notifier.messages.last(), u"水表口径必须是整数！"_s);
    e.caliber = u"25"_s;
    // A single quote in the model must survive the save.
    e.model = u"O'Brien"_s;
    EXPECT_TRUE(saveMeter(dm(), notifier, kMeterEdit, *id, e));
    EXPECT_TRUE(saveMeter(dm(), notifier, kMeterEdit, *id, e)) << "an unchanged row is saved too";
    // Edit confirms with an ASCII '!', where add used the full-width one.
    EXPECT_EQ(notifier.messages.last(), u"保存成功!"_s);
    // An id with no customer fails the save.
    EXPECT_FALSE(saveMeter(dm(), notifier, kMeterEdit, 999999, e));
    EXPECT_EQ(notifier.messages.last(), u"保存失败！"_s);

    // The warehouse: the registered meter is used, the other unused.
    Query q;
    // The unused view must give at least one row. The all view, wrapped as a subquery, must hold
    // both the registered and the unregistered meter.
    ASSERT_GE(dm().openRecord(q, warehouseSql(dm(), WarehouseView::Unused) + u" order by watermeter_logic"_s), 1);
    EXPECT_EQ(dm().openRecord(q, u"select count(*) as n from ("_s + warehouseSql(dm(), WarehouseView::All) +
                                     u") as t where watermeter_logic in ('%1','%2')"_s.arg(hex(mac(41)), hex(mac(42)))),
              1);
    EXPECT_EQ(q.value(u"n"), u"2"_s);
    // A meter already registered as a customer cannot be returned from the warehouse. An
    // unregistered one can, and goes back to owner 0.
    EXPECT_FALSE(returnUnusedMeter(dm(), notifier, hex(mac(41)), *id));
    EXPECT_EQ(notifier.messages.last(), u"此表已经导入或者未选择表"_s);
    EXPECT_TRUE(returnUnusedMeter(dm(), notifier, hex(mac(42)), 0));
    EXPECT_EQ(scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(mac(42))), u"0"_s);

    // Return: single, then again (already gone: the row leaves the list, no failure).
    ReturnOutcome r = returnMeters(dm(), notifier, {{*id, u"m41"_s}}, false);
    EXPECT_EQ(r.removedIds, QList<int>{*id});
    EXPECT_EQ(notifier.messages.last(), u"归还表成功！"_s);
    EXPECT_EQ(scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(mac(41))), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer_bak where id = %1"_s.arg(*id)), u"1"_s);
}

TEST_F(RegistryDb, MultiReturnWalksUpAndNamesFailures)
{
    // Customers 51 to 53, whose archived balances are expected as 12.00 below.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 51, 53, u"12.00"_s)));
    for (int i = 51; i <= 53; ++i) device(mac(i), company().id());
    // The walk runs from the last target to the first, so removedIds lists 53 before 51. The
    // invalid id -5 fails, is reported by its caption, and the walk goes on past it. With true,
    // one confirmation question comes first.
    const ReturnOutcome r =
        returnMeters(dm(), notifier, {{51, u"A"_s}, {-5, u"坏行"_s}, {53, u"C"_s}}, true);
    EXPECT_EQ(r.removedIds, (QList<int>{53, 51}));
    EXPECT_EQ(r.failedCaptions, QStringList{u"坏行"_s});
    EXPECT_TRUE(notifier.messages.last().startsWith(u"归还表失败！共 1 个用户未处理：坏行"_s))
        << notifier.messages.last().toStdString();
    EXPECT_EQ(notifier.questions.last(), u"确定要归还选择的所有表吗?"_s);
    // Both archived customers keep their balance.
    EXPECT_EQ(scalar(u"select group_concat(save_money order by id) from customer_bak where id in (51,53)"_s),
              u"12.00,12.00"_s);
    // Neither returned device is still this company's.
    EXPECT_EQ(scalar(u"select count(*) from tarn.watermeter_info where company_id = %1 and mac_addr in (%2,%3)"_s
                         .arg(company().id())
                         .arg(mac(51))
                         .arg(mac(53))),
              u"0"_s);
}

TEST_F(RegistryDb, HubLifeCycle)
{
    // Fifteen characters: a letter, then the company id zero-padded to 14 digits, cut to the right
    // 15 in case the id is longer. For example, id 7 gives "H00000000000007".
    const QString addr = u"H%1"_s.arg(company().id(), 14, 10, QLatin1Char('0')).right(15);
    const QString held = u"G%1"_s.arg(company().id(), 14, 10, QLatin1Char('0')).right(15);
    // Old rows for both addresses are deleted first. addr starts free with owner 0, and held
    // belongs to the other company.
    ASSERT_TRUE(company().exec(u"delete from tarn.jizhongqi_info where mac_addr in ('%1','%2');"
                               u"insert into tarn.jizhongqi_info(mac_addr,company_id) values ('%1',0),('%2',%3)"_s.arg(
                                   addr, held, QString::number(otherCompany().id()))));
    HubForm f;
    // Fourteen and sixteen characters are both refused with the length message.
    for (const QString& bad : {addr.left(14), addr + u"0"_s}) {
        f.address = bad;
        EXPECT_FALSE(saveHub(dm(), notifier, kHubAdd, f));
        EXPECT_EQ(notifier.messages.last(), u"地址不能为空！或长度不对!"_s);
    }
    // An address already claimed by another company is refused.
    f.address = held;
    EXPECT_FALSE(saveHub(dm(), notifier, kHubAdd, f));
    EXPECT_EQ(notifier.messages.last(), u"地址 %1 的设备已经被添加或不存在！"_s.arg(held));

    // Two workstations of two companies check the same free hub; both checks
    // pass, the later save finds it taken.
    testsupport::Session other(otherCompany());
    RecordingNotifier n2;
    HubForm f2;
    f2.address = addr;
    // The other company's check passes while the hub is still free.
    ASSERT_TRUE(checkHubAddress(other.dm(), n2, f2));
    f.address = addr;
    f.alias = u"一号"_s;
    // This save claims the hub for this company and fills f.id, which the rest of the test uses.
    ASSERT_TRUE(saveHub(dm(), notifier, kHubAdd, f));
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    // The other session's later save fails. The hub stays with this company, and the other
    // company's hub list stays empty.
    EXPECT_FALSE(saveHub(other.dm(), n2, kHubEdit, f2));
    EXPECT_EQ(n2.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(scalar(u"select company_id from tarn.jizhongqi_info where id = %1"_s.arg(f.id)), QString::number(company().id()));
    EXPECT_EQ(scalar(u"select count(*) from %1.jizhongqi_customer"_s.arg(otherCompany().schema())), u"0"_s);

    // Edit reuses the row; a 14-character address is not checked there.
    HubForm e;
    ASSERT_TRUE(loadHub(dm(), f.id, e));
    EXPECT_EQ(e.alias, u"一号"_s);
    e.alias = u"二号"_s;
    // Editing renames the one jizhongqi_customer row instead of adding another.
    EXPECT_TRUE(saveHub(dm(), notifier, kHubEdit, e));
    EXPECT_EQ(scalar(u"select concat_ws('|',alias,count(*)) from jizhongqi_customer"_s), u"二号|1"_s);

    // Relations: month-old ones go first, then all.
    ASSERT_TRUE(company().exec(u"insert into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac,rssi,node_updatetime) values "
                               u"(%1,%2,5,now() - interval 40 day),(%1,%3,5,now())"_s.arg(f.id).arg(mac(61)).arg(mac(62))));
    // With true, only the relation updated 40 days ago is removed and the current one stays; false
    // then removes the rest.
    EXPECT_TRUE(clearHubRelations(dm(), notifier, f.id, e.alias, true));
    EXPECT_EQ(scalar(u"select group_concat(watermeter_mac) from tarn.jizhongqi_watermeter where jizhongqi_id = %1"_s.arg(f.id)),
              QString::number(mac(62)));
    EXPECT_TRUE(clearHubRelations(dm(), notifier, f.id, e.alias, false));
    EXPECT_EQ(scalar(u"select count(*) from tarn.jizhongqi_watermeter where jizhongqi_id = %1"_s.arg(f.id)), u"0"_s);

    // Accepting marks the hub checked, with the session's operator as checkman.
    EXPECT_TRUE(acceptHub(dm(), notifier, f.id, e.alias));
    EXPECT_EQ(scalar(u"select concat_ws('|',is_check,checkman) from jizhongqi_customer"_s),
              u"1|"_s + testsupport::Company::operatorName());

    // Id 0 is refused with a selection message before any question.
    EXPECT_FALSE(deleteHub(dm(), notifier, 0, {}));
    EXPECT_EQ(notifier.messages.last(), u"请选择集中器!"_s);
    // Deletion first asks a question naming the alias, then releases the hub to owner 0.
    EXPECT_TRUE(deleteHub(dm(), notifier, f.id, e.alias));
    EXPECT_EQ(notifier.questions.last(), u"确定要删除集中器:二号 ?"_s);
    EXPECT_EQ(scalar(u"select company_id from tarn.jizhongqi_info where id = %1"_s.arg(f.id)), u"0"_s);
    EXPECT_FALSE(deleteHub(dm(), notifier, f.id, e.alias)) << "nothing deleted, nothing released";
}

TEST_F(RegistryDb, ParameterPad)
{
    // Queue rows of an earlier run on the same server share these addresses.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 71, 72) +
                               u"delete from tarn.command where watermeter_mac = %1"_s.arg(mac(71))));
    // Two more fifteen-character hub addresses of the same shape, both owned by this company.
    const QString h1 = u"P%1"_s.arg(company().id(), 14, 10, QLatin1Char('0')).right(15);
    const QString h2 = u"Q%1"_s.arg(company().id(), 14, 10, QLatin1Char('0')).right(15);
    ASSERT_TRUE(company().exec(u"delete from tarn.jizhongqi_info where mac_addr in ('%1','%2');"
                               u"insert into tarn.jizhongqi_info(mac_addr,company_id) values ('%1',%3),('%2',%3)"_s.arg(
                                   h1, h2, QString::number(company().id()))));
    const int id1 = scalar(u"select id from tarn.jizhongqi_info where mac_addr = '%1'"_s.arg(h1)).toInt();
    const int id2 = scalar(u"select id from tarn.jizhongqi_info where mac_addr = '%1'"_s.arg(h2)).toInt();
    // Only h1 is in this company's hub list. Both hubs heard meter 71 at the same time, h2 with
    // rssi 20 against h1's 10. Meter 72 has no relation at all.
    ASSERT_TRUE(company().exec(u"insert into jizhongqi_customer(jizhongqi_id) values (%1);"
                               u"insert into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac,rssi,node_updatetime) values "
                               u"(%1,%3,10,'2026-01-01 10:00:00'),(%2,%3,20,'2026-01-01 10:00:00')"_s.arg(id1).arg(id2).arg(mac(71))));

    // Text, SQL and format characters, an oversized number and a negative number are each refused
    // by padCommand, which takes no database handle.
    for (const QString& bad : {u"abc"_s, u"1;"_s, u"%s%s"_s, u"99999999"_s, u"-1"_s}) {
        PadInput in;
        in.param = PadParam::Speed;
        in.bw = bad;
        EXPECT_FALSE(padCommand(notifier, kPadMeterMode, in)) << bad.toStdString();
    }
    PadInput in;
    in.param = PadParam::Speed;
    // With bw left empty the speed command is built. Its statement selects 32 first, the cmd value
    // found in the queue row below.
    const auto c = padCommand(notifier, kPadMeterMode, in);
    ASSERT_TRUE(c);
    EXPECT_TRUE(padStatementText(dm(), *c).contains(u"select 32,"_s));
    // Meter 72 has no concentrator, so one of the two is reported as not sent.
    const QString msg = runMeterPad(dm(), *c, {{71, u"A"_s}, {72, u"B"_s}}, true);
    EXPECT_TRUE(msg.startsWith(u"修改参数所有选择的用户：1 个未发送"_s)) << msg.toStdString();
    // Meter 71 gets exactly one row, addressed to h2 even though h2 is not in this company's hub
    // list.
    EXPECT_EQ(scalar(u"select concat_ws('|',count(*),max(jizhongqi_id),max(cmd),max(change_bw),max(change_preamble),max(cmd_type)) "
                     u"from tarn.command where watermeter_mac = %1"_s.arg(mac(71))),
              u"1|%1|32|9|2275|187"_s.arg(id2)) << "the strongest signal on a tie";

    PadInput hub;
    hub.param = PadParam::Interval; // not offered for a concentrator: frequency
    hub.module = true;
    const auto hc = padCommand(notifier, kPadHubMode, hub);
    ASSERT_TRUE(hc);
    // runPad queues one row for a hub in this company's list and none for a hub outside it.
    EXPECT_EQ(runPad(dm(), *hc, id1), 1);
    EXPECT_EQ(runPad(dm(), *hc, id2), 0) << "not one of the company's concentrators";
    EXPECT_EQ(scalar(u"select concat_ws('|',cmd,cmd_type,watermeter_mac,change_switch,change_freq_rx,change_freq_tx) "
                     u"from tarn.command where jizhongqi_id = %1 and cmd_type = 170"_s.arg(id1)),
              u"4|170|3439329279|254|4700|4710"_s);
}

TEST_F(RegistryDb, SubMeterDownload)
{
    // Sub-meters have 32-bit addresses: a range of this company's own.
    const quint64 base = 0xA0000000ULL + quint64(company().id() % 0x8000) * 0x40;
    QString values;
    // Customers 100 to 129 take the block's first 30 addresses; only the first value has no
    // leading comma.
    for (int i = 0; i < 30; ++i)
        values += u"%1(%2,'',%3,'%4')"_s.arg(i ? u","_s : QString()).arg(100 + i).arg(base + i).arg(hex(base + i));
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values "_s + values));
    // memo(from, n) gives n consecutive addresses from base + from, one per line, in the text form
    // a list download takes.
    auto memo = [&](int from, int n) {
        QStringList l;
        for (int i = 0; i < n; ++i) l << collectorHex(base + from + i);
        return l.join(u'\n');
    };
    // The collector takes the last address of the block, apart from the 30 customers.
    const quint64 coll = base + 0x3F;
    // Queue rows left for this collector address on the same server are removed, so the counts
    // below start at zero.
    ASSERT_TRUE(company().exec(u"delete from tarn.command where watermeter_mac = %1"_s.arg(coll)));
    // A collector of the company on one of its concentrators.
    const QString hubAddr = u"C%1"_s.arg(company().id(), 14, 10, QLatin1Char('0')).right(15);
    ASSERT_TRUE(company().exec(u"delete from tarn.jizhongqi_info where mac_addr = '%1';"
                               u"insert into tarn.jizhongqi_info(mac_addr,company_id) values ('%1',%2)"_s.arg(
                                   hubAddr, QString::number(company().id()))));
    const int hub = scalar(u"select id from tarn.jizhongqi_info where mac_addr = '%1'"_s.arg(hubAddr)).toInt();
    // The collector device is set to type 89 and owner 0 whether or not it existed, so
    // saveCollector can claim it. The hub is put in this company's list.
    ASSERT_TRUE(company().exec(u"insert into jizhongqi_customer(jizhongqi_id) values (%1);"
                               u"insert into tarn.watermeter_info(mac_addr,devicetype,company_id) values (%2,89,0) "
                               u"on duplicate key update devicetype = 89, company_id = 0"_s
                                   .arg(hub)
                                   .arg(coll)));
    CollectorForm cf;
    cf.address = collectorHex(coll);
    cf.alias = u"采一"_s;
    // Saving claims the collector for this company, as the next check shows.
    ASSERT_TRUE(saveCollector(dm(), notifier, true, hub, cf));
    EXPECT_EQ(scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(coll)),
              QString::number(company().id()));
    {
        testsupport::Session other(otherCompany());
        RecordingNotifier n2;
        CollectorForm again = cf;
        // From the other company the same collector is now refused.
        EXPECT_FALSE(checkCollectorAddress(other.dm(), n2, again));
        EXPECT_EQ(n2.messages.last(), u"地址 %1 的采集器已经被其他公司添加或不存在！"_s.arg(cf.address));
    }
    SubMeterList list(true, coll, hub);
    // Four refusals follow: too many entries for start 1, a nine-character address, an address
    // outside the company's block, and a repeated one named in the message. The count afterwards
    // shows none of them queued anything.
    EXPECT_FALSE(list.download(dm(), notifier, memo(0, 24), 1, false));
    EXPECT_EQ(notifier.messages.last(), u"超出范围！"_s);
    EXPECT_FALSE(list.download(dm(), notifier, memo(0, 2) + u"\n123456789"_s, 0, false));
    EXPECT_EQ(notifier.messages.last(), u"表地址长度不对！"_s);
    EXPECT_FALSE(list.download(dm(), notifier, memo(0, 2) + u"\nFFFFFFF0"_s, 0, false));
    EXPECT_EQ(notifier.messages.last(), u"不能添加非本公司水表！"_s);
    EXPECT_FALSE(list.download(dm(), notifier, memo(0, 2) + u"\n"_s + memo(1, 1), 0, false));
    EXPECT_EQ(notifier.messages.last(), u"子表地址 %1 重复！"_s.arg(collectorHex(base + 1)));
    EXPECT_EQ(scalar(u"select count(*) from tarn.command where watermeter_mac = %1"_s.arg(coll)), u"0"_s);

    // Twenty-three addresses at start 0 are accepted.
    EXPECT_TRUE(list.download(dm(), notifier, memo(0, 23), 0, false));
    EXPECT_EQ(notifier.messages.last(), u"下载设置完成！"_s);
    // Each row carries four 8-character addresses, so 23 make five rows of 32 characters and one
    // of 24. wait_time grows by 260 per row: 0, 260, 520, 780, 1040, 1300.
    EXPECT_EQ(scalar(u"select group_concat(concat(wait_time,':',length(server_url)) order by id) from tarn.command "
                     u"where watermeter_mac = %1 and change_switch = 164 and jizhongqi_id = %2"_s.arg(coll).arg(hub)),
              u"0:32,260:32,520:32,780:32,1040:32,1300:24"_s);
    // The first row's server_url is the first four addresses joined without separators.
    EXPECT_EQ(scalar(u"select server_url from tarn.command where watermeter_mac = %1 order by id limit 1"_s.arg(coll)),
              memo(0, 4).remove(u'\n'));
    // The stored list holds all 23, at positions 0 to 22.
    EXPECT_EQ(scalar(u"select concat_ws('|',count(*),min(wmindex),max(wmindex)) from collector_watermeter where collector_id = %1"_s
                         .arg(coll)),
              u"23|0|22"_s);
    // current() pairs each position with its address; position 22 holds the last one downloaded.
    EXPECT_EQ(list.current(dm()).value(22).second, collectorHex(base + 22));
    // The collector program works the queue once, and every queued row of this collector must then
    // read status 2.
    ASSERT_TRUE(runCollector());
    EXPECT_EQ(scalar(u"select group_concat(distinct cmd_status) from tarn.command where watermeter_mac = %1"_s.arg(coll)),
              u"2"_s) << "the simulator completes rows addressed to a collector of the concentrator";

    // The sequence byte wraps; clearing writes one 166 row and empties the list.
    list.setSequence(255);
    // Clearing succeeds and the sequence reads 0 afterwards.
    EXPECT_TRUE(list.clear(dm(), notifier));
    EXPECT_EQ(list.sequence(), 0);
    EXPECT_EQ(scalar(u"select wait_time from tarn.command where watermeter_mac = %1 and change_switch = 166"_s.arg(coll)),
              u"65280"_s);
    EXPECT_EQ(scalar(u"select count(*) from collector_watermeter where collector_id = %1"_s.arg(coll)), u"0"_s);

    // The meter variant: 16 at start 0 pass the limit, 16 at start 1 do not;
    // a meter no concentrator heard gets no row.
    SubMeterList meter(false, base + 29);
    EXPECT_FALSE(meter.download(dm(), notifier, memo(0, 16), 1, false));
    EXPECT_EQ(notifier.messages.last(), u"超出范围！"_s);
    // readBack fails for a meter no concentrator heard, with the download failure message.
    EXPECT_FALSE(meter.readBack(dm(), notifier, true));
    EXPECT_EQ(notifier.messages.last(), u"download getalldata failure! "_s);
    // An address above 32 bits makes a list unusable.
    EXPECT_FALSE(SubMeterList(false, 0x100000000ULL).usable());
}

// The server dies part-way through a multi-return. Each return is one
// transaction in the procedure, so after a restart every meter must be either
// wholly returned or wholly as it was; the walk must say it stopped and name
// the meters it did not return.
TEST(RegistryServerDown, KilledServerLeavesEveryMeterReturnedOrUntouched)
{
    // A server of this test's own, so killing it disturbs no other test.
    testdb::PrivateServer server(41);
    // A private server on its own instance, so that killing it affects only this test.
    ASSERT_TRUE(server.start());
    QString out;
    // Installs company 5304 under alias ret1. The password file "-" makes the installer read the
    // password given on standard input.
    ASSERT_TRUE(server.install({u"--alias"_s, u"ret1"_s, u"--company-id"_s, u"5304"_s, u"--account"_s,
                                u"tarn_ret"_s, u"--password-file"_s, u"-"_s},
                               "ret_pw\n", &out))
        << out.toStdString();
    // 600 meters at kBase + id; 5399 owns every fifth device.
    constexpr int kMeters = 600, kOtherCompany = 5399;
    constexpr quint64 kBase = 0x53040000;
    const QString schema = u"tarn_ret1"_s;
    {
        testsupport::RootDb root(schema, server.rootParams());
        ASSERT_TRUE(root.ok());
        // Every fifth device belongs to another company by now: its return
        // must leave that claim alone. Relations point at ids outside the
        // walk, so each meter's rows are its own.
        QString devices, relations, ids;
        // Each id gets a device and two relation rows: one as sum meter over 100000 + id, and one
        // as son of 200000 + id. That is why an untouched meter counts 2 relations. The id also
        // goes into walk_ids, the table the final check walks.
        for (int id = 1; id <= kMeters; ++id) {
            const QString sep = id > 1 ? u","_s : QString();
            devices += sep + u"(%1,%2)"_s.arg(kBase + quint64(id)).arg(id % 5 == 0 ? kOtherCompany : 5304);
            relations += sep + u"(%1,%2),(%3,%1)"_s.arg(id).arg(100000 + id).arg(200000 + id);
            ids += sep + u"(%1)"_s.arg(id);
        }
        ASSERT_TRUE(root.exec(testsupport::priceGroupsSql() + testsupport::customersSql(kBase, 1, kMeters, u"7.50"_s) +
                              u"insert into tarn.watermeter_info(mac_addr,company_id) values "_s + devices +
                              u";insert into meter_relate(summeter_id,sonmeter_id) values "_s + relations +
                              u";create table walk_ids(id int primary key);insert into walk_ids values "_s + ids));
    }

    QTemporaryDir dir;
    // A client with its own temporary directory, connected as the installed account. The user name
    // "op" is what the archive check expects in ctrluser.
    TDM_TWO dm(dir.path());
    dm.setconnectiondef(u"127.0.0.1"_s, u"tarn_ret"_s, u"ret_pw"_s, schema, server.port());
    dm.globaluserid = 3;
    dm.globalusername = u"op"_s;
    QList<ReturnTarget> targets;
    // Captions "M1" to "M600" let the failure message be checked meter by meter.
    for (int id = 1; id <= kMeters; ++id) targets.append({id, u"M"_s + QString::number(id)});

    // Kill the server once a hundred meters are archived, while the walk
    // runs on in this thread.
    std::atomic_bool walkDone{false}, killed{false};
    // Polls the archive count every 2 ms over a separate root connection and kills the server once
    // it reaches 100. It gives up silently if its own query fails or the walk ends first; killed
    // records whether the kill happened.
    std::thread killer([&] {
        db::Connection c;
        if (!c.open(server.rootParams(schema))) return;
        while (!walkDone) {
            db::ResultSet rs;
            if (c.exec(u"select count(*) from customer_bak"_s, &rs) != db::Status::Ok) return;
            if (rs.rowCount() == 1 && rs.text(0, 0).toInt() >= 100) {
                server.kill();
                killed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    RecordingNotifier n;
    // The walk runs in this thread with confirmation and returns once a call is lost.
    const ReturnOutcome r = returnMeters(dm, n, targets, true);
    // Set only after the walk returns, so the killer's loop ends even when the threshold was never
    // reached.
    walkDone = true;
    killer.join();
    ASSERT_TRUE(killed) << "the walk ended before the server was killed";

    // The walk goes from the last meter down: the returned ones are the top
    // of the list, then it stops at the first lost call and names the rest.
    // The hundredth may have committed with its answer lost to the kill.
    const int done = int(r.removedIds.size());
    // The hundredth archive row may be the one whose answer the kill swallowed, so only 99
    // reported returns are guaranteed.
    ASSERT_GE(done, 99);
    ASSERT_LT(done, kMeters);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(int(r.failedCaptions.size()), kMeters - done);
    // removedIds runs 600, 599 and so on downwards; failedCaptions runs from the meter the walk
    // died on down to M1. For example, done = 100 gives interrupted = 500, removedIds 600 to 501,
    // and failedCaptions "M500" to "M1".
    for (int k = 0; k < done; ++k) ASSERT_EQ(r.removedIds[k], kMeters - k);
    for (int k = 0; k < kMeters - done; ++k)
        ASSERT_EQ(r.failedCaptions[k], u"M"_s + QString::number(kMeters - done - k));
    const int interrupted = kMeters - done;
    ASSERT_FALSE(n.messages.isEmpty());
    // The message gives the number left unprocessed and starts its list with the interrupted meter
    // followed by a full-width comma. It ends with the number returned and the connection-loss
    // note.
    EXPECT_TRUE(n.messages.last().startsWith(u"归还表失败！共 %1 个用户未处理：M%2，"_s.arg(kMeters - done)
                                                 .arg(interrupted)))
        << n.messages.last().toStdString();
    EXPECT_TRUE(n.messages.last().contains(u"；已归还 %1 个表。（数据库连接中断）"_s.arg(done)))
        << n.messages.last().toStdString();

    // The server restarts on the same data, so the state the kill left can be read.
    ASSERT_TRUE(server.start());
    testsupport::RootDb root(schema, server.rootParams());
    ASSERT_TRUE(root.ok());
    // For each walked id the query reads five things. Is the customer still there with balance
    // 7.50 and charge id "T" + id? Is there an archive row with the same balance, charge id and
    // operator? How many relation rows remain? Is there a log row of type 692 with the old
    // address? And who owns the device?
    const db::ResultSet rs = root.rows(
        u"select w.id,"
        u"(select count(*) from customer c where c.id = w.id and c.save_money = 7.50 and c.charge_id = concat('T',w.id)),"
        u"(select count(*) from customer_bak b where b.id = w.id and b.save_money = 7.50 and b.charge_id = concat('T',w.id)"
        u" and b.ctrluser = 'op'),"
        u"(select count(*) from meter_relate m where m.summeter_id = w.id or m.sonmeter_id = w.id),"
        u"(select count(*) from customer_log l where l.customer_id = w.id and l.ctrltype = 692 and l.oldmac_addr = %1 + w.id),"
        u"(select company_id from tarn.watermeter_info d where d.mac_addr = %1 + w.id) "
        u"from walk_ids w order by w.id"_s.arg(kBase));
    ASSERT_EQ(rs.rowCount(), kMeters);
    int returned = 0;
    for (int row = 0; row < kMeters; ++row) {
        const int id = rs.text(row, 0).toInt();
        const QString ownerBefore = QString::number(id % 5 == 0 ? kOtherCompany : 5304);
        const QString state = QStringList{rs.text(row, 1), rs.text(row, 2), rs.text(row, 3), rs.text(row, 4),
                                          rs.text(row, 5)}
                                  .join(u'|');
        // customer, archive, relations, log, device owner
        const QString untouched = u"1|0|2|0|"_s + ownerBefore;
        // Untouched means customer present, no archive, both relations, no log and owner
        // unchanged. Wholly returned is the reverse, with the device freed to 0 unless another
        // company owns it, whose claim must stay.
        const QString whollyReturned = u"0|1|0|1|"_s + (id % 5 == 0 ? ownerBefore : u"0"_s);
        // Meters above interrupted were reported returned. Meters below it were never tried, since
        // the walk goes downwards.
        if (id > interrupted) {
            EXPECT_EQ(state, whollyReturned) << "meter " << id << " was reported returned";
        } else if (id < interrupted) {
            EXPECT_EQ(state, untouched) << "meter " << id << " was never tried";
        } else {
            // The call the server died in: either outcome, but not a mix.
            EXPECT_TRUE(state == untouched || state == whollyReturned) << "meter " << id << ": " << state.toStdString();
        }
        if (state == whollyReturned) ++returned;
    }
    // The on-disk count must be done or done + 1; the extra one is the interrupted meter when its
    // commit landed.
    EXPECT_GE(returned, done);
    EXPECT_LE(returned, done + 1);
}

} // namespace
