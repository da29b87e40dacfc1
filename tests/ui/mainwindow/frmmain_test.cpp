// The main window frame: every command as an action with its caption, closed
// commands marked, permissions and company mode applied on showing, and the
// close sequence.
#include "mainwindow/commands.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mastermetertree.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/strings.h"
#include "support/recordingnotifier.h"
#include "support/testdb.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kAlias = u"uimain"_s;

int rootCount(const QString& sqlText)
{
    db::Connection c;
    if (!c.open(testdb::rootParams())) return -1;
    db::ResultSet rs;
    if (c.exec(sqlText, &rs) != db::Status::Ok || rs.rowCount() < 1) return -1;
    return rs.toInt(0, 0);
}

class MainWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(kAlias, 831, {u"--demo"_s, u"--customers"_s, u"30"_s}, &err))
            << err.toStdString();
    }

    void SetUp() override
    {
        dm = std::make_unique<TDM_TWO>(dir.path());
        const db::ConnParams p = testdb::clientParams();
        dm->ipaddr = p.host;
        dm->loginuser = p.user;
        dm->loginpassword = p.password;
        dm->strport = QString::number(p.port);
    }

    void login(const QString& user, const QString& password)
    {
        ASSERT_EQ(dm->getpermisson(user, password, kAlias), 1);
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier notifier;
};

TEST_F(MainWindow, EveryCommandIsAnActionAndClosedOnesSaySo)
{
    TFrmMain w(*dm, notifier);
    for (const mainwindow::CommandDef& c : mainwindow::commands()) {
        const QString name = c.name.toString();
        QAction* a = w.action(c.name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        EXPECT_EQ(a->objectName(), name);
        EXPECT_EQ(a->text(), Str::action(c.name)) << name.toStdString();
        EXPECT_EQ(a->property("tag").toInt(), c.tag) << name.toStdString();
        if (!c.implemented) {
            EXPECT_FALSE(a->isEnabled()) << name.toStdString();
            if (!c.noBehaviour) {
                EXPECT_EQ(a->toolTip(), u"尚未开放"_s) << name.toStdString();
            }
        }
        EXPECT_EQ(w.isCommandOpen(c.name), c.implemented) << name.toStdString();
    }
    // Main menu in its order; the tool bar points at the commands.
    QStringList titles;
    for (QAction* m : w.menuBar()->actions())
        titles << m->text();
    EXPECT_EQ(titles, (QStringList{u"文件"_s, u"视图"_s, u"界面设置"_s, u"数据处理"_s, u"用户管理"_s,
                                   u"水表控制"_s, u"NFC卡表"_s, u"集中器管理"_s, u"权限管理"_s,
                                   u"预付费管理"_s, u"员工管理"_s, u"查询统计"_s, u"帮助"_s}));
    ASSERT_NE(w.menu(mainwindow::Bar::MainMenu, u"数据处理/导出数据"_s), nullptr);
    EXPECT_TRUE(w.menu(mainwindow::Bar::MainMenu, u"数据处理/导出数据"_s)
                    ->actions()
                    .contains(w.action(u"ActExportData")));
    ASSERT_NE(w.menu(mainwindow::Bar::CustomerPopup, u"其他/平台上传"_s), nullptr);
    QToolBar* bar = w.findChild<QToolBar*>(u"ToolBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(w.action(u"ActQuery")));

    // A handler for a command not yet marked as built keeps it closed.
    bool ran = false;
    w.setCommandHandler(u"ActRefunds", [&ran] { ran = true; });
    EXPECT_FALSE(w.isCommandOpen(u"ActRefunds"));
    EXPECT_FALSE(w.action(u"ActRefunds")->isEnabled());
}

TEST_F(MainWindow, ShowingCompletesTheAdministratorsSession)
{
    login(u"admin"_s, u"admin123"_s);
    TFrmMain w(*dm, notifier);
    QSignalSpy ready(&w, &TFrmMain::sessionReady);
    w.show();
    ASSERT_EQ(ready.count(), 1);

    EXPECT_EQ(w.statusText(TFrmMain::OperatorPanel), u"当前用户是：:管理员"_s);
    EXPECT_EQ(w.windowTitle(), dm->gsystemtitle);
    EXPECT_EQ(dm->gcompanyid, 831);
    EXPECT_TRUE(w.action(u"ActExit")->isEnabled());
    EXPECT_TRUE(w.action(u"ActRefreshbuild")->isEnabled());
    EXPECT_TRUE(w.action(u"ActSDReLoad")->isEnabled());
    EXPECT_TRUE(w.action(u"ActHubControlPad")->isVisible()); // administrator
    EXPECT_TRUE(w.action(u"ActCharge")->isEnabled());
    EXPECT_TRUE(w.action(u"ActValveClose")->isEnabled());
    EXPECT_FALSE(w.action(u"ActRefunds")->isEnabled()); // not built yet
    EXPECT_TRUE(w.action(u"ActRefunds")->isVisible());
    EXPECT_FALSE(w.action(u"ActSdCompare")->isEnabled()); // its window is not built yet
    EXPECT_EQ(w.listModel(TFrmMain::ListSlot::Customers)->columnCount(), 49);
    EXPECT_EQ(w.listModel(TFrmMain::ListSlot::HubList)->columnCount(), 25);

    // The master page enables "<<" only in multi-select mode, within the permission.
    QAction* addMany = w.action(u"ActSdAddMuti");
    EXPECT_FALSE(addMany->isEnabled());
    w.action(u"ActSDMultiSwitch")->setChecked(true);
    EXPECT_TRUE(addMany->isEnabled());
}

TEST_F(MainWindow, OperatorWithoutAdminOrFlagZero)
{
    login(u"operator"_s, u"oper123"_s);
    TFrmMain w(*dm, notifier);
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
    QString err;
    ASSERT_TRUE(testdb::rootExec(u"update tarn.company set isprepayment = 0 where id = 831"_s, &err))
        << err.toStdString();
    login(u"admin"_s, u"admin123"_s);
    TFrmMain w(*dm, notifier);
    w.show();
    ASSERT_TRUE(testdb::rootExec(u"update tarn.company set isprepayment = 1 where id = 831"_s, &err));
    EXPECT_EQ(dm->gisprepayment, 0);
    EXPECT_FALSE(w.menu(mainwindow::Bar::MainMenu, u"预付费管理"_s)->menuAction()->isVisible());
    for (const char16_t* name :
         {u"ActCharge", u"ActChargeLog", u"ActPrint", u"ActNotifyLog", u"ActChargeSum", u"ActDaySumLimit"})
        EXPECT_FALSE(w.action(QStringView(name))->isVisible()) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(w.menu(mainwindow::Bar::MainMenu, u"数据处理"_s)->menuAction()->isVisible());
}

TEST_F(MainWindow, ClosingAsksLogsAndSavesTheLayouts)
{
    login(u"admin"_s, u"admin123"_s);
    const QString exits =
        u"select count(*) from tarn_uimain.error_log where errorid = 999 and errormemo like '%退出'"_s;
    const int before = rootCount(exits);
    TFrmMain w(*dm, notifier);
    QSignalSpy confirmed(&w, &TFrmMain::exitConfirmed);
    bool stopped = false;
    w.setStopLoads([&stopped] { stopped = true; });
    w.show();

    notifier.answers = {false, true};
    w.close();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(notifier.questions, QStringList{u"确定要退出系统吗？"_s});
    EXPECT_EQ(rootCount(exits), before);

    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(notifier.questions.size(), 2);
    EXPECT_EQ(rootCount(exits), before + 1);
    const IniFile layouts(dir.filePath(u"titledisplay.cfg"_s));
    for (const QString& key : {u"keycustomerwidth"_s, u"keyjzqlistlogwidth"_s})
        EXPECT_FALSE(layouts.keys(key).isEmpty()) << key.toStdString();
}

} // namespace
