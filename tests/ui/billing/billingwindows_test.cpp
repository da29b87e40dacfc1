// The billing windows offscreen against a real company schema: what the
// operator types reaches the rules and the database, and the answers come
// back as messages.
#include "billing/billingwindows.h"
#include "billing/frmcharge.h"
#include "billing/frmcustomer.h"
#include "billing/frmprice.h"
#include "shell/batchprogress.h"
#include "shell/checkededit.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// "50.5" stays in the field, is marked with its reason and cannot be charged;
// a whole number is charged with Enter.
TEST_F(BillingWindowsUi, TopUpAmountKeepsEveryKeystrokeAndEnterCharges)
{
    TFrmCharge dlg(dm(), notifier);
    dlg.setCustomerId(2);
    dlg.show();
    QTest::keyClicks(dlg.amountEdit(), u"50.5"_s);
    EXPECT_EQ(dlg.amountEdit()->text(), u"50.5"_s);
    auto* checked = qobject_cast<uihelpers::CheckedEdit*>(dlg.amountEdit());
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->reason(), u"金额须为整数元"_s);
    EXPECT_TRUE(checked->reasonLabel()->isVisible());
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    // Enter does nothing while the amount is wrong.
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(notifier.messages.isEmpty());

    QTest::keyClick(dlg.amountEdit(), Qt::Key_Backspace);
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Backspace);
    EXPECT_EQ(dlg.amountEdit()->text(), u"50"_s);
    EXPECT_TRUE(dlg.okButton()->isEnabled());
    EXPECT_FALSE(checked->reasonLabel()->isVisible());
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Return);
    EXPECT_EQ(notifier.messages.last(), u"充值成功！"_s);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 2"_s), u"55.00"_s);
}

// Escape closes a dialog at once when nothing was typed, and asks first when
// something was.
TEST_F(BillingWindowsUi, EscapeAsksBeforeThrowingTypedChangesAway)
{
    TFrmCharge dlg(dm(), notifier);
    dlg.setCustomerId(2);
    dlg.show();
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(notifier.questions.isEmpty());

    dlg.setCustomerId(2);
    dlg.show();
    QTest::keyClicks(dlg.amountEdit(), u"30"_s);
    notifier.answers = {false};
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Escape);
    EXPECT_EQ(notifier.questions, QStringList{uihelpers::HouseDialog::discardQuestion()});
    EXPECT_TRUE(dlg.isVisible());
    notifier.answers = {true};
    QTest::keyClick(dlg.amountEdit(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// The customer window: Tab goes row by row as the form is laid out, and the
// installation time, which nothing saves, cannot be edited.
TEST_F(BillingWindowsUi, CustomerWindowTabsByRowsAndShowsTheInstallTimeOnly)
{
    TFrmCustomer dlg(dm(), notifier);
    ASSERT_TRUE(dlg.setMode(2, 1));
    dlg.show();
    EXPECT_TRUE(dlg.insertTimeEdit()->isReadOnly());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.nameEdit()->setFocus();
    QList<QWidget*> seen;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    // 联系人 → 手机号码, then the next row: 缴费编号, its button, 固定电话.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], dlg.mobileEdit());
    EXPECT_EQ(seen[1], dlg.chargeIdEdit());
    EXPECT_EQ(seen[3], dlg.phoneEdit());
    dlg.close();
}

// Batch top-up: the question comes first and is answered while nothing
// covers it (even after the progress window's 500 ms); the progress window
// then offers "停止", which ends the run after the customer in progress.
TEST_F(BillingWindowsUi, BatchTopUpAsksFirstThenShowsItsProgressWithStop)
{
    class SlowNotifier : public RecordingNotifier
    {
    public:
        bool ask(const QString& text) override
        {
            QTest::qWait(700); // the operator reads the question
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) progressOverQuestion = true;
            return RecordingNotifier::ask(text);
        }
        bool progressOverQuestion = false;
    } slow;
    QWidget parent;
    parent.show();
    billing::BillingWindows windows(dm(), slow, &parent);
    mainwindow::CustomerSelection sel;
    sel.multi = true;
    for (int id : {1, 2}) sel.append(id, u"户%1"_s.arg(id));
    TFrmCharge* dlg = windows.chargeDialog();
    // The operator types the amount and presses Enter.
    QTimer::singleShot(50, dlg, [dlg] {
        QTest::keyClicks(dlg->amountEdit(), u"3"_s);
        QTest::keyClick(dlg->amountEdit(), Qt::Key_Return);
    });
    // Once the progress shows, the operator presses "停止".
    QTimer poll;
    bool sawProgress = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (uihelpers::BatchProgress* p = windows.batchProgress(); p && p->dialog() && !sawProgress) {
            sawProgress = true;
            QPushButton* stop = p->dialog()->findChild<QPushButton*>();
            ASSERT_NE(stop, nullptr);
            EXPECT_EQ(stop->text(), uihelpers::BatchProgress::stopText());
            stop->click();
        }
    });
    poll.start(1);
    const QString before1 = company().scalar(u"select save_money from customer where id = 1"_s);
    windows.actCharge(sel);
    poll.stop();
    EXPECT_FALSE(slow.progressOverQuestion);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(slow.questions, QStringList{billing::batchQuestion(u"3"_s, 0)});
    ASSERT_FALSE(slow.messages.isEmpty());
    EXPECT_TRUE(slow.messages.last().startsWith(u"已停止："_s)) << slow.messages.last().toStdString();
    // Nothing or the first customer was topped up; never the second after the stop.
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log where customer_id = 2 and change_money = 3"_s), u"0"_s);
    Q_UNUSED(before1);
}

// The price lists name their codes and units; a prepaid company's scheme
// editor hides the minimum fee together with its label.
TEST_F(BillingWindowsUi, PriceListsShowTextsAndUnits)
{
    TFrmPriceGroup browser(dm(), notifier);
    browser.reloadGroups();
    const int style = browser.groups()->columnOfField(u"startstyle");
    ASSERT_GE(style, 0);
    EXPECT_TRUE(browser.groups()->text(0, style) == u"起始读数"_s || browser.groups()->text(0, style) == u"起始日期"_s);
    shell::ColumnTableModel* schemes = browser.schemes();
    EXPECT_EQ(schemes->headerData(schemes->columnOfField(u"rate_step1"), Qt::Horizontal).toString(), u"价格一(分/吨)"_s);
    EXPECT_EQ(schemes->headerData(schemes->columnOfField(u"an_money"), Qt::Horizontal).toString(), u"通知金额(元)"_s);
    EXPECT_TRUE(schemes->isNumeric(schemes->columnOfField(u"an_money")));

    TFrmPriceMode editor(dm(), notifier);
    editor.setup(1, u"居民"_s, billing::SchemeMode::New, 0, {});
    editor.show();
    QLabel* minimumLabel = editor.findChild<QLabel*>(u"LabelMinimum"_s);
    ASSERT_NE(minimumLabel, nullptr);
    EXPECT_FALSE(minimumLabel->isVisible());
    editor.close();
}

TEST_F(BillingWindowsUi, TextLongerThanItsColumnIsKeptInTheEditAndRefusedByName)
{
    TFrmCustomer dlg(dm(), notifier);
    ASSERT_TRUE(dlg.setMode(2, 2));
    const QString pasted(65, u'名');
    dlg.nameEdit()->setText(pasted);
    // The edit keeps all of it: nothing is cut without a word.
    EXPECT_EQ(dlg.nameEdit()->text(), pasted);
    dlg.save();
    EXPECT_EQ(notifier.messages.last(), u"“联系人”太长：最多 64 个字符，现在有 65 个字符！"_s);
    EXPECT_EQ(company().scalar(u"select name from customer where id = 2"_s), u"李四"_s);
}

TEST_F(BillingWindowsUi, LargeTopUpIsConfirmedNamingTheAmountInWords)
{
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,payments_id,"
                               u"save_money) values (4,'A-0004',1392640004,'53020004',1,0)"_s));
    TFrmCharge dlg(dm(), notifier);
    dlg.setCustomerId(4);
    dlg.amountEdit()->setText(u"10001"_s);
    notifier.answers = {false};
    dlg.confirm();
    EXPECT_EQ(notifier.questions.last(), u"充值金额较大：壹万零壹元整（10001.00 元），确定要充值吗？"_s);
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 4"_s), u"0.00"_s);
    // The limit itself is no large amount; the limit comes from base.cfg.
    notifier.questions.clear();
    dm().glargechargeyuan = 20000;
    dlg.setCustomerId(4);
    dlg.amountEdit()->setText(u"10001"_s);
    dlg.confirm();
    EXPECT_TRUE(notifier.questions.isEmpty());
    EXPECT_EQ(notifier.messages.last(), u"充值成功！"_s);
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 4"_s), u"10001.00"_s);
}

TEST_F(BillingWindowsUi, MoneyFramesRunOnAWorkerThatCanBeCancelled)
{
    // Two NB meters behind a relay address that takes connections and never
    // answers: each frame waits for its time-out.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(company().exec(
        u"delete from tarn.jizhongqi_info where iccid in ('53020001','53020002');"
        "insert into tarn.jizhongqi_info(mac_addr,iccid,version,company_id) values"
        " (md5('billui-1'),'53020001',0,%1),(md5('billui-2'),'53020002',0,%1);"
        "insert into "
        "payment_log(customer_id,change_money,change_ton,change_datetime,paystyle,save_money,workno)"
        " values (1,1,0,now(),0,0,'FRAME-1'),(2,1,0,now(),0,0,'FRAME-2')"
        " on duplicate key update change_money = change_money;"_s.arg(company().id())));

    QWidget main;
    billing::BillingWindows w(dm(), notifier, &main);
    devices::NbConfig cfg;
    cfg.aepHost = u"127.0.0.1"_s;
    cfg.aepPort = QString::number(ntohs(a.sin_port));
    cfg.http.connectTimeoutMs = cfg.http.timeoutMs = 600;
    w.setNbConfig(cfg);
    QSignalSpy untick(&w, &billing::BillingWindows::partlyDone);
    // The window's event loop runs while the frames go: "取消" is pressed.
    bool pressed = false;
    QTimer::singleShot(200, &main, [&] {
        if (auto* p = main.findChild<QProgressDialog*>())
            if (auto* b = p->findChild<QPushButton*>()) {
                b->click();
                pressed = true;
            }
    });
    mainwindow::CustomerSelection sel{.multi = true};
    sel.append(1, u"户1"_s);
    sel.append(2, u"户2"_s);
    sel.append(1, u"户1"_s);
    const devices::BatchResult r = w.actSyncMoney(sel, devices::kFrameAccountTotal);
    ::close(silent);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.total, 2) << "each customer once";
    EXPECT_EQ(r.attempted, 1);
    ASSERT_FALSE(notifier.messages.isEmpty());
    EXPECT_TRUE(notifier.messages.last().contains(u"已取消 1 户"_s)) << notifier.messages.last().toStdString();
    EXPECT_TRUE(notifier.messages.last().contains(u"列表中重复出现的 1 个用户只处理了一次。"_s));
    EXPECT_TRUE(untick.isEmpty()) << "nothing was sent, nothing to untick";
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
    // The amount the cashier mistyped: kept, marked, and the buttons closed.
    dlg.amountEdit()->clear();
    QTest::keyClicks(dlg.amountEdit(), u"50.5"_s);
    QTest::qWait(100);
    EXPECT_TRUE(dlg.grab().save(out + u"/charge_invalid_amount.png"_s));
    dlg.close();
    // The batch top-up's progress, half way.
    QWidget parent;
    parent.resize(800, 500);
    parent.show();
    uihelpers::BatchProgress progress(&parent, u"正在充值..."_s, notifier);
    progress.step(0, 40);
    QTest::qWait(600);
    progress.step(17, 40);
    QTest::qWait(100);
    ASSERT_NE(progress.dialog(), nullptr);
    EXPECT_TRUE(progress.dialog()->grab().save(out + u"/batch_progress.png"_s));
    progress.close();
    TFrmCustomer customer(dm(), notifier);
    customer.show();
    QTest::qWait(100);
    EXPECT_TRUE(customer.grab().save(out + u"/customer.png"_s));
}
