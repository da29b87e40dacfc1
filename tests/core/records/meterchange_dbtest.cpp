// Meter change records: the operation-log searches, correcting an exchange
// record, reversing one through the exchange procedure (a spy here, so the
// arguments show), and clearing a customer's logs.
#include "db/sql.h"
#include "records/meterchange.h"
#include "support/company.h"
#include "support/fixtures.h"

#include <QSet>

using namespace Qt::StringLiterals;
using records::ChangeLogPeriod;

namespace {

// Fixture for the operation-log tests. The whole suite shares one installed company, and each test
// first empties customer_log so that only the rows it inserts decide what a search lists.
class ChangeLog : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        // Customers 1 to 3 are created and only customer 1 gets is_check = 1. The cases below show
        // that the accepted-only flag of the searches keeps only that customer's rows.
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 3) +
                                   u"update customer set is_check = 1 where id = 1;"_s));
    }

    // The labels (ctrlinfo) of the rows a search lists.
    QSet<QString> labels(const records::LogQuery& q)
    {
        // A LogQuery carries its statement and its ordering separately. The order by clause is
        // appended only when orderBy is non-empty, so a query without an ordering still runs. The
        // result goes into a set, so callers compare membership and not order.
        const db::ResultSet rs =
            company().rows(q.sql + (q.orderBy.isEmpty() ? QString() : u" order by "_s + q.orderBy));
        QSet<QString> out;
        const int c = rs.columnIndex(u"ctrlinfo");
        for (int r = 0; r < rs.rowCount(); ++r)
            out.insert(rs.text(r, c));
        return out;
    }

    // Inserts one customer_log row of ctrltype 2 with the label in ctrlinfo. The values go through
    // sql::format placeholders, so the reason test's memo with its quote and backslash reaches the
    // table as written.
    void log(int customer, const QString& label, const QString& at, const QString& memo = u"m"_s)
    {
        ASSERT_TRUE(company().exec(sql::format(
            u"insert into customer_log(customer_id,ctrlinfo,memo,ctrltime,ctrltype) values (?,?,?,?,2)",
            {customer, label, memo, at})));
    }
};

TEST_F(ChangeLog, TimeSearchesCoverTheirRangesOnAFixedClock)
{
    ASSERT_TRUE(company().exec(u"delete from customer_log"_s));
    // The clock is fixed at 2026-03-10 10:00:00. Each before/first pair sits one second either
    // side of a period's start, which pins down exactly where that period begins.
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
    log(1, u"d-before"_s, u"2026-03-09 09:59:59"_s);
    log(1, u"d-first"_s, u"2026-03-09 10:00:00"_s);
    log(2, u"today"_s, u"2026-03-10 09:00:00"_s);
    log(1, u"future"_s, u"2026-03-10 10:00:01"_s);
    log(1, u"w-first"_s, u"2026-03-03 00:00:00"_s);
    log(1, u"w-before"_s, u"2026-03-02 23:59:59"_s);
    log(1, u"m-first"_s, u"2026-03-01 00:00:00"_s);
    log(1, u"m-before"_s, u"2026-02-28 23:59:59"_s);
    log(1, u"y-first"_s, u"2025-03-10 10:00:00"_s);
    log(1, u"y-before"_s, u"2025-03-10 09:59:59"_s);
    using S = QSet<QString>;
    struct Case
    {
        ChangeLogPeriod p;
        S want;
    };
    // From the expected sets: Day reaches back exactly 24 hours (03-09 10:00:00 in, 09:59:59 out).
    // Week starts at midnight seven days back (03-03 00:00:00 in). Month starts on the first of
    // the month. Year reaches back exactly one year to the second. "future", one second after now,
    // is outside every period.
    const Case cases[] = {
        {ChangeLogPeriod::Day, S{u"d-first"_s, u"today"_s}},
        {ChangeLogPeriod::Week, S{u"d-before"_s, u"d-first"_s, u"today"_s, u"w-first"_s}},
        {ChangeLogPeriod::Month,
         S{u"d-before"_s, u"d-first"_s, u"today"_s, u"w-first"_s, u"w-before"_s, u"m-first"_s}},
        {ChangeLogPeriod::Year, S{u"d-before"_s, u"d-first"_s, u"today"_s, u"w-first"_s, u"w-before"_s,
                                  u"m-first"_s, u"m-before"_s, u"y-first"_s}},
    };
    // The period is streamed as an int so that a failing case shows which period it was.
    for (const Case& c : cases)
        EXPECT_EQ(labels(records::changeLogByPeriod(c.p, now, false)), c.want) << int(c.p);
    // "是否验收": customer 2 is not accepted.
    EXPECT_EQ(labels(records::changeLogByPeriod(ChangeLogPeriod::Day, now, true)), S{u"d-first"_s});
    // 自定义: the whole end day, nothing of the day after.
    EXPECT_EQ(labels(records::changeLogByDates(QDate(2026, 3, 9), QDate(2026, 3, 9), false)),
              (S{u"d-before"_s, u"d-first"_s}));
    // With 03-10 as the end day, "future" at 10:00:01 is inside. "today" on the same day belongs
    // to customer 2 and drops out under the accepted-only flag.
    EXPECT_EQ(labels(records::changeLogByDates(QDate(2026, 3, 10), QDate(2026, 3, 10), true)),
              S{u"future"_s});
}

TEST_F(ChangeLog, ExactAndReasonSearchesTakeTheTypedTextLiterally)
{
    ASSERT_TRUE(company().exec(u"delete from customer_log"_s));
    // This memo holds LIKE wildcards, a quote and a backslash between two Chinese characters, so
    // the search must match them as plain characters.
    log(1, u"special"_s, u"2026-01-01"_s, u"坏%_'\\表"_s);
    log(1, u"plain"_s, u"2026-01-02"_s, u"坏表abc"_s);
    log(2, u"other"_s, u"2026-01-03"_s, u"坏表"_s);
    using S = QSet<QString>;
    // Only "special" matches "%_'\\", and a bare "%" also matches only that row. The typed text is
    // therefore matched literally and not as LIKE wildcards.
    EXPECT_EQ(labels(records::changeLogByReason(u"%_'\\"_s, false)), S{u"special"_s});
    EXPECT_EQ(labels(records::changeLogByReason(u"%"_s, false)), S{u"special"_s});
    // Surrounding spaces are trimmed, so " 坏 " matches all three memos. With the accepted-only
    // flag, customer 2's "other" drops out.
    EXPECT_EQ(labels(records::changeLogByReason(u" 坏 "_s, false)),
              (S{u"special"_s, u"plain"_s, u"other"_s}));
    EXPECT_EQ(labels(records::changeLogByReason(u"坏"_s, true)), (S{u"special"_s, u"plain"_s}));
    // " T2 " is trimmed and matches customer 2's charge id. The same search with the accepted-only
    // flag finds nothing, because customer 2 is not accepted.
    EXPECT_EQ(labels(records::changeLogByChargeId(u" T2 "_s, false)), S{u"other"_s});
    EXPECT_EQ(labels(records::changeLogByChargeId(u"T2"_s, true)), S{});
    // Text full of quotes is compared as a value: it matches no charge id and does not change the
    // condition.
    EXPECT_EQ(labels(records::changeLogByChargeId(u"' or ''='"_s, false)), S{});
    // Newest first.
    const db::ResultSet rs = company().rows(records::changeLogByReason(u"坏"_s, false).sql + u" order by "_s +
                                            records::changeLogByReason(u"坏"_s, false).orderBy);
    // "other" has the latest ctrltime, 2026-01-03, so it leads the newest-first order.
    ASSERT_EQ(rs.rowCount(), 3);
    EXPECT_EQ(rs.text(0, rs.columnIndex(u"ctrlinfo")), u"other"_s);
}

TEST_F(ChangeLog, CorrectionWritesTheLogRowAndTheReadingsTogether)
{
    // Record 7 is customer 1's, with old last reading 120 and new first reading 0. Record 8
    // belongs to customer 2 and serves the refusals and the forced failure.
    ASSERT_TRUE(
        company().exec(u"delete from customer_log; delete from meter_exchange_log;"
                       "insert into meter_exchange_log(id,customer_id,oldmac_addr,oldlastton,newmac_addr,"
                       "newfirstton,exchangedate) values (7,1,100,120,200,0,'2026-03-01 10:00:00'),"
                       "(8,2,300,5,400,6,'2026-03-02 10:00:00')"_s));
    const QDateTime entered(QDate(2026, 3, 2), QTime(9, 30));
    // The input is record id, old last reading, new first reading and entry time. " 3" with a
    // leading space is read as 3. A successful correction returns 1.
    EXPECT_EQ(records::correctExchangeRecord(dm(), notifier, {7, u"125"_s, u" 3"_s, entered}), 1);
    EXPECT_EQ(notifier.messages.takeLast(), u"修改成功，请以后重新计算余额！"_s);
    // The log row records both changes as old-->new (120-->125, new0-->3). Its memo spans the
    // record's exchange date to the entry time. oldmac_addr holds the record's new meter address
    // 200, and ctrltype is 698.
    EXPECT_EQ(
        company().scalar(u"select concat_ws('|',customer_id,ctrlinfo,memo,ctrluser,oldmac_addr,ctrltype)"
                         " from customer_log"_s),
        u"1|120-->125;new0-->3|2026-03-01 10:00:00--2026-03-02 09:30:00|%1|200|698"_s.arg(
            testsupport::Company::operatorName()));
    // Only the two readings change; the exchange date of the record is kept as it was.
    EXPECT_EQ(
        company().scalar(u"select concat_ws(',',oldlastton,newfirstton,exchangedate) from meter_exchange_log"
                         " where id = 7"_s),
        u"125,3,2026-03-01 10:00:00"_s);

    // Refusals write nothing.
    EXPECT_EQ(records::correctExchangeRecord(dm(), notifier, {99, u"1"_s, u"2"_s, entered}), 0);
    // An unknown id returns 0 with this message and writes nothing.
    EXPECT_EQ(notifier.messages.takeLast(), u"没有数据修改！"_s);
    // A non-numeric reading is refused before anything is written. Id 0 means no record was chosen
    // and is refused with its own message.
    EXPECT_EQ(records::correctExchangeRecord(dm(), notifier, {8, u"abc"_s, u"2"_s, entered}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"请填正确的新表旧表基表数！"_s);
    EXPECT_EQ(records::correctExchangeRecord(dm(), notifier, {0, u"1"_s, u"2"_s, entered}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"请选择模块！"_s);
    // The update fails after the log row: neither stays.
    ASSERT_TRUE(
        company().exec(u"create trigger fail_correction before update on meter_exchange_log for each row"
                       " signal sqlstate '45000' set message_text = 'forced'"_s));
    // The trigger fails the update of meter_exchange_log after the log row was inserted. The
    // negative return, together with a customer_log count still at 1, shows that both writes are
    // undone together.
    EXPECT_LT(records::correctExchangeRecord(dm(), notifier, {8, u"1"_s, u"2"_s, entered}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"修改失败，请检查网络连接！"_s);
    ASSERT_TRUE(company().exec(u"drop trigger fail_correction"_s));
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log"_s), u"1"_s);
    // Record 8 keeps its readings 5 and 6 after the failed correction.
    EXPECT_EQ(company().scalar(
                  u"select concat_ws(',',oldlastton,newfirstton) from meter_exchange_log where id = 8"_s),
              u"5,6"_s);

    // The list: one customer's records or all, oldest first, hexadecimal addresses.
    const db::ResultSet all =
        company().rows(records::exchangeRecordsSql(1, true, QDate(2026, 2, 1), QDate(2026, 3, 3)));
    // With customer 1 and true as the second argument, both records in the range are listed, not
    // only that customer's.
    ASSERT_EQ(all.rowCount(), 2);
    // Addresses are listed in hexadecimal: oldmac_addr 100 reads "64".
    EXPECT_EQ(all.text(0, all.columnIndex(u"oldmac_addr")), u"64"_s);
    // The second row's first column is 8, so record 7 comes first and the list runs oldest first.
    EXPECT_EQ(all.text(1, 0), u"8"_s);
    // With false, only customer 1's own record 7 is listed.
    EXPECT_EQ(company()
                  .rows(records::exchangeRecordsSql(1, false, QDate(2026, 2, 1), QDate(2026, 3, 3)))
                  .rowCount(),
              1);
    // A range starting on 03-02 leaves only record 8, dated 03-02 10:00.
    EXPECT_EQ(company()
                  .rows(records::exchangeRecordsSql(-1, false, QDate(2026, 3, 2), QDate(2026, 3, 3)))
                  .rowCount(),
              1);
}

TEST_F(ChangeLog, ClearingLogsRemovesOneCustomersLogsAndLeavesAnAuditRow)
{
    // Empties both tables so that the log counts and the single audit row checked below are exact.
    ASSERT_TRUE(company().exec(u"delete from customer_log; delete from error_log"_s));
    const quint64 mac1 = company().meterAddress(1), mac2 = company().meterAddress(2);
    log(1, u"a"_s, u"2026-01-01"_s);
    // "b" at 23:59:59 today lies inside the end day passed below. "tomorrow" at 00:00:00 of the
    // next day lies outside it.
    log(1, u"b"_s, QDate::currentDate().toString(u"yyyy-MM-dd 23:59:59"_s));
    log(1, u"tomorrow"_s, QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd 00:00:00"_s));
    log(2, u"kept"_s, u"2026-01-01"_s);
    // Customer 1's meter gets one current report, one archived report and one daily row; customer
    // 2's meter gets one current report. on duplicate key update keeps each insert from failing
    // when its key already exists.
    ASSERT_TRUE(company().exec(
        u"insert into tarn.watermeter_log(mac_addr,ton,node_updatetime) values "
        u"(%1,1,'2026-01-01'),(%2,1,'2026-01-01')"
        " on duplicate key update ton = 1;"
        "insert into tarn.watermeter_log_history(id,mac_addr,ton,node_updatetime) values "
        "(1,%1,1,'2025-01-01')"
        " on duplicate key update ton = 1;"
        "insert into tarn.meter_daylog(meter_macaddr,usedate,startton,endton) values (%1,'2026-01-01',0,1)"
        " on duplicate key update endton = 1;"_s.arg(mac1)
            .arg(mac2)));

    // The refusals come in this order: not admin, then no customer, then the declined
    // confirmation. Each returns 0 and deletes nothing.
    dm().globaluserisadmin = 0;
    EXPECT_EQ(records::clearCustomerLogs(dm(), notifier, 1, QDate::currentDate()), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"权限不够！"_s);
    dm().globaluserisadmin = 1;
    EXPECT_EQ(records::clearCustomerLogs(dm(), notifier, 0, QDate::currentDate()), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"未选择用户"_s);
    // The notifier answers the confirmation question with false, so all four log rows remain.
    notifier.answers = {false};
    EXPECT_EQ(records::clearCustomerLogs(dm(), notifier, 1, QDate::currentDate()), 0);
    EXPECT_EQ(notifier.questions.takeLast(), u"确定要清除该用户的日志吗？"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log"_s), u"4"_s);

    // The return value counts the rows removed across the three stores: 2 logs (a and b) + 1
    // current report + 1 archived report = 4. The meter_daylog row is kept.
    EXPECT_EQ(records::clearCustomerLogs(dm(), notifier, 1, QDate::currentDate()), 4);
    EXPECT_EQ(notifier.messages.takeLast(), u"删除日志完成！"_s);
    EXPECT_EQ(company().scalar(u"select group_concat(ctrlinfo order by id) from customer_log"_s),
              u"tomorrow,kept"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac1)),
              u"0"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac2)),
              u"1"_s);
    EXPECT_EQ(
        company().scalar(u"select count(*) from tarn.watermeter_log_history where mac_addr = %1"_s.arg(mac1)),
        u"0"_s);
    EXPECT_EQ(
        company().scalar(u"select count(*) from tarn.meter_daylog where meter_macaddr = %1"_s.arg(mac1)),
        u"1"_s);
    // One audit row in error_log names the operator with errorid 696, and its memo counts the
    // removed rows per store.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',workno,errorid) from error_log"_s),
              testsupport::Company::operatorName() + u"|696"_s);
    EXPECT_TRUE(company().scalar(u"select errormemo from error_log"_s).contains(u"操作日志2 上报1 归档1"_s));

    // A trigger fails the audit insert. The clear for customer 2 then returns a negative value and
    // that customer's log row stays, so the deletions and the audit row are undone together.
    ASSERT_TRUE(company().exec(u"create trigger fail_audit before insert on error_log for each row"
                               " signal sqlstate '45000' set message_text = 'forced'"_s));
    EXPECT_LT(records::clearCustomerLogs(dm(), notifier, 2, QDate::currentDate()), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"删除日志失败！"_s);
    ASSERT_TRUE(company().exec(u"drop trigger fail_audit"_s));
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log where customer_id = 2"_s), u"1"_s);
    // Called directly, the procedure returns -1 both for the unknown customer 99 and for a date in
    // the wrong format.
    EXPECT_EQ(
        dm().callproc(u"del_meter_log"_s, {{u"customer_id1"_s, 99}, {u"enddate1"_s, u"2026-01-01"_s}}, 0),
        -1);
    EXPECT_EQ(
        dm().callproc(u"del_meter_log"_s, {{u"customer_id1"_s, 2}, {u"enddate1"_s, u"13/12/2026"_s}}, 0), -1);
}

// "对冲" against a spy exchange_meter that records its arguments.
class Reversal : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 2)));
        // The exchange_meter procedure is dropped and replaced by a spy with the same parameters.
        // The spy stores each call's arguments in spy_calls and answers resval1 from the one row
        // of spy_answer, so a test can choose the result.
        ASSERT_TRUE(company().exec(u"drop procedure exchange_meter;"
                                   "create table spy_calls (n int auto_increment primary key, workno1 "
                                   "varchar(64), logic1 varchar(32),"
                                   " logic2 varchar(32), change_memo1 varchar(255), change_info1 "
                                   "varchar(1024), ctrluser1 varchar(64),"
                                   " style1 int, switchdate1 datetime, initdata1 bigint, reserve1 bigint);"
                                   "create table spy_answer (resval int);"
                                   "insert into spy_answer values (1);"_s));
        ASSERT_TRUE(company().exec(
            u"create procedure exchange_meter(in workno1 varchar(64), in logic1 varchar(32), in logic2 "
            u"varchar(32),"
            " in change_memo1 varchar(255), in change_info1 varchar(1024), in ctrluser1 varchar(64), in "
            "style1 int,"
            " in switchdate1 datetime, in initdata1 bigint, in reserve1 bigint, inout resval1 int)"
            " begin"
            "  insert into "
            "spy_calls(workno1,logic1,logic2,change_memo1,change_info1,ctrluser1,style1,switchdate1,"
            "   initdata1,reserve1) values (workno1,logic1,logic2,change_memo1,change_info1,ctrluser1,style1,"
            "   switchdate1,initdata1,reserve1);"
            "  select resval into resval1 from spy_answer;"
            " end"_s));
        // Customer 1 has two records: 1 changes meter 2748 to 3054, and 2 changes 3054 to 3567.
        // Record 2 is the newest.
        ASSERT_TRUE(company().exec(
            u"insert into "
            u"meter_exchange_log(id,customer_id,oldmac_addr,oldlastton,newmac_addr,newfirstton,exchangedate)"
            " values (1,1,2748,100,3054,4,'2026-03-01'),(2,1,3054,200,3567,9,'2026-03-02')"_s));
    }
};

TEST_F(Reversal, OnlyTheNewestRecordIsSentWithTheRecordsMetersAndReadings)
{
    // The second field says whether the chosen row is the last of the list. A row that is not last
    // is refused before the record is looked up.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {1, false}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"非最后一条记录"_s);
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {0, true}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"请选择记录！"_s);
    // The last row of a list that is not the customer's newest record.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {1, true}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"对冲失败,非最后一条记录"_s);
    // An unknown record 55 fails with the general failure message.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {55, true}), 0);
    EXPECT_EQ(notifier.messages.takeLast(), u"对冲失败"_s);
    // None of the refusals reached the procedure.
    EXPECT_EQ(company().scalar(u"select count(*) from spy_calls"_s), u"0"_s);

    // Reversing record 2 returns the procedure's answer, here 1.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {2, true}), 1);
    EXPECT_EQ(notifier.messages.takeLast(), u"对冲成功"_s);
    // The spy's columns show the arguments. logic1 is the record's new meter in hexadecimal (3567
    // = 0xDEF) and logic2 its old meter (3054 = 0xBEE). style1 is 0, initdata1 is the old last
    // reading 200, and reserve1 is the new first reading 9.
    EXPECT_EQ(
        company().scalar(
            u"select concat_ws('|',workno1,logic1,logic2,change_memo1,change_info1,ctrluser1,style1,"
            "initdata1,reserve1) from spy_calls"_s),
        u"vemro2|DEF|BEE|reg error|last restore|%1|0|200|9"_s.arg(testsupport::Company::operatorName()));
    // Any other answer from the procedure is returned unchanged and reported as a failure; both 0
    // and -6 are tried.
    for (int answer : {0, -6}) {
        ASSERT_TRUE(company().exec(u"update spy_answer set resval = %1"_s.arg(answer)));
        EXPECT_EQ(records::reverseExchange(dm(), notifier, {2, true}), answer);
        EXPECT_EQ(notifier.messages.takeLast(), u"对冲失败"_s);
    }
}

} // namespace
