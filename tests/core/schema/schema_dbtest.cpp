// The database side as the client sees it: the views and their columns, the
// company function, the client account's rights, the demonstration data, the
// area tree counts and exact comparison of hexadecimal addresses.
#include "db/connection.h"
#include "support/company.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Number of paying accounts the demonstration install is asked for. The demo test expects exactly
// this many customers with a non-empty charge_id, and the client account test expects more company
// devices than this, because free meters add to them.
constexpr int kCustomers = 300;

// Runs database/install with `input` on its standard input; returns its exit
// code (-1 when it did not finish) and its output.
int runInstall(const QStringList& args, QString* output = nullptr, const QByteArray& input = {})
{
    // One process per call. Nothing is shared between calls except the lock file that flock takes.
    QProcess p;
    // Standard output and standard error go into one stream. That lets callers search a single
    // text: RefusesBadArguments needs it non-empty, and the recreate test looks for "--recreate"
    // in it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Installs touch the shared schema; tests running at once take turns.
    p.start(u"flock"_s, QStringList{testdb::serverDir() + u".install.lock"_s,
                                    testenv::sourceDir() + u"/database/install"_s, u"--server"_s,
                                    testdb::serverDir()} +
                            args);
    // The input is written before the channel closes. This is how `--password-file -` receives a
    // password, such as the quoted one in the account test or "x\n" in RefusesBadArguments.
    p.write(input);
    // Closing standard input gives the script end of input, so a script that reads standard input
    // to its end is not left waiting until the timeout.
    p.closeWriteChannel();
    // The wait is 300000 ms, five minutes. A timeout or a crash counts as not done, and the call
    // then returns -1 instead of an exit code.
    const bool done = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit;
    // The output is read whether or not the process finished in time, so a failed assertion can
    // still print what the script wrote.
    if (output) *output = QString::fromUtf8(p.readAll());
    return done ? p.exitCode() : -1;
}

// Shared fixture for the tests that read the demonstration company. The suite installs that
// company once, and every test then gets its own root connection whose default schema is the
// company's.
class SchemaDb : public testsupport::CompanyTest
{
protected:
    // Runs once before the first test of the suite. Every test therefore reads the same
    // demonstration data, and tests that add rows must remove them again.
    static void SetUpTestSuite()
    {
        // The demonstration data end yesterday as the install saw it.
        installDay = QDate::currentDate();
        // The demo install uses kCustomers paying accounts. An ASSERT here only leaves
        // SetUpTestSuite. Whether the tests still run after it fails is up to gtest.
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, QString::number(kCustomers)}));
    }

    // The base SetUp runs first, because company() must be ready before its schema name can be
    // read.
    void SetUp() override
    {
        CompanyTest::SetUp();
        schemaName = company().schema();
        // The connection is opened with the company schema as default. Unqualified names such as
        // customer or get_company_id() therefore resolve to the company's objects, while shared
        // objects are written as tarn.x.
        ASSERT_TRUE(root.open(testdb::rootParams(schemaName))) << root.lastError().toStdString();
        // Applied to each fresh root connection before any test statement runs.
        testdb::allowScripts(root);
    }

    QString schemaName; // the suite's company

    // Static so that the static SetUpTestSuite can set it. It is recorded just before the install,
    // and the date check accepts either that day or the test day, which covers a run that crosses
    // midnight.
    static inline QDate installDay;

    // Uses EXPECT rather than ASSERT. A failing statement is recorded together with its SQL text,
    // and the caller still gets a result set, which may be empty, so the test goes on.
    db::ResultSet rows(const QString& sqlText)
    {
        db::ResultSet r;
        EXPECT_EQ(root.exec(sqlText, &r), db::Status::Ok) << root.lastError().toStdString() << "\n"
                                                           << sqlText.toStdString();
        return r;
    }
    // Returns the first column of the first row as text. Counts are therefore compared as strings
    // such as "8" or converted with toInt().
    QString scalar(const QString& sqlText)
    {
        const db::ResultSet r = rows(sqlText);
        // "<no row>" marks an empty result. toInt() on it yields 0, so an EXPECT_GT(..., 0) on a
        // query that returns nothing fails, and HexAddressesCompareExactly asserts against it
        // directly.
        return r.rowCount() > 0 ? r.text(0, 0) : u"<no row>"_s;
    }
    // For statements that return no rows. AreaTreeCountsAccounts passes several statements
    // separated by semicolons in one string.
    void exec(const QString& sqlText)
    {
        EXPECT_EQ(root.exec(sqlText), db::Status::Ok) << root.lastError().toStdString() << "\n"
                                                      << sqlText.toStdString();
    }

    // Root connection to the company schema. It is reopened by SetUp for every test.
    db::Connection root;
};

// Each view must have at least the listed columns, compared in lower case; extra columns are
// allowed. The final union check also needs the two reading views to have the same column count,
// since the union fails otherwise, and needs no row to appear in both, since union drops
// duplicates and the count would then be smaller than the sum.
TEST_F(SchemaDb, ViewsHaveEveryColumnTheClientReads)
{
    // The names are separated by single spaces and split on u' '. A doubled space would yield an
    // empty name that no column matches.
    const QString customerCols =
        u"id name charge_id watermeter_logic watermeter_mac building_id house_id building_name house_name rssi "
        u"meter_reader_no ton payment_ton month_start_ton last_ton last_ton_date lastreaddata cardnumber mobile "
        u"phone address email buildtime inserttime is_check checkman checktime has_switch switch_status caliber "
        u"rate change_times install_position memo node_updatetime addtime name2 cardnumber2 mobile2 save_money "
        u"payment_type auto_updatetime curperiodmoney curperiodcharge wwpaccountid flowlimitalarm reserve1 "
        u"basetable_id persons version serialno payments_id sumcharge metertype server_updatetime"_s;
    const QString treeCols =
        u"building_id house_id building_name house_name read_freq building_ischeck house_ischeck region counts"_s;
    const QString logCols = u"id customer_id mac_addr jizhongqi_id name charge_id install_position ton freq_rx "
                            u"freq_tx switch_status battery rssi pin_status alias node_updatetime server_updatetime"_s;
    // One row per view with its schema. All rows use the company schema except the last, which
    // reads the shared tarn schema.
    const struct
    {
        QString schema, view, columns;
    } cases[] = {
        {schemaName, u"customer_info"_s, customerCols},
        {schemaName, u"customer_info_check"_s, customerCols},
        {schemaName, u"building_tree"_s, treeCols},
        {schemaName, u"building_tree_check"_s, treeCols},
        {schemaName, u"payment_view"_s,
         u"groupid valid_step ton_step1 ton_step2 ton_step3 ton_step4 ton_step5 rate_step1 rate_step2 rate_step3 "
         u"rate_step4 rate_step5 startdate enddate"_s},
        {schemaName, u"jizhongqi_view"_s,
         u"id jizhongqi_id alias mac_addr is_online is_check rssi msg_count_max uart_msg_count voltage addtime "
         u"node_updatetime install_pos install_date phonenumber charge_start charge_end iccid memo freq_rx freq_tx "
         u"bw factor preamble mcc mnc lac cell_id checkman checktime"_s},
        {schemaName, u"jizhongqi_count"_s, u"jizhongqi_id counts"_s},
        {schemaName, u"watermeter_view"_s,
         u"mac_addr ton switch_status pin_status bw factor preamble freq_rx freq_tx waittime battery addtime "
         u"company_id watermeter_logic rssi rssi_count"_s},
        {schemaName, u"watermeter_log_view"_s, logCols},
        {schemaName, u"watermeter_log_history_view"_s, logCols},
        {u"tarn"_s, u"jizhongqi_watermeter_online_view"_s,
         u"jizhongqi_id watermeter_mac rssi node_updatetime server_updatetime is_online"_s},
    };
    for (const auto& c : cases) {
        // column_name is lowered so that the lower-case lists match whatever case the view uses;
        // table_name is compared as written.
        const db::ResultSet r = rows(u"select lower(column_name) from information_schema.columns where table_schema = '"_s +
                                     c.schema + u"' and table_name = '"_s + c.view + u"'"_s);
        QSet<QString> have;
        // A set of the columns present, so each listed name is looked up once.
        for (int i = 0; i < r.rowCount(); ++i) have.insert(r.text(i, 0));
        // Every missing column is reported on its own line, naming the view.
        for (const QString& col : c.columns.split(u' '))
            EXPECT_TRUE(have.contains(col)) << c.view.toStdString() << " lacks " << col.toStdString();
        // Every view can be read (a view over a dropped column fails only when used).
        rows(u"select * from "_s + c.schema + u"."_s + c.view + u" limit 1"_s);
    }
    // The current and archived reading views are united by "select * ... union select * ...".
    EXPECT_EQ(scalar(u"select count(*) from (select * from watermeter_log_view union "
                     u"select * from watermeter_log_history_view) u"_s).toInt(),
              scalar(u"select count(*) from watermeter_log_view"_s).toInt() +
                  scalar(u"select count(*) from watermeter_log_history_view"_s).toInt());
}

// Statements of the client that join tables and views without qualifying
// every column: they run only while no joined object repeats those names.
TEST_F(SchemaDb, ClientJoinStatementsAreUnambiguous)
{
    // The statements are run as the client sends them. One that names a column found in two joined
    // objects fails with an ambiguity error. The wide date range only has to parse, and the
    // statement that starts with explain plans the multi-table update, so its column names are
    // resolved without any row being changed.
    const char16_t* statements[] = {
        u"select *,counts from jizhongqi_view left join jizhongqi_count on jizhongqi_count.jizhongqi_id ="
        u" jizhongqi_view.jizhongqi_id  order by alias, mac_addr",
        u"select name,mobile,charge_id,watermeter_logic as meter_macaddr, (endton - ifnull(startton,0))/rate as tons,"
        u"endton,ifnull(startton,0) as startton,usedate from tarn.meter_daylog inner join customer on"
        u" (customer.watermeter_mac = tarn.meter_daylog.meter_macaddr) where ifstop = 0 and usedate between"
        u" '2020-01-01' and '2099-01-01' and id = 3",
        u"select sum(endton - ifnull(startton,0))/rate as tons,watermeter_logic,name,mobile,charge_id from"
        u" tarn.meter_daylog inner join customer on (tarn.meter_daylog.meter_macaddr = customer.watermeter_mac)"
        u" where ifstop = 0 and usedate between '2020-01-01' and '2099-01-01' and company_id = GET_COMPANY_ID()"
        u" group by meter_macaddr",
        u"select building_id,name,sum(tons) as tons,count(*) as counts from (select building_id,sum(endton -"
        u" ifnull(startton,0))/rate as tons,ifnull(building_name,'未分小区') as name from tarn.meter_daylog inner join"
        u" customer_info_check on (tarn.meter_daylog.meter_macaddr = customer_info_check.watermeter_mac) where"
        u" ifstop = 0 and usedate between '2020-01-01' and '2099-01-01' and ifnull(metertype,0) <> 1 group by"
        u" watermeter_mac) as a group by building_id",
        u"select id,watermeter_logic,charge_id,name,node_updatetime,address,install_position,meter_reader_no,"
        u"switch_status, temptable.tons/rate as tons from (select meter_macaddr,sum(endton - ifnull(startton,0)) as"
        u" tons from tarn.meter_daylog where ifstop = 0 and usedate between '2020-01-01' and '2099-01-01' group by"
        u" meter_macaddr ) as temptable inner join customer_info on (temptable.meter_macaddr ="
        u" customer_info.watermeter_mac) where charge_id is not null and charge_id <> '' and temptable.tons >= rate*2",
        u"select * from (select a.*,b.usedate as node_updatetime,CAST((b.endton/a.rate) AS DECIMAL(10,2)) AS ton from"
        u" customer as a inner join tarn.meter_daylog as b on (a.watermeter_mac = b.meter_macaddr) where a.charge_id"
        u" is not null and a.charge_id <> '' and b.usedate = curdate() - interval 1 day) as c",
        u"select watermeter_logic from customer left join tarn.watermeter_info on (tarn.watermeter_info.mac_addr ="
        u" customer.watermeter_mac) where watermeter_logic in ('1') and company_id = GET_COMPANY_ID()",
        u"explain update customer inner join tarn.watermeter_info on (customer.watermeter_mac ="
        u" tarn.watermeter_info.mac_addr) set customer.save_money = sumcharge,last_ton = tarn.watermeter_info.ton,"
        u"last_ton_date = current_date(),customer.month_start_ton = tarn.watermeter_info.ton,auto_updatetime = now(),"
        u"is_check = 1,checkman = 'x',checktime='2024-01-01' where id > 0 and house_id = 1 and (is_check = 0 or"
        u" is_check is null)",
        u"select id,groupname,user_id from tarn.my_groups left join (select * from tarn.my_group_users where user_id"
        u" = 1) as temp on (tarn.my_groups.id = temp.group_id)",
        u"select id,tarn.my_users.username as groupname,temp.group_id as user_id from tarn.my_users left join (select"
        u" * from tarn.my_group_users where group_id = 1) as temp on (tarn.my_users.id = temp.user_id)",
        u"select c.name as areaname,sum(ifnull(change_money,0)) as charge_moneys,sum(ifnull(change_ton,0)) as"
        u" change_tons,count(*) as counts,house_id from payment_log as a inner join customer as b on (a.customer_id"
        u" = b.id) inner join house as c on (b.house_id = c.id) where b.building_id = 1 group by b.house_id",
        u"select meterreadcheck.*,customer_info.name,customer_info.charge_id,customer_info.watermeter_logic,"
        u"customer_info.lastreaddata,customer_info.node_updatetime from meterreadcheck left join customer_info on"
        u" (meterreadcheck.mac_addr = customer_info.watermeter_mac) where meterreadcheck.id > 0 and isenddeal = 0",
        u"select customer.watermeter_logic,customer.name,customer.charge_id,notify_log.*  from notify_log left join"
        u" customer on (notify_log.watermeter_mac = customer.watermeter_mac)  where  editdate = date(now())",
        u"select customer_log.*, customer.charge_id, customer.name,customer.watermeter_logic from customer_log left"
        u" join customer on customer_log.customer_id = customer.id where ctrltime between '2020-01-01' and"
        u" '2099-01-01' order by ctrltime desc",
        u"select except_log.*,customer.watermeter_logic,customer.name,customer.mobile, customer.charge_id,"
        u" customer.address, customer.install_position, customer.meter_reader_no from except_log inner join customer"
        u" on (except_log.customer_id = customer.id) where except_log.id > 0 and isdealed = 0",
        u"select c.*,b.valid_step,b.ton_step1,b.rate_step1 from customer as a inner join payment_view as b on"
        u" (a.payments_id = b.groupid) inner join payment_log as c on (a.id = c.customer_id) where a.id = 1 and"
        u" c.change_datetime between b.startdate and b.enddate order by c.id desc limit 1",
        u"select 2,'admin',5,0,jizhongqi_id,now(),187, watermeter_mac from `tarn`.`jizhongqi_watermeter_online_view`"
        u" where watermeter_mac = conv('1',16,10) and is_online = 1 order by node_updatetime desc,rssi desc limit 1",
    };
    // Each statement runs on the root connection with a result set attached. On failure the
    // message shows the server error and the statement text.
    for (const char16_t* s : statements) {
        db::ResultSet r;
        // Only the status is checked; the rows returned are not.
        EXPECT_EQ(root.exec(QString::fromUtf16(s), &r), db::Status::Ok)
            << root.lastError().toStdString() << "\n" << QString::fromUtf16(s).toStdString();
    }
}

// get_company_id() must return the id of the suite's company, whether it is called unqualified or
// qualified with the schema.
TEST_F(SchemaDb, CompanyIsRegisteredWithItsFunction)
{
    // Text form of the id, because scalar returns text.
    const QString id = QString::number(company().id());
    // Resolves through the default schema of the root connection.
    EXPECT_EQ(scalar(u"select get_company_id()"_s), id);
    // Called qualified with the schema, as the login does.
    EXPECT_EQ(scalar(u"select "_s + schemaName + u".get_company_id()"_s), id);
    // concat_ws joins the company name, its prepayment flag and its vendor id, so "<name>,1,1"
    // means a prepayment company linked to vendor 1. Without a matching vendors_company row the
    // join returns no row, and the comparison fails against "<no row>".
    EXPECT_EQ(scalar(u"select concat_ws(',', a.name, a.isprepayment, b.vendorid) from tarn.company a"
                     u" join tarn.vendors_company b on b.companyid = a.id where a.id = get_company_id()"_s),
              company().name() + u",1,1"_s);
}

// The account is made by the install script. It must read and write data and create temporary
// tables and events in the company schema, and every statement in the refused list must fail.
TEST_F(SchemaDb, ClientAccountReadsAndWritesButChangesNoSchema)
{
    // An account made with a password that needs quoting.
    const QString password = u"p'w\"d\\x 1"_s;
    // Collects the install output so that a failed assertion can print it.
    QString out;
    // `--password-file -` makes the script read the password from standard input. The trailing
    // newline ends the line, and the account can log in only if that newline is not kept as part
    // of the password.
    ASSERT_EQ(runInstall({u"--shared-only"_s, u"--account"_s, u"schema_probe"_s, u"--password-file"_s, u"-"_s}, &out,
                         password.toUtf8() + '\n'),
              0)
        << out.toStdString();
    // Client parameters for the company schema, with the user and password replaced by the new
    // account's.
    db::ConnParams p = testdb::clientParams(schemaName);
    p.user = u"schema_probe"_s;
    p.password = password;
    db::Connection c;
    // ASSERT, because every later statement needs this connection.
    ASSERT_TRUE(c.open(p)) << c.lastError().toStdString();

    db::ResultSet r;
    // Counts the company's devices in the shared table. The function resolves through the client
    // connection's schema.
    EXPECT_EQ(c.exec(u"select count(*) from tarn.watermeter_info where company_id = get_company_id()"_s, &r),
              db::Status::Ok);
    // The count is larger than kCustomers because free meters are company devices too. The demo
    // test checks that every customer meter is in watermeter_info with this company id.
    EXPECT_GT(r.toInt64(0, 0), kCustomers);
    EXPECT_EQ(c.exec(u"select count(*) from customer_info"_s, &r), db::Status::Ok);
    // The row with errorid 999 is left in error_log. That table must exist later for the check at
    // the end of the refused list.
    EXPECT_EQ(c.exec(u"insert into error_log(workno,errormemo,errorid) values('probe','x',999)"_s), db::Status::Ok);
    EXPECT_EQ(c.exec(u"create temporary table probe_tmp (i int)"_s), db::Status::Ok);
    // A settlement run schedules a one-off event in the company schema.
    EXPECT_EQ(c.exec(u"create event probe_ev on schedule at current_timestamp + interval 1 hour"
                     u" do delete from error_log where id < 0"_s),
              db::Status::Ok)
        << c.lastError().toStdString();
    // Drops the event again so that nothing is scheduled after the test.
    EXPECT_EQ(c.exec(u"drop event probe_ev"_s), db::Status::Ok);

    // Schema changes in the company and tarn schemas, routine creation, drops, truncate, user
    // management, grants, and reading the mysql system schema must all be denied to the client
    // account.
    const QString refused[] = {
        u"create table probe (i int)"_s,
        u"create table tarn.probe (i int)"_s,
        u"create event tarn.probe_ev on schedule at current_timestamp + interval 1 hour do select 1"_s,
        u"create procedure probe() select 1"_s,
        u"drop table error_log"_s,
        u"drop view customer_info"_s,
        u"drop function get_company_id"_s,
        u"drop database "_s + schemaName,
        u"alter table customer add column probe int"_s,
        u"truncate table error_log"_s,
        u"create user probe2 identified by 'x'"_s,
        u"grant all on *.* to 'schema_probe'@'127.0.0.1'"_s,
        u"select count(*) from mysql.user"_s,
    };
    // Each statement must fail, not merely return no rows. A statement that wrongly succeeds is
    // reported with its SQL text.
    for (const QString& s : refused) EXPECT_EQ(c.exec(s), db::Status::Failed) << s.toStdString();
    // Exactly one of probe and error_log exists in the company schema. probe was not created and
    // error_log was not dropped; either event would change the count from 1.
    EXPECT_EQ(scalar(u"select count(*) from information_schema.tables where table_schema = '"_s + schemaName +
                     u"' and table_name in ('probe','error_log')"_s),
              u"1"_s);

    // Running --account again changes the password of the existing account.
    QTemporaryDir dir;
    // The file lives in a temporary directory that is removed when dir goes out of scope.
    QFile pwFile(dir.filePath(u"pw"_s));
    ASSERT_TRUE(pwFile.open(QIODevice::WriteOnly));
    // The line ends with CRLF while the new password is "second", so the script must strip both \r
    // and \n.
    pwFile.write("second\r\n");
    pwFile.close();
    // A second run with the same account name must succeed and change the existing password
    // instead of failing.
    ASSERT_EQ(runInstall({u"--shared-only"_s, u"--account"_s, u"schema_probe"_s, u"--password-file"_s,
                          pwFile.fileName()},
                         &out),
              0)
        << out.toStdString();
    // A new connection that still uses the old password in p. It must be refused before the same
    // object is opened with "second".
    db::Connection old;
    EXPECT_FALSE(old.open(p));
    p.password = u"second"_s;
    EXPECT_TRUE(old.open(p)) << old.lastError().toStdString();
}

// Checks the demonstration data of the suite install: the counts of accounts, areas and blocks,
// the daily readings, the device rows, the money and the operators.
TEST_F(SchemaDb, DemoDataIsCompleteAndConsistent)
{
    // Paying accounts are the customers with a non-empty charge_id, and there are exactly
    // kCustomers of them.
    EXPECT_EQ(scalar(u"select count(*) from customer where charge_id <> ''"_s).toInt(), kCustomers);
    EXPECT_GT(scalar(u"select count(*) from customer where charge_id = ''"_s).toInt(), 0); // free meters
    // building holds the areas and house the blocks, as the tree test uses them: 8 areas and 48
    // blocks.
    EXPECT_EQ(scalar(u"select count(*) from building"_s), u"8"_s);
    EXPECT_EQ(scalar(u"select count(*) from house"_s), u"48"_s);
    // 60 days of totals, ending yesterday; a meter that fell silent stops early.
    EXPECT_EQ(scalar(u"select concat_ws(',', count(distinct d.usedate), datediff(max(d.usedate), min(d.usedate)),"
                     u" max(d.usedate) between '%1' - interval 1 day and curdate() - interval 1 day)"
                     u" from tarn.meter_daylog d join customer c on c.watermeter_mac = d.meter_macaddr"
                     u" where d.ifstop = 0"_s.arg(installDay.toString(Qt::ISODate))),
              u"60,59,1"_s);
    // Every paying account has between 57 and 60 daily rows with ifstop = 0, so a silent meter
    // loses at most 3 days.
    EXPECT_EQ(scalar(u"select count(*) from customer c where c.charge_id <> '' and (select count(*)"
                     u" from tarn.meter_daylog d where d.meter_macaddr = c.watermeter_mac and d.ifstop = 0)"
                     u" not between 57 and 60"_s),
              u"0"_s);
    // Finds any paying account with all 60 days and returns its count, 60. If there is none the
    // query returns no row, "<no row>".toInt() is 0, and the check fails.
    EXPECT_GT(scalar(u"select count(*) from customer c join tarn.meter_daylog d on d.meter_macaddr = c.watermeter_mac"
                     u" where d.ifstop = 0 group by c.id having count(*) = 60 limit 1"_s)
                  .toInt(),
              0);
    // Every meter of an account is a device of the company with reports.
    EXPECT_EQ(scalar(u"select count(*) from customer c left join tarn.watermeter_info w on w.mac_addr = c.watermeter_mac"
                     u" where w.company_id is null or w.company_id <> get_company_id()"_s),
              u"0"_s);
    // Every paying account shows a last reading through customer_info.
    EXPECT_EQ(scalar(u"select count(*) from customer_info where charge_id <> '' and lastreaddata is null"_s), u"0"_s);
    EXPECT_GT(scalar(u"select count(*) from watermeter_log_history_view"_s).toInt(), 0);
    // NB meters: addresses above 2^32, each with its module row.
    EXPECT_EQ(scalar(u"select count(*) from customer c where c.watermeter_mac > 4294967296 and not exists"
                     u" (select 1 from tarn.jizhongqi_info j where j.iccid = c.watermeter_logic)"_s),
              u"0"_s);
    // Makes sure the preceding NB check had at least one meter above 2^32 to test.
    EXPECT_GT(scalar(u"select count(*) from customer where watermeter_mac > 4294967296"_s).toInt(), 0);
    // Money: the ledger adds up to each account's total, and the balance is
    // that total less the settled fees and the current period's fee.
    EXPECT_EQ(scalar(u"select count(*) from customer c left join (select customer_id, sum(change_money) s,"
                     u" sum(change_ton) t from payment_log group by customer_id) p on p.customer_id = c.id"
                     u" left join (select customer_id, sum(payment_money + other_money) m from billing"
                     u" group by customer_id) b on b.customer_id = c.id"
                     u" where c.sumcharge <> ifnull(p.s, 0) or c.sum_charge_tons <> ifnull(p.t, 0)"
                     u" or c.save_money <> c.sumcharge - ifnull(b.m, 0) - c.curperiodmoney"_s),
              u"0"_s);
    // The money check needs rows here. For example, sumcharge 100 with billed payment_money plus
    // other_money of 30 and a curperiodmoney of 5 must give save_money 65.
    EXPECT_GT(scalar(u"select count(*) from billing"_s).toInt(), 0);
    EXPECT_GT(scalar(u"select count(*) from payment_log"_s).toInt(), 0);
    // The comparison yields 1 when selfparams row 1 holds the largest charge_id of any customer.
    EXPECT_EQ(scalar(u"select lastchargeid = (select max(charge_id) from customer) from selfparams where id = 1"_s),
              u"1"_s);
    // Hubs, relations, collectors, master meters, schemes, exceptions.
    EXPECT_GT(scalar(u"select count(*) from jizhongqi_view"_s).toInt(), 0);
    // The per-hub counts add up to the number of hub-meter links whose hub belongs to the company.
    EXPECT_EQ(scalar(u"select sum(counts) from jizhongqi_count"_s),
              scalar(u"select count(*) from tarn.jizhongqi_watermeter w join jizhongqi_customer j"
                     u" on j.jizhongqi_id = w.jizhongqi_id"_s));
    EXPECT_GT(scalar(u"select count(*) from collector_watermeter"_s).toInt(), 0);
    EXPECT_GT(scalar(u"select count(*) from meter_relate"_s).toInt(), 0);
    // At least one tariff scheme is valid at the current time.
    EXPECT_GT(scalar(u"select count(*) from payment_view where now() between startdate and enddate"_s).toInt(), 0);
    EXPECT_GT(scalar(u"select count(*) from except_log where isdealed = 0"_s).toInt(), 0);
    // Operators: an administrator with every flag and a restricted operator in a group.
    EXPECT_EQ(scalar(u"select concat_ws(',', isadmin, isvalid, auths = repeat('1', 65), password like '$argon2id$%')"
                     u" from tarn.my_users where company_id = get_company_id() and loginname = 'admin'"_s),
              u"1,1,1,1"_s);
    // The operator is not an administrator, is valid, has an argon2id hash and belongs to exactly
    // one group, since count(g.group_id) counts its group links.
    EXPECT_EQ(scalar(u"select concat_ws(',', u.isadmin, u.isvalid, u.password like '$argon2id$%', count(g.group_id))"
                     u" from tarn.my_users u join tarn.my_group_users g on g.user_id = u.id"
                     u" where u.company_id = get_company_id() and u.loginname = 'operator'"_s),
              u"0,1,1,1"_s);
}

// The tree has one row per area and block in ascending order. counts holds the paying accounts of
// the area, house_counts those of the block, and an area without blocks shows block 0.
TEST_F(SchemaDb, AreaTreeCountsAccounts)
{
    // An area without blocks, holding one account and one free meter.
    exec(u"insert into building(id,name,is_check) values (900,'无楼栋小区',1);"
         u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,building_id) values"
         u" (9001,'T9001',9001,'2329',900),(9002,'',9002,'232A',900)"_s);

    // Read after the insert, so area 900 must appear.
    const db::ResultSet t = rows(u"select building_id, house_id, counts, house_counts from building_tree"_s);
    ASSERT_GT(t.rowCount(), 0);
    // The expected counts come straight from customer, counting paying accounts only. Free meters
    // such as 9002 are not counted.
    const db::ResultSet accounts = rows(u"select building_id, house_id, count(*) from customer where charge_id <> ''"
                                        u" group by building_id, house_id"_s);
    // perBlock is keyed "area/block" and perArea by the area's text. value() returns 0 for a
    // missing key, so a tree row whose area or block has no paying accounts must show 0.
    QHash<QString, qint64> perBlock, perArea;
    for (int i = 0; i < accounts.rowCount(); ++i) {
        perBlock[accounts.text(i, 0) + u'/' + accounts.text(i, 1)] += accounts.toInt64(i, 2);
        perArea[accounts.text(i, 0)] += accounts.toInt64(i, 2);
    }
    // Starting at -1 puts any first row in order.
    qint64 prevArea = -1, prevHouse = -1;
    bool sawEmptyArea = false;
    for (int i = 0; i < t.rowCount(); ++i) {
        const qint64 area = t.toInt64(i, 0), house = t.toInt64(i, 1);
        // Strictly ascending by (area, block), which also rejects a row that repeats an earlier
        // one.
        EXPECT_TRUE(area > prevArea || (area == prevArea && house > prevHouse)) << "row " << i << " out of order";
        prevArea = area;
        prevHouse = house;
        EXPECT_EQ(t.toInt64(i, 2), perArea.value(t.text(i, 0))) << "area " << area;
        EXPECT_EQ(t.toInt64(i, 3), perBlock.value(t.text(i, 0) + u'/' + t.text(i, 1))) << "block " << house;
        // Area 900 lists block 0 and a count of 1. Only 9001 counts, because 9002 has an empty
        // charge_id.
        if (area == 900) {
            sawEmptyArea = true;
            EXPECT_EQ(house, 0);
            EXPECT_EQ(t.toInt64(i, 2), 1);
        }
    }
    // Fails if the area without blocks was left out of the tree.
    EXPECT_TRUE(sawEmptyArea);
    // building_tree_check holds exactly the tree rows of accepted areas. The next line checks that
    // it holds no others.
    EXPECT_EQ(scalar(u"select count(*) from building_tree where building_ischeck = 1"_s),
              scalar(u"select count(*) from building_tree_check"_s));
    EXPECT_EQ(scalar(u"select count(*) from building_tree_check where building_ischeck <> 1"_s), u"0"_s);
    // The customer views: every row, or the rows of accepted areas.
    EXPECT_EQ(scalar(u"select count(*) from customer_info"_s), scalar(u"select count(*) from customer"_s));
    EXPECT_EQ(scalar(u"select count(*) from customer_info_check"_s),
              scalar(u"select count(*) from customer c join building b on b.id = c.building_id where b.is_check = 1"_s));

    // Removes the added rows so later tests see the suite's data unchanged.
    exec(u"delete from customer where id in (9001,9002); delete from building where id = 900"_s);
}

// watermeter_logic compares case-sensitively, conv reads hex in either case, and charge_id is
// unique except for the empty value.
TEST_F(SchemaDb, HexAddressesCompareExactly)
{
    // The first paying account whose address contains a letter, so that upper and lower case
    // actually differ.
    const QString logic = scalar(u"select watermeter_logic from customer where watermeter_logic regexp '[A-F]'"
                                 u" and charge_id <> '' order by id limit 1"_s);
    // Without such an account the case checks would prove nothing.
    ASSERT_NE(logic, u"<no row>"_s);
    const QString lower = logic.toLower();
    // Exactly one match also shows that the address belongs to a single customer.
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_logic = '"_s + logic + u"'"_s), u"1"_s);
    // Lower-case text must miss, through =, through in, and through customer_info alike.
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_logic = '"_s + lower + u"'"_s), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_logic in ('"_s + lower + u"')"_s), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer_info where watermeter_logic = '"_s + lower + u"'"_s), u"0"_s);
    // Through conv a lower-case address finds the meter.
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_mac = conv('"_s + lower + u"',16,10)"_s),
              u"1"_s);
    // watermeter_logic is the upper-case hex of the address everywhere.
    EXPECT_EQ(scalar(u"select count(*) from customer where watermeter_logic <> conv(watermeter_mac,10,16)"_s), u"0"_s);
    // NB modules are found by exact iccid; a lower-case iccid finds nothing.
    const QString nb = scalar(u"select watermeter_logic from customer where watermeter_mac > 4294967296"
                              u" and watermeter_logic regexp '[A-F]' limit 1"_s);
    // Needs an NB meter whose address has a letter, for the same reason as above.
    ASSERT_NE(nb, u"<no row>"_s);
    // Exactly one module row carries this iccid.
    EXPECT_EQ(scalar(u"select count(*) from tarn.jizhongqi_info where iccid = '"_s + nb + u"'"_s), u"1"_s);
    EXPECT_EQ(scalar(u"select count(*) from tarn.jizhongqi_info a join customer b on a.iccid = b.watermeter_logic"
                     u" where a.iccid = lower('"_s + nb + u"')"_s),
              u"0"_s);
    // The NB guard of the client's statements: unsigned addresses compare with -1 without error.
    EXPECT_EQ(scalar(u"select count(*) from tarn.watermeter_info where mac_addr = conv('"_s + nb +
                     u"',16,10) and (mac_addr > 4294967296 or mac_addr < -1)"_s),
              u"1"_s);

    // Two accounts never share a payment number; free meters may share ''.
    const QString taken = scalar(u"select charge_id from customer where charge_id <> '' limit 1"_s);
    // Gives a second paying account the charge_id already taken. limit 1 changes at most one row,
    // and the database must reject the change.
    EXPECT_EQ(root.exec(u"update customer set charge_id = '"_s + taken + u"' where charge_id <> '"_s + taken +
                        u"' and charge_id <> '' limit 1"_s),
              db::Status::Failed);
    // The comparison yields 1 when several free meters share the empty charge_id.
    EXPECT_EQ(scalar(u"select count(*) > 1 from customer where charge_id = ''"_s), u"1"_s);
}

// Runs outside the fixture against the current suite's company. An install without --recreate must
// refuse a schema that has customers and keep them, while --recreate empties it.
TEST(SchemaInstall, CompanyWithCustomersIsDroppedOnlyWhenToldToRecreate)
{
    const testsupport::Company c = testsupport::Company::ofCurrentSuite();
    QString out;
    // Makes sure the company exists before the script is run on it directly.
    ASSERT_TRUE(c.install({}, &out)) << out.toStdString();
    // Arguments that name the company; every run below uses them.
    const QStringList company{u"--alias"_s, c.alias(), u"--company-id"_s, QString::number(c.id())};
    // Recreates first so the company starts with no customers.
    ASSERT_EQ(runInstall(company + QStringList{u"--recreate"_s}, &out), 0) << out.toStdString();
    // Without customers there is nothing to lose.
    ASSERT_EQ(runInstall(company, &out), 0) << out.toStdString();
    // One customer is enough to make the plain install refuse.
    ASSERT_TRUE(c.exec(u"insert into customer (charge_id, watermeter_mac, watermeter_logic)"
                       u" values ('K1', 906001, 'DD3E1')"_s));
    // A plain install now fails, and its output names --recreate as the way through.
    EXPECT_NE(runInstall(company, &out), 0);
    EXPECT_TRUE(out.contains(u"--recreate"_s)) << out.toStdString();
    db::Connection root;
    ASSERT_TRUE(root.open(testdb::rootParams(c.schema())));
    db::ResultSet r;
    ASSERT_EQ(root.exec(u"select count(*) from customer"_s, &r), db::Status::Ok);
    // The refused install left the customer in place.
    EXPECT_EQ(r.toInt64(0, 0), 1);
    EXPECT_EQ(runInstall(company + QStringList{u"--recreate"_s}, &out), 0) << out.toStdString();
    // Opened again, since the schema it pointed at was dropped and created.
    ASSERT_TRUE(root.open(testdb::rootParams(c.schema())));
    ASSERT_EQ(root.exec(u"select count(*) from customer"_s, &r), db::Status::Ok);
    EXPECT_EQ(r.toInt64(0, 0), 0);
}

// Every argument list must make the script exit non-zero and print why. "x\n" on standard input
// lets the `-` cases read a password, so their failure must come from the account name.
TEST(SchemaInstall, RefusesBadArguments)
{
    // The cases are an alias with a hyphen, an alias carrying SQL, a missing or zero company id,
    // demo data without a company, the reserved accounts root and tarn_definer, a name with a
    // space, a password on the command line, a missing password file, no password source at all,
    // and an unknown option.
    const QStringList bad[] = {
        {u"--alias"_s, u"a-b"_s, u"--company-id"_s, u"902"_s},
        {u"--alias"_s, u"x`;drop database tarn;#"_s, u"--company-id"_s, u"902"_s},
        {u"--alias"_s, u"ok"_s},
        {u"--alias"_s, u"ok"_s, u"--company-id"_s, u"0"_s},
        {u"--demo"_s},
        {u"--account"_s, u"root"_s, u"--password-file"_s, u"-"_s},
        {u"--account"_s, u"tarn_definer"_s, u"--password-file"_s, u"-"_s},
        {u"--account"_s, u"bad name"_s, u"--password-file"_s, u"-"_s},
        // A password on the command line is readable by every user of the machine.
        {u"--account"_s, u"schema_probe"_s, u"--password"_s, u"x"_s},
        {u"--account"_s, u"schema_probe"_s, u"--password-file"_s, u"/nonexistent/pw"_s},
        {u"--account"_s, u"schema_probe"_s},
        {u"--nonsense"_s},
    };
    for (const QStringList& args : bad) {
        QString out;
        EXPECT_NE(runInstall(args, &out, "x\n"), 0) << args.join(u' ').toStdString();
        EXPECT_FALSE(out.trimmed().isEmpty()) << args.join(u' ').toStdString();
    }
    // Afterwards tarn still exists and no schema was made for alias ok: of tarn_ok and tarn,
    // exactly one is present.
    db::Connection root;
    ASSERT_TRUE(root.open(testdb::rootParams()));
    db::ResultSet r;
    ASSERT_EQ(root.exec(u"select count(*) from information_schema.schemata where schema_name in ('tarn_ok','tarn')"_s, &r),
              db::Status::Ok);
    EXPECT_EQ(r.toInt64(0, 0), 1);
}

} // namespace
