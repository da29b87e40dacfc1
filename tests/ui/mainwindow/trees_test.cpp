/*
 * Widget tests for the area tree panel, the master-meter page and the concentrator tree, run
 * against a company database filled once per suite from kFixture. Each test goes through the
 * panel's own entry points: it builds or loads the tree, drives it with check-state writes, named
 * buttons, synthetic mouse and drag events or command actions, and then reads signals, model roles
 * and database rows. The fixture is written only in SetUpTestSuite, so database changes made by
 * one test stay for the tests after it. The hub refresh test therefore undoes its own edits at the
 * end.
 */
#include "mainwindow/areatree.h"
#include "mainwindow/hubtree.h"
#include "mainwindow/mastermetertree.h"
#include "mainwindow/treeicons.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QAbstractButton>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mainwindow;

namespace {

// Area 1 (odd months, blocks 11 and 12), area 2 (even months, no block),
// area 3 (monthly, block 31); customers 4 and 5 in block 11; master meter 20
// with sub-meters 21 and 22 (not in any area).
const char16_t kFixture[] =
    u"insert into building(id,name,region,read_freq,is_check) values"
    u" (1,'a1','r',1,0),(2,'a2','r',2,0),(3,'a3','r',0,1);"
    u"insert into house(id,building_id,name) values (11,1,'b11'),(12,1,'b12'),(31,3,'b31');"
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,house_id,metertype) values"
    u" (4,'C4',1004,'3EC','n4',1,11,0),(5,'C5',1005,'3ED','n5',1,11,0),"
    u" (20,'M20',2000,'7D0','master',0,0,1),(21,'S21',2001,'7D1','sub a',0,0,0),(22,'S22',2002,'7D2','sub b',0,0,0);"
    u"insert into meter_relate(summeter_id,sonmeter_id,operator) values (20,21,'x'),(20,22,'x');"
    u"replace into tarn.jizhongqi_info(id,mac_addr,company_id) values (92201,'UI01',%1),(92202,'UI02',%1);"
    u"insert into jizhongqi_customer(jizhongqi_id,alias) values (92201,'h1'),(92202,'h2');"
    u"insert into collector_customer(collector_id,jizhongqi_id,alias) values (8001,92202,'c1');";

// Fixture shared by all tests: the company database holds kFixture, and each test gets a fresh
// AreaTreePanel and a notifier that records messages and hands out queued answers.
class TreesUi : public testsupport::CompanyTest
{
protected:
    // Runs once for the whole suite. The %1 placeholders in kFixture become the installed
    // company's id, so both concentrators belong to this company. A failed ASSERT here only
    // returns early from this function.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(QString::fromUtf16(kFixture).arg(company().id())));
    }

    void SetUp() override
    {
        // The base SetUp must run before dm() is configured and the panel is built, because the
        // panel is constructed from this dm() state.
        CompanyTest::SetUp();
        // An operator who may move customers and nothing else.
        dm().gcustomcountstr = u"building_tree"_s;
        dm().gcustominfostr = u"customer_info"_s;
        dm().gareadiscontent = 8;
        dm().globalusername = u"op"_s;
        dm().globaluserisvalid = 1;
        // Clearing every right before setting two means no right from an earlier test carries
        // over. The drop test relies on index 1 being the customer-move right.
        dm().globalarryauths.fill(false);
        dm().globalarryauths[1] = dm().globalarryauths[64] = true;
        tree = std::make_unique<AreaTreePanel>(dm(), note);
        tree->resize(300, 600);
    }

    // The tree of the fixture without the database.
    void setRows()
    {
        // Builds the same shape as the fixture without a query: a1 with blocks 11 and 12, a2 with
        // no block, a3 with block 31. The sixth field repeats the fixture's read_freq (1, 2, 0)
        // and the seventh its is_check.
        AreaTree t;
        t.build({{1, 11, u"a1"_s, u"b11"_s, u"r"_s, 1, false, false, 2},
                 {1, 12, u"a1"_s, u"b12"_s, u"r"_s, 1, false, false, 2},
                 {2, 0, u"a2"_s, {}, u"r"_s, 2, false, false, 0},
                 {3, 31, u"a3"_s, u"b31"_s, u"r"_s, 0, true, false, 0}},
                8);
        // The tree is moved into the model, and expandAll makes block rows visible so that
        // visualRect and clicks can find them.
        tree->model()->setTree(std::move(t));
        tree->view()->expandAll();
    }

    // An AreaNodeRef gives a depth, then an area row and a block row, with -1 where the depth
    // stops short. For example kB12 {2, 0, 1} is the second block of the first area.
    QModelIndex node(const AreaNodeRef& r) { return tree->model()->indexOf(r); }
    // In these tests the values are 1 for unchecked, 2 for checked and 3 for partly checked.
    // Checking b11 alone gives a1 the value 3.
    int tri(const AreaNodeRef& r) { return node(r).data(TriStateRole).toInt(); }
    void click(const AreaNodeRef& r, Qt::CheckState s)
    {
        // The int cast matches what the view writes for a check-box toggle, so the model's
        // cascading runs just as it would for a user click.
        tree->model()->setData(node(r), int(s), Qt::CheckStateRole); // what the check box sends
    }
    void press(const char16_t* button)
    {
        // Buttons are found by object name. An ASSERT failure inside this void helper ends only
        // the helper, not the calling test.
        auto* b = tree->findChild<QAbstractButton*>(QString::fromUtf16(button));
        ASSERT_NE(b, nullptr);
        b->click();
    }

    // Refers to the base fixture's notifier, so tests can read its messages and queue its answers
    // through a shorter name.
    RecordingNotifier& note = notifier;
    std::unique_ptr<AreaTreePanel> tree;
};

// What a real click and double click deliver.
void mouseClickAt(QWidget* w, QPoint at)
{
    // A press and a release at the same point make the view treat this as a click, which changes
    // the current item.
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// What a real double click delivers: press, release, double-click, release.
void doubleClick(QWidget* w, QPoint at)
{
    // Qt views report a double click only after a preceding press and release, so sending
    // mouseDClick by itself would not reproduce what a user does.
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// kNone {1, 3, -1} is a fourth row under the root, after the three areas. Double-clicking it
// reports building 0 and house 0, and drops on it are refused.
const AreaNodeRef kRoot{0, -1, -1}, kA1{1, 0, -1}, kB11{2, 0, 0}, kB12{2, 0, 1}, kA2{1, 1, -1}, kA3{1, 2, -1},
    kB31{2, 2, 0}, kNone{1, 3, -1};

// Checks cascade both ways. Each of the six clicks emits checkedAreasChanged exactly once, which
// is why the final count is 6.
TEST_F(TreesUi, ChecksCascadeBothWays)
{
    setRows();
    QSignalSpy changed(tree.get(), &AreaTreePanel::checkedAreasChanged);
    click(kB11, Qt::Checked);
    EXPECT_EQ(tri(kA1), 3);
    EXPECT_EQ(tri(kRoot), 3);
    EXPECT_EQ(node(kA1).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // With one of a1's two blocks checked, only the block id is reported. Once both are checked,
    // the area id replaces its blocks.
    EXPECT_EQ(tree->checkedBlockIds(), QList<qint64>{11});
    EXPECT_TRUE(tree->checkedAreaIds().isEmpty());

    click(kB12, Qt::Checked); // all blocks: the area is checked
    EXPECT_EQ(tri(kA1), 2);
    EXPECT_EQ(tree->checkedAreaIds(), QList<qint64>{1});
    EXPECT_TRUE(tree->checkedBlockIds().isEmpty());

    click(kA3, Qt::Checked); // a parent takes its blocks along
    EXPECT_EQ(tri(kB31), 2);
    click(kA1, Qt::Unchecked);
    EXPECT_EQ(tri(kB11), 1);
    EXPECT_EQ(tree->checkedAreaIds(), QList<qint64>{3});

    // Checking the root checks every area and also sets the unassigned flag. Unchecking the root
    // empties the whole selection.
    click(kRoot, Qt::Checked);
    EXPECT_EQ(tri(kRoot), 2);
    EXPECT_TRUE(tree->checkedSelection().unassigned);
    EXPECT_EQ(tree->checkedAreaIds(), (QList<qint64>{1, 2, 3}));
    click(kRoot, Qt::Unchecked);
    EXPECT_TRUE(tree->checkedSelection().isEmpty());
    EXPECT_EQ(changed.count(), 6);
}

// Each rhythm button replaces the current selection instead of adding to it. After Monthly leaves
// only area 3, Invert gives areas 1 and 2 plus the unassigned flag, and Clear empties everything.
TEST_F(TreesUi, QuickChecksActOnAreasByReadingRhythm)
{
    setRows();
    struct Case
    {
        const char16_t* button;
        QList<qint64> areas;
        QList<qint64> blocks;
        bool unassigned;
    };
    const Case cases[] = {
        {u"btnCheckOdd", {1}, {}, false},
        {u"btnCheckEven", {2}, {}, false},
        {u"btnCheckMonthly", {3}, {}, false},
        {u"btnCheckInvert", {1, 2}, {}, true},
        {u"btnCheckClear", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.button).toStdString());
        press(c.button);
        const CheckedSelection s = tree->checkedSelection();
        EXPECT_EQ(s.areas, c.areas);
        EXPECT_EQ(s.blocks, c.blocks);
        EXPECT_EQ(s.unassigned, c.unassigned);
    }

    // A partly checked area stays as it is on invert.
    click(kB12, Qt::Checked);
    press(u"btnCheckInvert");
    // Invert leaves the partly checked a1 as it is, with only block 12 checked. It flips the fully
    // checked or unchecked areas, so after Clear, area 3 and area 2 both become checked.
    EXPECT_EQ(tri(kA1), 3);
    EXPECT_EQ(tree->checkedBlockIds(), QList<qint64>{12});
    EXPECT_EQ(tree->checkedAreaIds(), (QList<qint64>{2, 3}));

    // Accepting an area changes its icons, not what the rhythm buttons find.
    tree->view()->setCurrentIndex(node(kA2));
    // markCurrentAccepted acts on the view's current index, so a2 must be made current first.
    ASSERT_TRUE(tree->markCurrentAccepted());
    EXPECT_EQ(node(kA2).data(NormalIconRole).toInt(), 1);
    EXPECT_EQ(node(kA2).data(SelectedIconRole).toInt(), 0);
    press(u"btnCheckEven");
    EXPECT_EQ(tree->checkedAreaIds(), QList<qint64>{2});
}

// Worked cases: double-clicking block b12 emits building 1 and house 12, area a2 emits building 2
// and house 0, and the root emits nothing.
TEST_F(TreesUi, DoubleClickActivatesAreasAndBlocksNotTheRoot)
{
    setRows();
    tree->show();
    // Events sent to a viewport that has not been exposed may not hit any row, so the test waits
    // for the window to appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    QSignalSpy activated(tree.get(), &AreaTreePanel::areaActivated);
    struct Case
    {
        AreaNodeRef ref;
        int signals;
        qint64 building, house;
    };
    // Blocks before their area and the root last: a double-click also folds a node.
    const Case cases[] = {{kB12, 1, 1, 12}, {kNone, 1, 0, 0}, {kA2, 1, 2, 0}, {kRoot, 0, 0, 0}};
    for (const Case& c : cases) {
        activated.clear();
        const QRect r = tree->view()->visualRect(node(c.ref));
        ASSERT_TRUE(r.isValid());
        // The point is moved a quarter of the row width to the right of the centre, but it stays
        // inside the row's rectangle.
        doubleClick(tree->view()->viewport(), r.center() + QPoint(r.width() / 4, 0));
        ASSERT_EQ(activated.count(), c.signals);
        if (c.signals) {
            EXPECT_EQ(activated[0][0].toLongLong(), c.building);
            EXPECT_EQ(activated[0][1].toLongLong(), c.house);
        }
    }
}

TEST_F(TreesUi, DropOnABlockMovesTheCustomers)
{
    // Unlike setRows, load reads the fixture tables, so the drop writes real customer rows that
    // place() can read back.
    ASSERT_GT(tree->load(), 0);
    tree->view()->expandAll();
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    QSignalSpy moved(tree.get(), &AreaTreePanel::customersMoved);
    QWidget* vp = tree->view()->viewport();
    QMimeData mime;
    mime.setData(QString::fromLatin1(kCustomerIdsMime), customerIdsPayload({4, 5}));
    // Reads a customer's position as "building/house" straight from the database. A drop on an
    // area writes house 0, which gives "1/0".
    auto place = [&](int id) {
        Query q;
        dm().openRecord(q, u"select concat(building_id,'/',house_id) as p from customer where id = "_s
                              + QString::number(id));
        return q.value(u"p");
    };
    // Sends enter, move and drop in order, as a real drag would. The drop must be accepted exactly
    // when the move was, and an accepted drop must report CopyAction.
    auto dropAt = [&](const AreaNodeRef& r) {
        const QPoint at = tree->view()->visualRect(node(r)).center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &move);
        const bool accepted = move.isAccepted();
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(vp, &drop);
        EXPECT_EQ(drop.isAccepted(), accepted);
        if (accepted) {
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction); // the list removes rows itself
        }
        return accepted;
    };
    EXPECT_FALSE(dropAt(kRoot));
    EXPECT_FALSE(dropAt(kNone));
    EXPECT_EQ(moved.count(), 0);

    // Block b31 of area 3 (the fixture order: a1, a2, a3).
    EXPECT_TRUE(dropAt(kB31));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].value<QList<qint64>>(), (QList<qint64>{4, 5}));
    EXPECT_EQ(moved[0][1].toLongLong(), 3);
    EXPECT_EQ(moved[0][2].toLongLong(), 31);
    EXPECT_EQ(place(4), u"3/31"_s);
    EXPECT_EQ(place(5), u"3/31"_s);

    // On an area the block is cleared.
    EXPECT_TRUE(dropAt(kA1));
    EXPECT_EQ(place(4), u"1/0"_s);

    // A multi-select drag with nothing ticked carries no customer.
    mime.setData(QString::fromLatin1(kCustomerIdsMime), QByteArray());
    // An empty payload is still accepted. The customer stays where it was, only a message is
    // added, and no customersMoved signal is sent.
    EXPECT_TRUE(dropAt(kB11));
    EXPECT_EQ(note.messages.takeLast(), u"未选择用户!"_s);
    EXPECT_EQ(place(4), u"1/0"_s);
    mime.setData(QString::fromLatin1(kCustomerIdsMime), customerIdsPayload({4, 5}));

    // Without the customer-management right the drop is refused with a message.
    dm().globalarryauths[1] = false;
    EXPECT_TRUE(dropAt(kB11));
    // The earlier takeLast emptied the message list, so this comparison checks that exactly one
    // message was added.
    EXPECT_EQ(note.messages, QStringList{QString::fromUtf16(kMoveNoPermission)});
    EXPECT_EQ(place(4), u"1/0"_s);
    // Only the drops on b31 and a1 emitted customersMoved. Neither the empty payload nor the
    // refused drop added a signal.
    EXPECT_EQ(moved.count(), 2);
}

// This test deletes every meter_relate row in the shared database, so a later test in the suite
// sees master 20 without sub-meters.
TEST_F(TreesUi, MasterPageListsAndRemovesRelations)
{
    MasterMeterPage page(dm(), note);
    page.resize(800, 500);
    page.show(); // the first showing loads the tree
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTreeWidget* t = page.tree();
    ASSERT_EQ(t->topLevelItemCount(), 1);
    QTreeWidgetItem* root = t->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"所有总表"_s);
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* master = root->child(0);
    EXPECT_EQ(master->text(0), u"20 master[2000]"_s);

    const QRect r = t->visualItemRect(master);
    // Double-clicking master 20 fills the related list with its two sub-meters, 21 and 22.
    doubleClick(t->viewport(), r.center());
    shell::ColumnTableModel* list = page.relatedModel();
    ASSERT_EQ(list->rowCount(), 2);

    // ">" on the selected row, after the question.
    const int row = list->findRowData(21);
    ASSERT_GE(row, 0);
    page.relatedView()->setCurrentIndex(list->index(row, 0));
    // The queued true answers the confirmation question, and without it the row would not be
    // removed. The same applies before clear-all below.
    note.answers = {true};
    page.commandAction(u"ActSDDelSelected"_s)->trigger();
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->findRowData(21), -1);

    // "<<" is usable only with check boxes on.
    EXPECT_FALSE(page.commandAction(u"ActSdAddMuti"_s)->isEnabled());
    page.setMulti(true);
    EXPECT_TRUE(page.commandAction(u"ActSdAddMuti"_s)->isEnabled());
    EXPECT_TRUE(list->isCheckable());

    // "清除所有关联表" on the root clears every relation and empties the tree.
    t->setCurrentItem(root);
    note.answers = {true};
    note.messages.clear();
    page.commandAction(u"ActSDClearAll"_s)->trigger();
    EXPECT_EQ(note.messages, QStringList{u"清除完成"_s});
    EXPECT_EQ(t->topLevelItemCount(), 0);
    Query q;
    EXPECT_EQ(dm().openRecord(q, u"select * from meter_relate"_s), 0);
}

// Loading reports two concentrators and selects the root, which emits hubActivated once with level
// 0.
TEST_F(TreesUi, HubSelectionChoosesTheListAndWaitsForLoads)
{
    HubTreePanel hubs(dm(), note);
    hubs.resize(300, 400);
    QSignalSpy activated(&hubs, &HubTreePanel::hubActivated);
    EXPECT_EQ(hubs.load(), 2);
    ASSERT_EQ(activated.count(), 1); // the root is selected: the hub list
    EXPECT_EQ(activated[0][0].toInt(), 0);
    hubs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hubs));
    QTreeWidget* t = hubs.view();
    QTreeWidgetItem* root = t->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"所有集中器"_s);
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* h2 = root->child(1);
    ASSERT_EQ(h2->childCount(), 1);
    t->expandAll();

    bool loading = true;
    // While the busy check returns true, a click on h2 neither emits a signal nor changes the
    // current level, so the panel stays at level 0.
    hubs.setBusyCheck([&] { return loading; });
    activated.clear();
    mouseClickAt(t->viewport(), t->visualItemRect(h2).center());
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(hubs.currentLevel(), 0);

    loading = false;
    struct Case
    {
        QTreeWidgetItem* item;
        int level;
        qint64 id;
    };
    // A concentrator click emits level 1 and its id, and a collector click emits level 2 and its
    // own id. currentHubId stays 92202 because collector 8001 is under concentrator 92202.
    for (const Case& c : {Case{h2, 1, 92202}, Case{h2->child(0), 2, 8001}}) {
        activated.clear();
        mouseClickAt(t->viewport(), t->visualItemRect(c.item).center());
        ASSERT_EQ(activated.count(), 1);
        EXPECT_EQ(activated[0][0].toInt(), c.level);
        EXPECT_EQ(activated[0][1].toLongLong(), c.id);
    }
    EXPECT_EQ(hubs.currentHubId(), 92202);
    EXPECT_TRUE(hubs.popupState().collectorItems);
}

// A concentrator added or edited changes its own node: the rest of the tree,
// its expansion and the collectors stay; only an unreadable node reloads all.
TEST_F(TreesUi, HubNodeRefreshedInPlace)
{
    HubTreePanel hubs(dm(), note);
    ASSERT_EQ(hubs.load(), 2);
    QTreeWidgetItem* root = hubs.view()->topLevelItem(0);
    QTreeWidgetItem* h1 = root->child(0);
    ASSERT_TRUE(company().exec(u"update jizhongqi_customer set alias = 'h2新' where jizhongqi_id = 92202"_s));
    // The renamed node keeps its collector child and becomes the current node at level 1, while h1
    // stays the same object.
    hubs.refreshHubNode(92202);
    ASSERT_EQ(hubs.view()->topLevelItem(0), root);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0), h1);
    EXPECT_EQ(root->child(1)->text(0), u"92202 h2新[0]"_s);
    EXPECT_EQ(root->child(1)->childCount(), 1);
    EXPECT_EQ(hubs.currentLevel(), 1);
    EXPECT_EQ(hubs.currentId(), 92202);

    ASSERT_TRUE(company().exec(
        u"replace into tarn.jizhongqi_info(id,mac_addr,company_id) values (92203,'UI03',%1);"
        u"insert into jizhongqi_customer(jizhongqi_id,alias) values (92203,'h3')"_s.arg(company().id())));
    // A new concentrator of this company is added as a third child of the same root and becomes
    // current.
    hubs.refreshHubNode(92203);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0), h1);
    EXPECT_EQ(root->child(2)->text(0), u"92203 h3[0]"_s);
    EXPECT_EQ(hubs.currentId(), 92203);

    // Not the company's: the tree is read again as a whole.
    hubs.refreshHubNode(1);
    EXPECT_NE(hubs.view()->topLevelItem(0), root);
    EXPECT_EQ(hubs.view()->topLevelItem(0)->childCount(), 3);
    // This restores the suite-wide fixture: 92203 is removed and h2's alias is put back for any
    // test that runs later.
    ASSERT_TRUE(company().exec(u"delete from jizhongqi_customer where jizhongqi_id = 92203;"
                               u"delete from tarn.jizhongqi_info where id = 92203;"
                               u"update jizhongqi_customer set alias = 'h2' where jizhongqi_id = 92202"_s));
}

} // namespace
