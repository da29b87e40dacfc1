// The billing windows offscreen against a real company schema: what the
// operator types reaches the rules and the database, and the answers come
// back as messages.
#include "billing/billingwindows.h"
#include "billing/frmcharge.h"
#include "billing/frmcustomer.h"
#include "billing/frmprice.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The scheme stays in force whenever the suite runs: it ends years ahead
// (the year taken once, for the data and the checks alike).
const int kSchemeEndYear = QDate::currentDate().year() + 5;

class BillingWindowsUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(
            u"insert into paymentgroups(id,name,in_using) values (1,'居民',1),(2,'商业',0);"
            "insert into payments(id,groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,rate_step3,"
            "startdate,enddate,in_using) values (1,1,'居民',3,10,250,20,300,500,'2020-01-01',"
            "'"_s + QString::number(kSchemeEndYear) + u"-12-31 23:59:59',1);"
            "insert into building(id,name) values (1,'一区');insert into house(id,building_id,name) values (1,1,'1栋');"
            "insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,mobile,payments_id,save_money)"
            " values (1,'A-0001',1392640001,'53020001','李%四','13900000001',1,-7.20),"
            " (2,'A-0002',1392640002,'53020002','李四','13900000002',1,5.00),"
            " (3,'',1392640003,'53020003',null,null,0,0);"
            "insert into selfparams(id,lastchargeid) values (1,'A-0002');"_s));
    }
};

TEST_F(BillingWindowsUi, SchemeEditorShowsTheFirstBrokenRuleThenSaves)
{
    TFrmPriceGroup browser(dm(), notifier);
    browser.reloadGroups();
    ASSERT_EQ(browser.groups()->rowCount(), 2);
    // The last group is selected; group 2 has no scheme yet.
    EXPECT_EQ(browser.selectedGroupId(), 2);
    EXPECT_EQ(browser.schemes()->rowCount(), 0);
    browser.groupView()->selectRow(0);
    ASSERT_EQ(browser.schemes()->rowCount(), 1);
    EXPECT_EQ(browser.selectedSchemeId(), 1);

    TFrmPriceMode editor(dm(), notifier);
    QStringList row;
    for (int c = 0; c < browser.schemes()->columnCount(); ++c) row << browser.schemes()->text(0, c);
    editor.setup(1, u"居民"_s, billing::SchemeMode::New, 0, row);
    // A new scheme starts the day after the last one ends.
    EXPECT_EQ(editor.form().start, QDate(kSchemeEndYear + 1, 1, 1));
    EXPECT_EQ(editor.form().end, QDate(kSchemeEndYear + 6, 12, 31));
    EXPECT_EQ(editor.stepsEdit()->text(), u"3"_s);
    editor.tonEdit(1)->setText(u"10"_s);
    notifier.answers = {true};
    editor.save();
    EXPECT_EQ(notifier.questions, QStringList{u"存在多阶梯,请确认是否设置了结算周期？"_s});
    EXPECT_EQ(notifier.messages.last(), u"阶段2水量不正确"_s);
    editor.tonEdit(1)->setText(u"20"_s);
    editor.save();
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(company().scalar(u"select concat_ws('|',valid_step,ton_step2,rate_step3,startdate) from payments where id > 1"_s),
              u"3|20|500|%1-01-01 00:00:00"_s.arg(kSchemeEndYear + 1));
}

TEST_F(BillingWindowsUi, TopUpDialogProposesTheDebtAndSearchesLiterally)
{
    TFrmCharge dlg(dm(), notifier);
    dlg.setCustomerId(1);
    EXPECT_EQ(dlg.amountEdit()->text(), u"7"_s);
    EXPECT_EQ(dlg.balanceLabel()->text(), u"-7.20"_s);
    EXPECT_FALSE(dlg.printButton()->isEnabled());
    dlg.setCustomerId(2);
    EXPECT_EQ(dlg.amountEdit()->text(), QString());

    // Search mode: "李%" finds only the customer whose name has the percent sign.
    dlg.setCustomerId(0);
    EXPECT_FALSE(dlg.nameEdit()->isReadOnly());
    dlg.nameEdit()->setText(u"李%"_s);
    dlg.search();
    EXPECT_EQ(dlg.customerId(), 1);
    EXPECT_EQ(dlg.numberEdit()->text(), u"A-0001"_s);

    dlg.amountEdit()->setText(u"10"_s);
    dlg.setPayStyle(5);
    dlg.confirm();
    EXPECT_EQ(notifier.messages.last(), u"充值成功！"_s);
    EXPECT_EQ(company().scalar(u"select concat_ws('|',save_money,sumcharge) from customer where id = 1"_s), u"2.80|10.00"_s);
    EXPECT_EQ(company().scalar(u"select paystyle from payment_log where customer_id = 1"_s), u"5"_s);
}

TEST_F(BillingWindowsUi, NewCustomerGetsTheNextNumberAndIsBound)
{
    TFrmCustomer dlg(dm(), notifier);
    ASSERT_TRUE(dlg.setMode(1));
    EXPECT_EQ(dlg.chargeIdEdit()->text(), u"A-0003"_s);
    EXPECT_TRUE(dlg.saveAsLastBox()->isChecked());
    // The price group list starts with "缺省".
    EXPECT_EQ(dlg.groupCombo()->itemText(0), u"缺省"_s);
    dlg.addressEdit()->setText(u"53020003"_s);
    dlg.nameEdit()->setText(u"王五"_s);
    dlg.kindCombo()->setCurrentIndex(1);
    dlg.groupCombo()->setCurrentIndex(dlg.groupCombo()->findData(2));
    dlg.areaCombo()->setCurrentIndex(0);
    // Choosing the area filled its blocks; the operator picks one.
    QComboBox* blocks = dlg.blockCombo();
    ASSERT_EQ(blocks->count(), 1);
    blocks->setCurrentIndex(0);
    dlg.save();
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_EQ(dlg.savedId(), 3);
    EXPECT_EQ(company().scalar(u"select concat_ws('|',charge_id,name,payment_type,payments_id,building_id,house_id)"
                     " from customer where id = 3"_s),
              u"A-0003|王五|1|2|1|1"_s);
    EXPECT_EQ(company().scalar(u"select lastchargeid from selfparams"_s), u"A-0003"_s);

    // "获取编号" over a number already there asks first.
    ASSERT_TRUE(dlg.setMode(2, 3));
    notifier.answers = {false};
    dlg.newPaymentNumber();
    EXPECT_EQ(notifier.questions.last(), u"存在数据，确定要获取新的缴费编号吗？"_s);
    EXPECT_EQ(dlg.chargeIdEdit()->text(), u"A-0003"_s);
}

TEST_F(BillingWindowsUi, SubItemEditorSavesTheRowsInOrder)
{
    TFrmPayDetail dlg(dm(), notifier);
    dlg.setScheme(1);
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
    auto type = [&](const QString& name, const QStringList& prices) {
        dlg.nameEdit()->setText(name);
        for (int k = 0; k < 5; ++k) dlg.priceEdit(k)->setText(prices.value(k));
        dlg.add();
    };
    type(u"水费"_s, {u"150"_s, u"200"_s, u"400"_s});
    type(u"污水费"_s, {u"100"_s, u"100"_s, u"100"_s});
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    dlg.save();
    EXPECT_EQ(notifier.messages.last(), u"保存成功"_s);
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
    EXPECT_EQ(company().scalar(u"select group_concat(concat(subindex,subname,step1price) order by subindex)"
                     " from paymentsdetail where payments_id = 1"_s),
              u"0水费150,1污水费100"_s);
}

} // namespace

// Pictures of the windows for a person to look at; skipped unless a folder is named.
TEST_F(BillingWindowsUi, Screenshots)
{
    const QString out = qEnvironmentVariable("TARN_BILLING_SCREENSHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set TARN_BILLING_SCREENSHOTS to a folder";
    TFrmPriceGroup browser(dm(), notifier);
    browser.reloadGroups();
    browser.groupView()->selectRow(0);
    browser.show();
    QTest::qWait(100);
    EXPECT_TRUE(browser.grab().save(out + u"/price_groups.png"_s));
    TFrmCharge dlg(dm(), notifier);
    dlg.setCustomerId(1);
    dlg.show();
    QTest::qWait(100);
    EXPECT_TRUE(dlg.grab().save(out + u"/charge.png"_s));
    TFrmCustomer customer(dm(), notifier);
    customer.show();
    QTest::qWait(100);
    EXPECT_TRUE(customer.grab().save(out + u"/customer.png"_s));
}
