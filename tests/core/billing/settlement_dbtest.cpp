// Settlement, refunds, recalculation and deleted payments, called as the
// client account: the money they move, the records they leave, and what the
// operator is told.
#include "billing/charging.h"
#include "billing/refunds.h"
#include "billing/settlement.h"
#include "db/proccall.h"
#include "exchange/jsondataset.h"
#include "shell/dmtwo.h"
#include "shell/convert.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "support/testdb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Fixture for the settlement tests. The schema is installed once per suite. SetUp then rebuilds
// the accounts before every test, so each test sees the same four customers and readings, with no
// runs or ledger rows left by an earlier test.
class Settlement : public testsupport::CompanyTest
{
protected:
    // Runs once for the whole suite. Per-test state is reset in SetUp instead, so the tests may
    // run in any order.
    static void SetUpTestSuite() { ASSERT_TRUE(installCompany()); }

    void SetUp() override
    {
        // The base SetUp runs first, before the tables below are cleared and refilled.
        CompanyTest::SetUp();
        // Every test starts from the same accounts: 1..4 in the three-step
        // group, month_start 1000 and reading 3500 (rate 100), balance 0.
        ASSERT_TRUE(company().exec(
            u"delete from billing; delete from period_balance; delete from payment_log; delete from customer;"
            u"delete from payment_log_deleted; delete from customer_log; delete from paymentgroups;"
            u"delete from payments; update period_balance_claim set owner = null, heartbeat = null;"_s +
            testsupport::priceGroupsSql() + testsupport::customersSql(company(), 1, 4, u"0"_s) +
            u"update customer set month_start_ton = 1000, last_ton = 1000 where id > 0;"
            u"delete from tarn.watermeter_info where company_id = "_s + QString::number(company().id()) + u';'));
        // Against month_start 1000 at rate 100, a reading of 3500 is 2500 units, that is 25 t of
        // use. That is the figure the pricing tests build on.
        for (int id = 1; id <= 4; ++id) setReading(id, 3500);
        // Balanceday 0 and a null balanceperiod leave the schedule no balance day to act on unless
        // a test sets one.
        ASSERT_TRUE(company().exec(u"update tarn.company set balanceday = 0, balanceperiod = null where id = "_s +
                                   QString::number(company().id())));
    }

    // The meter address is the company's meterAddress(0) plus the customer id, so customer 1 is
    // meterAddress(0) + 1. That is the same address the daily-log test writes for customer 1.
    void setReading(int id, qint64 ton)
    {
        // The upsert makes the call repeatable: SetUp writes 3500, and a test may overwrite it,
        // for example with 4000 for 30 t.
        ASSERT_TRUE(company().exec(
            u"insert into tarn.watermeter_info (mac_addr, company_id, ton) values (%1, %2, %3)"
            u" on duplicate key update ton = values(ton)"_s.arg(company().meterAddress(0) + quint64(id))
                .arg(company().id())
                .arg(ton)));
    }

    // A procedure call as the client account, its resval1.
    int call(const QString& name, const db::ProcArgs& args, std::optional<qint64> in = {})
    {
        // The result is an id above 0, 0, or a negative code such as -1 or -6, depending on the
        // procedure. The optional value is forwarded to callproc; addRun passes its current flag
        // through it.
        return dm().callproc(name, args, in);
    }

    // Registers a run through PERIOD_BALANCE_ADD and returns one of these: the run id; the same id
    // again for a repeated workno; -6 while the same kind and period already waits; or -1 for a
    // refused period, such as month 13 or a period given with kind 0.
    int addRun(int kind, const QString& period, const QString& workno, int current = 1, const QString& date = {})
    {
        return call(u"PERIOD_BALANCE_ADD"_s, {{u"settle_period1"_s, kind}, {u"period1"_s, period},
                                              {u"username1"_s, u"op"_s}, {u"workno1"_s, workno},
                                              {u"perioddate1"_s, date}},
                    current);
    }
    // Performs the waiting run synchronously on the client connection, so the assertions do not
    // depend on the database event scheduler.
    int runEvent() { return dm().executesql(u"call PERIOD_BALANCE_EVENT()"_s); }
    // The schedule registers runs on the balance day and takes over runs whose claim heartbeat is
    // stale, as the Balanceday and AbandonedRun tests show.
    int runSchedule() { return dm().executesql(u"call PERIOD_BALANCE_SCHEDULE()"_s); }

    // Results are compared as text, so the decimal scale matters: 80.00, not 80.
    QString q(const QString& s) { return company().scalar(s); }
    // The yyyyMM key of the current month, for example 202406 in June 2024.
    QString thisMonth() const { return QDate::currentDate().toString(u"yyyyMM"_s); }

    // Balance identity for every account: "" when it holds.
    QString identityBreaks()
    {
        // For each customer, save_money must equal its payment_log money minus its billed
        // payment_money and other_money, minus curperiodmoney. Ifnull counts a customer with no
        // rows as 0. Example: 100 topped up, 80 billed and 20 current-period money need save_money
        // 0. The ids that break the rule are joined with commas.
        return q(u"select ifnull(group_concat(c.id), '') from customer c"
                 u" left join (select customer_id, sum(change_money) m from payment_log group by customer_id) p"
                 u" on p.customer_id = c.id"
                 u" left join (select customer_id, sum(payment_money + other_money) m from billing group by customer_id) b"
                 u" on b.customer_id = c.id"
                 u" where c.save_money <> ifnull(p.m, 0) - ifnull(b.m, 0) - c.curperiodmoney"_s);
    }
};

TEST_F(Settlement, RunPricesTheStepsAndGoesThroughItsStates)
{
    // reserve3 on scheme 1 is read by the run as the minimum fee. Customer 4's payments_id 3 is
    // the group whose 25 t is priced at 0 below.
    ASSERT_TRUE(company().exec(u"update payments set reserve3 = 100 where id = 1; "
                               u"update customer set payments_id = 3 where id = 4;"_s));
    // A reading equal to month_start 1000 leaves customer 2 with 0 t, the case where only the
    // minimum applies.
    setReading(2, 1000); // no use
    const int run = addRun(1, thisMonth(), u"PEBA-a"_s);
    ASSERT_GT(run, 0);
    // A newly registered run is in state 0; runEvent takes it to 2 and sets endtime.
    EXPECT_EQ(q(u"select balance_state from period_balance where id = "_s + QString::number(run)), u"0"_s);
    EXPECT_EQ(addRun(1, thisMonth(), u"PEBA-a"_s), run) << "a repeated registration finds its run";
    EXPECT_EQ(addRun(1, thisMonth(), u"PEBA-b"_s), -6) << "the same kind and period already waits";
    // Kind 0 accepts only an empty period plus a date, as in AllKindsSettle; a named period with
    // kind 0 is refused with -1, as is a month 13.
    EXPECT_EQ(addRun(0, u"202401"_s, u"PEBA-c"_s), -1);
    EXPECT_EQ(addRun(1, u"202413"_s, u"PEBA-d"_s), -1);
    runEvent();
    // settled 4 and skipped 0: every customer gets a record, including the one with no use.
    EXPECT_EQ(q(u"select concat(balance_state, '|', settled, '|', skipped, '|', endtime is not null) from period_balance"_s),
              u"2|4|0|1"_s);
    // 25 t from 1000 to 3500: 10 x 2.50 + 10 x 3.00 + 5 x 5.00 = 80.00; the
    // minimum of 100 lifts it. Customer 2 used nothing but pays the minimum;
    // customer 4's group (one free step, no minimum) pays nothing.
    EXPECT_EQ(q(u"select group_concat(concat(customer_id, ':', payment_ton, ':', payment_money, ':', reserve1, ':', "
                u"ton, ':', month_start_ton, ':', run_id = "_s + QString::number(run) +
                u") order by customer_id) from billing"_s),
              u"1:25.00:100.00:1:35.00:10.00:1,2:0.00:100.00:1:10.00:10.00:1,3:25.00:100.00:1:35.00:10.00:1,"
              u"4:25.00:0.00:1:35.00:10.00:1"_s);
    // After the run: save_money is down by the 100 fee, and month_start_ton has moved to the
    // settled reading 3500. sum_charge_tons drops by the 25 settled tons.
    EXPECT_EQ(q(u"select concat(save_money, '|', month_start_ton, '|', balanceperiod, '|', sum_charge_tons, '|', "
                u"auto_updatetime is not null) from customer where id = 1"_s),
              u"-100.00|3500|"_s + thisMonth() + u"|-25.00|1"_s);
    EXPECT_EQ(identityBreaks(), u""_s);
    // recalcCustomer returns 0 when recalculating changes nothing and 1 when it changes something.
    EXPECT_EQ(billing::recalcCustomer(dm(), 1), 0) << "settlement keeps the balance identity";
}

TEST_F(Settlement, WithoutMinimumTheFeeIsTheStepSumAndASecondRunAccumulates)
{
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-1"_s), 0);
    runEvent();
    // Without reserve3 there is no minimum, so the fee is the plain step sum of 80.00 for 25 t.
    EXPECT_EQ(q(u"select concat(payment_ton, '|', payment_money) from billing where customer_id = 1"_s),
              u"25.00|80.00"_s);
    // Same period again with unchanged readings: nothing changes.
    const QString before = q(u"select group_concat(concat_ws(',', id, payment_ton, payment_money, save_money)) from billing"_s);
    // Once the first run has finished, a second run for the same kind and period is accepted; -6
    // only applies while one still waits.
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-2"_s), 0);
    runEvent();
    // Identical ids and values show the second run neither inserted a record nor charged again.
    EXPECT_EQ(q(u"select group_concat(concat_ws(',', id, payment_ton, payment_money, save_money)) from billing"_s), before);
    // 5 t more: one record, 30 t priced on the total (80 + 5 x 5.00).
    setReading(1, 4000);
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-3"_s), 0);
    runEvent();
    // A count of 1 shows the run updated the existing record rather than adding one. The total 30
    // t is priced together, so the extra 5 t fall in the third step at 5.00.
    EXPECT_EQ(q(u"select concat(count(*), '|', max(payment_ton), '|', max(payment_money)) from billing where customer_id = 1"_s),
              u"1|30.00|105.00"_s);
    // Only the 25.00 difference is charged on top of the earlier 80.00.
    EXPECT_EQ(q(u"select save_money from customer where id = 1"_s), u"-105.00"_s);
    EXPECT_EQ(identityBreaks(), u""_s);
}

TEST_F(Settlement, CardCreditTotalStaysAndTopUpsKeepTheIdentity)
{
    // Tops customer 1 up by 100 yuan with no notifier involved; done() reports that the procedure
    // completed.
    ASSERT_TRUE(billing::callCustomerCharge(dm(), u"CHRG-s1"_s, 1, billing::Money::fromYuan(100), 0).done());
    // This is the card credit in meter units. Settlement raises month_start_ton by 2500 while
    // sum_charge_tons falls by 25, and 25 x rate 100 cancels it, so the sum must stay the same.
    const QString credit = u"select sum_charge_tons * rate + month_start_ton - exchange_meter_sum from customer where id = 1"_s;
    const QString before = q(credit);
    EXPECT_EQ(billing::recalcCustomer(dm(), 1), 1) << "the period's use was not yet counted";
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-c1"_s), 0);
    runEvent();
    EXPECT_EQ(q(credit), before);
    // The billing record keeps the 100 topped up during the period as curperiodcharge.
    EXPECT_EQ(q(u"select curperiodcharge from billing where customer_id = 1"_s), u"100.00"_s);
    EXPECT_EQ(identityBreaks(), u""_s);
    EXPECT_EQ(billing::recalcCustomer(dm(), 1), 0);
    // -1 for a customer id that does not exist.
    EXPECT_EQ(billing::recalcCustomer(dm(), 999), -1);
}

TEST_F(Settlement, AllKindsSettleEachCustomerUnderItsOwnKindAndPeriod)
{
    // Customer 3's group settles quarterly.
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name,settle_period) values (4,'季',4);"
                               u"insert into payments(groupid,name,valid_step,rate_step1,startdate,enddate) "
                               u"values (4,'季',1,100,'2020-01-01','2099-12-31');"
                               u"update customer set payments_id = 4 where id = 3;"_s));
    const QDate d = QDate::currentDate();
    // Kind 0 with an empty period and a date settles every kind. Each customer's kind and period
    // come from its own group's settle_period and that date.
    ASSERT_GT(addRun(0, u""_s, u"PEBA-all"_s, 1, d.toString(u"yyyy-MM-dd"_s)), 0);
    runEvent();
    // reserve1 holds the kind, 4 for the quarterly group. The period is periodmonth for kind 4 and
    // today.
    EXPECT_EQ(q(u"select concat(reserve1, '|', period) from billing where customer_id = 3"_s),
              u"4|"_s + periodmonth(4, d));
    // Customer 1's group is settled under kind 1, so its period is this month.
    EXPECT_EQ(q(u"select concat(reserve1, '|', period) from billing where customer_id = 1"_s), u"1|"_s + thisMonth());
}

TEST_F(Settlement, ChosenPeriodUsesTheLastDailyReadingOfThePeriod)
{
    const quint64 mac = company().meterAddress(0) + 1;
    // Daily rows for customer 1's meter only: two March days and one April day. The April row lies
    // outside the chosen period.
    ASSERT_TRUE(company().exec(u"delete from tarn.meter_daylog where meter_macaddr = %1;"
                               u"insert into tarn.meter_daylog (meter_macaddr, usedate, startton, endton) values "
                               u"(%1, '2024-03-30', 1500, 1600), (%1, '2024-03-31', 1600, 2000), (%1, '2024-04-02', 2000, 2200);"_s
                                   .arg(mac)));
    // current 0 with period 202403 settles a past month, taking readings from the daily log.
    ASSERT_GT(addRun(1, u"202403"_s, u"PEBA-m"_s, 0, u"2024-03-15"_s), 0);
    runEvent();
    // The last March row ends at 2000, giving 2000 - 1000 = 1000 units = 10 t, all in the first
    // step at 2.50 = 25.00. The ton field is the end reading, 2000 / 100 = 20.00.
    EXPECT_EQ(q(u"select concat(payment_ton, '|', payment_money, '|', ton) from billing where customer_id = 1"_s),
              u"10.00|25.00|20.00"_s);
    EXPECT_EQ(q(u"select count(*) from billing where customer_id = 2"_s), u"0"_s) << "no daily reading: skipped";
    // Customers 2, 3 and 4 have no March daily reading, so all three are skipped.
    EXPECT_EQ(q(u"select skipped from period_balance"_s), u"3"_s);
}

TEST_F(Settlement, AbandonedRunResumesAfterItsLastCommittedCustomer)
{
    const int run = addRun(1, thisMonth(), u"PEBA-r"_s);
    ASSERT_GT(run, 0);
    // A runner died after committing customers up to 2 (customer 1 settled by it).
    ASSERT_TRUE(company().exec(u"update period_balance set balance_state = 1, starttime = now(), last_customer = 2,"
                               u" settled = 2 where id = %1;"
                               u"update period_balance_claim set owner = 'dead', run_id = %1, heartbeat = now();"_s
                                   .arg(run)));
    runEvent();
    EXPECT_EQ(q(u"select balance_state from period_balance"_s), u"1"_s) << "a live claim is respected";
    // A heartbeat ten minutes old counts as abandoned, and the schedule then takes the run over.
    ASSERT_TRUE(company().exec(u"update period_balance_claim set heartbeat = now() - interval 10 minute"_s));
    EXPECT_GE(runSchedule(), 0);
    // settled goes from 2 to 4: the resumed run adds only customers 3 and 4.
    EXPECT_EQ(q(u"select concat(balance_state, '|', settled) from period_balance"_s), u"2|4"_s);
    // The simulated runner wrote no rows for 1 and 2. Their absence shows the resumed run started
    // after last_customer 2 and did not redo them.
    EXPECT_EQ(q(u"select group_concat(customer_id order by customer_id) from billing"_s), u"3,4"_s);
    // The claim's owner is cleared once the run finishes.
    EXPECT_EQ(q(u"select owner is null from period_balance_claim"_s), u"1"_s);
}

TEST_F(Settlement, BalancedayRegistersAndRunsTheMonthOnce)
{
    const QString cid = QString::number(company().id());
    // Makes today the balance day, so the first schedule call registers and performs runs.
    ASSERT_TRUE(company().exec(u"update tarn.company set balanceday = "_s +
                               QString::number(QDate::currentDate().day()) + u" where id = "_s + cid));
    runSchedule();
    QStringList due;
    for (int k = 1; k <= 5; ++k) {
        // Only kinds whose periodmonth for today is this month's key are expected, each in state
        // 2.
        if (periodmonth(k, QDate::currentDate()) == thisMonth()) due << QString::number(k) + u":2"_s;
    }
    EXPECT_EQ(q(u"select group_concat(concat(balance_style, ':', balance_state) order by balance_style) from period_balance"_s),
              due.join(u','));
    EXPECT_EQ(q(u"select balanceperiod from tarn.company where id = "_s + cid), thisMonth());
    EXPECT_EQ(q(u"select count(*) from billing where customer_id = 1"_s), u"1"_s);
    // A second call on the same day must leave no run unfinished.
    runSchedule();
    EXPECT_EQ(q(u"select count(*) from period_balance"_s),
              q(u"select count(*) from period_balance where balance_state = 2"_s));
    // Puts balanceday back to 0, as SetUp sets it.
    ASSERT_TRUE(company().exec(u"update tarn.company set balanceday = 0 where id = "_s + cid));
}

TEST_F(Settlement, RegisteredRunIsPerformedByItsEvent)
{
    billing::SettleRequest r;
    r.kind = 1;
    r.period = thisMonth();
    r.date = QDate::currentDate();
    // Returns the run id; the run is then performed by a database event, not by this call.
    const int run = billing::registerSettlement(dm(), r);
    ASSERT_GT(run, 0);
    EXPECT_EQ(billing::registerSettlement(dm(), r), -6) << "the same kind and period waits already";
    r.kind = 2;
    r.period = periodmonth(2, r.date);
    // A different kind with its own period registers separately and gets a larger id.
    EXPECT_GT(billing::registerSettlement(dm(), r), run) << "a second registration gets an event of its own";
    QElapsedTimer t;
    t.start();
    // Polls every 500 ms for up to 40 s, stopping as soon as both runs reach state 2.
    while (q(u"select count(*) from period_balance where balance_state = 2"_s) != u"2"_s && t.elapsed() < 40000)
        QThread::msleep(500);
    EXPECT_EQ(q(u"select count(*) from period_balance where balance_state = 2"_s), u"2"_s);
    // The event-run record for customer 1 has the same plain step fee of 80.00 as a direct run.
    EXPECT_EQ(q(u"select payment_money from billing where customer_id = 1 and reserve1 = 1"_s), u"80.00"_s);
}

TEST_F(Settlement, GuardsRefuseLaterPeriodsAndAskBeforeAccumulating)
{
    // A fixed date, so the periods below do not depend on today.
    const QDate today(2024, 6, 15);
    billing::SettleChoice c;
    c.kind = 2;
    c.current = false;
    c.pickerDate = today.addDays(1);
    // With current false, a picker date after today is refused with a message before anything is
    // asked.
    EXPECT_FALSE(billing::settleGuards(dm(), notifier, c, true, today));
    EXPECT_EQ(notifier.messages.value(0), u"结算周期设置不对"_s);
    c.pickerDate = today;
    // Kind 2 on 2024-06-15 with current false gives period 202405.
    EXPECT_EQ(billing::settleRequest(c, today).period, u"202405"_s);
    c.all = true;
    // With all set, the request becomes kind 0 with an empty period, the form PERIOD_BALANCE_ADD
    // takes for all kinds.
    EXPECT_EQ(billing::settleRequest(c, today).kind, 0);
    EXPECT_EQ(billing::settleRequest(c, today).period, u""_s);
    c.all = false;
    EXPECT_TRUE(billing::settleGuards(dm(), notifier, c, true, today));
    EXPECT_EQ(notifier.questions.last(), u"确定要进行周期结算吗？"_s);
    // Customer 1's kind-2 record for 202405 makes the chosen period already settled. The
    // 40-day-old billing_datetime keeps the settled-today check out of the way.
    ASSERT_TRUE(company().exec(u"insert into billing (customer_id, period, reserve1, billing_datetime) values "
                               u"(1, '202405', 2, now() - interval 40 day), (2, '202406', 1, now() - interval 40 day)"_s));
    EXPECT_TRUE(billing::settleGuards(dm(), notifier, c, true, today));
    EXPECT_EQ(notifier.questions.last(),
              u"本周期此结算方式已经结算过(累加计算会造成阶梯重算！)，确定要累加结算吗？"_s);
    // "所有" checks each kind with its own period: kind 1's June is settled,
    // nothing later, so it asks; a later period of any kind refuses.
    c.all = true;
    EXPECT_TRUE(billing::settleGuards(dm(), notifier, c, true, today));
    // A kind-4 record for 202409 is later than kind 4's period for this date, so the all check now
    // refuses.
    ASSERT_TRUE(company().exec(u"insert into billing (customer_id, period, reserve1, billing_datetime) values "
                               u"(3, '202409', 4, now() - interval 40 day)"_s));
    // Cleared so that value(0) is the message from the next call.
    notifier.messages.clear();
    EXPECT_FALSE(billing::settleGuards(dm(), notifier, c, true, today));
    EXPECT_EQ(notifier.messages.value(0), u"后面周期此结算方式都已经结算过，不能再结算！"_s);
    // Settled today (any time of the day) asks first.
    ASSERT_TRUE(company().exec(u"update billing set billing_datetime = curdate() + interval 10 hour where customer_id = 2"_s));
    c.all = false;
    c.kind = 1;
    c.current = true;
    // The notifier answers No to the question, so settleGuards returns false.
    notifier.answers = {false};
    EXPECT_FALSE(billing::settleGuards(dm(), notifier, c, true, QDate(2024, 6, 20)));
    EXPECT_EQ(notifier.questions.last(), u"今天已经结算，确定还要再结算吗？"_s);
}

TEST_F(Settlement, SingleAndTickedCustomersSettleNow)
{
    // Settles customer 1 at once under kind 1 and this month. The label T1 is echoed in the
    // message.
    EXPECT_TRUE(billing::balanceCustomer(dm(), notifier, 1, u"T1"_s));
    EXPECT_EQ(notifier.messages.last(), u"结算选择用户成功:T1"_s);
    EXPECT_EQ(q(u"select concat(reserve1, '|', period, '|', payment_money) from billing where customer_id = 1"_s),
              u"1|"_s + thisMonth() + u"|80.00"_s);
    ASSERT_TRUE(company().exec(u"update customer set payments_id = 2 where id = 3"_s)); // no scheme: -3
    // The result counts settled customers, here 1. The message names the failed label T3, and
    // customer 4 ends with no billing record.
    const int n = billing::balanceTicked(dm(), notifier, {{2, u"T2"_s}, {3, u"T3"_s}, {4, u"T4"_s}});
    EXPECT_EQ(n, 1);
    EXPECT_EQ(notifier.messages.last(), u"结算选择用户失败:T3\n已结算 1 户"_s);
    EXPECT_EQ(q(u"select count(*) from billing where customer_id = 4"_s), u"0"_s);
    // Called straight after balanceCustomer, the procedure returns 0 because customer 1's use is
    // already settled.
    EXPECT_EQ(call(u"PERIOD_BALANCE_CUSTOMER"_s, {{u"customer_id1"_s, 1}, {u"username1"_s, u"op"_s}}), 0)
        << "nothing new to settle";
}

TEST_F(Settlement, CorrectionKeepsEmptyFieldsAndRefusesWhatCannotBe)
{
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-e"_s), 0);
    runEvent();
    // Returns the customer's latest billing record for editing, or nothing together with a
    // message.
    const auto rec = billing::loadLastBilling(dm(), notifier, 1);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->ton, u"35.00"_s);
    // A reading that is not a number, or is negative, is refused.
    EXPECT_FALSE(billing::saveLastBilling(dm(), notifier, *rec, u"abc"_s, u""_s, u""_s));
    EXPECT_FALSE(billing::saveLastBilling(dm(), notifier, *rec, u"-1"_s, u""_s, u""_s));
    EXPECT_FALSE(billing::saveLastBilling(dm(), notifier, *rec, u"40"_s, u""_s, u""_s));
    EXPECT_EQ(notifier.messages.last(), u"保存失败！"_s) << "a settlement reading below the start reading";
    // 10 -> 30 t: 20 t for 55.00; the baseline follows (latest record).
    ASSERT_TRUE(billing::saveLastBilling(dm(), notifier, *rec, u""_s, u"30"_s, u"2.5"_s));
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_EQ(q(u"select concat(month_start_ton, '|', ton, '|', payment_ton, '|', payment_money, '|', other_money) "
                u"from billing where customer_id = 1"_s),
              u"10.00|30.00|20.00|55.00|2.50"_s);
    // The customer's baseline follows the corrected end reading: 30 t x rate 100 = 3000.
    EXPECT_EQ(q(u"select month_start_ton from customer where id = 1"_s), u"3000"_s);
    // The correction is logged once, with ctrltype 695.
    EXPECT_EQ(q(u"select count(*) from customer_log where customer_id = 1 and ctrltype = 695"_s), u"1"_s);
    EXPECT_EQ(identityBreaks(), u""_s);
    EXPECT_EQ(billing::recalcCustomer(dm(), 1), 0);
    // With the admin flag cleared, the save is refused with a permission message.
    dm().globaluserisadmin = 0;
    EXPECT_FALSE(billing::saveLastBilling(dm(), notifier, *rec, u"1"_s, u""_s, u""_s));
    EXPECT_EQ(notifier.messages.last(), u"权限不够！"_s);
    // A customer id with no billing record yields nothing.
    EXPECT_FALSE(billing::loadLastBilling(dm(), notifier, 2 + 1000));
    EXPECT_EQ(notifier.messages.last(), u"没有数据！"_s);
}

TEST_F(Settlement, InitBalanceDateTakesOnlyADate)
{
    // 2024-02-30 is not a calendar date and is refused.
    EXPECT_FALSE(billing::initBalanceDate(dm(), notifier, u"2024-02-30"_s));
    // Text following a date is refused with the date-format message.
    EXPECT_FALSE(billing::initBalanceDate(dm(), notifier, u"2024-01-01'); drop table billing; --"_s));
    EXPECT_EQ(notifier.messages.last(), u"日期格式不正确！"_s);
    EXPECT_TRUE(billing::initBalanceDate(dm(), notifier, u"2024-03-01"_s));
    // All four customers get the date as auto_updatetime.
    EXPECT_EQ(q(u"select count(*) from customer where auto_updatetime = '2024-03-01'"_s), u"4"_s);
}

// ---- refunds, recalculation, deleted payments

TEST_F(Settlement, RefundChecksAskAndNetTopUpsToZero)
{
    ASSERT_TRUE(billing::callCustomerCharge(dm(), u"CHRG-r1"_s, 1, billing::Money::fromYuan(100), 0).done());
    // The empty last field is the reason. With no reason, confirmRefund stops with a message
    // before asking anything.
    billing::RefundRequest r{1, u"100"_s, u"100.00"_s, u""_s};
    EXPECT_EQ(billing::confirmRefund(dm(), notifier, r), billing::RefundState::NotAsked);
    EXPECT_EQ(notifier.messages.last(), u"填写原因!"_s);
    EXPECT_TRUE(notifier.questions.isEmpty());
    r.reason = u"退户"_s;
    r.amountText = u"-20.00"_s; // the prefilled balance of a customer in debt
    // A negative amount is dropped with no question asked.
    EXPECT_EQ(billing::confirmRefund(dm(), notifier, r), billing::RefundState::NotAsked);
    EXPECT_TRUE(notifier.questions.isEmpty());
    // More than the balance: warned, asked, refused by the procedure.
    r.amountText = u"130.5"_s;
    // 130.5 is more than the 100 balance: the warning and the question both come, and the
    // procedure then refuses.
    EXPECT_EQ(billing::confirmRefund(dm(), notifier, r), billing::RefundState::Refused);
    EXPECT_EQ(notifier.warnings.value(0), u"余额已不足!"_s);
    EXPECT_EQ(notifier.questions.last(), u"确定要退款吗？"_s);
    EXPECT_EQ(notifier.messages.last(), u"退款失败！"_s);
    r.amountText = u"100"_s;
    int printed = 0;
    // The callback receives the id to print only when the refund is done.
    EXPECT_EQ(billing::confirmRefund(dm(), notifier, r, [&](int id) { printed = id; }), billing::RefundState::Done);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(notifier.messages.last(), u"退款成功！"_s);
    // The refund is a negative payment_log row, so money and tons sum back to zero.
    EXPECT_EQ(q(u"select concat(sum(change_money), '|', sum(change_ton)) from payment_log where customer_id = 1"_s),
              u"0.00|0.00"_s);
    EXPECT_EQ(q(u"select concat(save_money, '|', sumcharge, '|', sum_charge_tons) from customer where id = 1"_s),
              u"0.00|0.00|0.00"_s);
    EXPECT_EQ(q(u"select memo from payment_log where change_money < 0"_s), u"退户"_s);
    // The procedure on its own: a positive value is a credit, refused.
    EXPECT_EQ(call(u"CUSTOMER_REFUNDS"_s, {{u"workno1"_s, u"RF-x"_s}, {u"customer_id1"_s, 1},
                                           {u"value1"_s, u"20"_s}, {u"reason1"_s, u"x"_s}}),
              -4);
}

TEST_F(Settlement, TickedRecalculationWalksBackwardsAndNamesFailures)
{
    QStringList progress;
    // Each entry is a row, a customer id and a label. The progress order 5, 3, 2 shows rows are
    // handled from the last one back.
    const auto b = billing::recalcTicked(dm(), notifier,
                                         {{2, 1, u"T1"_s}, {3, 999, u"无此用户"_s}, {5, 2, u"T2"_s}},
                                         [&](const QString& p) { progress << p; });
    // Each progress entry is row:result: -1 for the unknown customer 999, and 1 where
    // recalculating changed something.
    EXPECT_EQ(progress, (QStringList{u"5:1"_s, u"3:-1"_s, u"2:1"_s}));
    EXPECT_EQ(b.done, 2);
    EXPECT_EQ(notifier.messages.last(), u"重新结算完成，需要刷新所有数据！\n失败 1 户: 无此用户"_s);
    // Recalculation puts the 80.00 fee for 25 t into curperiodmoney.
    EXPECT_EQ(q(u"select curperiodmoney from customer where id = 1"_s), u"80.00"_s);
    // A false result means nothing changed, so no reload is needed.
    EXPECT_FALSE(billing::recalcSelected(dm(), notifier, 1)) << "nothing changed: no reload";
    EXPECT_EQ(notifier.messages.last(), u"重新结算完成！"_s);
}

TEST_F(Settlement, DeletingAPaymentKeepsItAndReversesItOnce)
{
    ASSERT_TRUE(billing::callCustomerCharge(dm(), u"CHRG-d1"_s, 1, billing::Money::fromYuan(50), 0).done());
    // Looks up the payment_log id written under work number CHRG-d1.
    const qint64 pay = billing::ledgerRowOf(dm(), u"CHRG-d1"_s);
    ASSERT_GT(pay, 0);
    // Asked to delete customer 1's payment for customer 2, the question is still asked and the
    // save then fails.
    EXPECT_FALSE(billing::deletePayment(dm(), notifier, 2, pay)) << "another customer's record";
    EXPECT_EQ(notifier.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(notifier.questions.last(), u"确定要删除此付款记录吗？"_s);
    // Two workstations at once: exactly one deletes it.
    std::atomic<int> ok{0};
    std::vector<std::thread> ts;
    // Two threads, each with its own connection, call delete_pay for the same payment. Results
    // above 0 count the calls that deleted it.
    for (int t = 0; t < 2; ++t) {
        ts.emplace_back([&, t] {
            db::Connection c;
            // A thread that cannot connect returns without counting.
            if (!c.open(testdb::clientParams(company().schema()))) return;
            const auto out = db::runProcCall(
                c, db::procCall(u"delete_pay"_s, {{u"workno1"_s, u"DLPY-%1"_s.arg(t)}, {u"customer_id1"_s, 1},
                                                  {u"payid1"_s, pay}, {u"username1"_s, u"op"_s}, {u"userid1"_s, t}}));
            if (out.status == db::Status::Ok && out.result > 0) ++ok;
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(q(u"select concat(save_money, '|', sumcharge, '|', sum_charge_tons) from customer where id = 1"_s),
              u"0.00|0.00|0.00"_s);
    // The deleted row is copied once into payment_log_deleted, keeping its 50.00.
    EXPECT_EQ(q(u"select concat(count(*), '|', max(change_money)) from payment_log_deleted where id = "_s +
                QString::number(pay)),
              u"1|50.00"_s);
    // A single ctrltype 696 entry means only one call logged a deletion.
    EXPECT_EQ(q(u"select count(*) from customer_log where ctrltype = 696"_s), u"1"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log"_s), u"0"_s);
}

TEST_F(Settlement, TopUpsDuringARunLoseNothing)
{
    // Adds customers 5 to 400, so the run has many rows to overlap with the top-ups.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 5, 400, u"0"_s) +
                               u"update customer set month_start_ton = 1000 where id > 4;"_s));
    for (int id = 5; id <= 400; id += 1) {
        // Only every fiftieth customer gets a reading, 2000 + id.
        if (id % 50 == 0) setReading(id, 2000 + id);
    }
    ASSERT_GT(addRun(1, thisMonth(), u"PEBA-conc"_s), 0);
    std::atomic<int> charged{0};
    std::vector<std::thread> ts;
    // Four threads make 40 top-ups of 10.01 each. Customer ids are 1 + (i*7 + t) % 400; for
    // example, thread 2's call with i = 9 goes to customer 66. Since t < 7, all 160 calls go to
    // distinct customers.
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&, t] {
            db::Connection c;
            if (!c.open(testdb::clientParams(company().schema()))) return;
            for (int i = 0; i < 40; ++i) {
                const auto out = db::runProcCall(
                    c, db::procCall(u"CUSTOMER_CHARGE"_s,
                                    {{u"workno1"_s, u"CC-%1-%2"_s.arg(t).arg(i)}, {u"customer_id1"_s, 1 + (i * 7 + t) % 400},
                                     {u"value1"_s, sql::Value::decimal(u"10.01"_s)}, {u"username1"_s, u"op"_s},
                                     {u"userid1"_s, t}},
                                    0));
                if (out.status == db::Status::Ok && out.result > 0) ++charged;
            }
        });
    }
    // The run is performed on this thread while the top-ups continue in parallel.
    runEvent();
    for (auto& t : ts) t.join();
    // All 160 calls succeed, and each leaves one payment_log row.
    EXPECT_EQ(charged.load(), 160);
    EXPECT_EQ(q(u"select count(*) from payment_log"_s), u"160"_s);
    EXPECT_EQ(q(u"select balance_state from period_balance"_s), u"2"_s);
    EXPECT_EQ(identityBreaks(), u""_s);
}

TEST_F(Settlement, JsonDatasetRoundTripKeepsTextsDecimalsAndNulls)
{
    // The name holds a double quote, a backslash and a newline (chars 34, 92 and 10), which JSON
    // text must escape; save_money is a large decimal.
    ASSERT_TRUE(company().exec(u"update customer set name = concat('王', char(34), '五', char(92), char(10)), save_money = 12345678.91 where id = 2"_s));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"EXCM.json"_s);
    db::PooledConnection c = dm().getconnection();
    ASSERT_TRUE(c);
    const auto r = exchange::json::saveQueryToJson(
        *c, u"select id, name, save_money, buildtime from customer where charge_id <> '' order by id"_s, file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The four fixture customers, each with a non-empty charge_id.
    EXPECT_EQ(r.rows, 4);
    const auto d = exchange::json::loadJson(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->columns, (QStringList{u"id"_s, u"name"_s, u"save_money"_s, u"buildtime"_s}));
    ASSERT_EQ(d->rows.size(), 4);
    // The name comes back exactly as stored.
    EXPECT_EQ(d->rows[1][1], company().scalar(u"select name from customer where id = 2"_s));
    // The decimal keeps all its digits as text.
    EXPECT_EQ(d->rows[1][2], u"12345678.91"_s);
    // A NULL buildtime loads as an empty optional, not as text.
    EXPECT_FALSE(d->rows[1][3].has_value());
    // No rows: still a dataset with its columns.
    ASSERT_TRUE(exchange::json::saveQueryToJson(*c, u"select id from customer where id < 0"_s, file).ok);
    EXPECT_EQ(exchange::json::loadJson(file)->columns, QStringList{u"id"_s});
}

} // namespace
