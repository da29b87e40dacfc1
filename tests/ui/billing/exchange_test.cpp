// The exchange window offscreen against a real company: the checks and
// messages of its four operations, its dialogs as the operator fills them,
// and a picture of the window with a bound and a free meter listed.
#include "billing/frmexchangemeter.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "support/company.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using billing::TFrmChangeMeterMoney;
using billing::TFrmExchangeMeter;
using billing::TFrmReason;

namespace {

// The company is installed once for the whole suite, so every test sees the changes left by the
// tests before it. Customers 1, 2 and 5 have charge numbers and names; 3 and 4 have an empty
// charge number and no name. Only meter 53024E51 gets a reading, 12345, in tarn.watermeter_info.
class ExchangeUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        // conv(hex,16,10) stores the decimal value of each hex logic address as its mac, so both
        // columns name the same meter.
        ASSERT_TRUE(company().exec(
            u"insert into building(id,name) values (1,'一区');"
            "insert into "
            "customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,save_money,sumcharge,"
            "caliber,install_position) values"
            " (1,'A-0001',conv('53024E51',16,10),'53024E51','王五',1,30.00,30.00,15,'厨房'),"
            " (2,'A-0002',conv('53024E52',16,10),'53024E52','赵六',1,0,0,15,'卫生间'),"
            " (3,'',conv('53024E53',16,10),'53024E53',null,0,0,0,20,null),"
            " (4,'',conv('53024E54',16,10),'53024E54',null,0,0,0,20,null),"
            " (5,'A-0005',conv('53024E55',16,10),'53024E55','钱七',1,8.00,8.00,15,null);"
            "insert into tarn.watermeter_info(mac_addr,company_id,ton) values (conv('53024E51',16,10),"_s +
            QString::number(company().id()) + u",12345) on duplicate key update ton = 12345;"_s));
    }

    // Runs before each test and rewrites the exmeterreason section of base.cfg with two reasons,
    // keyed 0 and 1. The save is asserted so that no test runs against an old list.
    void SetUp() override
    {
        CompanyTest::SetUp();
        IniFile ini(QDir(programDir()).filePath(u"base.cfg"_s));
        ini.setValue(u"exmeterreason"_s, u"0"_s, u"表坏"_s);
        ini.setValue(u"exmeterreason"_s, u"1"_s, u"冻裂"_s);
        ASSERT_TRUE(ini.save());
    }

    // What the operator does in a dialog: fill it, press "确定" (or cancel).
    struct Operator
    {
        std::function<void(TFrmReason&)> reason;
        std::function<void(TFrmChangeMeterMoney&)> money;
        int dialogs = 0;
        // Stands in for the operator: it counts each dialog, fills it through the matching
        // callback, then clicks its OK button. A missing callback or an unknown dialog type
        // returns Rejected, as a cancel would.
        int operator()(QDialog& d)
        {
            ++dialogs;
            QPushButton* ok = nullptr;
            if (auto* r = qobject_cast<TFrmReason*>(&d)) {
                if (!reason) return QDialog::Rejected;
                reason(*r);
                ok = r->okButton();
            } else if (auto* m = qobject_cast<TFrmChangeMeterMoney*>(&d)) {
                if (!money) return QDialog::Rejected;
                money(*m);
                ok = m->okButton();
            }
            if (!ok) return QDialog::Rejected;
            // The result is forced to Rejected before the click. Accepted can then come back only
            // if the dialog's own OK handler accepted the input; a refused input returns Rejected.
            d.setResult(QDialog::Rejected);
            ok->click();
            return d.result();
        }
    };
};

TEST_F(ExchangeUi, OperationsCheckTheMetersAndTellTheOperator)
{
    TFrmExchangeMeter w(dm(), notifier);
    QList<qint64> changed;
    QObject::connect(&w, &TFrmExchangeMeter::customersChanged,
                     [&](const QList<qint64>& ids) { changed << ids; });
    Operator op;
    op.reason = [](TFrmReason& d) {
        d.oldReading()->setText(u"120"_s);
        d.newReading()->setText(u"7"_s);
    };
    // std::ref makes the window call this same object, so it sees the reset dialogs counter and
    // the later change to op.reason. A copy would see neither.
    w.setDialogRunner(std::ref(op));
    w.setCustomer(1);
    EXPECT_EQ(w.firstAddress()->text(), u"53024E51"_s);
    ASSERT_EQ(w.model()->rowCount(), 1);

    struct Case
    {
        QString first, second;
        void (TFrmExchangeMeter::*act)();
        const char* message;
        int dialogs;
    };
    // Each case runs one operation on two addresses and expects exactly that one message and that
    // many dialogs. 53024E52 already belongs to customer 2. Swapping with the free 53024E53, or
    // with itself, is reported as missing. The lowercase first address fails even though 53024E53
    // is free, and the same case in uppercase then succeeds. The order matters: after the
    // replacement customer 1 holds 53024E53, so the swap is between customers 2 and 5.
    const Case cases[] = {
        {u"53024E51"_s, u""_s, &TFrmExchangeMeter::replaceMeter, "请输入需要新表的【水表编号】！", 0},
        {u"53024E51"_s, u""_s, &TFrmExchangeMeter::swapMeters, "请输入对调表的【水表编号】！", 0},
        {u"53024E51"_s, u"53024E52"_s, &TFrmExchangeMeter::replaceMeter, "替换表不存在或都已经分配", 0},
        {u"53024E51"_s, u"53024E52"_s, &TFrmExchangeMeter::replaceWithMoney, "替换表不存在或都已经分配", 0},
        {u"53024E51"_s, u"53024E53"_s, &TFrmExchangeMeter::swapMeters, "对调表不存在!", 0},
        {u"53024E51"_s, u"53024E51"_s, &TFrmExchangeMeter::swapMeters, "对调表不存在!", 0},
        {u"53024e51"_s, u"53024E53"_s, &TFrmExchangeMeter::replaceMeter, "替换表不存在或都已经分配", 0},
        {u"53024E51"_s, u"53024E53"_s, &TFrmExchangeMeter::replaceMeter, "换表完成！", 1},
        {u"53024E52"_s, u"53024E55"_s, &TFrmExchangeMeter::swapMeters, "对调完成！", 1},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that each check sees only that case's message and dialogs.
        notifier.messages.clear();
        op.dialogs = 0;
        w.firstAddress()->setText(c.first);
        w.secondAddress()->setText(c.second);
        (w.*c.act)();
        EXPECT_EQ(notifier.messages, QStringList{QString::fromUtf8(c.message)}) << c.first.toStdString();
        EXPECT_EQ(op.dialogs, c.dialogs) << c.message;
    }
    EXPECT_EQ(company().scalar(u"select watermeter_logic from customer where id = 1"_s), u"53024E53"_s);
    // op.reason types only the readings, so the reason left preselected is the one saved.
    EXPECT_EQ(company().scalar(u"select memo from customer_log where customer_id = 1"_s), u"冻裂"_s)
        << "the last reason of the list is preselected";
    // After the exchange the list shows both meters' rows again, and the
    // changed customers are announced (the main list reads them again).
    EXPECT_EQ(w.model()->rowCount(), 2);
    // The replacement announces 3 then 1, and the swap announces 5 then 2, in that order.
    EXPECT_EQ(changed, (QList<qint64>{3, 1, 5, 2}));

    // A cancelled dialog ends the operation without a message.
    notifier.messages.clear();
    // Without a reason callback the Operator rejects the reason dialog, which counts as a cancel.
    op.reason = nullptr;
    w.firstAddress()->setText(u"53024E53"_s);
    w.secondAddress()->setText(u"53024E54"_s);
    w.replaceMeter();
    EXPECT_TRUE(notifier.messages.isEmpty());
}

TEST_F(ExchangeUi, DialogsRefuseBadInputAndKeepACustomReason)
{
    TFrmExchangeMeter w(dm(), notifier);
    TFrmReason* d = w.reasonDialog();
    d->setup(u"A1"_s, u"B2"_s);
    // The last entry of the two written by SetUp is preselected.
    EXPECT_EQ(d->reasonBox()->list()->currentText(), u"冻裂"_s);
    d->reasonBox()->customButton()->setChecked(true);
    // Text made only of spaces counts as no reason.
    d->reasonBox()->customText()->setText(u"  "_s);
    d->oldReading()->setText(u"1"_s);
    d->newReading()->setText(u"1"_s);
    d->okButton()->click();
    EXPECT_EQ(notifier.messages.takeLast(), u"请填写原因！"_s);
    d->reasonBox()->customText()->setText(u"水表被盗"_s);
    // With this box checked, an accepted custom reason is added to the list.
    d->reasonBox()->addToList()->setChecked(true);
    d->newReading()->setText(u""_s);
    d->okButton()->click();
    EXPECT_EQ(notifier.messages.takeLast(), u"请填正确的新表旧表基表数！"_s);
    d->newReading()->setText(u"1"_s);
    // Forced to Rejected so that Accepted shows the click itself accepted.
    d->setResult(QDialog::Rejected);
    d->okButton()->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->values().reason, u"水表被盗"_s);
    // Next time the new reason is the list's last entry, preselected; the
    // typed values are still there.
    d->setup(u"A1"_s, u"B2"_s);
    // Two reasons from base.cfg plus the one added.
    EXPECT_EQ(d->reasonBox()->list()->count(), 3);
    EXPECT_EQ(d->reasonBox()->list()->currentText(), u"水表被盗"_s);
    EXPECT_EQ(d->oldReading()->text(), u"1"_s);

    TFrmChangeMeterMoney* m = w.moneyDialog();
    m->setup();
    EXPECT_EQ(m->tons()->text(), u"0"_s);
    m->money()->setText(u"-1"_s);
    m->okButton()->click();
    EXPECT_EQ(notifier.messages.takeLast(), u"请填正确的新表金额"_s);
    m->money()->setText(u"12.5"_s);
    m->setResult(QDialog::Rejected);
    m->okButton()->click();
    EXPECT_EQ(m->result(), QDialog::Accepted);
    // 12.5 yuan is held as 1250 fen.
    EXPECT_EQ(m->values().money.fen(), 1250);
}

TEST_F(ExchangeUi, MoneyOperationsAskBeyondTheBalanceAndScreenshot)
{
    TFrmExchangeMeter w(dm(), notifier);
    Operator op;
    op.money = [](TFrmChangeMeterMoney& d) { d.money()->setText(u"9.5"_s); };
    w.setDialogRunner(std::ref(op));
    // Customer 5 has a balance of 8.00; the money dialog is filled with 9.5.
    w.setCustomer(5);
    w.secondAddress()->setText(u"53024E54"_s);
    // 9.50 is more than the balance of 8.00: asked, and No ends it.
    notifier.answers = {false};
    w.replaceWithMoney();
    // Asked because 9.50 exceeds the balance; No leaves no message and the balance unchanged.
    EXPECT_EQ(notifier.questions.takeLast(), u"数据异常,超过范围,继续执行？,"_s);
    EXPECT_TRUE(notifier.messages.isEmpty());
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 5"_s), u"8.00"_s);
    // "退钱(第三方)" for the window's customer, this time answered Yes.
    notifier.answers = {true};
    w.resetMoney();
    EXPECT_EQ(notifier.messages.takeLast(), u"修改完成！"_s);
    // Both columns end at 9.50, the amount op.money types.
    EXPECT_EQ(
        company().scalar(u"select concat_ws(',',save_money,exchangeinits) from customer where id = 5"_s),
        u"9.50,9.50"_s);

    // The picture: a bound and a free demonstration meter side by side.
    w.firstAddress()->setText(u"53024E55"_s);
    w.secondAddress()->setText(u"53024E54"_s);
    w.readInfo();
    ASSERT_EQ(w.model()->rowCount(), 2);
    w.show();
    // Falls back to the temp folder, so the pictures are always written and each save is checked.
    const QString dir = qEnvironmentVariable("TARN_BINARY_DIR", QDir::tempPath());
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(u"exchange_window.png"_s)));
    TFrmReason* d = w.reasonDialog();
    d->setup(u"53024E55"_s, u"53024E54"_s);
    d->show();
    EXPECT_TRUE(d->grab().save(QDir(dir).filePath(u"exchange_reason.png"_s)));
}

} // namespace
