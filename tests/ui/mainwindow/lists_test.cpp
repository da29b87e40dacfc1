// The customer list in the main window: loading an area with its summary,
// refusing a second load while one fills, sorting by the column's kind,
// multi-select commands, and a screenshot of the loaded list.
#include "mainwindow/areatree.h"
#include "mainwindow/daychart.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/frmquery.h"
#include "mainwindow/frmqueryinfo.h"
#include "mainwindow/frmselectcustomer.h"
#include "mainwindow/listsview.h"
#include "mainwindow/mastermetertree.h"
#include "mainwindow/search.h"
#include "mainwindow/wiring.h"
#include "printing/frmprint.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mainwindow::MainLists;

namespace {

// rootInt is rootCount's 64-bit form: the first cell as qint64, or -1 for a result with no rows.
qint64 rootInt(const QString& sqlText)
{
    const db::ResultSet rs = testsupport::Company::ofCurrentSuite().rows(sqlText);
    return rs.rowCount() < 1 ? -1 : rs.toInt64(0, 0);
}

// The building with the most customers, which is the 600-customer area made by --big-area.
qint64 bigArea()
{
    return rootInt(
        u"select building_id from customer_info group by building_id order by count(*) desc limit 1"_s);
}

class Lists : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        // Sixty customers over two areas and two blocks, plus one building of 600 customers whose
        // count the tests below compare against.
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"60"_s, u"--areas"_s, u"2"_s,
                                    u"--blocks"_s, u"2"_s, u"--big-area"_s, u"600"_s}));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        // A new main window per test, so no list, mode or page carries over between tests.
        w = std::make_unique<TFrmMain>(dm(), notifier);
        mainwindow::installCommands(*w);
        w->show();
        lists = w->findChild<MainLists*>();
        ASSERT_NE(lists, nullptr);
        area = bigArea();
        ASSERT_GT(area, 0);
    }

    // Loads the big area as an activation does (house 0), waiting up to 30 seconds for
    // loadFinished.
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
    // A small read count keeps the load filling long enough for the second activation to meet it.
    dm().globalmaxreadcount = 7;
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    lists->areaActivated(area, 0);
    // The generation is unchanged after the second activation, so no new load was started; only
    // "加载中" is shown.
    const quint64 first = lists->loader().generation();
    lists->areaActivated(area + 1, 0); // still filling: refused
    EXPECT_EQ(notifier.messages, QStringList{u"加载中"_s});
    EXPECT_EQ(lists->loader().generation(), first);
    // The window keeps working while the list fills.
    EXPECT_TRUE(lists->loader().isFilling());
    ASSERT_TRUE(done.wait(30000));
    shell::ColumnTableModel* model = lists->customers();
    // The summary begins with the row count, then this cycle's water use.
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
        // Each sortColumn call on the same column flips the order. The first pass must be
        // ascending and the second descending, compared as numbers, so "9" comes before "10".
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
    // toggleMulti makes the model checkable. clearSelect with nothing checked only says "未选择用户!"
    // and removes no row.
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
    // Rows 3, 10 and 599 are checked. clearSelect drops them from the list, leaving 597, and the
    // summary then shows the count alone.
    for (int r : {3, 10, 599})
        model->setChecked(r, true);
    const QList<qint64> chosen = w->chosenCustomers();
    EXPECT_EQ(chosen.size(), 3);
    lists->clearSelect();
    EXPECT_EQ(model->rowCount(), 597);
    EXPECT_EQ(w->statusText(TFrmMain::CustomerSummaryPanel), u"合计：597用户"_s);
    for (qint64 id : chosen)
        EXPECT_LT(model->findRowData(id), 0);

    // "清除列表" during a load only stops it.
    QSignalSpy pages(&lists->loader(), &mainwindow::ListLoader::pageAppended);
    // The first clearList during a load stops the fill and keeps the rows; only a second one
    // empties the list.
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
    // The two view modes are found by caption, since they are looked up by their text rather than
    // by name.
    for (QAction* a : w->findChildren<QAction*>()) {
        if (a->text() == u"图标模式"_s) iconMode = a;
        if (a->text() == u"报表模式"_s) reportMode = a;
    }
    ASSERT_TRUE(iconMode && reportMode);
    // Multi-select is turned on first so the test can see icon mode drop the check boxes.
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
    // Changing page returns the hub meter list to report mode without any action being triggered.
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
    // Before any list is loaded, "充值打印" refuses with "未选择用户".
    print->trigger();
    EXPECT_EQ(notifier.messages, QStringList{u"未选择用户"_s});

    loadArea();
    lists->customerView()->setCurrentIndex(lists->customers()->index(4, 0));
    setup->trigger();
    auto* window = w->findChild<printing::TFrmPrint*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // With row 4 current, the print window opens for that customer. With an area node selected,
    // the same window is reused for the area, and only one print window exists.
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
    // The newest customer in the area with a house and a charge id, so the locate reloads a single
    // house.
    const qint64 id = rootInt(u"select max(id) from customer where building_id = %1 and house_id > 0 and "
                              u"charge_id <> ''"_s.arg(area));
    ASSERT_GT(id, 0);
    const qint64 house = rootInt(u"select house_id from customer where id = %1"_s.arg(id));
    const qint64 charge = rootInt(u"select charge_id from customer where id = %1"_s.arg(id));
    w->locateTypeBox()->setCurrentIndex(0);

    // Unknown: a message, and neither the tree nor the list moves.
    const mainwindow::AreaTarget before = w->areaTree()->currentTarget();
    // An unknown charge id leaves the tree's level unchanged and starts no load.
    w->locateValueEdit()->setText(u"nobody"_s);
    notifier.messages.clear();
    lists->locate();
    EXPECT_EQ(notifier.messages, QStringList{u"选择范围内没有此用户!"_s});
    EXPECT_EQ(w->areaTree()->currentTarget().level, before.level);
    EXPECT_FALSE(lists->loader().isFilling());

    w->locateValueEdit()->setText(QString::number(charge));
    // With reload checked, locate selects the customer's house in the tree and reloads it. located
    // fires once that row has arrived, carrying its id.
    w->reloadCheck()->setChecked(true);
    QSignalSpy located(lists, &MainLists::located);
    lists->locate();
    ASSERT_TRUE(located.wait(30000));
    EXPECT_EQ(located.first().at(0).toLongLong(), id);
    EXPECT_EQ(w->areaTree()->currentTarget().houseId, house);
    shell::ColumnTableModel* model = lists->customers();
    // The list then holds just that house's customers, and the current row is the found one.
    EXPECT_EQ(model->rowCount(), rootInt(u"select count(*) from customer_info where building_id = %1 and "
                                         u"house_id = %2"_s.arg(area)
                                             .arg(house)));
    const QModelIndex cur = lists->customerView()->currentIndex();
    ASSERT_TRUE(cur.isValid());
    EXPECT_EQ(model->rowData(cur.row()), id);
}

namespace {

// Counts Qt's warning about a mutex destroyed while locked.
int g_lockedMutexWarnings = 0;
// Message handler for the close-during-load check. Only the counter is touched, and it is reset
// before use.
void countLockedMutex(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(u"destroying locked mutex"_s)) ++g_lockedMutexWarnings;
}

} // namespace

TEST_F(Lists, ASecondLocateAndClosingTheWindowDuringALoadDoNotWaitForIt)
{
    // A load that would take half a minute: a pause on every row.
    dm().globalmaxreadcount = 9;
    const qint64 charge =
        rootInt(u"select charge_id from customer where building_id = %1 and charge_id <> '' limit 1"_s.arg(area));
    // sleep(0.05) on each of the area's 600 rows makes the query last about 600 × 0.05 = 30
    // seconds. The 300 ms wait lets it start.
    lists->loadCustomers(
        u"select *, sleep(0.05) as pause from customer_info where building_id = %1"_s.arg(area), true);
    QTest::qWait(300);

    // Locate twice while the load holds the lock: the second one gives the
    // first way at once instead of waiting for the load's end.
    w->reloadCheck()->setChecked(false);
    w->locateTypeBox()->setCurrentIndex(0);
    w->locateValueEdit()->setText(QString::number(charge));
    QElapsedTimer t;
    t.start();
    // Two locates back to back must return within 2 seconds while the load keeps filling. Reload
    // is off, so neither starts a load of its own.
    lists->locate();
    lists->locate();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(lists->loader().isFilling());

    // Closing the window mid-load ends the load's query on the server and
    // never touches a lock the window took with it.
    g_lockedMutexWarnings = 0;
    // The handler is installed only while the window is destroyed and restored before any check,
    // so warnings from elsewhere are not counted.
    const QtMessageHandler old = qInstallMessageHandler(countLockedMutex);
    t.restart();
    // Destroying the window mid-load must take under 5 seconds and produce no "destroying locked
    // mutex" warning.
    w.reset();
    qInstallMessageHandler(old);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(g_lockedMutexWarnings, 0);
    qint64 running = 1;
    // Polls the server's process list up to 50 times every 100 ms, about 5 seconds, until the slow
    // query is gone. The query's own text is excluded, since it contains the same pattern.
    for (int i = 0; i < 50 && running > 0; ++i) {
        QTest::qWait(100);
        running = rootInt(u"select count(*) from information_schema.processlist where info like "
                          u"'%sleep(0.05) as pause%' and info not like '%processlist%'"_s);
    }
    EXPECT_EQ(running, 0);
}

TEST_F(Lists, QueryWindowsRefuseEmptyInput)
{
    mainwindow::TFrmQueryInfo info(dm(), notifier);
    notifier.messages.clear();
    // Accepting with no condition ticked is refused. Ticking 是否验收 alone gives the SQL for
    // unchecked or null is_check.
    info.accept();
    EXPECT_EQ(notifier.messages, QStringList{u"没有选择条件！"_s});
    EXPECT_NE(info.result(), QDialog::Accepted);
    info.check(u"是否验收"_s)->setChecked(true);
    EXPECT_EQ(mainwindow::conditionSql(info.conditions()), u" and (is_check = 0 or is_check is null)"_s);

    // The batch text: refused when empty; kept for the next use.
    {
        // The inner block destroys the first batch window before the second is built, so the
        // second sees only what the first kept. Blank text is refused, while duplicates and "A=1"
        // lines are accepted as typed.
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
    // With a read count of 20, the first page holds exactly 20 rows.
    dm().globalmaxreadcount = 20;
    mainwindow::TFrmQuery q(dm(), notifier);
    q.firstPage();
    shell::ColumnTableModel* m = q.model();
    ASSERT_EQ(m->rowCount(), 20);
    const qint64 firstId = m->rowData(0);
    q.nextPage();
    const qint64 secondPageFirst = m->rowData(0);
    // The next page starts at a higher id, and firstPage returns to the first id.
    EXPECT_GT(secondPageFirst, firstId);
    q.firstPage(); // "<<"
    EXPECT_EQ(m->rowData(0), firstId);

    notifier.messages.clear();
    q.accept();
    EXPECT_EQ(notifier.messages, QStringList{u"未选择用户！"_s});
    q.toggleChecks();
    m->setChecked(1, true);
    m->setChecked(4, true);
    // chosenText joins the checked ids with commas and ends in ",0".
    EXPECT_EQ(q.chosenText(), u"%1,%2,0"_s.arg(m->rowData(1)).arg(m->rowData(4)));

    // "开阀门": the open code, one row per chosen meter that a hub hears.
    EXPECT_TRUE(q.openValveAction()->isEnabled());
    // Counts the chosen customers whose meter is linked to a hub. Only those get an open-valve row
    // (cmd 8, change_switch 2), and the message names that count.
    const qint64 heard =
        rootInt(u"select count(distinct c.id) from customer c join tarn.jizhongqi_watermeter w on "
                u"w.watermeter_mac = c.watermeter_mac where c.id in (%1,%2)"_s.arg(m->rowData(1))
                    .arg(m->rowData(4)));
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

// The first cell of a query on the suite's company, as text.
QString rootText(const QString& sqlText)
{
    return testsupport::Company::ofCurrentSuite().scalar(sqlText);
}

// Enter on an area loads it, as a double-click does.
TEST_F(Lists, EnterOnAnAreaLoadsIt)
{
    ASSERT_TRUE(w->areaTree()->selectNode(area, 0));
    auto* tree = w->areaTree()->findChild<QTreeView*>();
    ASSERT_NE(tree, nullptr);
    // The window must be active before the key press, or focus and the key would not reach the
    // tree.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    tree->setFocus();
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    // Return on the selected area loads all 600 of its customers.
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(lists->customers()->rowCount(), 600);
}

// The 总表 page lists sub-meters from the customer view, which already gives
// tons: it shows them as the customer list does, not divided once more.
TEST_F(Lists, MasterPageShowsTheCustomerListsReadings)
{
    // The area's lowest id serves as master, and the highest id whose meter reads over 1000 tons
    // as sub-meter. "insert ignore" lets the relation already exist.
    const qint64 master = rootInt(u"select min(id) from customer where building_id = %1"_s.arg(area));
    const qint64 sub = rootInt(u"select max(id) from customer where building_id = %1 and watermeter_mac in "
                               u"(select mac_addr from tarn.watermeter_info where ton > 1000)"_s.arg(area));
    ASSERT_GT(sub, 0);
    ASSERT_TRUE(testsupport::Company::ofCurrentSuite().exec(
        u"insert ignore into meter_relate(summeter_id,sonmeter_id,operator) values (%1,%2,'t')"_s.arg(master)
            .arg(sub)));
    mainwindow::MasterMeterPage* page = w->masterPage();
    ASSERT_GE(page->showSubMeters(master), 1);
    shell::ColumnTableModel* m = page->relatedModel();
    const int row = m->findRowData(sub);
    ASSERT_GE(row, 0);
    // The sub-meter's ton text must equal the customer view's own value exactly.
    EXPECT_EQ(m->text(row, m->columnOfField(u"ton")),
              rootText(u"select ton from customer_info where id = %1"_s.arg(sub)));
    // The arrows say what they do; the relation clearing stands apart.
    w->pages()->setCurrentIndex(TFrmMain::MasterPage);
    EXPECT_EQ(w->action(u"ActSDAddSelected")->toolTip(), u"把选中的表关联到当前总表"_s);
}

// After 定位 the found row is in sight, also in a list too short for the
// 50 pixels above it.
TEST_F(Lists, LocatedRowIsAlwaysInSight)
{
    loadArea();
    auto* split = w->findChild<QSplitter*>(u"SplitCustomer"_s);
    ASSERT_NE(split, nullptr);
    // A 60-pixel pane leaves the list shorter than the 50-pixel margin plus a row.
    split->setSizes({60, 700});
    QCoreApplication::processEvents();
    shell::ColumnTableModel* model = lists->customers();
    // Row 300 is located by its charge id without reloading. Its rectangle must lie fully inside
    // the viewport.
    const qint64 id = model->rowData(300);
    w->locateTypeBox()->setCurrentIndex(0);
    w->locateValueEdit()->setText(rootText(u"select charge_id from customer where id = %1"_s.arg(id)));
    w->reloadCheck()->setChecked(false);
    QSignalSpy located(lists, &MainLists::located);
    lists->locate();
    ASSERT_TRUE(located.wait(30000));
    QTreeView* view = lists->customerView();
    const QRect r = view->visualRect(model->index(model->findRowData(id), 0));
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), view->viewport()->height());
}

// A query appended to the list: the summary counts every listed row, as its
// sums do.
TEST_F(Lists, AppendedLoadsCountTheRowsTheySum)
{
    loadArea();
    const qint64 other = rootInt(u"select min(building_id) from customer_info where building_id <> %1 and "
                                 u"building_id > 0"_s.arg(area));
    ASSERT_GT(other, 0);
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    // false appends the second building's rows to the loaded area instead of replacing them.
    lists->loadCustomers(u"select * from customer_info where building_id = %1"_s.arg(other), false);
    ASSERT_TRUE(done.wait(30000));
    const int rows = lists->customers()->rowCount();
    EXPECT_GT(rows, 600);
    // The summary's count must equal all listed rows. Its total must be the rounded sum of tons
    // over both buildings.
    EXPECT_TRUE(w->statusText(TFrmMain::CustomerSummaryPanel).startsWith(u"合计：%1用户,"_s.arg(rows)))
        << w->statusText(TFrmMain::CustomerSummaryPanel).toStdString();
    const qint64 tons = rootInt(
        u"select round(sum(ton)) from customer_info where building_id in (%1,%2)"_s.arg(area).arg(other));
    EXPECT_TRUE(w->statusText(TFrmMain::CustomerSummaryPanel).endsWith(u"累计用水:%1吨"_s.arg(tons)))
        << w->statusText(TFrmMain::CustomerSummaryPanel).toStdString();
}

// 批量查询 names the keys it did not find.
TEST_F(Lists, BatchQueryNamesTheKeysNotFound)
{
    const QString known =
        rootText(u"select charge_id from customer where building_id = %1 limit 1"_s.arg(area));
    // The zero-delay timer fires once batchQuery's modal dialog runs its event loop. It then fills
    // the dialog with one known key and two unknown ones and accepts.
    QTimer::singleShot(0, [known] {
        auto* dlg = qobject_cast<mainwindow::TFrmSelectCustomer*>(QApplication::activeModalWidget());
        if (!dlg) return;
        dlg->setType(0);
        dlg->setText(known + u"\nnobody-1\nnobody-2"_s);
        dlg->accept();
    });
    QSignalSpy checked(lists, &MainLists::batchKeysChecked);
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    lists->batchQuery();
    ASSERT_TRUE(checked.wait(30000));
    EXPECT_EQ(checked.first().at(0).toString(), u"未找到：nobody-1，nobody-2"_s);
    EXPECT_TRUE(notifier.messages.contains(u"未找到：nobody-1，nobody-2"_s));
    if (lists->loader().isFilling()) {
        ASSERT_TRUE(done.wait(30000));
    }
    EXPECT_EQ(lists->customers()->rowCount(), 1);
    // Matching ignores case and trailing spaces: "b " matches "B" and "A" matches "a", so only "C"
    // is missing.
    EXPECT_EQ(mainwindow::missingBatchKeys({u"A"_s, u"b "_s, u"C"_s}, {u"a"_s, u"B"_s}), QStringList{u"C"_s});
}

// A value typed into a condition ticks its box, so "刘" is never ignored.
TEST_F(Lists, EditingAConditionTicksIt)
{
    mainwindow::TFrmQueryInfo info(dm(), notifier);
    info.show();
    EXPECT_FALSE(info.check(u"联系人"_s)->isChecked());
    // Typed through the input method, as Chinese is.
    QInputMethodEvent typed;
    typed.setCommitString(u"刘"_s);
    QApplication::sendEvent(info.edit(u"联系人"_s), &typed);
    EXPECT_TRUE(info.check(u"联系人"_s)->isChecked());
    EXPECT_EQ(*info.conditions().name, u"刘"_s);
    auto* accepted = info.findChild<QCheckBox*>(u"ChkAccepted"_s);
    ASSERT_NE(accepted, nullptr);
    // Clicking the accepted box ticks its 是否验收 condition too.
    accepted->click();
    EXPECT_TRUE(info.check(u"是否验收"_s)->isChecked());
    info.close();

    mainwindow::TFrmQuery q(dm(), notifier);
    q.show();
    // In the selection window, plain typing ticks 手机号码 the same way.
    QTest::keyClicks(q.edit(u"手机号码"_s), u"139"_s);
    EXPECT_TRUE(q.check(u"手机号码"_s)->isChecked());
    EXPECT_EQ(*q.conditions().mobile, u"139"_s);
    q.close();
}

// Numbers stand right in every list, captions left.
TEST_F(Lists, NumbersAreRightAligned)
{
    shell::ColumnTableModel* m = lists->customers();
    const auto align = [m](QStringView field) {
        return Qt::Alignment(
            m->headerData(m->columnOfField(field), Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    };
    // The header's alignment role follows the column's kind. The valve code, shown as words, is
    // left-aligned, and loaded ton cells are right-aligned like their header.
    EXPECT_TRUE(align(u"ton") & Qt::AlignRight);
    EXPECT_TRUE(align(u"save_money") & Qt::AlignRight);
    EXPECT_TRUE(align(u"name") & Qt::AlignLeft);
    EXPECT_TRUE(align(u"switch_status") & Qt::AlignLeft); // a code shown as words
    loadArea();
    EXPECT_TRUE(Qt::Alignment(m->data(m->index(0, m->columnOfField(u"ton")), Qt::TextAlignmentRole).toInt()) &
                Qt::AlignRight);
}

// The detail pages say whose days they show; "日明细" gives tons like the list.
TEST_F(Lists, DetailPagesNameTheCustomerAndShowTons)
{
    loadArea();
    shell::ColumnTableModel* model = lists->customers();
    const qint64 id = model->rowData(0);
    // A reading of 27718 with the customer's rate set to 100 must appear in 日明细 as 27718 / 100 =
    // "277.18".
    ASSERT_TRUE(testsupport::Company::ofCurrentSuite().exec(
        u"insert into tarn.watermeter_log(mac_addr,ton,node_updatetime) select "
        u"watermeter_mac,27718,now() from customer where id = %1;"
        u"update customer set rate = 100 where id = %1"_s.arg(id)));
    w->setReportMode();
    QSignalSpy filled(lists, &MainLists::detailsFilled);
    // Double-clicking the first row fills the detail pages. The owner label names the customer and
    // charge id.
    Q_EMIT lists->customerView()->doubleClicked(model->index(0, 0));
    ASSERT_TRUE(filled.wait(30000));
    const QString name = rootText(u"select name from customer where id = %1"_s.arg(id));
    const QString charge = rootText(u"select charge_id from customer where id = %1"_s.arg(id));
    EXPECT_TRUE(lists->detailOwner()->text().contains(name));
    EXPECT_TRUE(lists->detailOwner()->text().contains(charge));
    shell::ColumnTableModel* logs = w->listModel(TFrmMain::ListSlot::DayLogs);
    ASSERT_GE(logs->rowCount(), 1);
    EXPECT_EQ(logs->text(0, logs->columnOfField(u"ton")), u"277.18"_s);
}

// "日统计图": readable dates at any width, round ticks with the unit, "无数据" when empty.
TEST_F(Lists, DayChartLabelsTicksAndEmptyText)
{
    mainwindow::DayChartView chart;
    chart.resize(900, 300);
    chart.show();
    chart.setBars({}, u"吨"_s, Qt::blue);
    EXPECT_EQ(chart.emptyText(), u"无数据"_s);
    std::vector<mainwindow::DayBar> days;
    // Values 0.37 × i for 31 days reach 0.37 × 30 = 11.1 at most. The axis tops at 20 with 6
    // ticks: 0, 4, 8, 12, 16, 20.
    for (int i = 0; i < 31; ++i)
        days.push_back({QDate(2026, 5, 1).addDays(i), 0.37 * i});
    chart.setBars(days, u"吨"_s, Qt::blue);
    EXPECT_TRUE(chart.emptyText().isEmpty());
    EXPECT_DOUBLE_EQ(chart.axisMax(), 20); // 11.1 rounded up to a round top
    EXPECT_EQ(chart.tickCount(), 6);
    chart.resize(300, 300);
    QCoreApplication::processEvents();
    // At 300 pixels all 31 labels are still listed, but some are blanked and the rest are tilted.
    // Four days at 900 pixels show every date flat.
    const QStringList narrow = chart.shownLabels();
    ASSERT_EQ(narrow.size(), 31);
    EXPECT_EQ(narrow.first(), u"05-01"_s);
    EXPECT_GT(narrow.count(QString()), 0); // thinned
    EXPECT_NE(chart.labelAngle(), 0);
    days.resize(4);
    chart.resize(900, 300);
    chart.setBars(days, u"吨"_s, Qt::blue);
    EXPECT_EQ(chart.shownLabels(), (QStringList{u"05-01"_s, u"05-02"_s, u"05-03"_s, u"05-04"_s}));
    EXPECT_EQ(chart.labelAngle(), 0);
    // niceMax rounds up to a round top: 0.43 gives 0.5, and 7.3 gives 10.
    EXPECT_DOUBLE_EQ(mainwindow::DayChartView::niceMax(0.43), 0.5);
    EXPECT_DOUBLE_EQ(mainwindow::DayChartView::niceMax(7.3), 10);
}

// Keys for the daily commands, shown in the menus; closed sub-menus; the big
// light-blue tips on the lists only.
TEST_F(Lists, ShortcutsMenusAndTips)
{
    EXPECT_EQ(w->action(u"ActCharge")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(w->action(u"ActQuery")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(w->action(u"Actrefreshcustom")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(w->action(u"ActQuery")->toolTip().endsWith(u"(F3)"_s));
    auto* find = w->findChild<QAction*>(u"ActFocusLocate"_s);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->shortcut(), QKeySequence(QKeySequence::Find));
    w->pages()->setCurrentIndex(TFrmMain::HubPage);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Find switches from the hub page to the area page and focuses the locate field. The window
    // must be active for focus to take.
    find->trigger();
    EXPECT_EQ(w->pages()->currentIndex(), int(TFrmMain::AreaPage));
    EXPECT_TRUE(w->locateValueEdit()->hasFocus());

    QCoreApplication::processEvents();
    int closed = 0;
    // A sub-menu is enabled exactly when it offers some visible, enabled action; nested menus
    // count through their menu action. Separators are ignored, top-level menus are skipped, and at
    // least one sub-menu must be closed.
    for (QMenu* m : w->findChildren<QMenu*>()) {
        bool offers = false;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isVisible() &&
                (a->menu() ? a->menu()->menuAction()->isEnabled() : a->isEnabled()))
                offers = true;
        const bool isSub = qobject_cast<QMenu*>(m->parentWidget()) != nullptr;
        if (!isSub) continue;
        EXPECT_EQ(m->menuAction()->isEnabled(), offers) << m->title().toStdString();
        if (!offers) ++closed;
    }
    EXPECT_GT(closed, 0);

    // Shows a tip over the widget and reads the point size of the visible QTipLabel, or -1 if none
    // is visible. Lists get 18-point tips; the locate field does not.
    auto tipFontSize = [](QWidget* over) {
        QToolTip::showText(over->mapToGlobal(QPoint(5, 5)), u"1"_s, over);
        QCoreApplication::processEvents();
        int size = -1;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->inherits("QTipLabel") && t->isVisible()) size = t->font().pointSize();
        QToolTip::hideText();
        return size;
    };
    EXPECT_EQ(tipFontSize(lists->customerView()), 18);
    EXPECT_NE(tipFontSize(w->locateValueEdit()), 18);
}

TEST_F(Lists, Screenshot)
{
    // Runs only when TARN_LISTS_SCREENSHOT names a file. The master page's picture is written
    // beside it.
    const QString path = qEnvironmentVariable("TARN_LISTS_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "set TARN_LISTS_SCREENSHOT to a file name";
    w->resize(1360, 860);
    loadArea();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(path));
    // The 总表 page with a master's sub-meters, beside the list's picture.
    const qint64 master = rootInt(u"select min(id) from customer where building_id = %1"_s.arg(area));
    // Relates up to 12 other customers of the area to the master, so its page has rows to show.
    ASSERT_TRUE(testsupport::Company::ofCurrentSuite().exec(
        u"insert ignore into meter_relate(summeter_id,sonmeter_id,operator) select %1,id,'t' "
        u"from customer where building_id = %2 and id <> %1 order by id limit 12"_s.arg(master)
            .arg(area)));
    w->pages()->setCurrentIndex(TFrmMain::MasterPage);
    QCoreApplication::processEvents();
    w->masterPage()->showSubMeters(master);
    QTest::qWait(200);
    EXPECT_TRUE(w->grab().save(QFileInfo(path).absolutePath() + u"/master_page.png"_s));
}

} // namespace
