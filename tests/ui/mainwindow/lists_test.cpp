// The customer list in the main window: loading an area with its summary,
// refusing a second load while one fills, sorting by the column's kind,
// multi-select commands, and a screenshot of the loaded list.
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmquery.h"
#include "mainwindow/frmqueryinfo.h"
#include "mainwindow/frmselectcustomer.h"
#include "mainwindow/listsview.h"
#include "mainwindow/wiring.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include "printing/frmprint.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCollator>
#include <QLineEdit>
#include <QPushButton>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mainwindow::MainLists;

namespace {

qint64 rootInt(const QString& sqlText)
{
    const db::ResultSet rs = testsupport::Company::ofCurrentSuite().rows(sqlText);
    return rs.rowCount() < 1 ? -1 : rs.toInt64(0, 0);
}

qint64 bigArea()
{
    return rootInt(u"select building_id from customer_info group by building_id order by count(*) desc limit 1"_s);
}

class Lists : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"60"_s, u"--areas"_s, u"2"_s, u"--blocks"_s,
                                    u"2"_s, u"--big-area"_s, u"600"_s}));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        w = std::make_unique<TFrmMain>(dm(), notifier);
        mainwindow::installCommands(*w);
        w->show();
        lists = w->findChild<MainLists*>();
        ASSERT_NE(lists, nullptr);
        area = bigArea();
        ASSERT_GT(area, 0);
    }

    void loadArea()
    {
        QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
        lists->areaActivated(area, 0);
        ASSERT_TRUE(done.wait(30000));
    }

    std::unique_ptr<TFrmMain> w;
    MainLists* lists = nullptr;
    qint64 area = 0;
};

TEST_F(Lists, AreaLoadsWithItsSummaryAndASecondDoubleClickIsRefused)
{
    dm().globalmaxreadcount = 7;
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    lists->areaActivated(area, 0);
    const quint64 first = lists->loader().generation();
    lists->areaActivated(area + 1, 0); // still filling: refused
    EXPECT_EQ(notifier.messages, QStringList{u"加载中"_s});
    EXPECT_EQ(lists->loader().generation(), first);
    // The window keeps working while the list fills.
    EXPECT_TRUE(lists->loader().isFilling());
    ASSERT_TRUE(done.wait(30000));
    shell::ColumnTableModel* model = lists->customers();
    EXPECT_EQ(model->rowCount(), 600);
    EXPECT_TRUE(w->statusText(TFrmMain::CustomerSummaryPanel).startsWith(u"合计：600用户,本周期用水:"_s));
}

TEST_F(Lists, SortsByTheKindOfTheColumn)
{
    loadArea();
    shell::ColumnTableModel* model = lists->customers();
    QTreeView* view = lists->customerView();
    const int rssi = model->columnOfField(u"rssi");
    const int valve = model->columnOfField(u"switch_status");
    ASSERT_GE(rssi, 0);
    ASSERT_GE(valve, 0);

    // "信号": numbers, so 9 comes before 10; the second click reverses.
    for (bool ascending : {true, false}) {
        lists->sortColumn(view, rssi);
        for (int r = 1; r < model->rowCount(); ++r) {
            const qint64 a = model->text(r - 1, rssi).toLongLong(), b = model->text(r, rssi).toLongLong();
            ASSERT_TRUE(ascending ? a <= b : a >= b) << r;
        }
    }
    // "阀门状态": an integer shown through its texts sorts by the text.
    QCollator coll{QLocale()};
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    lists->sortColumn(view, valve);
    QSet<QString> texts;
    for (int r = 1; r < model->rowCount(); ++r) {
        texts << model->text(r, valve);
        ASSERT_LE(coll.compare(model->text(r - 1, valve), model->text(r, valve)), 0) << r;
    }
    EXPECT_GE(texts.size(), 2);
}

TEST_F(Lists, MultiSelectCommands)
{
    loadArea();
    shell::ColumnTableModel* model = lists->customers();
    lists->toggleMulti();
    ASSERT_TRUE(model->isCheckable());
    notifier.messages.clear();
    lists->clearSelect(); // nothing checked
    EXPECT_EQ(notifier.messages, QStringList{u"未选择用户!"_s});
    EXPECT_EQ(model->rowCount(), 600);
    EXPECT_TRUE(w->chosenCustomers().isEmpty());

    lists->selectAll();
    EXPECT_EQ(model->checkedRows().size(), 600u);
    lists->unselectAll();
    EXPECT_TRUE(model->checkedRows().empty());
    for (int r : {3, 10, 599}) model->setChecked(r, true);
    const QList<qint64> chosen = w->chosenCustomers();
    EXPECT_EQ(chosen.size(), 3);
    lists->clearSelect();
    EXPECT_EQ(model->rowCount(), 597);
    EXPECT_EQ(w->statusText(TFrmMain::CustomerSummaryPanel), u"合计：597用户"_s);
    for (qint64 id : chosen) EXPECT_LT(model->findRowData(id), 0);

    // "清除列表" during a load only stops it.
    QSignalSpy pages(&lists->loader(), &mainwindow::ListLoader::pageAppended);
    lists->loadCustomers(u"select * from customer_info where building_id = %1"_s.arg(area), true);
    lists->clearList();
    EXPECT_FALSE(lists->loader().isFilling());
    lists->clearList();
    EXPECT_EQ(model->rowCount(), 0);
}

// Icon mode shows the current page's list with large icons and drops the
// check boxes; a page change goes back to report mode.
TEST_F(Lists, IconModeFollowsThePage)
{
    auto* customerIcons = w->findChild<QListView*>(u"LVCustomerIcons"_s);
    auto* meterIcons = w->findChild<QListView*>(u"LVHubMeterIcons"_s);
    ASSERT_TRUE(customerIcons && meterIcons);
    QAction *iconMode = nullptr, *reportMode = nullptr;
    for (QAction* a : w->findChildren<QAction*>()) {
        if (a->text() == u"图标模式"_s) iconMode = a;
        if (a->text() == u"报表模式"_s) reportMode = a;
    }
    ASSERT_TRUE(iconMode && reportMode);
    lists->toggleMulti();
    iconMode->trigger();
    EXPECT_FALSE(lists->customers()->isCheckable());
    EXPECT_FALSE(customerIcons->isHidden());
    EXPECT_TRUE(lists->customerView()->isHidden());
    EXPECT_TRUE(meterIcons->isHidden());
    reportMode->trigger();
    w->pages()->setCurrentIndex(TFrmMain::HubPage);
    iconMode->trigger();
    EXPECT_TRUE(customerIcons->isHidden());
    EXPECT_FALSE(meterIcons->isHidden());
    EXPECT_TRUE(w->listView(TFrmMain::ListSlot::HubMeters)->isHidden());
    w->pages()->setCurrentIndex(TFrmMain::AreaPage); // back to report mode
    EXPECT_TRUE(meterIcons->isHidden());
    EXPECT_FALSE(w->listView(TFrmMain::ListSlot::HubMeters)->isHidden());
}

// "报表中心" opens the run's print window for the selection; "充值打印"
// needs a selected customer.
TEST_F(Lists, PrintCommandsUseTheSelection)
{
    QAction* setup = w->action(u"ActPrintSetup");
    QAction* print = w->action(u"ActPrint");
    ASSERT_TRUE(setup && print);
    ASSERT_TRUE(setup->isEnabled());
    notifier.messages.clear();
    print->trigger();
    EXPECT_EQ(notifier.messages, QStringList{u"未选择用户"_s});

    loadArea();
    lists->customerView()->setCurrentIndex(lists->customers()->index(4, 0));
    setup->trigger();
    auto* window = w->findChild<printing::TFrmPrint*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->state().customerId, int(lists->customers()->rowData(4)));
    ASSERT_TRUE(w->areaTree()->selectNode(area, 0));
    setup->trigger();
    EXPECT_EQ(window->state().areaId, int(area));
    EXPECT_EQ(w->findChildren<printing::TFrmPrint*>().size(), 1); // one window per run
    window->close();
}

TEST_F(Lists, LocateReloadsTheBlockAndSelectsTheRowOnceLoaded)
{
    dm().globalmaxreadcount = 9; // several pages, so the row arrives late
    const qint64 id = rootInt(u"select max(id) from customer where building_id = %1 and house_id > 0 and "
                              u"charge_id <> ''"_s.arg(area));
    ASSERT_GT(id, 0);
    const qint64 house = rootInt(u"select house_id from customer where id = %1"_s.arg(id));
    const qint64 charge = rootInt(u"select charge_id from customer where id = %1"_s.arg(id));
    w->locateTypeBox()->setCurrentIndex(0);

    // Unknown: a message, and neither the tree nor the list moves.
    const mainwindow::AreaTarget before = w->areaTree()->currentTarget();
    w->locateValueEdit()->setText(u"nobody"_s);
    notifier.messages.clear();
    lists->locate();
    EXPECT_EQ(notifier.messages, QStringList{u"选择范围内没有此用户!"_s});
    EXPECT_EQ(w->areaTree()->currentTarget().level, before.level);
    EXPECT_FALSE(lists->loader().isFilling());

    w->locateValueEdit()->setText(QString::number(charge));
    w->reloadCheck()->setChecked(true);
    QSignalSpy located(lists, &MainLists::located);
    lists->locate();
    ASSERT_TRUE(located.wait(30000));
    EXPECT_EQ(located.first().at(0).toLongLong(), id);
    EXPECT_EQ(w->areaTree()->currentTarget().houseId, house);
    shell::ColumnTableModel* model = lists->customers();
    EXPECT_EQ(model->rowCount(), rootInt(u"select count(*) from customer_info where building_id = %1 and "
                                         u"house_id = %2"_s.arg(area).arg(house)));
    const QModelIndex cur = lists->customerView()->currentIndex();
    ASSERT_TRUE(cur.isValid());
    EXPECT_EQ(model->rowData(cur.row()), id);
}

TEST_F(Lists, QueryWindowsRefuseEmptyInput)
{
    mainwindow::TFrmQueryInfo info(dm(), notifier);
    notifier.messages.clear();
    info.accept();
    EXPECT_EQ(notifier.messages, QStringList{u"没有选择条件！"_s});
    EXPECT_NE(info.result(), QDialog::Accepted);
    info.check(u"是否验收"_s)->setChecked(true);
    EXPECT_EQ(mainwindow::conditionSql(info.conditions()), u" and (is_check = 0 or is_check is null)"_s);

    // The batch text: refused when empty; kept for the next use.
    {
        mainwindow::TFrmSelectCustomer batch(dm(), notifier);
        batch.setText(u"  \n "_s);
        batch.accept();
        EXPECT_EQ(notifier.messages.last(), u"没有内容!"_s);
        batch.setType(3);
        batch.setText(u"A=1\nB\nB"_s);
        batch.accept();
        EXPECT_EQ(batch.result(), QDialog::Accepted);
    }
    mainwindow::TFrmSelectCustomer again(dm(), notifier);
    EXPECT_EQ(again.type(), 3);
    EXPECT_EQ(again.text(), u"A=1\nB\nB"_s);
}

TEST_F(Lists, SelectionWindowPagesChoosesAndOpensValves)
{
    dm().globalmaxreadcount = 20;
    mainwindow::TFrmQuery q(dm(), notifier);
    q.firstPage();
    shell::ColumnTableModel* m = q.model();
    ASSERT_EQ(m->rowCount(), 20);
    const qint64 firstId = m->rowData(0);
    q.nextPage();
    const qint64 secondPageFirst = m->rowData(0);
    EXPECT_GT(secondPageFirst, firstId);
    q.firstPage(); // "<<"
    EXPECT_EQ(m->rowData(0), firstId);

    notifier.messages.clear();
    q.accept();
    EXPECT_EQ(notifier.messages, QStringList{u"未选择用户！"_s});
    q.toggleChecks();
    m->setChecked(1, true);
    m->setChecked(4, true);
    EXPECT_EQ(q.chosenText(), u"%1,%2,0"_s.arg(m->rowData(1)).arg(m->rowData(4)));

    // "开阀门": the open code, one row per chosen meter that a hub hears.
    EXPECT_TRUE(q.openValveAction()->isEnabled());
    const qint64 heard = rootInt(u"select count(distinct c.id) from customer c join tarn.jizhongqi_watermeter w on "
                                 u"w.watermeter_mac = c.watermeter_mac where c.id in (%1,%2)"_s.arg(m->rowData(1)).arg(m->rowData(4)));
    ASSERT_GT(heard, 0);
    // Other suites queue commands for their companies at the same time: count this company's only.
    const QString opened = u"select count(*) from tarn.command where cmd = 8 and change_switch = 2 and "
                           u"watermeter_mac in (select watermeter_mac from customer)"_s;
    const qint64 before = rootInt(opened);
    q.openValves();
    const qint64 after = rootInt(opened);
    EXPECT_EQ(after - before, heard);
    EXPECT_TRUE(notifier.messages.last().startsWith(u"发送 %1 条开阀命令!"_s.arg(heard)));

    // Without the device-command permission the pop-up command stays closed.
    dm().globalarryauths[3] = false;
    mainwindow::TFrmQuery restricted(dm(), notifier);
    EXPECT_FALSE(restricted.openValveAction()->isEnabled());
}

TEST_F(Lists, Screenshot)
{
    const QString path = qEnvironmentVariable("TARN_LISTS_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "set TARN_LISTS_SCREENSHOT to a file name";
    w->resize(1360, 860);
    loadArea();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(path));
}

} // namespace
