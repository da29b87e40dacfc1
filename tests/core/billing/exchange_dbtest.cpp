// Meter exchange at SQL level and through the client's calls: the account
// keeps its id and moves to the other meter with its readings and money,
// every exchange is recorded, a replace can be reversed once, and a call that
// fails half-way leaves nothing behind.
#include "billing/charging.h"
#include "billing/meterexchange.h"
#include "db/proccall.h"
#include "records/meterchange.h"
#include "shell/schema.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "support/testdb.h"

#include <thread>

using namespace Qt::StringLiterals;
using billing::ExchangeOp;
using billing::Money;

namespace {

// SetUpTestSuite installs one schema for all tests. SetUp names the operator "换表员", who is
// expected as ctrluser in the logs.
class Exchange : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        dm().globalusername = u"换表员"_s;
    }

    // Accounts first..last and free meters on the addresses of ids
    // freeFirst..freeLast (their rows have those ids too).
    void makeMeters(int first, int last, int freeFirst, int freeLast)
    {
        // Accounts are rows with charge ids T<id>. Free meters are rows with an empty charge_id
        // and serial S<id>, model M<id>, caliber 20 and rate 1000, so the test can see which
        // meter's data moved where.
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), first, last)));
        // With freeFirst above freeLast (for example 0 and -1), no free meters are made.
        for (int id = freeFirst; id <= freeLast; ++id)
            ASSERT_TRUE(company().exec(
                u"insert into "
                u"customer(id,charge_id,watermeter_mac,watermeter_logic,serialno,caliber,model,rate)"
                " values (%1,'',%2,'%3','S%1',20,'M%1',1000)"_s.arg(id)
                    .arg(company().meterAddress(id))
                    .arg(hex(id))));
    }

    // The hex text form of the meter address for that id, as the operator types it.
    QString hex(int id) const { return schema::addrToHex(company().meterAddress(id)); }

    // The customer rows as text, column by column (for comparing states).
    QString rowsOf(const QString& ids)
    {
        // Every column of every row is joined, so equal strings mean equal state, including
        // columns no test names.
        const db::ResultSet rs =
            company().rows(u"select * from customer where id in ("_s + ids + u") order by id"_s);
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r)
            for (int c = 0; c < rs.columnCount(); ++c)
                out << rs.text(r, c);
        return out.join(u'|');
    }

    // Calls an exchange procedure directly with a fixed memo, info, user and switch date; init and
    // reserve fill initdata1 and reserve1. The procedure's result code is returned.
    int call(const QString& proc, const QString& workno, const QString& a, const QString& b, int style,
             qint64 init, qint64 reserve)
    {
        return dm().callproc(proc, {{u"workno1"_s, workno},
                                    {u"logic1"_s, a},
                                    {u"logic2"_s, b},
                                    {u"change_memo1"_s, u"表坏"_s},
                                    {u"change_info1"_s, u"说明"_s},
                                    {u"ctrluser1"_s, u"op"_s},
                                    {u"style1"_s, style},
                                    {u"switchdate1"_s, u"2026-05-01 10:00:00"_s},
                                    {u"initdata1"_s, init},
                                    {u"reserve1"_s, reserve}});
    }

    // "1" when save_money equals top-ups minus billed money minus current-period money, that is,
    // when the ledger explains the balance.
    QString balanceIdentity(int id)
    {
        return company().scalar(
            u"select c.save_money = ifnull((select sum(change_money) from payment_log where customer_id = "
            u"c.id),0)"
            " - ifnull((select sum(payment_money + other_money) from billing where customer_id = c.id),0)"
            " - c.curperiodmoney from customer c where id = "_s +
            QString::number(id));
    }
};

// An empty expected message means the check lets the dialog open.
TEST_F(Exchange, ChecksBeforeTheDialogRefuseWithTheOperationsMessage)
{
    makeMeters(1, 2, 3, 3);
    struct Case
    {
        ExchangeOp op;
        QString a, b;
        const char* want;
    };
    // Blank means empty or spaces. Replace needs a free second meter and an account as the first.
    // Swap needs two accounts. The same meter twice is refused, SQL-shaped text finds nothing, and
    // spaces around an address are trimmed.
    const Case cases[] = {
        {ExchangeOp::Replace, hex(1), u" "_s, "请输入需要新表的【水表编号】！"},
        {ExchangeOp::ReplaceMoney, u""_s, hex(3), "请输入需要新表的【水表编号】！"},
        {ExchangeOp::Swap, hex(1), u""_s, "请输入对调表的【水表编号】！"},
        {ExchangeOp::Replace, hex(1), hex(2), "替换表不存在或都已经分配"},
        {ExchangeOp::Replace, hex(3), hex(1), "替换表不存在或都已经分配"},
        {ExchangeOp::Replace, hex(1), hex(1), "替换表不存在或都已经分配"},
        {ExchangeOp::ReplaceMoney, hex(1), hex(2), "替换表不存在或都已经分配"},
        {ExchangeOp::Replace, hex(1), u"' or 1=1 -- "_s, "替换表不存在或都已经分配"},
        {ExchangeOp::Swap, hex(1), hex(3), "对调表不存在!"},
        {ExchangeOp::Swap, hex(1), hex(1), "对调表不存在!"},
        {ExchangeOp::Replace, u" "_s + hex(1) + u" "_s, hex(3), ""},
        {ExchangeOp::ReplaceMoney, hex(1), hex(3), ""},
        {ExchangeOp::Swap, hex(1), hex(2), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(billing::checkExchange(dm(), c.op, c.a, c.b), QString::fromUtf8(c.want))
            << c.a.toStdString() << " " << c.b.toStdString();
    // For ResetMoney, the extra argument decides the outcome: 3 gives "无此表！", 1 passes.
    EXPECT_EQ(billing::checkExchange(dm(), ExchangeOp::ResetMoney, hex(1), hex(1), 3), u"无此表！"_s);
    EXPECT_EQ(billing::checkExchange(dm(), ExchangeOp::ResetMoney, hex(1), hex(1), 1), u""_s);
}

TEST_F(Exchange, ReplaceMovesTheAccountAndItsReversalRestoresBothRowsOnce)
{
    makeMeters(11, 11, 12, 12);
    ASSERT_TRUE(
        company().exec(u"update customer set exchange_meter_sum = 5, basetable_id = 'B11', has_switch = 1,"
                       " metertype = 2, rate1 = 3 where id = 11"_s));
    const QString before = rowsOf(u"11,12"_s);

    // The readings are old 120 and new 7, so exchange_meter_sum goes from 5 to 5+120-7=118.
    // Account 11 keeps its id and charge id and takes meter 12's address, serial, caliber, model
    // and rate.
    const billing::ExchangeResult r =
        billing::exchangeMeters(dm(), ExchangeOp::Replace, hex(11), hex(12), {u"表坏"_s, 120, 7});
    EXPECT_EQ(r.message, u"换表完成！"_s);
    EXPECT_EQ(r.call.result, 11);
    EXPECT_EQ(
        company().scalar(u"select concat_ws(',',charge_id,watermeter_mac,watermeter_logic,serialno,caliber,"
                         "model,rate,exchange_meter_sum) from customer where id = 11"_s),
        u"T11,%1,%2,S12,20,M12,1000,118"_s.arg(company().meterAddress(12)).arg(hex(12)));
    EXPECT_EQ(
        company().scalar(u"select concat_ws(',',charge_id,watermeter_logic,basetable_id,has_switch,metertype,"
                         "rate1) from customer where id = 12"_s),
        u",%1,B11,1,2,3"_s.arg(hex(11)));
    // exchangedate is read separately and appended, so only the other columns are really compared.
    EXPECT_EQ(
        company().scalar(u"select concat_ws(',',customer_id,oldmac_addr,oldlastton,newmac_addr,newfirstton,"
                         "exchangedate) from meter_exchange_log where customer_id = 11"_s),
        u"11,%1,120,%2,7,"_s.arg(company().meterAddress(11)).arg(company().meterAddress(12)) +
            company().scalar(u"select exchangedate from meter_exchange_log where customer_id = 11"_s));
    // The account log gets one row with ctrltype 2, the memo, the operator, the old address, and
    // the workno returned by the call.
    EXPECT_EQ(company().scalar(
                  u"select concat_ws(',',customer_id,ctrlinfo,memo,ctrluser,oldmac_addr,ctrltype,workno)"
                  " from customer_log where customer_id = 11"_s),
              u"11,替换水表: [%1===>%2],表坏,换表员,%3,2,%4"_s.arg(hex(11), hex(12))
                  .arg(company().meterAddress(11))
                  .arg(r.workno));
    // The same request again (a lost answer) changes nothing more.
    EXPECT_EQ(call(u"exchange_meter"_s, r.workno, hex(11), hex(12), 2, 7, 120), 11);
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log where customer_id = 11"_s), u"1"_s);

    // Reversal through the client: the record is the list's last row.
    const qint64 rec =
        company().scalar(u"select id from meter_exchange_log where customer_id = 11"_s).toLongLong();
    // Returns the account id on success and adds a success message, taken off the list here.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {rec, true}), 11);
    EXPECT_EQ(notifier.messages.takeLast(), u"对冲成功"_s);
    // Both rows are restored column for column, the exchange record is deleted, and a ctrltype 699
    // row is logged.
    EXPECT_EQ(rowsOf(u"11,12"_s), before);
    EXPECT_EQ(company().scalar(u"select count(*) from meter_exchange_log where customer_id = 11"_s), u"0"_s);
    EXPECT_EQ(company().scalar(u"select concat_ws(',',ctrltype,ctrlinfo,memo) from customer_log where "
                               u"customer_id = 11 order by id desc"
                               " limit 1"_s),
              u"699,last restore,reg error"_s);
    // A second reversal of the same exchange is refused.
    EXPECT_EQ(call(u"exchange_meter"_s, u"vemro-again"_s, hex(12), hex(11), 0, 120, 7), -6);
    EXPECT_EQ(rowsOf(u"11,12"_s), before);
}

TEST_F(Exchange, SwapMovesBothAccountsAndCannotBeReversed)
{
    makeMeters(21, 22, 0, -1);
    // Old reading 50 and new reading 80: account 21 gets 50-80=-30 and account 22 gets 80-50=30.
    // Each account gets a log row with the readings mirrored and ctrltype 3.
    EXPECT_EQ(billing::exchangeMeters(dm(), ExchangeOp::Swap, hex(21), hex(22), {u"装错"_s, 50, 80}).message,
              u"对调完成！"_s);
    EXPECT_EQ(company().scalar(
                  u"select group_concat(concat_ws(':',id,watermeter_logic,exchange_meter_sum) order by id)"
                  " from customer where id in (21,22)"_s),
              u"21:%1:-30,22:%2:30"_s.arg(hex(22), hex(21)));
    EXPECT_EQ(
        company().scalar(u"select group_concat(concat_ws(':',customer_id,oldlastton,newfirstton) order by id)"
                         " from meter_exchange_log where customer_id in (21,22)"_s),
        u"21:50:80,22:80:50"_s);
    EXPECT_EQ(company().scalar(
                  u"select group_concat(concat_ws(':',customer_id,ctrltype) order by id) from customer_log"
                  " where customer_id in (21,22)"_s),
              u"21:3,22:3"_s);
    // "对冲" of the swap: the old meter belongs to the other account.
    const QString rec = company().scalar(u"select max(id) from meter_exchange_log where customer_id = 22"_s);
    // Reversing a swap is refused with -6 and a failure message, and both exchange records remain.
    EXPECT_EQ(records::reverseExchange(dm(), notifier, {rec.toLongLong(), true}), -6);
    EXPECT_EQ(notifier.messages.takeLast(), u"对冲失败"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from meter_exchange_log where customer_id in (21,22)"_s),
              u"2"_s);
    // Refusals at SQL level: a free meter in a swap, the same meter twice, bad input, unknown meters.
    makeMeters(23, 23, 24, 24);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W1"_s, hex(23), hex(24), 3, 0, 0), -6);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W2"_s, hex(24), hex(23), 2, 0, 0), -6);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W3"_s, hex(23), hex(23), 2, 0, 0), -1);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W4"_s, hex(23), u"XYZ"_s, 2, 0, 0), -1);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W5"_s, hex(23), hex(24), 2, -1, 0), -1);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W6"_s, hex(23), u"FFFFFFF1"_s, 2, 0, 0), 0);
    EXPECT_EQ(call(u"exchange_meter"_s, u"W7"_s, hex(23), hex(24), 4, 0, 0), -1);
}

TEST_F(Exchange, MoneyExchangeAndResetSetTheBalanceThroughOneCorrectionRow)
{
    makeMeters(31, 31, 32, 32);
    // The account starts from a 50 top-up, so the balance and sumcharge are both 50.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 31, *Money::parse(u"50"), 0).ok());
    // The device row's ton 4321 is the old meter's last reading.
    ASSERT_TRUE(
        company().exec(u"insert into tarn.watermeter_info(mac_addr,company_id,ton) values (%1,%2,4321)"
                       " on duplicate key update ton = 4321"_s.arg(company().meterAddress(31))
                           .arg(company().id())));
    billing::MoneyValues v{u"有钱表"_s, *Money::parse(u"12.5"), 3};
    // 12.5 does not exceed the 50 balance, so the range check returns 0 and the window would not
    // ask.
    ASSERT_EQ(billing::moneyOutOfRange(dm(), hex(31), 0, v.money), 0);
    const billing::ExchangeResult r = billing::exchangeMetersWithMoney(dm(), hex(31), hex(32), v);
    EXPECT_EQ(r.message, u"换表完成！"_s);
    // The sum: the old meter's last reading 4321 minus 3 t of the new meter (rate 1000).
    EXPECT_EQ(company().scalar(u"select concat_ws(',',watermeter_logic,save_money,sumcharge,exchangeinits,"
                               "exchange_meter_sum) from customer where id = 31"_s),
              hex(32) + u",12.50,50.00,12.50,1321"_s);
    // The balance goes from 50 to 12.50 through one ledger row of -37.50 with paystyle 3 and
    // trade_no equal to the workno; sumcharge stays 50.
    EXPECT_EQ(company().scalar(
                  u"select concat_ws(',',change_money,paystyle,save_money,trade_no = workno,trade_no,memo)"
                  " from payment_log order by id desc limit 1"_s),
              u"-37.50,3,50.00,1,%1,替换水表: [%2===>%3]"_s.arg(r.workno, hex(31), hex(32)));
    EXPECT_EQ(
        company().scalar(
            u"select concat_ws(',',oldlastton,newfirstton) from meter_exchange_log where customer_id = 31"_s),
        u"4321,3000"_s);
    EXPECT_EQ(balanceIdentity(31), u"1"_s);
    // More than the balance: the window asks first.
    EXPECT_EQ(billing::moneyOutOfRange(dm(), hex(32), 0, *Money::parse(u"12.51")), 1);

    // Reset: 0.29 yuan and 2 t as the period start; the reason is kept.
    EXPECT_EQ(
        billing::resetMeterMoney(dm(), 31, hex(32), {u"第三方退钱"_s, *Money::parse(u"0.29"), 2}).message,
        u"修改完成！"_s);
    // 12.50 becomes 0.29, so exchangeinits is 12.50+0.29=12.79; month_start_ton is 3321, which
    // matches 1321 plus 2 t at rate 1000.
    EXPECT_EQ(company().scalar(u"select concat_ws(',',save_money,sumcharge,exchangeinits,month_start_ton)"
                               " from customer where id = 31"_s),
              u"0.29,50.00,12.79,3321"_s);
    // A money reset is logged with ctrltype 697, the meter's address, and the reason as memo.
    EXPECT_EQ(
        company().scalar(
            u"select concat_ws(',',ctrltype,ctrlinfo,memo) from customer_log where customer_id = 31 order by id desc limit 1"_s),
        u"697,修改金额: [%1],第三方退钱"_s.arg(hex(32)));
    EXPECT_EQ(balanceIdentity(31), u"1"_s);
    // Money of 0 is allowed; a negative amount or a free meter is not.
    EXPECT_EQ(billing::resetMeterMoney(dm(), 31, hex(32), {u"清零"_s, Money(), 0}).call.result, 31);
    EXPECT_EQ(balanceIdentity(31), u"1"_s);
    // A negative amount gives -4. Row 32 now holds the old, free meter, so resetting it gives 0.
    EXPECT_EQ(dm().callproc(u"return_meter_money"_s, {{u"workno1"_s, u"R1"_s},
                                                      {u"customerid1"_s, 31},
                                                      {u"initmoney1"_s, u"-1"_s},
                                                      {u"initdata1"_s, 0}}),
              -4);
    EXPECT_EQ(dm().callproc(u"return_meter_money"_s, {{u"workno1"_s, u"R2"_s},
                                                      {u"customerid1"_s, 32},
                                                      {u"initmoney1"_s, u"1"_s},
                                                      {u"initdata1"_s, 0}}),
              0);
    // A negative reading in a money exchange also gives -4.
    EXPECT_EQ(call(u"exchange_meter_money"_s, u"M1"_s, hex(32), hex(31), 2, -5, 0), -4);
    // The client account cannot write the money brought in by exchanges.
    EXPECT_EQ(dm().executesql(u"update customer set exchangeinits = 0 where id = 31"_s), TDM_TWO::kFailed);
}

TEST_F(Exchange, AFailureAfterTheFirstChangeLeavesEverythingAsBefore)
{
    makeMeters(41, 41, 42, 42);
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 41, *Money::parse(u"20"), 0).ok());
    const QString before = rowsOf(u"41,42"_s);
    const QString ledger = company().scalar(u"select count(*) from payment_log"_s);
    // The trigger makes every customer_log insert fail, so each operation fails at its log write,
    // after earlier changes in its transaction.
    ASSERT_TRUE(company().exec(u"create trigger fail_exchange_log before insert on customer_log for each row"
                               " signal sqlstate '45000' set message_text = 'forced'"_s));
    EXPECT_EQ(billing::exchangeMeters(dm(), ExchangeOp::Replace, hex(41), hex(42), {u"r"_s, 1, 2}).message,
              u"换表失败！"_s);
    EXPECT_EQ(
        billing::exchangeMetersWithMoney(dm(), hex(41), hex(42), {u"r"_s, *Money::parse(u"3"), 0}).message,
        u"换表失败！"_s);
    EXPECT_EQ(billing::resetMeterMoney(dm(), 41, hex(41), {u"r"_s, *Money::parse(u"3"), 1}).message,
              u"修改失败！"_s);
    ASSERT_TRUE(company().exec(u"drop trigger fail_exchange_log"_s));
    // The rows, the ledger count and both logs match the state before, so all three operations
    // were fully undone.
    EXPECT_EQ(rowsOf(u"41,42"_s), before);
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log"_s), ledger);
    EXPECT_EQ(company().scalar(u"select count(*) from meter_exchange_log where customer_id in (41,42)"_s),
              u"0"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log where customer_id in (41,42)"_s), u"0"_s);
}

TEST_F(Exchange, OneFreeMeterGivenToTwoAccountsAtOnceGoesToOne)
{
    // Five rounds. In each, two threads on their own client connections try at once to give free
    // meter 53 to accounts 51 and 52.
    makeMeters(51, 52, 53, 53);
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> done{0}, refused{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                db::Connection c;
                // A thread that cannot connect counts neither way, so the one-and-one checks fail.
                if (!c.open(testdb::clientParams(company().schema()))) return;
                const db::ProcOutcome r =
                    db::runProcCall(c, db::procCall(u"exchange_meter"_s,
                                                    {{u"workno1"_s, u"RACE%1-%2"_s.arg(round).arg(t)},
                                                     {u"logic1"_s, hex(51 + t)},
                                                     {u"logic2"_s, hex(53)},
                                                     {u"change_memo1"_s, u"r"_s},
                                                     {u"change_info1"_s, u"i"_s},
                                                     {u"ctrluser1"_s, u"op"_s},
                                                     {u"style1"_s, 2},
                                                     {u"switchdate1"_s, sql::Value()},
                                                     {u"initdata1"_s, 0},
                                                     {u"reserve1"_s, 0}},
                                                    0));
                (r.status == db::Status::Ok && r.result > 0 ? done : refused)++;
            });
        }
        for (auto& th : threads)
            th.join();
        // Exactly one call gets the meter and the other is refused.
        EXPECT_EQ(done.load(), 1) << round;
        EXPECT_EQ(refused.load(), 1) << round;
        // Give the meter back for the next round: whoever got it returns it.
        const QString winner =
            company().scalar(u"select id from customer where watermeter_logic = '%1'"_s.arg(hex(53)));
        const QString rec =
            company().scalar(u"select max(id) from meter_exchange_log where customer_id = "_s + winner);
        // The winning account reverses its exchange, which frees meter 53 again and returns the
        // winner's id.
        EXPECT_EQ(records::reverseExchange(dm(), notifier, {rec.toLongLong(), true}), winner.toInt());
    }
    // After every round, both accounts still exist with their charge ids.
    EXPECT_EQ(company().scalar(u"select count(*) from customer where charge_id <> '' and id in (51,52)"_s),
              u"2"_s);
}

} // namespace
