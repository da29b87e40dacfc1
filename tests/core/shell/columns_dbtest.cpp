#include "db/connection.h"
#include "shell/columnmodel.h"
#include "shell/inifile.h"
#include "shell/titledisplay.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

using namespace shell;
using namespace Qt::StringLiterals;

namespace {

// The export windows run the titled select list as SQL: titles such as
// "水表读数(吨)" must come through as aliases, and the rows must convert
// like any list page (NULLs, dates, codes) straight from the result set.
TEST(ColumnsDb, TitledSelectListRunsAndConverts)
{
    db::Connection c;
    ASSERT_TRUE(c.open(testdb::clientParams())) << c.lastError().toStdString();

    const ColumnTable& t = customerColumns();
    IniFile ini;
    ini.parse(u"[keycustomerexport]\n0=1\n1=5\n2=23\n3=29\n4=19\n"_s);
    const QString fields = selectfieldlist(ini, t, u"keycustomerexport"_s, true, u"id"_s);
    ASSERT_TRUE(fields.contains(u"ton as `水表读数(吨)`"_s));

    const QString sqlText =
        u"select "_s + fields +
        u" from (select 7 as id, 'C-1' as charge_id, 12345 as ton, 2 as switch_status,"
        " cast('2024-05-10 12:00:00' as datetime) as node_updatetime, null as is_check) t"_s;
    db::ResultSet rs;
    ASSERT_EQ(c.exec(sqlText, &rs), db::Status::Ok) << c.lastError().toStdString();
    EXPECT_EQ(rs.columnNames(),
              (QStringList{u"id"_s, u"缴费编号"_s, u"水表读数(吨)"_s, u"阀门状态"_s, u"最后更新时间"_s, u"是否验收"_s}));

    // The same rows by field name, as a list page.
    ASSERT_EQ(c.exec(u"select 7 as id, 'C-1' as charge_id, 12345 as ton, 2 as switch_status,"
                     " cast('2024-05-10 12:00:00' as datetime) as node_updatetime, null as is_check"_s,
                     &rs),
              db::Status::Ok);
    ColumnTableModel m;
    m.setColumns(t, chosenColumns(ini, t, u"keycustomerexport"_s));
    FillOptions o;
    o.dataField = u"id"_s;
    o.units = UnitDisplay::Tons;
    o.online = OnlineRule::Within1440Minutes;
    o.now = QDateTime(QDate(2024, 5, 11), QTime(11, 0));
    ASSERT_EQ(m.fillFrom(ResultSetRows(rs), o), 1);
    EXPECT_EQ(m.text(0, 0), u"C-1"_s);
    EXPECT_EQ(m.text(0, 1), u"123.45"_s);
    EXPECT_EQ(m.text(0, 2), u"开启"_s);
    EXPECT_EQ(m.text(0, 3), u"2024-05-10 12:00:00"_s);
    EXPECT_EQ(m.text(0, 4), u"否"_s);
    EXPECT_EQ(m.codeValue(0, 4), kNoCode);
    EXPECT_EQ(m.rowData(0), 7);
    EXPECT_EQ(m.data(m.index(0, 0), ColumnTableModel::OnlineRole).toInt(), 1);
}

} // namespace
