// Which price scheme applies, end to end: a new customer on "缺省" is priced
// by the default group when topping up, and its receipts and the price
// download name the same scheme; a scheme whose dates overlap an older one
// is accepted after a warning and is the one in force, in the procedure and
// in the receipt alike.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/pricescheme.h"
#include "devices/nbchannel.h"
#include "devices/nbframe.h"
#include "printing/reports.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "support/testenv.h"

using namespace Qt::StringLiterals;
using billing::Money;
using printing::ReportJob;

namespace {

class SchemeInForce : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
        ASSERT_TRUE(company().exec(u"insert into paymentsdetail(payments_id,subindex,subname,step1price,step2price,"
                                   "step3price) values (1,0,'水费',200,250,400),(1,1,'污水处理费',50,50,100);"_s));
    }

    // A meter without an account, as the meter registry leaves it.
    QString freeMeter(int n)
    {
        const quint64 mac = company().meterAddress(n);
        const QString hex = QString::number(mac, 16).toUpper();
        EXPECT_TRUE(company().exec(u"insert into customer(charge_id,watermeter_mac,watermeter_logic) values ('',%1,'%2')"_s
                                       .arg(mac)
                                       .arg(hex)));
        return hex;
    }

    // A report as printed: its datasets read and its template filled.
    QString printed(const ReportJob& job)
    {
        EXPECT_TRUE(job.ready()) << job.message.toStdString();
        const printing::LoadedReport data = printing::loadReport(dm(), job);
        EXPECT_TRUE(data.ok) << data.message.toStdString();
        const printing::FilledReport filled =
            printing::fillReport(testenv::sourceDir() + u"/templates"_s, job, data.data);
        EXPECT_TRUE(filled.ok) << filled.error.toStdString();
        return filled.html;
    }

    printing::PrintState state(int customerId)
    {
        printing::PrintState s;
        s.customerId = customerId;
        return s;
    }
};

} // namespace

TEST_F(SchemeInForce, NewCustomerOnTheDefaultGroupIsPricedAndPrintedByIt)
{
    billing::CustomerForm f;
    f.name = u"新户甲"_s;
    f.address = u"东区3栋101"_s;
    f.chargeId = u"N-0001"_s;
    f.meterAddress = freeMeter(1);
    f.priceGroupId = 0; // "缺省", what the dialog offers a new customer first
    const std::optional<int> id = billing::saveCustomer(dm(), notifier, f, true, false);
    ASSERT_TRUE(id) << notifier.messages.join(u'|').toStdString();
    EXPECT_EQ(company().scalar(u"select payments_id from customer where id = %1"_s.arg(*id)), u"0"_s);

    // 100 yuan from nothing by the default group's steps: 10 t at 2.50, 10 t at 3.00, 9 t at 5.00.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, *id, Money::fromYuan(100), 0).ok())
        << notifier.messages.join(u'|').toStdString();
    const QString topUp = company().scalar(u"select max(id) from payment_log where customer_id = %1"_s.arg(*id));
    EXPECT_EQ(company().scalar(u"select change_ton from payment_log where id = "_s + topUp), u"29.00"_s);

    // Report 3, its reprint, report 1 and report 10 name the customer and the group.
    const QString receipt = printed(printing::buildReport(dm(), state(*id), 3, printing::Route::Caller));
    for (const QString& want : {u"新户甲"_s, u"东区3栋101"_s, u"居民"_s, u"N-0001"_s})
        EXPECT_TRUE(receipt.contains(want)) << want.toStdString();
    const QString reprint = printed(printing::buildSinglePayment(dm(), topUp.toInt()));
    EXPECT_TRUE(reprint.contains(u"新户甲"_s) && reprint.contains(u"东区3栋101"_s));
    const ReportJob notice = printing::buildReport(dm(), state(*id), 1, printing::Route::Window);
    const printing::LoadedReport noticeData = printing::loadReport(dm(), notice);
    ASSERT_TRUE(noticeData.ok);
    EXPECT_EQ(noticeData.data.datasets.value(u"ADOOther"_s).rows.size(), 1);
    EXPECT_EQ(noticeData.data.datasets.value(u"ADODetail"_s).rows.size(), 2);
    EXPECT_TRUE(printed(printing::buildReport(dm(), state(*id), 10, printing::Route::Window)).contains(u"新户甲"_s));

    // "同步第三方金额配置" sends the default group's prices.
    devices::AccountFrameData frame;
    ASSERT_EQ(devices::loadAccountFrameData(dm(), *id, devices::kFrameAccountPrices, frame),
              devices::NbOutcome::Sent);
    EXPECT_EQ(frame.validStep, 3);
    EXPECT_EQ(frame.rateStep[0], 250);
    EXPECT_EQ(frame.tonStep[1], 20);
}

TEST_F(SchemeInForce, OverlappingSchemeIsAcceptedAfterAWarningAndTheNewestIsInForce)
{
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (20,'商业');"
                               "insert into payments(id,groupid,name,valid_step,rate_step1,startdate,enddate)"
                               " values (20,20,'商业',1,250,curdate() - interval 1 year,"
                               " curdate() + interval 1 year);"_s + testsupport::customersSql(company(), 21, 21, u"0"_s, 20)));
    // A top-up of last month, under the old price.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 21, Money::fromYuan(10), 0).ok());
    ASSERT_TRUE(company().exec(u"update payment_log set change_datetime = now() - interval 1 month "
                               "where customer_id = 21"_s));
    const QString oldTopUp = company().scalar(u"select max(id) from payment_log where customer_id = 21"_s);

    billing::SchemeForm f;
    f.steps = u"1"_s;
    f.rates = {u"400"_s, {}, {}, {}, {}};
    f.notifyMoney = u"10"_s;
    f.stopMoney = u"0"_s;
    f.start = QDate::currentDate().addDays(-3);
    f.end = QDate::currentDate().addYears(5);
    ASSERT_EQ(billing::validateScheme(f), QString());
    EXPECT_EQ(billing::overlappingSchemes(dm(), 0, 20, f), QList<int>{20});

    // Warned, and "No" goes back to the editor with nothing saved.
    notifier.answers = {false};
    EXPECT_FALSE(billing::saveScheme(dm(), notifier, billing::SchemeMode::New, 0, 20, u"商业"_s, f));
    ASSERT_EQ(notifier.questions.size(), 1);
    EXPECT_EQ(notifier.questions.last(),
              u"启用日期至停用日期与本组的方案 20 重叠，重叠的日子按最新的方案计价。确定要保存吗？"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from payments where groupid = 20"_s), u"1"_s);
    // "Yes" saves it.
    EXPECT_TRUE(billing::saveScheme(dm(), notifier, billing::SchemeMode::New, 0, 20, u"商业"_s, f));
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    const QString newest = company().scalar(u"select max(id) from payments where groupid = 20"_s);
    EXPECT_NE(newest, u"20"_s);

    // In force from its first day; the old one still covers the days before.
    EXPECT_EQ(company().scalar(u"select scheme_in_force(20, now())"_s), newest);
    EXPECT_EQ(company().scalar(u"select scheme_in_force(20, now() - interval 5 day)"_s), u"20"_s);
    // The procedure prices by it: 20 yuan at 4.00 a ton.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 21, Money::fromYuan(20), 0).ok());
    EXPECT_EQ(company().scalar(u"select change_ton from payment_log where customer_id = 21 order by id desc limit 1"_s),
              u"5.00"_s);
    // The receipt shows the price the top-up was priced by, new and old.
    const printing::LoadedReport receipt =
        printing::loadReport(dm(), printing::buildReport(dm(), state(21), 3, printing::Route::Caller));
    ASSERT_TRUE(receipt.ok);
    const printing::Dataset other = receipt.data.datasets.value(u"ADOOther"_s);
    ASSERT_EQ(other.rows.size(), 1);
    EXPECT_EQ(other.rows[0].value(other.columnIndex(u"rate_step1")), u"400"_s);
    const printing::LoadedReport reprint = printing::loadReport(dm(), printing::buildSinglePayment(dm(), oldTopUp.toInt()));
    const printing::Dataset old = reprint.data.datasets.value(u"ADOOther"_s);
    ASSERT_EQ(old.rows.size(), 1);
    EXPECT_EQ(old.rows[0].value(old.columnIndex(u"rate_step1")), u"250"_s);
}
