// Acceptance against a real company schema: an area or block is marked with
// its customers in one transaction or not at all, the baseline reset spares
// customers accepted before and still accepts those without a device row,
// dates are ISO whatever the display locale, and the customer walk stops at
// the first failure.
#include "admin/acceptance.h"
#include "admindb.h"
#include "shell/schema.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// Meter addresses are derived from kCompany, so the cleanup range in SetUp covers every meter the
// fixture creates for this company.
const QString kAlias = u"adminaccept"_s;
constexpr int kCompany = 3202;
constexpr int kForeignCompany = 3299; // groups of another company

class AcceptanceDb : public admintest::AdminDb
{
protected:
    // The company schema is built once per suite; SetUp rebuilds its rows before each test.
    static void SetUpTestSuite() { makeCompany(kAlias, kCompany); }
    void SetUp() override
    {
        openSession(kAlias);
        // Deletes every customer, block and area, but only this company's device rows in the
        // shared tarn schema, so each test starts from the same data.
        exec(u"delete from customer; delete from house; delete from building;"
             "delete from tarn.watermeter_info where mac_addr between %1 and %2;"_s
                 .arg(admintest::meterAddress(kCompany, 0))
                 .arg(admintest::meterAddress(kCompany, 0xFFFF)));
        // Area 1 with blocks 11 and 12; area 2 with block 21.
        exec(u"insert into building(id,name,isvalid,is_check) values (1,'一区',0,0),(2,'二区',1,0);"
             "insert into house(id,building_id,name,isvalid,is_check) values (11,1,'1栋',0,0),(12,1,'2栋',1,null),"
             " (21,2,'1栋',1,0);"_s);
        // Customers of area 1: 1 and 2 in block 11, 3 in block 12 accepted earlier, 4 without a
        // device row; 5 in area 2.
        const int ids[] = {1, 2, 3, 4, 5};
        for (int id : ids) {
            const quint64 mac = admintest::meterAddress(kCompany, id);
            // Every customer starts with save_money -3.50, sumcharge 20.00 and both ton fields at
            // 100. For example, id 3 gets area 1, block 12, is_check 1 and checkman 早先, and its
            // watermeter_logic is the upper-case hex of its address.
            exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,building_id,house_id,"
                 "save_money,sumcharge,last_ton,month_start_ton,is_check,checkman) values "
                 "(%1,'A%1',%2,'%3',%4,%5,-3.50,20.00,100,100,%6,%7)"_s.arg(id)
                     .arg(mac)
                     .arg(QString::number(mac, 16).toUpper())
                     .arg(id == 5 ? 2 : 1)
                     .arg(id <= 2 ? 11 : id == 3 ? 12 : id == 4 ? 12 : 21)
                     .arg(id == 3 ? u"1"_s : u"null"_s)
                     .arg(id == 3 ? u"'早先'"_s : u"null"_s));
            // Customer 4 gets no device row. The others get ton 5000+id, for example 5001 for
            // customer 1, which a reset copies into last_ton.
            if (id != 4)
                exec(u"insert into tarn.watermeter_info(mac_addr,company_id,ton) values (%1,%2,%3)"_s.arg(mac)
                         .arg(kCompany)
                         .arg(5000 + id));
        }
        checker = addOperator(kCompany, u"checker"_s, u"pw"_s, u"000000000100"_s);
        actAs(checker);
    }
    void TearDown() override
    {
        exec(u"delete from tarn.my_users where company_id = %1"_s.arg(kCompany));
        // Restores the C locale because DatesAreIsoUnderAnyDisplayLocale changes the process
        // default.
        QLocale::setDefault(QLocale::c());
    }
    admin::AcceptInput input(bool recalc)
    {
        admin::AcceptInput in;
        // The spaces around the name test trimming: rows store 王工. The 29 February date checks
        // that a leap day passes through intact.
        in.checkman = u" 王工 "_s;
        in.date = QDate(2024, 2, 29);
        in.time = QTime(9, 30, 5);
        in.recalc = recalc;
        return in;
    }
    QString customer(int id)
    {
        // One customer as
        // is_check|checkman|checktime|save_money|last_ton|month_start_ton|last_ton_date set, with
        // '-' for null, so a single string compares every field acceptance can touch.
        return scalar(u"select concat_ws('|',ifnull(is_check,'-'),ifnull(checkman,'-'),ifnull(checktime,'-'),"
                      "save_money,last_ton,month_start_ton,last_ton_date is not null) from customer where id = %1"_s
                          .arg(id));
    }
    QString marks()
    {
        // Areas, blocks and customers joined by '/'; comparing this string before and after a call
        // proves the call changed nothing.
        return scalar(u"select concat((select group_concat(concat(id,':',ifnull(is_check,'-'),ifnull(checkman,'-'))"
                      " order by id) from building), '/', (select group_concat(concat(id,':',ifnull(is_check,'-'))"
                      " order by id) from house), '/', (select group_concat(concat(id,':',ifnull(is_check,'-'),"
                      "save_money,last_ton) order by id) from customer))"_s);
    }
    int checker = 0;
};

TEST_F(AcceptanceDb, AreaWithResetAcceptsEveryoneAndResetsOnlyThoseWithAReading)
{
    // Block 0 means the whole area, and recalc true asks for the baseline reset.
    const admin::NodeAcceptResult r = admin::acceptNode(*dm, 1, 0, input(true));
    ASSERT_EQ(r.code, 1);
    // The three accepted customers are 1, 2 and 4; customer 3 was already accepted. The one not
    // reset is customer 4, which has no device row.
    EXPECT_EQ(r.accepted, 3);
    EXPECT_EQ(r.notReset, 1);
    EXPECT_EQ(admin::nodeAcceptMessage(r), u"已验收3户，其中1户没有水表读数，未以当前数做初始数"_s);
    EXPECT_EQ(scalar(u"select concat_ws('|',is_check,isvalid,checkman,checktime) from building where id = 1"_s),
              u"1|1|王工|2024-02-29 09:30:05"_s);
    EXPECT_EQ(scalar(u"select group_concat(concat(is_check,isvalid) order by id) from house where building_id = 1"_s),
              u"11,11"_s);
    // Reset to the meter's reading, balance = money topped up, day of acceptance.
    EXPECT_EQ(customer(1), u"1|王工|2024-02-29 00:00:00|20.00|5001|5001|1"_s);
    EXPECT_EQ(customer(2), u"1|王工|2024-02-29 00:00:00|20.00|5002|5002|1"_s);
    // last_ton_date is the server's current day, not the acceptance date.
    EXPECT_EQ(scalar(u"select last_ton_date = current_date() from customer where id = 1"_s), u"1"_s);
    // Accepted before: unchanged.
    EXPECT_EQ(customer(3), u"1|早先|-|-3.50|100|100|0"_s);
    // No device row: accepted, not reset.
    EXPECT_EQ(customer(4), u"1|王工|2024-02-29 00:00:00|-3.50|100|100|0"_s);
    // Another area's customer: untouched.
    EXPECT_EQ(customer(5), u"-|-|-|-3.50|100|100|0"_s);
}

TEST_F(AcceptanceDb, BlockIsAcceptedOnceAndWithoutResetOnlyMarksChange)
{
    // Only block 11, without reset: customers 1 and 2 are marked and their balances and readings
    // stay; customer 4 in block 12 is left alone.
    const admin::NodeAcceptResult r = admin::acceptNode(*dm, 1, 11, input(false));
    ASSERT_EQ(r.code, 1);
    EXPECT_EQ(r.accepted, 2);
    EXPECT_EQ(r.notReset, 0);
    EXPECT_TRUE(admin::nodeAcceptMessage(r).isEmpty());
    EXPECT_EQ(customer(1), u"1|王工|2024-02-29 00:00:00|-3.50|100|100|0"_s);
    EXPECT_EQ(customer(4), u"-|-|-|-3.50|100|100|0"_s);
    EXPECT_EQ(scalar(u"select concat_ws('|',is_check,isvalid) from house where id = 11"_s), u"1|1"_s);
    // The area itself is not marked by its block.
    EXPECT_EQ(scalar(u"select is_check from building where id = 1"_s), u"0"_s);

    // A second acceptance of the same block, even by someone else and with reset, returns
    // kProcNothingDone and leaves every mark as it was.
    const QString before = marks();
    admin::AcceptInput again = input(true);
    again.checkman = u"别人"_s;
    EXPECT_EQ(admin::acceptNode(*dm, 1, 11, again).code, schema::kProcNothingDone);
    EXPECT_EQ(marks(), before);

    // Nobody named, or no day: refused by the database too.
    admin::AcceptInput blank = input(false);
    // Only spaces, so the name is empty once trimmed.
    blank.checkman = u"  "_s;
    EXPECT_EQ(admin::acceptNode(*dm, 2, 0, blank).code, schema::kProcBadInput);
    EXPECT_EQ(admin::walkCustomers(*dm, {{5, u"乙"_s}}, true, false, blank).failedCode, schema::kProcBadInput);
    admin::AcceptInput noDay = input(false);
    noDay.date = QDate();
    EXPECT_EQ(admin::acceptNode(*dm, 2, 0, noDay).code, schema::kProcBadInput);
    EXPECT_EQ(marks(), before);
}

TEST_F(AcceptanceDb, AreaAcceptanceThatFailsHalfwayMarksNothing)
{
    // The customers' update fails after the area and its blocks were marked.
    const QString before = marks();
    // The leading drop clears a trigger left by an earlier run. Customer 2's update is aborted,
    // and the unchanged marks show that the area and block updates of the same call were undone
    // too.
    exec(u"drop trigger if exists admin_fail_customer;"
         "create trigger admin_fail_customer before update on customer for each row"
         " begin if new.id = 2 then signal sqlstate '45000' set message_text = 'forced'; end if; end"_s);
    const admin::NodeAcceptResult r = admin::acceptNode(*dm, 1, 0, input(true));
    // Dropped before the checks, so a failing expectation cannot leave the trigger in place for
    // later tests.
    exec(u"drop trigger admin_fail_customer"_s);
    EXPECT_EQ(r.code, schema::kProcCallFailed);
    EXPECT_EQ(marks(), before);
}

TEST_F(AcceptanceDb, OnlyAnOperatorWithTheAcceptanceRightAccepts)
{
    const QString before = marks();
    // plain's own rights string is passed as given; the refusals below show it does not allow
    // acceptance by itself.
    const int plain = addOperator(kCompany, u"plain"_s, u"pw"_s, u"111111111011"_s);
    // Flag 9 through a group of the company is enough; through another company's group it is not.
    exec(u"insert into tarn.my_groups (groupname, company_id, auths) values ('外司', %1, '000000000100')"_s.arg(
        kForeignCompany));
    exec(u"insert into tarn.my_group_users (user_id, group_id) select %1, id from tarn.my_groups"
         " where company_id = %2"_s.arg(plain)
             .arg(kForeignCompany));
    actAs(plain);
    EXPECT_EQ(admin::acceptNode(*dm, 1, 0, input(true)).code, schema::kProcNotAllowed);
    const admin::WalkResult w = admin::walkCustomers(*dm, {{1, u"甲"_s}}, true, false, input(false));
    EXPECT_EQ(w.failedCode, schema::kProcNotAllowed);
    // The refusal reason comes first, then the name of the customer that failed.
    EXPECT_EQ(admin::walkMessage(w), u"没有验收权限！\n验收失败：甲"_s);
    EXPECT_EQ(marks(), before);

    // The same operator, now also in a group of kCompany, is allowed, as the next call shows.
    exec(u"insert into tarn.my_groups (groupname, company_id, auths) values ('验收组', %1, '0000000001')"_s.arg(
        kCompany));
    exec(u"insert into tarn.my_group_users (user_id, group_id) select %1, id from tarn.my_groups"
         " where company_id = %2"_s.arg(plain)
             .arg(kCompany));
    EXPECT_EQ(admin::acceptNode(*dm, 1, 0, input(false)).code, 1);
    // Groups are removed here because TearDown deletes only operators.
    exec(u"delete gu from tarn.my_group_users gu join tarn.my_groups g on g.id = gu.group_id"
         " where g.company_id in (%1, %2); delete from tarn.my_groups where company_id in (%1, %2)"_s.arg(kCompany)
             .arg(kForeignCompany));
}

TEST_F(AcceptanceDb, DatesAreIsoUnderAnyDisplayLocale)
{
    // A locale whose display formats differ from ISO; isoDateTime must not follow it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(admin::isoDateTime(QDate(2024, 12, 31), QTime(23, 5, 9)), u"2024-12-31 23:05:09"_s);
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(admin::isoDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), u"2024-01-02 03:04:05"_s);
    // The walk writes customer 5's checktime under the Arabic default locale and still stores ISO
    // text.
    const admin::WalkResult w = admin::walkCustomers(*dm, {{5, u"乙"_s}}, true, false, input(false));
    EXPECT_EQ(w.done, 1);
    EXPECT_EQ(scalar(u"select checktime from customer where id = 5"_s), u"2024-02-29 00:00:00"_s);
}

TEST_F(AcceptanceDb, TickedWalkStopsAtTheFirstFailureAndNamesIt)
{
    exec(u"drop trigger if exists admin_fail_customer;"
         "create trigger admin_fail_customer before update on customer for each row"
         " begin if new.id = 4 then signal sqlstate '45000' set message_text = 'forced'; end if; end"_s);
    // Customer 4 sits at zero-based index 2 and fails because of the trigger. In these calls the
    // third argument true accepts and false withdraws, and the fourth true is the ticked mode.
    const QList<admin::CustomerRow> rows{{1, u"张三"_s}, {2, u"李四"_s}, {4, u"王五"_s}, {5, u"赵六"_s}};
    int reported = 0;
    const admin::WalkResult w = admin::walkCustomers(*dm, rows, true, true, input(true), nullptr,
                                                     [&](int done, int total) {
                                                         reported = done;
                                                         EXPECT_EQ(total, 4);
                                                     });
    exec(u"drop trigger admin_fail_customer"_s);
    EXPECT_EQ(w.done, 2);
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(w.failedIndex, 2);
    EXPECT_EQ(admin::walkMessage(w), u"张三,李四,验收完成!\n验收失败：王五"_s);
    // Customer 2 keeps its reset although a later customer failed, so each customer's work stands
    // on its own. Customer 5, after the failure, is never reached.
    EXPECT_EQ(customer(2), u"1|王工|2024-02-29 00:00:00|20.00|5002|5002|1"_s);
    EXPECT_EQ(customer(5), u"-|-|-|-3.50|100|100|0"_s);

    // Without the failure: the customer with no device row is accepted and counted.
    const admin::WalkResult rest = admin::walkCustomers(*dm, {{4, u"王五"_s}, {5, u"赵六"_s}}, true, true, input(true));
    EXPECT_EQ(rest.done, 2);
    EXPECT_EQ(rest.notReset, 1);
    EXPECT_EQ(admin::walkMessage(rest), u"王五,赵六,验收完成!\n其中1户没有水表读数，未以当前数做初始数"_s);

    // Withdrawing, single mode: the mark goes, the baseline stays.
    const admin::WalkResult back = admin::walkCustomers(*dm, {{2, u"李四"_s}}, false, false, input(true));
    EXPECT_EQ(admin::walkMessage(back), u"李四取消验收完成!"_s);
    // is_check drops to 0, while checkman, checktime, balance and readings keep the accepted
    // values.
    EXPECT_EQ(customer(2), u"0|王工|2024-02-29 00:00:00|20.00|5002|5002|1"_s);
}

TEST_F(AcceptanceDb, ACancelledWalkReportsWhatItDid)
{
    // The progress callback sets the flag after the first customer, so the walk stops before
    // customer 2 and reports only 张三.
    std::atomic_bool cancel{false};
    const admin::WalkResult w = admin::walkCustomers(*dm, {{1, u"张三"_s}, {2, u"李四"_s}}, true, true, input(false),
                                                     &cancel, [&](int done, int) {
                                                         if (done == 1) cancel = true;
                                                     });
    EXPECT_TRUE(w.cancelled);
    EXPECT_EQ(w.done, 1);
    EXPECT_EQ(admin::walkMessage(w), u"张三,验收完成!"_s);
    EXPECT_EQ(customer(2), u"-|-|-|-3.50|100|100|0"_s);
}

} // namespace
