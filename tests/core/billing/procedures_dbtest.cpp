// The money procedures at SQL level, called the way the client calls them
// (TDM_TWO::callproc, parameters in the order the client knows).
#include "billing/charging.h"
#include "db/proccall.h"
#include "shell/schema.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "support/testdb.h"

#include <array>
#include <thread>

using namespace Qt::StringLiterals;
using billing::Money;

namespace {

// Every test shares one company schema, installed once with the price groups, so each test inserts
// customers under its own ids (1, 11 to 14, 31 and 32, 41 and 42, 51 and 52, 61) and its checks
// stay apart from other tests' rows.
class BillingProc : public testsupport::CompanyTest
{
protected:
    // Runs once before the suite's first test, so the price-group fixture rows are shared by all
    // tests.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
    }

    void SetUp() override
    {
        // The base SetUp runs first so dm() is ready before the operator fields are assigned.
        CompanyTest::SetUp();
        // The operator the ledger rows are checked for.
        dm().globaluserid = 7;
        // The ledger test expects userid 7 and this name back in payment_log.
        dm().globalusername = u"张收费"_s;
    }

    // One top-up request; a fresh work number unless one is given.
    int charge(int customer, const sql::Value& amount, std::optional<qint64> style = 0, QString workno = {})
    {
        // Only an empty number is replaced: a blank of one space is sent as it is and refused with
        // -1, and passing the same number twice sends one request repeated.
        if (workno.isEmpty()) workno = billing::newChargeWorkno();
        // Returns the procedure's code: a positive payment_log row id on success, or a negative
        // refusal code (-1, -3, -4 and -6 in these tests); style is the trailing value, and a
        // nullopt style is refused by CUSTOMER_CHARGE with -1.
        return dm().callproc(u"CUSTOMER_CHARGE"_s,
                            {{u"workno1"_s, workno}, {u"customer_id1"_s, customer}, {u"value1"_s, amount},
                             {u"username1"_s, dm().globalusername}, {u"userid1"_s, dm().globaluserid}},
                            style);
    }

};

// money_fen parses money text in SQL, trimming it and giving NULL for three decimals, blanks,
// exponents, a trailing point and eleven integer digits. step_fee_fen prices tons from a starting
// point and step_tons spends fen from one: 25 t from nothing is 10 at 2.50, 10 at 3.00 and 5 at
// 5.00, 8000 fen, and 1 t from 9.5 t straddles the first boundary, 0.5 at 2.50 plus 0.5 at 3.00,
// 275 fen.
TEST_F(BillingProc, MoneyTextStepsAndSchemeInForce)
{
    struct Case { const char* expr; const char* want; };
    const Case cases[] = {
        {"money_fen('12.5')", "1250"},       {"money_fen('-7.20')", "-720"},   {"money_fen(' 0012.05 ')", "1205"},
        {"money_fen('12.345')", "NULL"},     {"money_fen('')", "NULL"},        {"money_fen('1e3')", "NULL"},
        {"money_fen('1.')", "NULL"},         {"money_fen('12345678901')", "NULL"},
        // 100 yuan from nothing: 10 t for 25.00, 10 t for 30.00, 45.00 at 5.00 = 9 t.
        {"step_tons(1, 0, 10000)", "29.00"}, {"step_fee_fen(1, 0, 29)", "10000"},
        {"step_fee_fen(1, 0, 25)", "8000"},  {"step_fee_fen(1, 9.5, 1)", "275"},
        // 10 yuan from 15 t: 5 t of step 2 would cost 15.00, so 10.00 / 3.00.
        {"step_tons(1, 15, 1000)", "3.33"},  {"step_tons(1, 29, 500)", "1.00"},
        {"step_tons(2, 0, 100)", "NULL"},    {"step_tons(99, 0, 100)", "NULL"},
        {"scheme_in_force(1, now())", "1"},  {"scheme_in_force(0, now())", "1"},
        {"scheme_in_force(2, now())", "NULL"}, {"scheme_in_force(1, '2019-12-31 23:00')", "NULL"},
        {"scheme_in_force(1, '2099-12-31 23:59:59')", "1"},
    };
    for (const Case& c : cases) {
        // Each expression is selected on its own, and a SQL NULL comes back as the text NULL.
        EXPECT_EQ(company().scalar(u"select "_s + QString::fromLatin1(c.expr)), QString::fromLatin1(c.want)) << c.expr;
    }
    // A scheme whose end column holds midnight still covers its whole last day.
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (40,'当日止');"
                          "insert into payments(id,groupid,valid_step,rate_step1,startdate,enddate)"
                          " values (40,40,1,100,'2030-05-01','2030-05-06')"_s));
    // scheme_in_force takes a group and a time and returns the id of the scheme in force, here 40
    // for group 40.
    EXPECT_EQ(company().scalar(u"select scheme_in_force(40, '2030-05-06 23:59:59')"_s), u"40"_s);
}

// Customer 1 starts at -5.00 and tops up 100 yuan with style 2; the 100 yuan buys 29 t at the
// fixture's steps, as step_tons(1, 0, 10000) gave above.
TEST_F(BillingProc, ChargeWritesOneLedgerRowAndMovesTheBalanceByExactlyTheAmount)
{
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 1, u"-5.00"_s)));
    const int id = charge(1, sql::Value::decimal(u"100"_s), 2);
    ASSERT_GT(id, 0);
    const db::ResultSet r = company().rows(
        u"select customer_id,change_money,change_ton,paystyle,save_money,userid,username,resrate_step5,"
        "change_datetime = (select chargetime from customer where id = 1) from payment_log where id = "_s +
        QString::number(id));
    ASSERT_EQ(r.rowCount(), 1);
    // The ledger's save_money is -5.00, the balance before the top-up, while the customer row ends
    // at 95.00; the last column checks that the ledger time equals the customer's chargetime.
    const QStringList want{u"1"_s, u"100.00"_s, u"29.00"_s, u"2"_s, u"-5.00"_s, u"7"_s, u"张收费"_s, u"80"_s, u"1"_s};
    for (int c = 0; c < want.size(); ++c) EXPECT_EQ(r.text(0, c), want[c]) << c;
    // Balance -5 + 100 = 95.00; the totals take the amount and tons of this top-up.
    EXPECT_EQ(company().scalar(u"select concat_ws(',',save_money,sumcharge,sum_charge_tons,curperiodcharge)"
                          " from customer where id = 1"_s),
              u"95.00,100.00,29.00,100.00"_s);

    // A second top-up in the same period continues up the steps from 29 t.
    ASSERT_GT(charge(1, sql::Value::decimal(u"12.50"_s), 5), 0);
    // 12.50 yuan from 29 t lies wholly in the 5.00 step, so 2.50 t; the ledger again keeps the
    // balance before, 95.00, and stores style 5.
    EXPECT_EQ(company().scalar(u"select concat_ws(',',change_ton,save_money,paystyle) from payment_log"
                          " where customer_id = 1 order by id desc limit 1"_s),
              u"2.50,95.00,5"_s);
    // The same through the client's routine: the decimal text of Money.
    EXPECT_TRUE(billing::chargeCustomer(dm(), notifier, 1, *Money::parse(u"0.29"), 0).ok());
    // A top-up that goes through posts no message.
    EXPECT_TRUE(notifier.messages.isEmpty());
    // 95.00 + 12.50 + 0.29 = 107.79, so 0.29 arrives as exactly 29 fen.
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 1"_s), u"107.79"_s);
}

TEST_F(BillingProc, ChargeRefusesBadInputWithItsCodeAndWritesNothing)
{
    // Customer 11 is a plain account, 12 and 13 are built with a last argument of 2 and 3 for the
    // two scheme cases, and 14 is a meter row with an empty charge_id, the free meter of the
    // cases.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 11, 11) + testsupport::customersSql(company(), 12, 12, u"0"_s, 2) +
                          testsupport::customersSql(company(), 13, 13, u"0"_s, 3) +
                          u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,payments_id)"
                          " values (14,'',77014,'12CD6',1);"_s));
    struct Case { int customer; sql::Value amount; std::optional<qint64> style; int code; const char* what; };
    // -4 covers every amount that is not valid money text above zero, -1 a bad or absent payment
    // style or an account that cannot be charged, and -3 a price scheme that cannot price the
    // top-up.
    const Case cases[] = {
        {11, sql::Value(u""_s), 0, -4, "empty amount"},
        {11, sql::Value(), 0, -4, "NULL amount"},
        {11, sql::Value::decimal(u"0"_s), 0, -4, "zero"},
        {11, sql::Value::decimal(u"-5"_s), 0, -4, "negative"},
        {11, sql::Value::decimal(u"12.345"_s), 0, -4, "three decimals"},
        {11, sql::Value(u"abc"_s), 0, -4, "not a number"},
        {11, sql::Value::decimal(u"12345678901"_s), 0, -4, "too large"},
        {11, sql::Value::decimal(u"5"_s), 6, -1, "payment style 6"},
        {11, sql::Value::decimal(u"5"_s), std::nullopt, -1, "no payment style"},
        {14, sql::Value::decimal(u"5"_s), 0, -1, "free meter"},
        {999, sql::Value::decimal(u"5"_s), 0, -1, "unknown customer"},
        {12, sql::Value::decimal(u"5"_s), 0, -3, "group without a scheme"},
        {13, sql::Value::decimal(u"5"_s), 0, -3, "free open last step"},
    };
    for (const Case& c : cases) EXPECT_EQ(charge(c.customer, c.amount, c.style), c.code) << c.what;
    // No refusal writes a ledger row or moves a balance or total; both sums stay at 0.00.
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log where customer_id between 11 and 14"_s), u"0"_s);
    EXPECT_EQ(company().scalar(u"select sum(save_money) + sum(sumcharge) from customer where id between 11 and 14"_s),
              u"0.00"_s);

    // The client routine turns the -3 code into the Refused state and posts exactly one message.
    const auto r = billing::chargeCustomer(dm(), notifier, 12, Money::fromYuan(5), 0);
    EXPECT_EQ(r.state, billing::ChargeState::Refused);
    EXPECT_EQ(notifier.messages, QStringList{u"充值失败！是否设置好计价方案？"_s});
}

TEST_F(BillingProc, PriceSchemeIsValidatedAndStored)
{
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (20,'商业')"_s));
    struct Scheme
    {
        // operate 0 asks for a new scheme; an existing id edits that scheme.
        int operate = 0, group = 20, steps = 2;
        std::array<int, 10> tr{10, 200, 0, 300, 0, 0, 0, 0, 0, 0}; // ton, rate pairs
        QString an = u"10"_s, over = u"0"_s, other = u"1.5"_s, minimum = u"2.25"_s;
        // Dates are given without a time; the stored end becomes the last second of its day.
        QString start = u"2030-01-01"_s, end = u"2035-12-31"_s;
    };
    // Parameter names carry a trailing 1; the scheme's other fee and minimum go in reserve11 and
    // reserve31.
    auto save = [&](const Scheme& s) {
        ProcArgs a{{u"workno1"_s, schema::workno(u"PMED"_s)}, {u"operate1"_s, s.operate}, {u"name1"_s, u"商业"_s},
                   {u"an_money1"_s, s.an}, {u"overdraft_money1"_s, s.over}, {u"in_using1"_s, false},
                   {u"settle_period1"_s, -1}, {u"username1"_s, u"op"_s}, {u"valid_step1"_s, s.steps},
                   {u"groupid1"_s, s.group}, {u"startdate1"_s, s.start}, {u"enddate1"_s, s.end},
                   {u"reserve11"_s, s.other}, {u"reserve31"_s, s.minimum}};
        for (int k = 0; k < 5; ++k) {
            // k = 0 gives 11, so the names run from ton_step11 and rate_step11 to ton_step51 and
            // rate_step51, taking tr[0] and tr[1] through tr[8] and tr[9].
            const QString n = QString::number(k + 1) + u'1';
            a.append({u"ton_step"_s + n, s.tr[size_t(2 * k)]});
            a.append({u"rate_step"_s + n, s.tr[size_t(2 * k + 1)]});
        }
        return dm().callproc(u"UPDATE_PRICEMODE"_s, a);
    };
    const int id = save(Scheme{});
    ASSERT_GT(id, 0);
    // Amounts come back with two decimals, reserve11 lands in other_money and reserve31 in
    // reserve3, the end date gets 23:59:59, and in_using reads 1 though false was passed.
    EXPECT_EQ(company().scalar(u"select concat_ws(',',groupid,name,valid_step,ton_step1,rate_step2,an_money,"
                          "overdraft_money,other_money,reserve3,startdate,enddate,in_using) from payments where id = "_s +
                          QString::number(id)),
              u"20,商业,2,10,300,10.00,0.00,1.50,2.25,2030-01-01 00:00:00,2035-12-31 23:59:59,1"_s);

    Scheme edit;
    edit.operate = id;
    edit.an = u"-20.5"_s;
    // An edit returns the scheme's own id, and a negative notify threshold is accepted.
    EXPECT_EQ(save(edit), id);
    EXPECT_EQ(company().scalar(u"select an_money from payments where id = "_s + QString::number(id)), u"-20.50"_s);

    // Each case starts from 2040 dates, apart from the first scheme's 2030 to 2035, and changes
    // one field, so only that field decides the result.
    auto with = [](auto f) {
        Scheme s;
        s.start = u"2040-01-01"_s;
        s.end = u"2040-12-31"_s;
        f(s);
        return s;
    };
    struct Case { Scheme s; int code; const char* what; };
    // An unknown scheme id gives 0 rather than -1; every other case breaks one rule and gives -1,
    // tons not rising meaning that with three steps step 2's 10 t equals step 1's.
    const Case cases[] = {
        {with([](Scheme& s) { s.operate = 999999; }), 0, "unknown scheme"},
        {with([](Scheme& s) { s.group = 999; }), -1, "unknown group"},
        {with([](Scheme& s) { s.steps = 0; }), -1, "no steps"},
        {with([](Scheme& s) { s.steps = 6; }), -1, "six steps"},
        {with([](Scheme& s) { s.steps = 1; s.tr[1] = 0; }), -1, "single free step"},
        {with([](Scheme& s) { s.tr[3] = 100000; }), -1, "rate 100000"},
        {with([](Scheme& s) { s.steps = 3; s.tr[2] = 10; }), -1, "tons not rising"},
        {with([](Scheme& s) { s.tr[0] = -1; }), -1, "negative tons"},
        {with([](Scheme& s) { s.an = u"abc"_s; }), -1, "notify threshold not a number"},
        {with([](Scheme& s) { s.over = u"1.234"_s; }), -1, "three decimals"},
        {with([](Scheme& s) { s.other = u"-1"_s; }), -1, "negative other fee"},
        {with([](Scheme& s) { s.end = u"2039-12-31"_s; }), -1, "ends before it starts"},
    };
    for (const Case& c : cases) EXPECT_EQ(save(c.s), c.code) << c.what;
    // None of the refused saves added a scheme to group 20.
    EXPECT_EQ(company().scalar(u"select count(*) from payments where groupid = 20"_s), u"1"_s);
    // Two steps with equal tons pass: the last used step's tons are not checked.
    EXPECT_GT(save(with([](Scheme& s) { s.tr[2] = 10; })), 0);
    // Days shared with another scheme of the group are allowed: the newest is in force on them.
    const int overlapping = save(with([](Scheme& s) { s.start = u"2035-12-31"_s; }));
    // The first scheme ends on 2035-12-31 and the new one starts then, so both cover that day.
    EXPECT_GT(overlapping, id);
    EXPECT_EQ(company().scalar(u"select scheme_in_force(20, '2035-12-31 12:00')"_s), QString::number(overlapping));
}

TEST_F(BillingProc, UpdateCustomerBindsAFreeMeterAndKeepsPaymentNumbersUnique)
{
    // Row 31 is a free meter with an empty charge_id, building 5 and house 6; row 32 is already
    // bound with number K-0001.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,building_id,house_id,"
                          "payments_id) values (31,'',703710,'ABCDE',5,6,1),(32,'K-0001',703711,'ABCDF',0,0,1);"_s));
    // The meter is given by its logic text only, with watermeter_mac3 at 0; persons is the
    // trailing value, and a building or house of -1 leaves the stored one, as the 5 and 6 read
    // back after binding show.
    auto save = [&](int id, const QString& logic, const QString& number, int paymentType, int group,
                    std::optional<qint64> persons, int building = -1) {
        return dm().callproc(
            u"UPDATE_CUSTOMER"_s,
            {{u"workno3"_s, schema::workno(u"UDCM"_s, QDateTime::currentDateTime(), true)}, {u"username3"_s, u"op"_s},
             {u"id3"_s, id}, {u"watermeter_mac3"_s, 0}, {u"watermeter_logic3"_s, logic},
             {u"meter_reader_no3"_s, u"12"_s}, {u"name3"_s, u"O'Brien"_s}, {u"cardnumber3"_s, u"1101"_s},
             {u"mobile3"_s, u"138"_s}, {u"phone3"_s, u"010"_s}, {u"address3"_s, u"一区\\1号"_s},
             {u"charge_id3"_s, number}, {u"building_id3"_s, building}, {u"house_id3"_s, -1},
             {u"memo3"_s, u""_s}, {u"buildtime3"_s, u"2026-03-01 08:30:00"_s}, {u"install_position3"_s, u"厨房"_s},
             {u"payment_type3"_s, paymentType}, {u"payments_id3"_s, group}, {u"reserve3"_s, 9}},
            persons);
    };
    // abcdf matches row 32's meter despite the case; the other refusals are row 32's number (-6),
    // non-hex text, a blank number, payment type 105 and an unknown group.
    EXPECT_EQ(save(0, u"abcdf"_s, u"K-0002"_s, 1, 1, 2), -1) << "a meter that already has an account";
    EXPECT_EQ(save(0, u"abcde"_s, u"K-0001"_s, 1, 1, 2), -6) << "another account's number";
    EXPECT_EQ(save(0, u"xyz"_s, u"K-0002"_s, 1, 1, 2), -1) << "not hexadecimal";
    EXPECT_EQ(save(0, u"abcde"_s, u" "_s, 1, 1, 2), -1) << "empty number";
    EXPECT_EQ(save(0, u"abcde"_s, u"K-0002"_s, 105, 1, 2), -1) << "payment kind 5";
    EXPECT_EQ(save(0, u"abcde"_s, u"K-0002"_s, 1, 999, 2), -1) << "unknown price group";
    // No refused save wrote a customer_log row for 31.
    EXPECT_EQ(company().scalar(u"select count(*) from customer_log where customer_id = 31"_s), u"0"_s);

    // Lower-case address text finds the free row; 101 is collective invoice + prepaid.
    EXPECT_EQ(save(0, u" abcde "_s, u" K-0002 "_s, 101, 0, 3), 31);
    // The number is trimmed, the apostrophe and backslash come back unchanged, persons is 3,
    // reserve3's 9 lands in flowlimitalarm, and building and house keep 5 and 6.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',charge_id,name,address,payment_type,reserve1,persons,payments_id,"
                          "building_id,house_id,flowlimitalarm,buildtime,inserttime is not null) from customer where id = 31"_s),
              u"K-0002|O'Brien|一区\\1号|1|1|3|0|5|6|9|2026-03-01 08:30:00|1"_s);
    // Editing keeps its own number; no persons in resval1 gives 1; area 0 clears it.
    EXPECT_EQ(save(31, u""_s, u"K-0002"_s, 2, -1, std::nullopt, 0), 31);
    // Payment type 2 stores reserve1 0, and payments_id is still 0 after the edit with -1.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',payment_type,reserve1,persons,payments_id,building_id)"
                          " from customer where id = 31"_s),
              u"2|0|1|0|0"_s);
    // Taking row 32's number is refused with -6 on an edit as on a bind.
    EXPECT_EQ(save(31, u""_s, u"K-0001"_s, 1, -1, 1), -6);
    // Only the two saves that succeeded are logged, both with ctrltype 694.
    EXPECT_EQ(company().scalar(u"select group_concat(ctrltype) from customer_log where customer_id = 31"_s), u"694,694"_s);
}

TEST_F(BillingProc, DeletingAnAccountArchivesItAndKeepsItsLedger)
{
    // Customers 41 and 42 start at 3.50, 41 over 42 in meter_relate, and both meters are
    // registered to this company in tarn.watermeter_info; the upsert keeps the insert from failing
    // when an address is already listed, and the chained arg calls fill %1, %2 and %3 in order.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 41, 42, u"3.50"_s) +
                          u"insert into meter_relate(summeter_id,sonmeter_id) values (41,42);"
                          "insert into tarn.watermeter_info(mac_addr,company_id) values (%1,%3),(%2,%3)"
                          " on duplicate key update company_id = %3;"_s.arg(company().meterAddress(41))
                              .arg(company().meterAddress(42))
                              .arg(company().id())));
    // A 20-yuan top-up leaves a ledger row that the removal must keep.
    ASSERT_GT(charge(41, sql::Value::decimal(u"20"_s)), 0);
    // reserve1 picks the mode and reserve2 carries a meter address, used below with customer_id1
    // at 0.
    auto remove = [&](int id, int mode, const QString& address = {}) {
        return dm().callproc(u"return_vendor_meter"_s,
                            {{u"customer_id1"_s, id}, {u"enddate1"_s, QDate::currentDate().toString(Qt::ISODate)},
                             {u"username1"_s, u"op"_s}, {u"workno1"_s, schema::workno(u"RVWM"_s)},
                             {u"reserve1"_s, mode}, {u"reserve2"_s, address}});
    };
    // Mode 2 is refused with -1; mode 1 removes and returns 1, and a second removal finds nothing
    // and returns 0.
    EXPECT_EQ(remove(41, 2), -1);
    EXPECT_EQ(remove(41, 1), 1);
    EXPECT_EQ(remove(41, 1), 0) << "already gone";
    EXPECT_EQ(company().scalar(u"select count(*) from customer where id = 41"_s), u"0"_s);
    // The archived row keeps the balance 3.50 + 20 = 23.50, the total 20.00, the operator and a
    // fresh buildtime.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',charge_id,save_money,sumcharge,ctrluser,buildtime >= now() - interval 1 minute)"
                          " from customer_bak where id = 41"_s),
              u"T41|23.50|20.00|op|1"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log where customer_id = 41"_s), u"1"_s);
    // The meter relation goes with the removed account, while 42 is still there.
    EXPECT_EQ(company().scalar(u"select count(*) from meter_relate"_s), u"0"_s);
    // Removal by id leaves the device registered to the company.
    EXPECT_EQ(company().scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(
                  company().meterAddress(41))),
              QString::number(company().id()));
    // Returning a meter by its address (in lower case) also gives the device back.
    EXPECT_EQ(remove(0, 0, QString::number(company().meterAddress(42), 16)), 1);
    EXPECT_EQ(company().scalar(u"select company_id from tarn.watermeter_info where mac_addr = %1"_s.arg(
                  company().meterAddress(42))),
              u"0"_s);
    // The two removals log ctrltype 693 by id and 692 by address, in that order.
    EXPECT_EQ(company().scalar(u"select group_concat(ctrltype order by id) from customer_log where customer_id in (41,42)"_s),
              u"693,692"_s);
}

TEST_F(BillingProc, ChargeIsIdempotentByWorkNumber)
{
    // Both customers start at 1.00.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 51, 52, u"1.00"_s)));
    const QString w = billing::newChargeWorkno();
    const int first = charge(51, sql::Value::decimal(u"10"_s), 0, w);
    ASSERT_GT(first, 0);
    // The same request again (a repeat after a lost connection): the same
    // row, nothing changed.
    EXPECT_EQ(charge(51, sql::Value::decimal(u"10"_s), 0, w), first);
    // The amount text 10.00 equals 10, and a different style does not make it a new request.
    EXPECT_EQ(charge(51, sql::Value::decimal(u"10.00"_s), 3, w), first);
    // The number of another request: refused, nothing changed.
    EXPECT_EQ(charge(52, sql::Value::decimal(u"10"_s), 0, w), -6);
    EXPECT_EQ(charge(51, sql::Value::decimal(u"11"_s), 0, w), -6);
    // No number at all: no way to tell a repeat, refused.
    EXPECT_EQ(charge(51, sql::Value::decimal(u"10"_s), 0, u" "_s), -1);
    // After all these calls there is one ledger row, of 10.00, under w.
    EXPECT_EQ(company().scalar(u"select concat_ws('|', count(*), sum(change_money), max(workno) = '"_s + w +
                          u"') from payment_log where customer_id in (51, 52)"_s),
              u"1|10.00|1"_s);
    // 51 moved once, 1.00 + 10 = 11.00; 52 stayed at 1.00.
    EXPECT_EQ(company().scalar(u"select group_concat(save_money order by id) from customer where id in (51, 52)"_s),
              u"11.00,1.00"_s);
    // ledgerRowOf finds the row id by work number and gives 0 for a number with no row.
    EXPECT_EQ(billing::ledgerRowOf(dm(), w), first);
    EXPECT_EQ(billing::ledgerRowOf(dm(), billing::newChargeWorkno()), 0);

    // The client's routine makes a number per request: two top-ups of one
    // operator in the same second are two top-ups.
    const auto a = billing::chargeCustomer(dm(), notifier, 52, Money::fromYuan(3), 0);
    const auto b = billing::chargeCustomer(dm(), notifier, 52, Money::fromYuan(3), 0);
    ASSERT_TRUE(a.ok() && b.ok()) << notifier.messages.join(u'\n').toStdString();
    EXPECT_NE(a.workno, b.workno);
    EXPECT_NE(a.code, b.code);
    EXPECT_EQ(billing::ledgerRowOf(dm(), b.workno), b.code);
    // 1.00 + 3 + 3 = 7.00: both top-ups landed.
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 52"_s), u"7.00"_s);
}

TEST_F(BillingProc, RepeatWaitingOnTheRowLockFindsTheFirstCallsRow)
{
    // The first call and its repeat both wait on the customer's row lock (an
    // operator lost the connection while the call waited and repeated it):
    // whichever runs second finds the row of the first and adds nothing.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 61, 61, u"0"_s)));
    // A root transaction holds customer 61's row lock until the commit.
    db::Connection holder;
    ASSERT_TRUE(holder.open(testdb::rootParams(company().schema())));
    ASSERT_EQ(holder.exec(u"start transaction"_s), db::Status::Ok);
    ASSERT_EQ(holder.exec(u"select id from customer where id = 61 for update"_s), db::Status::Ok);
    const QString w = billing::newChargeWorkno();
    // A slot stays 0 if its thread cannot connect or its call does not return Ok, so the later
    // checks catch a lost call.
    std::array<int, 2> results{};
    std::array<std::thread, 2> calls;
    for (int i = 0; i < 2; ++i) {
        // Each thread opens its own client connection, and the schema name is copied before the
        // threads start, so they use only their own connection and the captured values.
        calls[size_t(i)] = std::thread([&results, &w, i, schema = company().schema()] {
            db::Connection c;
            if (!c.open(testdb::clientParams(schema))) return;
            const db::ProcOutcome r = db::runProcCall(
                c, db::procCall(u"CUSTOMER_CHARGE"_s,
                                {{u"workno1"_s, w}, {u"customer_id1"_s, 61}, {u"value1"_s, sql::Value::decimal(u"25"_s)},
                                 {u"username1"_s, u"op"_s}, {u"userid1"_s, 7}},
                                0));
            if (r.status == db::Status::Ok) results[size_t(i)] = int(r.result);
        });
    }
    // The pause gives both calls time to reach the held lock before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(holder.exec(u"commit"_s), db::Status::Ok);
    for (auto& t : calls) t.join();
    EXPECT_GT(results[0], 0);
    // Both calls return the same ledger row id.
    EXPECT_EQ(results[0], results[1]);
    // One row of 25.00 and a balance of 25.00: the second call added nothing.
    EXPECT_EQ(company().scalar(u"select concat_ws('|', count(*), sum(change_money)) from payment_log where customer_id = 61"_s),
              u"1|25.00"_s);
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 61"_s), u"25.00"_s);
}

} // namespace
