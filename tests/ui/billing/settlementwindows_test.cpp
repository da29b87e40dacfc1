// The refund and correction dialogs offscreen: what the operator sees and
// types reaches the procedures, and the answers come back as messages.
#include "billing/charging.h"
#include "billing/frmperiodbalanceedit.h"
#include "billing/frmperiodbalanceselect.h"
#include "exchange/jsondataset.h"
#include "billing/frmrefunds.h"
#include "billing/settlementwindows.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One company is installed per suite. Customer 1 gets a name and an address, and customer 2 is set
// in debt at -7.20.
class SettlementUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql() + testsupport::customersSql(company(), 1, 2, u"0"_s) +
                                   u"update customer set name = '张三', address = '一区1栋101' where id = 1;"
                                   u"update customer set save_money = -7.20 where id = 2;"_s));
    }

    // An offscreen picture for a person to look at (TARN_SHOT_DIR, when set).
    static void shot(QWidget& w, const QString& name)
    {
        // Without TARN_SHOT_DIR nothing is grabbed. The save result is ignored, so a failed
        // picture never fails a test.
        const QString dir = qEnvironmentVariable("TARN_SHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        w.grab().save(dir + u'/' + name + u".png"_s);
    }
};

TEST_F(SettlementUi, RefundDialogOffersTheWholeBalanceAndRefundsIt)
{
    // The 50-yuan charge must complete first, because the dialog offers the whole balance.
    ASSERT_TRUE(billing::callCustomerCharge(dm(), u"CHRG-ui1"_s, 1, billing::Money::fromYuan(50), 0).done());
    TFrmRefunds dlg(dm(), notifier);
    dlg.setCustomerId(1);
    dlg.show();
    EXPECT_EQ(dlg.amountEdit()->text(), u"50.00"_s);
    EXPECT_EQ(dlg.panel().name->text(), u"张三"_s);
    EXPECT_TRUE(dlg.okButton()->isEnabled());
    dlg.reasonEdit()->setText(u"销户退款"_s);
    shot(dlg, u"refund"_s);
    dlg.confirm();
    // The confirmation question comes before the success message.
    EXPECT_EQ(notifier.questions.value(0), u"确定要退款吗？"_s);
    EXPECT_EQ(notifier.messages.value(0), u"退款成功！"_s);
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 1"_s), u"0.00"_s);

    // In debt: the prefilled amount is negative and cannot be sent.
    dlg.setCustomerId(2);
    // The whole balance is prefilled even when it is negative.
    EXPECT_EQ(dlg.amountEdit()->text(), u"-7.20"_s);
    EXPECT_FALSE(dlg.okButton()->isEnabled());
}

TEST_F(SettlementUi, CorrectionDialogShowsTheLatestRecordAndSaves)
{
    ASSERT_TRUE(company().exec(
        u"insert into tarn.watermeter_info (mac_addr, company_id, ton) values (%1, %2, 3500)"
        u" on duplicate key update ton = 3500; update customer set month_start_ton = 1000 where id = 1;"_s
            .arg(company().meterAddress(0) + 1)
            .arg(company().id())));
    // The procedure must report 1 so that a period record exists for customer 1 before the dialog
    // loads it.
    ASSERT_EQ(dm().callproc(u"PERIOD_BALANCE_CUSTOMER"_s, {{u"customer_id1"_s, 1}, {u"username1"_s, u"op"_s}}), 1);
    TFrmPeriodBalanceEdit dlg(dm(), notifier);
    ASSERT_TRUE(dlg.setCustomerId(1));
    dlg.show();
    EXPECT_EQ(dlg.findChild<QLabel*>(u"ValTon"_s)->text(), u"35.00"_s);
    dlg.tonEdit()->setText(u"30"_s);
    shot(dlg, u"correction"_s);
    dlg.confirm();
    EXPECT_EQ(notifier.messages.value(0), u"保存成功！"_s);
    EXPECT_EQ(company().scalar(u"select payment_money from billing where customer_id = 1"_s), u"55.00"_s);
    // Customer 2 has no period record, so loading fails and the message names that.
    EXPECT_FALSE(dlg.setCustomerId(2));
    EXPECT_EQ(notifier.messages.last(), u"没有数据！"_s);
}

TEST_F(SettlementUi, SettlementDialogSavesTheSnapshotAndRegistersTheRun)
{
    TFrmPeriodBalanceSelect dlg(dm(), notifier);
    dlg.show();
    EXPECT_TRUE(dlg.currentBox()->isChecked());
    EXPECT_FALSE(dlg.picker()->isEnabled());
    // The picker starts two months back and stays disabled while the current period is ticked.
    EXPECT_EQ(dlg.picker()->date(), QDate::currentDate().addMonths(-2));
    // A future period is refused before anything is written.
    dlg.currentBox()->setChecked(false);
    dlg.picker()->setDate(QDate::currentDate().addMonths(1));
    // The future month is refused before the path is used, so the nonexistent file never matters.
    dlg.start(u"/nonexistent/x.json"_s);
    EXPECT_EQ(notifier.messages.value(0), u"结算周期设置不对"_s);
    dlg.currentBox()->setChecked(true);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"EXCM.json"_s);
    // The spy is connected before start, because the export finishes later and reports through
    // finished.
    QSignalSpy done(&dlg, &TFrmPeriodBalanceSelect::finished);
    dlg.start(file);
    EXPECT_FALSE(dlg.startButton()->isEnabled());
    EXPECT_TRUE(dlg.hint()->text().startsWith(u"导出中，请稍候"_s));
    shot(dlg, u"settlement"_s);
    // Waits up to 20 s; the first argument of finished must be positive.
    ASSERT_TRUE(done.wait(20000));
    EXPECT_GT(done.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(dlg.startButton()->isEnabled());
    EXPECT_EQ(notifier.messages.last(), file + u"结算方案设置成功！,10秒后将自动执行！"_s);
    const auto snapshot = exchange::json::loadJson(file);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->rows.size(), 2);
    // A successful run also leaves one period_balance row with balance_style 1.
    EXPECT_EQ(company().scalar(u"select count(*) from period_balance where balance_style = 1"_s), u"1"_s);
}

} // namespace
