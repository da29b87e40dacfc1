// Areas and blocks against a real company schema: the editors' name rules,
// texts stored exactly as typed, deletes that never orphan a customer, and
// the address manager's icons.
#include "admin/areas.h"
#include "admindb.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/listquery.h"

using namespace Qt::StringLiterals;

namespace {

// The alias names the schema tarn_adminareas, since openSession prefixes "tarn_". With kCompany it
// also sets the meter range that makeCompany clears: 3201 % 100 = 1, so that range is 0x5A010000
// to 0x5A01FFFF.
const QString kAlias = u"adminareas"_s;
constexpr int kCompany = 3201;

class AreasDb : public admintest::AdminDb
{
protected:
    // This runs once per suite, so the company schema is rebuilt and stale operators are cleared
    // only once. Each test then depends on SetUp to reset the area rows.
    static void SetUpTestSuite() { makeCompany(kAlias, kCompany); }
    void SetUp() override
    {
        openSession(kAlias);
        // Customers are deleted first, then blocks, then areas, so every test starts with these
        // three areas, five blocks and no customer. Area 1 is valid and unaccepted, area 2 is
        // accepted, and area 3 is invalid with a NULL is_check. The block name 1栋 appears in three
        // areas, so a duplicate check that was not limited to one area would refuse the wrong
        // saves.
        exec(u"delete from customer; delete from house; delete from building;"
             "insert into building(id,name,isvalid,is_check) values (1,'一区',1,0),(2,'二区',1,1),(3,'空区',0,null);"
             "insert into house(id,building_id,name,isvalid,is_check) values (11,1,'1栋',1,0),(12,1,'2栋',0,0),"
             " (21,2,'1栋',1,0),(31,3,'1栋',0,0),(32,3,'2栋',1,1);"_s);
    }
    // The default id of -1 is used by the cases that expect a new row. An existing id is used by
    // the rename cases. The result is whatever saveArea returns, which the tests read as 0 on
    // refusal and positive on success.
    qint64 addArea(const QString& name, qint64 id = -1)
    {
        admin::AreaForm f;
        f.id = id;
        f.name = name;
        return admin::saveArea(*dm, n, f);
    }
    // The area id goes into buildingId, so the name rules are checked only against that area's
    // blocks.
    qint64 addBlock(qint64 area, const QString& name, qint64 id = -1)
    {
        admin::BlockForm f;
        f.id = id;
        f.buildingId = area;
        f.name = name;
        return admin::saveBlock(*dm, n, f);
    }
};

TEST_F(AreasDb, NameRulesOfAreasAndBlocks)
{
    // An empty message means the save must succeed with no message. Otherwise the save must give a
    // zero id and exactly that one message.
    struct Case
    {
        const char* what;
        std::function<qint64()> save;
        QString message; // empty: saved
    };
    // The cases share one fixture and run in order, so successful saves stay for later cases. For
    // example, the 64-character area is already stored when the block cases run. The 65/64 pair
    // fixes the limit at 64 characters, and each '区' counts as one.
    const Case cases[] = {
        {"duplicate area", [&] { return addArea(u"一区"_s); }, u"名称不能重复！"_s},
        {"area keeps its own name", [&] { return addArea(u"一区"_s, 1); }, {}},
        {"blank area name", [&] { return addArea(u"   "_s); }, u"名称不能为空！"_s},
        {"area name too long", [&] { return addArea(QString(65, u'区')); }, u"小区名称不能超过64个字！"_s},
        {"area name of 64 fits", [&] { return addArea(QString(64, u'区')); }, {}},
        {"block name of another area", [&] { return addBlock(2, u"2栋"_s); }, {}},
        {"duplicate block in its area", [&] { return addBlock(1, u"1栋"_s); }, u"名称不能重复！"_s},
        {"block keeps its own name", [&] { return addBlock(1, u"1栋"_s, 11); }, {}},
        {"blank block name", [&] { return addBlock(1, u""_s); }, u"名称不能为空！"_s},
        {"block renamed onto a sibling", [&] { return addBlock(1, u"2栋"_s, 11); }, u"名称不能重复！"_s},
    };
    for (const Case& c : cases) {
        n.messages.clear();
        // The area ids and names are captured before each save so that a refused case can be shown
        // to leave the building table as it was. Only areas are compared here, so refused block
        // saves are checked by id and message alone.
        const QString areasBefore = scalar(u"select group_concat(concat(id,name) order by id) from building"_s);
        const qint64 id = c.save();
        if (c.message.isEmpty()) {
            EXPECT_GT(id, 0) << c.what;
            EXPECT_TRUE(n.messages.isEmpty()) << c.what << ": " << n.messages.join(u'|').toStdString();
        } else {
            EXPECT_EQ(id, 0) << c.what;
            EXPECT_EQ(n.messages, QStringList{c.message}) << c.what;
            EXPECT_EQ(scalar(u"select group_concat(concat(id,name) order by id) from building"_s), areasBefore)
                << c.what;
        }
    }
}

TEST_F(AreasDb, TypedTextsRoundTripExactly)
{
    admin::AreaForm f;
    // The name, address and region carry quotes, backslashes and an SQL fragment. Equal values on
    // reload show that each is stored exactly as typed.
    f.name = u"O'Brien \\ 花园 \"东\""_s;
    f.address = u"路'; drop table building; --"_s;
    f.region = u"\\'片区"_s;
    f.readFreq = 2;
    f.valid = false;
    const qint64 id = admin::saveArea(*dm, n, f);
    ASSERT_GT(id, 0) << n.messages.join(u'|').toStdString();
    const auto back = admin::loadArea(*dm, id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, f.name);
    EXPECT_EQ(back->address, f.address);
    EXPECT_EQ(back->region, f.region);
    EXPECT_EQ(back->readFreq, 2);
    EXPECT_FALSE(back->valid);
    // The same name again is a duplicate, quotes and all.
    EXPECT_EQ(admin::saveArea(*dm, n, f), 0);
    // The notifier is not cleared in this test, so only the last message is checked for the
    // duplicate refusal.
    EXPECT_EQ(n.messages.last(), u"名称不能重复！"_s);
    // A block with the same kind of name.
    EXPECT_GT(addBlock(id, u"楼'栋\\"_s), 0);
    EXPECT_EQ(scalar(u"select name from house where building_id = %1"_s.arg(id)), u"楼'栋\\"_s);
}

TEST_F(AreasDb, AreaDeleteNeverOrphansACustomer)
{
    exec(u"insert into customer(id,watermeter_mac,watermeter_logic,building_id,house_id) values"
         " (1,1001,'3E9',1,11),"
         // filed by its block only: the area id says another area
         " (2,1002,'3EA',0,21)"_s);
    struct Case
    {
        qint64 area;
        QString message;
    };
    // Area 0 is refused as "nothing selected". Areas 1 and 2 each hold a customer; area 2 holds it
    // only through block 21, since that customer's building_id is 0. All three are refused before
    // any confirmation question is asked.
    const Case refused[] = {
        {0, u"未选择小区删除！"_s},
        {1, u"此小区已经被使用，不能删除！"_s},
        {2, u"此小区已经被使用，不能删除！"_s},
    };
    for (const Case& c : refused) {
        n.messages.clear();
        n.questions.clear();
        EXPECT_FALSE(admin::deleteArea(*dm, n, c.area));
        EXPECT_EQ(n.messages, QStringList{c.message}) << c.area;
        EXPECT_TRUE(n.questions.isEmpty());
    }
    // After the refusals, all five blocks and all three areas are still present.
    EXPECT_EQ(scalar(u"select count(*) from house"_s), u"5"_s);
    EXPECT_EQ(scalar(u"select count(*) from building"_s), u"3"_s);

    // Declined: nothing goes.
    n.answers = {false};
    // The notifier answers the confirmation with false, so deleteArea returns false and area 3
    // keeps its two blocks.
    EXPECT_FALSE(admin::deleteArea(*dm, n, 3));
    EXPECT_EQ(n.questions.last(), u"确定要删除此小区吗？"_s);
    EXPECT_EQ(scalar(u"select count(*) from house where building_id = 3"_s), u"2"_s);
    // Agreed: its blocks and then the area.
    n.answers = {true};
    EXPECT_TRUE(admin::deleteArea(*dm, n, 3));
    EXPECT_EQ(scalar(u"select count(*) from house where building_id = 3"_s), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from building where id = 3"_s), u"0"_s);
}

TEST_F(AreasDb, AreaDeleteThatFailsHalfwayKeepsAreaAndBlocks)
{
    // The area's own delete fails after its blocks went: the transaction takes them back.
    exec(u"drop trigger if exists admin_fail_building;"
         "create trigger admin_fail_building before delete on building for each row"
         " signal sqlstate '45000' set message_text = 'forced';"_s);
    // The trigger makes every building delete fail, so a "yes" answer lets deleteArea reach the
    // area delete after the blocks are gone. The later counts of 2 blocks and 1 area show that the
    // block deletes were rolled back.
    n.answers = {true};
    EXPECT_FALSE(admin::deleteArea(*dm, n, 3));
    // The trigger is dropped right after the call and before any check. Otherwise it would also
    // block the delete from building in every later test's SetUp.
    exec(u"drop trigger admin_fail_building"_s);
    EXPECT_EQ(n.messages.last(), u"删除失败！"_s);
    EXPECT_EQ(scalar(u"select count(*) from house where building_id = 3"_s), u"2"_s);
    EXPECT_EQ(scalar(u"select count(*) from building where id = 3"_s), u"1"_s);
}

TEST_F(AreasDb, BlockInUseIsRefused)
{
    exec(u"insert into customer(id,watermeter_mac,watermeter_logic,building_id,house_id) values (1,1001,'3E9',1,11)"_s);
    // Two "yes" answers are queued, but only the last call asks a question. The first three calls
    // are refused before asking: (1,0) has no block, (0,12) has no area, and block 11 holds
    // customer 1.
    n.answers = {true, true};
    EXPECT_FALSE(admin::deleteBlock(*dm, n, 1, 0));
    EXPECT_EQ(n.messages.last(), u"选择楼栋!"_s);
    EXPECT_FALSE(admin::deleteBlock(*dm, n, 0, 12));
    EXPECT_EQ(n.messages.last(), u"选择小区!"_s);
    EXPECT_FALSE(admin::deleteBlock(*dm, n, 1, 11));
    EXPECT_EQ(n.messages.last(), u"此楼栋已经被使用，不能删除！"_s);
    EXPECT_TRUE(n.questions.isEmpty());
    // Block 12 has no customer, so it is deleted after one question, leaving only block 11 in area
    // 1.
    EXPECT_TRUE(admin::deleteBlock(*dm, n, 1, 12));
    EXPECT_EQ(n.questions, QStringList{u"确定要删除此楼栋吗？"_s});
    EXPECT_EQ(scalar(u"select group_concat(id order by id) from house where building_id = 1"_s), u"11"_s);
}

TEST_F(AreasDb, ListsCarryTheIconsOfTheirMarks)
{
    shell::ColumnTableModel areas;
    areas.setColumns(shell::areaColumns(), shell::areaColumns().allTags());
    // fillFromQuery returns the number of rows it filled, which here is the three fixture areas.
    ASSERT_EQ(shell::fillFromQuery(*dm, admin::areaListSql(), areas, admin::areaFill()), 3);
    QStringList icons;
    for (int r = 0; r < areas.rowCount(); ++r)
        icons << u"%1:%2"_s.arg(areas.rowData(r)).arg(areas.data(areas.index(r, 0), shell::ColumnTableModel::IconRole).toInt());
    // accepted 0, valid 1, neither (is_check NULL) 2
    EXPECT_EQ(icons.join(u' '), u"1:1 2:0 3:2"_s);

    struct Case
    {
        qint64 area;
        bool accepted, valid;
        QString icons; // block id:icon
    };
    const Case cases[] = {
        {1, false, true, u"11:4 12:4"_s},  // a valid area makes an invalid block show as valid
        {2, true, true, u"21:3"_s},        // an accepted area: its blocks show accepted
        {3, false, false, u"31:5 32:3"_s}, // neither: the block's own marks
    };
    for (const Case& c : cases) {
        shell::ColumnTableModel blocks;
        blocks.setColumns(shell::blockColumns(), shell::blockColumns().allTags());
        // The fill's row count is not checked here. A missing or extra row shows up as a mismatch
        // in the joined icon string.
        shell::fillFromQuery(*dm, admin::blockListSql(c.area), blocks, admin::blockFill(c.accepted, c.valid));
        QStringList got;
        for (int r = 0; r < blocks.rowCount(); ++r) got << u"%1:%2"_s.arg(blocks.rowData(r)).arg(blocks.rowIcon(r));
        EXPECT_EQ(got.join(u' '), c.icons) << c.area;
    }
}

// The expected names are the given path plus files/, then BUILD when the flag is false or HOUSE
// when it is true, then the day written as yyyyMMdd. So 9 March 2024 gives 20240309.
TEST(AreaNames, ExportProposesBuildOrHouseWithTheDay)
{
    EXPECT_EQ(admin::exportFileName(u"/p"_s, false, QDate(2024, 3, 9)), u"/p/files/BUILD20240309"_s);
    EXPECT_EQ(admin::exportFileName(u"/p"_s, true, QDate(2024, 3, 9)), u"/p/files/HOUSE20240309"_s);
}

} // namespace
