// The command actions as the operator meets them: selection rule, prompts,
// the base-reading dialog and the messages, against the test database.
#include "core/devices/devtest.h"
#include "devices/devicecommandui.h"
#include "devices/frmmeterinit.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Runs the query against the current suite's company and returns cell (0,0) as an integer. With no
// rows, or a cell toInt64 cannot read, it returns -999, which no real count equals.
qint64 rootInt(const QString& sqlText)
{
    const db::ResultSet rs = testsupport::Company::ofCurrentSuite().rows(sqlText);
    return rs.rowCount() > 0 ? rs.toInt64(0, 0, -999) : -999;
}

qint64 commands()
{
    // Only this company's rows: other tests queue commands at the same time.
    return rootInt(u"select count(*) from tarn.command where watermeter_mac in "
                   u"(select watermeter_mac from customer)"_s);
}

// Stands in for the dialogs. Answers come off two queues front first, an empty queue answers
// nullopt as Cancel would, and every call is logged so tests can check what was asked.
struct ScriptedPrompter : CommandPrompter
{
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<MeterInitValues>> readings;
    QStringList prompts;
    QList<std::pair<int, bool>> dialogs; // customer, continuous box shown

    std::optional<QString> inputText(const QString& prompt, const QString& initial) override
    {
        // Each prompt is logged as prompt|initial, for example the wait-time prompt with an empty
        // initial.
        prompts << prompt + u"|"_s + initial;
        if (texts.empty()) return std::nullopt;
        auto t = texts.front();
        texts.pop_front();
        return t;
    }
    std::optional<MeterInitValues> baseReading(int customerId, bool continuousVisible) override
    {
        // The call is logged even when the queue is empty, so the dialogs count includes the
        // cancelled one.
        dialogs.append({customerId, continuousVisible});
        if (readings.empty()) return std::nullopt;
        auto v = readings.front();
        readings.pop_front();
        return v;
    }
};

// One demo company with 60 customers per suite, in which customer 9's meter has no concentrator
// link, so commands for 9 cannot be queued.
class DeviceCommandsUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"60"_s}));
        // Customer 9's meter is heard by no concentrator.
        ASSERT_TRUE(company().exec(u"delete from tarn.jizhongqi_watermeter where watermeter_mac = "
                                   u"(select watermeter_mac from customer where id = 9)"_s));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        // base.cfg is rewritten before every test because MeterInitDialog deletes it; the meter
        // init dialog reads its reason list from the fixOriginals section.
        QFile cfg(QDir(programDir()).filePath(u"base.cfg"_s));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[fixOriginals]\r\nr1=换基表\r\nr2=换模块\r\nr3=其他原因\r\n");
        cfg.close();
        // A new DeviceCommandUi for every test, so misnbcmd and lastResult start over each time.
        ui = std::make_unique<DeviceCommandUi>(dm(), notifier, nullptr);
        NbConfig c;
        c.directSend = false; // no NB service in these tests
        ui->setNbConfig(c);
        // prompter is declared before ui, so members are destroyed in reverse order and ui goes
        // first, never holding a dangling prompter.
        ui->setPrompter(&prompter);
    }

    ScriptedPrompter prompter;
    std::unique_ptr<DeviceCommandUi> ui;
};

// The target's label is 户 followed by the id; the expected messages below, such as the one for 户3,
// use the same label.
CommandTarget t(int id)
{
    return {id, u"户%1"_s.arg(id)};
}

} // namespace

// With no targets, the batch and single forms refuse with slightly different texts (with and
// without the final "!"); nothing is asked or queued.
TEST_F(DeviceCommandsUi, NothingChosenSendsNothing)
{
    const qint64 before = commands();
    ui->runAction(u"ActValveOpen", true, {});
    ui->runAction(u"ActValveOpen", false, {});
    ui->runAction(u"ActEditOriginal", true, {});
    EXPECT_EQ(notifier.messages, (QStringList{u"未选择用户!"_s, u"未选择用户"_s, u"未选择用户!"_s}));
    EXPECT_TRUE(prompter.dialogs.isEmpty());
    EXPECT_EQ(commands(), before);
}

TEST_F(DeviceCommandsUi, WaitTimeIsCheckedBeforeAnythingIsSent)
{
    const qint64 before = commands();
    // 1799, a non-number and an empty text are all refused, while 1800 is accepted below.
    for (const QString& bad : {u"1799"_s, u"abc"_s, u""_s}) {
        prompter.texts = {bad};
        ui->runAction(u"ActSetWaitTime", true, {t(3), t(4)});
    }
    EXPECT_EQ(notifier.messages, (QStringList{u"数据错误"_s, u"数据错误"_s, u"数据错误"_s}));
    EXPECT_EQ(commands(), before);

    notifier.messages.clear();
    // misnbcmd is set to true first, so the check below shows that the wait-time action puts it
    // back to false.
    ui->misnbcmd = true;
    prompter.texts = {u"1800"_s};
    ui->runAction(u"ActSetWaitTime", false, {t(3)});
    EXPECT_FALSE(ui->misnbcmd) << "the interval always goes through the queue";
    // The wait-time prompt comes with no initial text.
    EXPECT_EQ(prompter.prompts.last(), u"请输入等待时长|"_s);
    EXPECT_EQ(notifier.messages, (QStringList{u"发送命令成功:户3"_s}));
    EXPECT_EQ(commands(), before + 1);
}

TEST_F(DeviceCommandsUi, ValveBatchReportsTheCustomersThatFailed)
{
    const qint64 before = commands();
    // partlyDone is expected once, carrying the ids of the customers that succeeded.
    QSignalSpy untick(ui.get(), &devices::DeviceCommandUi::partlyDone);
    // Customer 4 is listed twice: one command, and the message says so.
    ui->runAction(u"ActValveOpen", true, {t(4), t(9), t(5), t(4)});
    EXPECT_EQ(notifier.messages, (QStringList{u"发送开阀门命令:成功 2 户，失败 1 户\n发送命令失败:户9\n"
                                              u"列表中重复出现的 1 个用户只处理了一次。\n"
                                              u"已完成的 2 个用户已取消勾选，再次执行只处理其余的用户。"_s}));
    // Two commands, one each for 4 and 5; the duplicate 4 does not queue a second.
    EXPECT_EQ(commands(), before + 2);
    // The rows done are unticked; the failed one stays ticked for the next try.
    ASSERT_EQ(untick.size(), 1);
    EXPECT_EQ(untick.first().at(0).value<QList<qint64>>(), (QList<qint64>{4, 5}));
    notifier.messages.clear();
    // When every customer succeeds, only the short summary message is given.
    ui->runAction(u"ActValveClose", true, {t(4), t(5)});
    EXPECT_EQ(notifier.messages, (QStringList{u"发送关阀门命令:所有选择的用户"_s}));
}

TEST_F(DeviceCommandsUi, NbActionsSetTheChannelAndFailWhenDirectSendingIsOff)
{
    const qint64 before = commands();
    // The NB variant sets misnbcmd even though the send itself fails.
    ui->runAction(u"ActValveCloseNB", false, {t(7)});
    EXPECT_TRUE(ui->misnbcmd);
    // Why, on a second line, with the warning icon.
    EXPECT_EQ(notifier.messages, (QStringList{u"发送命令失败:户7\n未启用直接下发"_s}));
    // The warning list equals the message list, so each failure was shown as a warning.
    EXPECT_EQ(notifier.warnings, notifier.messages);
    // The module initialisation keeps the channel the last action chose.
    notifier.messages.clear();
    // One empty reading answers the base-reading dialog, so the action goes on to sending.
    prompter.readings = {MeterInitValues{}};
    ui->runAction(u"ActClearOriginal", false, {t(7)});
    EXPECT_TRUE(ui->misnbcmd);
    EXPECT_EQ(notifier.messages, (QStringList{u"发送命令失败:户7\n未启用直接下发"_s}));
    // Neither NB action queued a command.
    EXPECT_EQ(commands(), before);
}

TEST_F(DeviceCommandsUi, BaseReadingBatchReusesValuesWhenContinuous)
{
    const qint64 before = commands();
    // Counts only cmd 2 rows with change_ton 500 for this company's meters.
    const QString with500 = u"select count(*) from tarn.command where cmd = 2 and change_ton = 500 and "
                            u"watermeter_mac in (select watermeter_mac from customer)"_s;
    const qint64 before500 = rootInt(with500);
    // A single answer marked continuous: the dialog is shown once and its values are used for all
    // three customers.
    prompter.readings = {MeterInitValues{500, true, u"换模块"_s, 7, true}};
    ui->runAction(u"ActEditOriginal", true, {t(3), t(4), t(5)});
    ASSERT_EQ(prompter.dialogs.size(), 1) << "asked once, then reused";
    EXPECT_TRUE(prompter.dialogs[0].second) << "the continuous box is shown in a batch";
    EXPECT_EQ(notifier.messages, (QStringList{u"命令已发送!"_s}));
    EXPECT_EQ(commands(), before + 3);
    // All three queued commands carry 500.
    EXPECT_EQ(rootInt(with500), before500 + 3);

    // Not continuous: one dialog per customer, Cancel ends the walk.
    notifier.messages.clear();
    prompter.dialogs.clear();
    // The first answer is not continuous and the second cancels, so two dialogs are shown,
    // customer 5 is never asked, and one command is queued.
    prompter.readings = {MeterInitValues{600, false, {}, 0, false}, std::nullopt};
    ui->runAction(u"ActEditOriginal", true, {t(3), t(4), t(5)});
    EXPECT_EQ(prompter.dialogs.size(), 2);
    EXPECT_EQ(commands(), before + 4);
    EXPECT_EQ(notifier.messages, (QStringList{u"命令已发送!"_s}));

    // A single customer the queue cannot reach is reported, not "sent".
    notifier.messages.clear();
    prompter.readings = {MeterInitValues{700, false, {}, 0, false}};
    ui->runAction(u"ActEditOriginal", false, {t(9)});
    // Customer 9 alone cannot be queued, so it is reported as a failure.
    EXPECT_EQ(notifier.messages, (QStringList{u"发送命令失败:户9"_s}));
}

TEST_F(DeviceCommandsUi, ClosingCountWalk)
{
    // Single: Cancel says nothing was sent.
    prompter.texts = {std::nullopt};
    // Cancelling the single prompt, which starts at 8000000, is reported as nothing sent.
    ui->runAction(u"ActWriteSyscton", false, {t(3)});
    EXPECT_EQ(prompter.prompts, (QStringList{u"请输入同步购水数|8000000"_s}));
    EXPECT_EQ(notifier.messages, (QStringList{u"此设备未充值没有发送命令:户3"_s}));

    // Multi: a text that is not a number ends the walk.
    notifier.messages.clear();
    prompter.prompts.clear();
    // abc ends the walk after two prompts, and 300 is never used.
    prompter.texts = {u"100"_s, u"abc"_s, u"300"_s};
    ui->runAction(u"ActWriteSyscton", true, {t(3), t(4), t(5)});
    EXPECT_EQ(prompter.prompts.size(), 2);
    ASSERT_GE(notifier.messages.size(), 1);
    EXPECT_EQ(notifier.messages[0], u"数据错误"_s);
    // Only the first answer, 100, is counted before the walk ends.
    EXPECT_EQ(ui->lastResult().total, 1);
}

TEST_F(DeviceCommandsUi, QueryBatches)
{
    const qint64 before = commands();
    // Customer 9 has no concentrator, so commands go only to 3 and 4, and the message lists the
    // one left out after its heading.
    ui->runQueryAction(u"ActValveCloseQry", {3, 4, 9});
    ASSERT_EQ(notifier.messages.size(), 1);
    EXPECT_TRUE(notifier.messages[0].startsWith(u"发送 2 条关阀命令!\n以下水表没有集中器收到，未发送:\n"_s))
        << notifier.messages[0].toStdString();
    EXPECT_EQ(commands(), before + 2);

    notifier.messages.clear();
    ui->runQueryAction(u"ActRealCopyQry", {5});
    EXPECT_EQ(notifier.messages, (QStringList{u"发送 1 条读参数命令!"_s}));

    // Base readings over a searched set go to the NB channel; Cancel ends the walk.
    notifier.messages.clear();
    // Two dialogs: the first answer goes to one customer and the second cancels the walk, leaving
    // a total of 1.
    prompter.readings = {MeterInitValues{5, false, {}, 0, false}, std::nullopt};
    ui->runQueryAction(u"ActEditOriginalQry", {3, 4, 5});
    EXPECT_EQ(prompter.dialogs.size(), 2);
    EXPECT_EQ(ui->lastResult().total, 1);
    ASSERT_EQ(notifier.messages.size(), 1);
    EXPECT_TRUE(notifier.messages[0].contains(u"发送命令失败:"_s)); // direct sending is off here
    // 2 valve commands plus 1 read make 3; the NB base readings add no queued row.
    EXPECT_EQ(commands(), before + 3);
}

TEST_F(DeviceCommandsUi, MeterInitDialog)
{
    TFrmMeterInit* dlg = ui->meterInitDialog();
    dlg->customer_id = 3;
    // The continuous box is hidden, as it is for a single customer.
    dlg->setContinuousVisible(false);
    dlg->prepare();
    const QString name = dlg->windowTitle();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(dlg->currentEdit()->text().isEmpty());
    // Three reasons are read from base.cfg, and the last one starts selected.
    EXPECT_EQ(dlg->reasonBox()->count(), 3);
    EXPECT_EQ(dlg->reasonBox()->currentText(), u"其他原因"_s);
    EXPECT_TRUE(dlg->continuousBox()->isHidden());

    dlg->newReadingEdit()->setText(u"1.5"_s);
    dlg->accept();
    // 1.5 is refused, so values stays empty.
    EXPECT_EQ(notifier.messages, (QStringList{u"数据错误"_s}));
    EXPECT_FALSE(dlg->values());

    dlg->newReadingEdit()->setText(u"123"_s);
    dlg->subReadingEdit()->setText(u""_s);
    dlg->autoAdjustBox()->setChecked(true);
    dlg->accept();
    ASSERT_TRUE(dlg->values());
    EXPECT_EQ(dlg->values()->newReading, 123);
    // An empty sub reading counts as 0.
    EXPECT_EQ(dlg->values()->subReading, 0);
    EXPECT_TRUE(dlg->values()->autoAdjust);
    EXPECT_EQ(dlg->values()->reason, u"其他原因"_s);
    EXPECT_FALSE(dlg->values()->continuous);

    // An empty reason section leaves the list and the text empty.
    QFile::remove(QDir(programDir()).filePath(u"base.cfg"_s));
    dlg->prepare();
    EXPECT_EQ(dlg->reasonBox()->count(), 0);
    EXPECT_TRUE(dlg->reasonBox()->currentText().isEmpty());
    // prepare clears autoAdjust every time the dialog is prepared, even though it was ticked
    // before.
    EXPECT_FALSE(dlg->autoAdjustBox()->isChecked()) << "cleared on every showing";
}
