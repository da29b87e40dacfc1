#include "mainwindow/trees.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mainwindow;

namespace {


// Three areas in id order b-east (accepted, even months, two blocks), a-west
// (odd months, no block) and c-north (monthly, two blocks); accounts 3, 1 and
// 2 plus a free meter in b-east; without an area two customers and master
// meter 20 with its future sub-meters 21 and 22.
const char16_t kFixture[] =
    u"insert into building(id,name,region,read_freq,is_check) values"
    u" (1,'b-east','r2',2,1),(2,'a-west','r1',1,0),(3,'c-north','r1',0,0);"
    u"insert into house(id,building_id,name,is_check) values (11,1,'h2',1),(12,1,'h1',0),(31,3,'z',0),(32,3,'y',0);"
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,house_id,metertype) values"
    u" (1,'C1',1001,'3E9','n1',1,11,0),(2,'C2',1002,'3EA','n2',1,11,0),(3,'C3',1003,'3EB','n3',1,12,0),"
    u" (4,'',1004,'3EC','free',1,12,0),(5,'C5',1005,'3ED','n5',2,0,0),(6,'C6',1006,'3EE','n6',3,31,0),"
    u" (7,'C7',1007,'3EF','n7',3,32,0),(8,'C8',1008,'3F0','n8',0,0,0),(9,'C9',1009,'3F1','n9',0,0,0),"
    u" (20,'M20',2000,'7D0','master',0,0,1),(21,'S21',2001,'7D1','sub a',0,0,0),(22,'S22',2002,'7D2','sub b',0,0,0);";

// Hub 92101 "north" (accepted, reported now, two meters, collectors 5000 and
// 5001) and hub 92102 without an alias (silent for days, no meter, one
// collector); a collector of a hub the company does not have.
const char16_t kHubFixture[] =
    u"replace into tarn.jizhongqi_info(id,mac_addr,company_id,node_updatetime) values"
    u" (92101,'AA01',%1,now()),(92102,'BB02',%1,now() - interval 3 day);"
    u"insert into jizhongqi_customer(jizhongqi_id,alias,is_check) values (92101,'north',1),(92102,'',0);"
    u"replace into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac) values (92101,1001),(92101,1002);"
    u"insert into collector_customer(collector_id,jizhongqi_id,alias) values"
    u" (5001,92101,'c1'),(5000,92101,'c0'),(6000,92102,'c2'),(7000,99999,'orphan');";

class TreesDb : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(QString::fromUtf16(kFixture)));
        ASSERT_TRUE(company().exec(QString::fromUtf16(kHubFixture).arg(company().id())));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        // An operator who may move customers and nothing else.
        dm().gcustomcountstr = u"building_tree"_s;
        dm().gcustominfostr = u"customer_info"_s;
        dm().globalusername = u"op'1"_s; // a quote in the name must not break the statements
        dm().globaluserisvalid = 1;
        dm().globalarryauths.fill(false);
        dm().globalarryauths[1] = dm().globalarryauths[64] = true;
        ASSERT_GE(dm().executesql(u"delete from meter_relate where summeter_id > 0"_s), 0);
    }

    qint64 scalar(const QString& sqlText)
    {
        Query q;
        return dm().openRecord(q, sqlText) > 0 ? q.result().toInt64(0, 0) : -999;
    }

    std::pair<qint64, qint64> placeOf(qint64 customer)
    {
        Query q;
        if (dm().openRecord(q, u"select building_id,house_id from customer where id = "_s + QString::number(customer))
            <= 0)
            return {-1, -1};
        return {q.intValue(u"building_id"), q.intValue(u"house_id")};
    }

};

QStringList areaLabels(const AreaTree& t)
{
    QStringList out;
    for (int i = 0; i < t.areaCount(); ++i) out << t.area(i).label;
    return out;
}

TEST_F(TreesDb, AreaLabelsFollowTheDisplayBits)
{
    struct Case
    {
        int bits;
        QStringList labels; // level-1 nodes in tree order
    };
    const QString none = QString::fromUtf16(kUnassignedText);
    const Case cases[] = {
        {8, {u"b-east"_s, u"a-west"_s, u"c-north"_s, none}},
        {0, {u"b-east"_s, u"a-west"_s, u"c-north"_s, none}},
        {1, {u"b-east(3)"_s, u"a-west(1)"_s, u"c-north(2)"_s, none}},
        {2, {u"r2 b-east"_s, u"r1 a-west"_s, u"r1 c-north"_s, none}},
        // The rhythm prefix also sorts the tree by label; "未分小区" stays last.
        {4, {u"0 c-north"_s, u"1 a-west"_s, u"2 b-east"_s, none}},
        {15, {u"0 r1 c-north(2)"_s, u"1 r1 a-west(1)"_s, u"2 r2 b-east(3)"_s, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        dm().gareadiscontent = c.bits;
        AreaTree t;
        EXPECT_EQ(t.load(dm()), 5); // one row per block, one for the area without blocks
        EXPECT_EQ(areaLabels(t), c.labels);
        EXPECT_EQ(t.rootLabel(), u"所有小区(6)"_s);
    }
}

TEST_F(TreesDb, AreaNodesCarryBlocksIconsAndIds)
{
    dm().gareadiscontent = 15;
    AreaTree t;
    ASSERT_EQ(t.load(dm()), 5);
    ASSERT_EQ(t.areaCount(), 4);
    const AreaNode& cNorth = t.area(0);
    EXPECT_EQ(cNorth.id, 3);
    ASSERT_EQ(cNorth.blocks.size(), 2u);
    EXPECT_EQ(cNorth.blocks[0].name, u"y"_s); // blocks sorted by name as well
    EXPECT_EQ(cNorth.blocks[0].id, 32);
    EXPECT_EQ(cNorth.icons.normal, 2); // not accepted
    EXPECT_EQ(cNorth.icons.selected, 6);
    const AreaNode& aWest = t.area(1);
    EXPECT_TRUE(aWest.blocks.empty()); // house_id 0: an area without blocks
    EXPECT_EQ(aWest.icons.selected, 7);
    const AreaNode& bEast = t.area(2);
    EXPECT_EQ(bEast.icons.normal, 1);
    EXPECT_EQ(bEast.icons.selected, 8);
    ASSERT_EQ(bEast.blocks.size(), 2u);
    EXPECT_EQ(bEast.blocks[1].name, u"h2"_s);
    EXPECT_EQ(bEast.blocks[1].icons.normal, 4);
    EXPECT_EQ(bEast.blocks[0].icons.normal, 5);
    EXPECT_TRUE(t.isUnassigned(3));
    EXPECT_EQ(t.area(3).id, 0);
    EXPECT_EQ(t.area(3).icons.normal, 2);

    EXPECT_EQ(t.find(1, 12), (AreaNodeRef{2, 2, 0}));
    EXPECT_EQ(t.find(1, 99), (AreaNodeRef{1, 2, -1})); // unknown block: its area
    EXPECT_EQ(t.find(0, 0), (AreaNodeRef{1, 3, -1}));
    EXPECT_FALSE(t.find(77, 0).isValid());
    const AreaTarget blk = t.target({2, 2, 0});
    EXPECT_EQ(blk.buildingId, 1);
    EXPECT_EQ(blk.houseId, 12);
}

TEST_F(TreesDb, TreeViewChoiceAndFailures)
{
    dm().gareadiscontent = 8;
    AreaTree t;
    dm().gcustomcountstr = u"building_tree_check"_s; // accepted areas only
    EXPECT_GT(t.load(dm()), 0);
    EXPECT_EQ(areaLabels(t), (QStringList{u"b-east"_s, QString::fromUtf16(kUnassignedText)}));

    // A view name that is not a tree view never reaches the server.
    dm().gcustomcountstr = u"building_tree; drop table customer"_s;
    EXPECT_EQ(t.load(dm()), -1);
    EXPECT_EQ(t.areaCount(), 1);
    EXPECT_EQ(t.rootLabel(), u"所有小区(0)"_s);
    EXPECT_GT(scalar(u"select count(*) from customer"_s), 0);
}

TEST_F(TreesDb, MoveCustomersSetsTheBlockOfTheTarget)
{
    struct Case
    {
        const char* what;
        QStringList ids;
        qint64 building, house;
        std::pair<qint64, qint64> expected; // place of every id afterwards
    };
    const Case cases[] = {
        // Dropped on an area: the old block of another area is cleared.
        {"area", {u"1"_s}, 3, 0, {3, 0}},
        {"block", {u"1"_s, u" 2 "_s}, 3, 31, {3, 31}},
        {"back", {u"1"_s, u"2"_s}, 1, 11, {1, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MoveResult r = moveCustomers(dm(), c.ids, c.building, c.house);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.rows, c.ids.size());
        for (const QString& id : c.ids) EXPECT_EQ(placeOf(id.trimmed().toLongLong()), c.expected);
    }
}

TEST_F(TreesDb, MoveCustomersRefusesWithoutRightOrWithBadInput)
{
    struct Case
    {
        const char* what;
        bool right, valid;
        QStringList ids;
        qint64 building, house;
        QString message;
    };
    const Case cases[] = {
        {"no permission 1", false, true, {u"3"_s}, 3, 0, QString::fromUtf16(kMoveNoPermission)},
        {"disabled operator", true, false, {u"3"_s}, 3, 0, QString::fromUtf16(kMoveNoPermission)},
        {"not a number", true, true, {u"3"_s, u"3 or 1=1"_s}, 3, 0, QString::fromUtf16(kMoveBadIds)},
        {"negative", true, true, {u"-3"_s}, 3, 0, QString::fromUtf16(kMoveBadIds)},
        {"root", true, true, {u"3"_s}, 0, 0, QString::fromUtf16(kMoveBadTarget)},
        {"nothing", true, true, {}, 3, 0, u"未选择用户!"_s},
        {"no such customer", true, true, {u"999"_s}, 3, 0, QString::fromUtf16(kMoveFailed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm().globalarryauths[1] = c.right;
        dm().globaluserisvalid = c.valid ? 1 : 0;
        const MoveResult r = moveCustomers(dm(), c.ids, c.building, c.house);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(placeOf(3), (std::pair<qint64, qint64>{1, 12}));
    }
}

TEST_F(TreesDb, HubTreeLabelsIconsAndCollectors)
{
    const HubTreeData d = loadHubTree(dm());
    EXPECT_EQ(d.result, 2);
    ASSERT_EQ(d.hubs.size(), 2u);
    // Ordered by alias: the hub without one shows its address.
    EXPECT_EQ(d.hubs[0].label, u"92102 BB02[0]"_s);
    EXPECT_EQ(d.hubs[0].icons.normal, 0);
    EXPECT_EQ(d.hubs[1].label, u"92101 north[2]"_s);
    EXPECT_EQ(d.hubs[1].icons.normal, 4); // online + accepted
    EXPECT_EQ(d.hubs[1].icons.selected, 2);
    ASSERT_EQ(d.hubs[1].collectors.size(), 2u);
    EXPECT_EQ(d.hubs[1].collectors[0].id, 5000);
    EXPECT_EQ(d.hubs[1].collectors[0].label, u"c0"_s);
    ASSERT_EQ(d.hubs[0].collectors.size(), 1u);
    EXPECT_EQ(d.hubs[0].collectors[0].id, 6000);
}

TEST_F(TreesDb, MasterMeterTreeAndSubMeterList)
{
    std::vector<MasterMeter> masters;
    EXPECT_EQ(loadMasterMeters(dm(), masters), 1);
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].id, 20);
    EXPECT_EQ(masters[0].label, u"20 master[2000]"_s);

    ASSERT_EQ(relateSubMeter(dm(), 20, 21), 1);
    Query q;
    EXPECT_EQ(dm().openRecord(q, subMetersSql(dm(), 20)), 1);
    EXPECT_EQ(q.intValue(u"id"), 21);
    dm().gcustominfostr = u"customer_info where 1=1 union select * from tarn.my_users"_s;
    EXPECT_FALSE(subMetersSql(dm(), 20).contains(u"my_users"_s)); // the narrower view instead
    EXPECT_TRUE(subMetersSql(dm(), 20).startsWith(u"select * from customer_info_check "_s));
}

TEST_F(TreesDb, RelationCommandsAskReportAndStopAtTheFirstFailure)
{
    RecordingNotifier& note = notifier;
    MasterMeterCommands cmd(dm(), note);
    auto relations = [&] { return scalar(u"select count(*) from meter_relate"_s); };

    // "<" twice on one pair keeps one row and refreshes its operator.
    EXPECT_TRUE(cmd.addSelected(20, 21));
    ASSERT_TRUE(dm().executesql(u"update meter_relate set operator = 'old'"_s) >= 0);
    EXPECT_TRUE(cmd.addSelected(20, 21));
    EXPECT_EQ(relations(), 1);
    Query q;
    ASSERT_EQ(dm().openRecord(q, u"select operator from meter_relate"_s), 1);
    EXPECT_EQ(q.value(u"operator"), u"op'1"_s);
    EXPECT_EQ(note.messages, (QStringList{u"添加完成"_s, u"添加完成"_s}));

    note.messages.clear();
    EXPECT_FALSE(cmd.addSelected(std::nullopt, 21));
    EXPECT_FALSE(cmd.addSelected(0, 21)); // the root is not a master
    EXPECT_FALSE(cmd.addSelected(20, std::nullopt));
    EXPECT_EQ(note.messages, (QStringList{u"未选择总表!"_s, u"未选择总表!"_s, u"未选择用户"_s}));

    // "<<": an id the table cannot hold fails and stops the rest.
    note.messages.clear();
    EXPECT_EQ(cmd.addChecked(20, {22, 99999999999LL, 9}), 1);
    EXPECT_EQ(note.messages, QStringList{u"添加失败"_s});
    EXPECT_EQ(relations(), 2);
    ASSERT_EQ(relateSubMeter(dm(), 9, 22), 1); // 22 also belongs to another master

    // ">" with No changes nothing; ">>" removes every relation of the rows.
    note.messages.clear();
    note.answers = {false, true};
    EXPECT_FALSE(cmd.delSelected(21));
    EXPECT_EQ(relations(), 3);
    EXPECT_EQ(cmd.delChecked({21, 22}), (QList<qint64>{22, 21}));
    EXPECT_EQ(relations(), 0);
    EXPECT_EQ(note.questions.size(), 2);
    EXPECT_EQ(note.questions[0], u"清除选择表的关联总表吗?"_s);
    EXPECT_EQ(note.messages, QStringList{u"清除完成"_s});

    // "清除所有关联表": nothing selected asks nothing; a master clears its own; the root clears all.
    ASSERT_EQ(cmd.addChecked(20, {21, 22}), 2);
    ASSERT_EQ(relateSubMeter(dm(), 9, 21), 1);
    note.messages.clear();
    note.questions.clear();
    EXPECT_FALSE(cmd.clearAll(std::nullopt));
    EXPECT_TRUE(note.questions.isEmpty());
    EXPECT_TRUE(cmd.clearAll(20));
    EXPECT_EQ(relations(), 1);
    EXPECT_TRUE(cmd.clearAll(0));
    EXPECT_EQ(relations(), 0);
    EXPECT_EQ(note.messages, (QStringList{u"未选择总表!"_s, u"清除完成"_s, u"清除完成"_s}));
}

} // namespace
