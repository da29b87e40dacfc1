// The main window frame: every command as an action with its caption, closed
// commands marked, permissions and company mode applied on showing, and the
// close sequence.
#include "billing/billingwindows.h"
#include "mainwindow/commands.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmquery.h"
#include "mainwindow/listsview.h"
#include "mainwindow/mastermetertree.h"
#include "mainwindow/wiring.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/strings.h"
#include "support/company.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A count in the suite's company schema (-1 when there is no row).
int rootCount(const QString& sqlText)
{
    const db::ResultSet rs = testsupport::Company::ofCurrentSuite().rows(sqlText);
    // Only the first cell is read. -1 can come only from a result with no rows, which is distinct
    // from a count of zero.
    return rs.rowCount() < 1 ? -1 : rs.toInt(0, 0);
}

class MainWindow : public testsupport::CompanyTest
{
protected:
    // A demo company with 30 customers, shared by every test in this suite.
    static void SetUpTestSuite() { ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"30"_s})); }

    // The demonstration data's operators, through the password check.
    void login(const QString& user, const QString& password)
    {
        // getpermisson answers 1 for a valid login. Asserting it stops a test before a window is
        // built on a wrong session.
        ASSERT_EQ(dm().getpermisson(user, password, company().alias()), 1);
    }
};

TEST_F(MainWindow, EveryCommandIsAnActionAndClosedOnesSaySo)
{
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    // For each command definition, the action must exist with the command's name as object name,
    // the caption from Str::action, and the definition's tag in its "tag" property.
    for (const mainwindow::CommandDef& c : mainwindow::commands()) {
        const QString name = c.name.toString();
        QAction* a = w.action(c.name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        EXPECT_EQ(a->objectName(), name);
        EXPECT_EQ(a->text(), Str::action(c.name)) << name.toStdString();
        EXPECT_EQ(a->property("tag").toInt(), c.tag) << name.toStdString();
        const bool open = c.state == mainwindow::CommandState::Open;
        // Any command not Open is disabled. Only those that have some behaviour also carry the
        // "尚未开放" tip; NoBehaviour ones are not checked for it.
        if (!open) {
            EXPECT_FALSE(a->isEnabled()) << name.toStdString();
            if (c.state != mainwindow::CommandState::NoBehaviour) {
                EXPECT_EQ(a->toolTip(), u"尚未开放"_s) << name.toStdString();
            }
        }
        // isCommandOpen must agree with the definition's state for every command.
        EXPECT_EQ(w.isCommandOpen(c.name), open) << name.toStdString();
    }
    // Main menu in its order; the tool bar points at the commands.
    QStringList titles;
    for (QAction* m : w.menuBar()->actions())
        titles << m->text();
    // Thirteen top-level menus, compared in exact order.
    EXPECT_EQ(titles, (QStringList{u"文件"_s, u"视图"_s, u"界面设置"_s, u"数据处理"_s, u"用户管理"_s,
                                   u"水表控制"_s, u"NFC卡表"_s, u"集中器管理"_s, u"权限管理"_s,
                                   u"预付费管理"_s, u"员工管理"_s, u"查询统计"_s, u"帮助"_s}));
    // A path with "/" names a sub-menu inside a top-level menu; the export sub-menu must hold
    // ActExportData.
    ASSERT_NE(w.menu(mainwindow::Bar::MainMenu, u"数据处理/导出数据"_s), nullptr);
    EXPECT_TRUE(w.menu(mainwindow::Bar::MainMenu, u"数据处理/导出数据"_s)
                    ->actions()
                    .contains(w.action(u"ActExportData")));
    // The customer pop-up bar is addressed by the same path form.
    ASSERT_NE(w.menu(mainwindow::Bar::CustomerPopup, u"其他/平台上传"_s), nullptr);
    QToolBar* bar = w.findChild<QToolBar*>(u"ToolBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(w.action(u"ActQuery")));

    // A handler for a command not yet marked as built keeps it closed.
    bool ran = false;
    // Giving a handler does not open a command. Openness follows the command table, so the action
    // stays disabled.
    w.setCommandHandler(u"Actwaterbornefee", [&ran] { ran = true; });
    EXPECT_FALSE(w.isCommandOpen(u"Actwaterbornefee"));
    EXPECT_FALSE(w.action(u"Actwaterbornefee")->isEnabled());
}

TEST_F(MainWindow, ShowingCompletesTheAdministratorsSession)
{
    login(u"admin"_s, u"admin123"_s);
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    // The spy is attached before show because sessionReady is counted straight after show without
    // waiting, so it must arrive during show itself.
    QSignalSpy ready(&w, &TFrmMain::sessionReady);
    w.show();
    ASSERT_EQ(ready.count(), 1);

    // The operator panel text is compared exactly, doubled colon included.
    EXPECT_EQ(w.statusText(TFrmMain::OperatorPanel), u"当前用户是：:管理员"_s);
    EXPECT_EQ(w.windowTitle(), dm().gsystemtitle);
    EXPECT_EQ(dm().gcompanyid, company().id());
    EXPECT_TRUE(w.action(u"ActExit")->isEnabled());
    EXPECT_TRUE(w.action(u"ActRefreshbuild")->isEnabled());
    EXPECT_TRUE(w.action(u"ActSDReLoad")->isEnabled());
    EXPECT_TRUE(w.action(u"ActHubControlPad")->isVisible()); // administrator
    EXPECT_TRUE(w.action(u"ActCharge")->isEnabled());
    EXPECT_TRUE(w.action(u"ActValveClose")->isEnabled());
    EXPECT_TRUE(w.action(u"ActRefunds")->isEnabled());
    EXPECT_TRUE(w.action(u"ActRefunds")->isVisible());
    EXPECT_TRUE(w.action(u"ActSdCompare")->isEnabled()); // the master meter comparison
    // The customer list has 49 columns and the hub list 25 once the administrator's session is
    // shown.
    EXPECT_EQ(w.listModel(TFrmMain::ListSlot::Customers)->columnCount(), 49);
    EXPECT_EQ(w.listModel(TFrmMain::ListSlot::HubList)->columnCount(), 25);

    // The master page enables "<<" only in multi-select mode, within the permission.
    QAction* addMany = w.action(u"ActSdAddMuti");
    // The "<<" action is disabled until the multi-select switch is checked, and checking it
    // enables the action at once.
    EXPECT_FALSE(addMany->isEnabled());
    w.action(u"ActSDMultiSwitch")->setChecked(true);
    EXPECT_TRUE(addMany->isEnabled());
}

TEST_F(MainWindow, OperatorWithoutAdminOrFlagZero)
{
    // A second demo operator with fewer rights than admin.
    login(u"operator"_s, u"oper123"_s);
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    w.show();
    EXPECT_FALSE(w.action(u"ActHubControlPad")->isVisible());
    EXPECT_FALSE(w.action(u"ActSDReLoad")->isEnabled());
    // The page's own enabling cannot open what the permissions keep closed.
    w.action(u"ActSDMultiSwitch")->setChecked(true);
    EXPECT_FALSE(w.action(u"ActSdAddMuti")->isEnabled());
    EXPECT_TRUE(w.action(u"ActExit")->isEnabled());
}

TEST_F(MainWindow, PostPaidCompanyLosesThePrepaidMenu)
{
    // The flag is cleared before login and restored after show, yet gisprepayment stays 0. The
    // session keeps the value it read, and the shared company is back to prepaid for later tests.
    ASSERT_TRUE(company().exec(u"update tarn.company set isprepayment = 0 where id = %1"_s.arg(company().id())));
    login(u"admin"_s, u"admin123"_s);
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    w.show();
    ASSERT_TRUE(company().exec(u"update tarn.company set isprepayment = 1 where id = %1"_s.arg(company().id())));
    EXPECT_EQ(dm().gisprepayment, 0);
    // The prepaid menu and its six actions are hidden, while 数据处理 stays visible.
    EXPECT_FALSE(w.menu(mainwindow::Bar::MainMenu, u"预付费管理"_s)->menuAction()->isVisible());
    for (const char16_t* name :
         {u"ActCharge", u"ActChargeLog", u"ActPrint", u"ActNotifyLog", u"ActChargeSum", u"ActDaySumLimit"})
        EXPECT_FALSE(w.action(QStringView(name))->isVisible()) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(w.menu(mainwindow::Bar::MainMenu, u"数据处理"_s)->menuAction()->isVisible());
}

TEST_F(MainWindow, ClosingAsksLogsAndSavesTheLayouts)
{
    login(u"admin"_s, u"admin123"_s);
    // Exit entries are error_log rows with errorid 999 whose memo ends in "退出"; counting them
    // before and after shows whether a close was logged.
    const QString exits =
        u"select count(*) from error_log where errorid = 999 and errormemo like '%退出'"_s;
    const int before = rootCount(exits);
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    QSignalSpy confirmed(&w, &TFrmMain::exitConfirmed);
    bool stopped = false;
    // The stop-loads hook replaces the real one so the test can see it called.
    w.setStopLoads([&stopped] { stopped = true; });
    w.show();

    // The notifier answers the first question no and the second yes.
    notifier.answers = {false, true};
    // The first close stops loads even though the answer is no. The window stays visible, one
    // question is asked, and no exit row is written.
    w.close();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(notifier.questions, QStringList{u"确定要退出系统吗？"_s});
    EXPECT_EQ(rootCount(exits), before);

    // The second close hides the window and emits exitConfirmed once. It writes one exit row and
    // saves column widths for both lists into titledisplay.cfg.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(notifier.questions.size(), 2);
    EXPECT_EQ(rootCount(exits), before + 1);
    const IniFile layouts(QDir(programDir()).filePath(u"titledisplay.cfg"_s));
    for (const QString& key : {u"keycustomerwidth"_s, u"keyjzqlistlogwidth"_s})
        EXPECT_FALSE(layouts.keys(key).isEmpty()) << key.toStdString();
}

TEST_F(MainWindow, QueryBatchQueuesForTheCustomersChosenInTheSelectionWindow)
{
    login(u"admin"_s, u"admin123"_s);
    // Points the session at the customer_info view for the selection window's queries.
    dm().gcustominfostr = u"customer_info"_s;
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    w.show();
    QAction* close = w.action(u"ActValveCloseQry");
    ASSERT_TRUE(close->isEnabled());
    for (const char16_t* name : {u"ActValveOpenQry", u"ActRealCopyQry", u"ActEditOriginalQry", u"ActChargeQry"})
        EXPECT_TRUE(w.isCommandOpen(QStringView(name))) << QString::fromUtf16(name).toStdString();

    // Leaving the window sends nothing and says nothing.
    int shown = 0;
    // The runner takes the place of showing the selection window. Returning Rejected must send
    // nothing and show no message.
    w.setQueryWindowRunner([&shown](mainwindow::TFrmQuery&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    close->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(notifier.messages.isEmpty());

    // "确定" without a ticked row is refused; then five customers are ticked.
    QList<qint64> chosen;
    // Inside the runner, accepting with nothing ticked is refused first. toggleChecks turns the
    // check boxes on, rows 0 to 4 are ticked and their ids recorded, and the second accept closes
    // it. With fewer than five rows it rejects, and the size check below fails.
    w.setQueryWindowRunner([this, &chosen](mainwindow::TFrmQuery& q) {
        q.firstPage();
        q.toggleChecks();
        q.accept();
        EXPECT_EQ(notifier.messages, QStringList{u"未选择用户！"_s});
        EXPECT_NE(q.result(), int(QDialog::Accepted));
        if (q.model()->rowCount() < 5) return int(QDialog::Rejected);
        q.model()->setRowsChecked({0, 1, 2, 3, 4}, true);
        for (int r = 0; r < 5; ++r) chosen << q.model()->rowData(r);
        q.accept();
        return q.result();
    });
    // Counts queued rows with cmd 8 and change_switch 0 for the chosen customers' meters. With no
    // ids it uses "in (0)" so the SQL stays valid.
    auto queued = [&chosen] {
        QStringList ids;
        for (qint64 id : chosen) ids << QString::number(id);
        return rootCount(u"select count(*) from tarn.command where cmd = 8 and change_switch = 0 and watermeter_mac in "
                         u"(select watermeter_mac from customer where id in (%1))"_s
                             .arg(ids.isEmpty() ? u"0"_s : ids.join(u',')));
    };
    const int before = queued();
    close->trigger();
    ASSERT_EQ(chosen.size(), 5);
    // Two messages: the refusal from the runner, then the count of commands sent.
    ASSERT_EQ(notifier.messages.size(), 2);
    // One queue row per chosen customer's meter (the demo company's meters are all heard).
    EXPECT_EQ(notifier.messages[1], u"发送 5 条关阀命令!"_s);
    EXPECT_EQ(queued(), before + 5);
}

TEST_F(MainWindow, EditedCustomersAreReadAgainInTheListAndDeletedOnesLeaveIt)
{
    login(u"admin"_s, u"admin123"_s);
    dm().gcustominfostr = u"customer_info"_s;
    TFrmMain w(dm(), notifier);
    mainwindow::installCommands(w);
    w.show();
    auto* lists = w.findChild<mainwindow::MainLists*>();
    auto* billing = w.findChild<billing::BillingWindows*>();
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(billing, nullptr);
    QSignalSpy loaded(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    // Only customers with a charge id and id up to 12 are loaded, a small list with at least five
    // rows.
    lists->loadCustomers(u"select * from customer_info where charge_id <> '' and id <= 12"_s, true);
    ASSERT_TRUE(loaded.wait(30000));
    shell::ColumnTableModel* model = lists->customers();
    const int rows = model->rowCount();
    ASSERT_GE(rows, 5);
    const int chargeCol = model->columnOfField(u"charge_id");
    ASSERT_GE(chargeCol, 0);
    // Row 2 has its charge id cleared, row 4 is removed later, and row 1's charge id must stay
    // untouched.
    const qint64 cleared = model->rowData(2);
    const qint64 removed = model->rowData(4);
    const QString otherCharge = model->text(1, chargeCol);
    ASSERT_FALSE(model->text(2, chargeCol).isEmpty());

    QSignalSpy refreshed(lists, &mainwindow::MainLists::customersRefreshed);
    mainwindow::CustomerSelection one;
    one.append(cleared, model->text(2, 0));
    // actClearChargeID returns the ids it changed, here exactly the one chosen.
    ASSERT_EQ(billing->actClearChargeID(one), QList<int>{int(cleared)});
    ASSERT_TRUE(refreshed.wait(10000));
    // The row is refreshed in place: the count and the row's position stay as they were.
    EXPECT_EQ(model->rowCount(), rows) << "no reload";
    EXPECT_EQ(model->findRowData(cleared), 2);
    EXPECT_TRUE(model->text(2, chargeCol).isEmpty());
    EXPECT_EQ(model->text(1, chargeCol), otherCharge);

    // Edits reported together (a batch top-up) are read back together.
    const int nameCol = model->columnOfField(u"name");
    ASSERT_GE(nameCol, 0);
    const qint64 first = model->rowData(0);
    const qint64 last = model->rowData(rows - 1);
    ASSERT_EQ(rootCount(u"select count(*) from customer where id in (%1,%2)"_s.arg(first).arg(last)), 2);
    // Both end rows are renamed in the database to "改" followed by their id, e.g. id 7 becomes
    // "改7".
    ASSERT_TRUE(company().exec(u"update customer set name = concat('改', id) where id in (%1,%2)"_s.arg(first).arg(last)));
    refreshed.clear();
    Q_EMIT billing->customerChanged(int(first));
    Q_EMIT billing->customerChanged(int(last));
    ASSERT_TRUE(refreshed.wait(10000));
    // Two customerChanged signals sent back to back give one customersRefreshed, carrying both new
    // names.
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(model->text(0, nameCol), u"改%1"_s.arg(first));
    EXPECT_EQ(model->text(rows - 1, nameCol), u"改%1"_s.arg(last));

    // A customer deleted elsewhere leaves the list; the others stay in order.
    Q_EMIT billing->customersRemoved({int(removed), 999999});
    EXPECT_EQ(model->rowCount(), rows - 1);
    EXPECT_EQ(model->findRowData(removed), -1);
    EXPECT_EQ(model->findRowData(cleared), 2);

    // An added customer shows with the rest of its area or block.
    loaded.clear();
    Q_EMIT billing->customerAdded(int(removed));
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_GE(model->findRowData(removed), 0);
    // The reload after customerAdded lists the added customer's building. If the customer's
    // house_id is above 0 it lists that house only, otherwise the whole building, which is what
    // the join counts.
    EXPECT_EQ(model->rowCount(),
              rootCount(u"select count(*) from customer_info c join customer_info n "
                        u"on n.building_id = c.building_id and (c.house_id <= 0 or n.house_id = c.house_id) "
                        u"where c.id = %1"_s.arg(removed)));
}

} // namespace
