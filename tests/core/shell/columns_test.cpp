/*
 * Tests the column layer that turns database rows into list pages. Code tables map integer codes
 * to display texts and back, and fixed column tables define each page's fields, titles and widths.
 * TableRows pass through FillOptions into RowConverter or ColumnTableModel::fillFrom and
 * appendFrom, which place cells by the table indices chosen in setColumns. The tests then check
 * how the model sorts, checks, removes, refreshes, drags and exports rows, with
 * QAbstractItemModelTester guarding the model contract.
 */
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/columnsheet.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QMimeData>
#include <QSet>
#include <gtest/gtest.h>

using namespace shell;
using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------- code texts

TEST(CodeTexts, ValuesAndFallbacks)
{
    struct Case
    {
        int kind;
        qint64 value;
        QString text;
    };
    // Some values outside a kind's usual ones still map to a text: kind 1 value 7, kind 2 values 5
    // and -1, and kind 8 values 9 and -3. Kinds 0, 11 and 101 give an empty string.
    const Case cases[] = {
        {1, 0, u"否"_s},         {1, 1, u"是"_s},         {1, 7, u"否"_s},
        {2, 2, u"开启"_s},       {2, 5, u"关闭"_s},       {2, -1, u"关闭"_s},
        {3, 0, u"无"_s},         {3, 9, u"月"_s},         {4, 4, u"预付费用户四"_s},
        {5, 3, u"验收中"_s},     {6, 1, u"小区总表"_s},   {7, 5, u"年抄"_s},
        {8, 5, u"补水"_s},       {8, 9, u"其他"_s},       {8, -3, u"其他"_s},
        {9, 1, u"集中开票标示"_s}, {10, 2, u"完成"_s},    {10, 3, u"录入"_s},
        {0, 1, QString()},       {11, 0, QString()},      {101, 5, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getcodetext(c.kind, c.value), c.text) << "kind " << c.kind << " value " << c.value;
}

TEST(CodeTexts, TextBackToValue)
{
    struct Case
    {
        int kind;
        QString text;
        int value;
    };
    // Surrounding spaces are ignored (" 不到位 " gives 1). An unknown text, an empty text, kind 0 and
    // kind 12 all give -1.
    const Case cases[] = {
        {2, u"开启"_s, 2}, {2, u" 不到位 "_s, 1}, {3, u"月"_s, 1}, {8, u"其他"_s, 3},
        {1, u"maybe"_s, -1}, {2, QString(), -1}, {0, u"否"_s, -1}, {12, u"否"_s, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(getcodevalue(c.kind, c.text), c.value) << "kind " << c.kind;

    // For every kind, each list index must survive text and back unchanged. A kind whose list held
    // the same text twice would fail this check.
    for (int kind = 1; kind <= kCodeKindLast; ++kind) {
        const QStringList texts = codetexts(kind);
        ASSERT_FALSE(texts.isEmpty());
        for (int v = 0; v < texts.size(); ++v) EXPECT_EQ(getcodevalue(kind, getcodetext(kind, v)), v);
    }
}

// ---------------------------------------------------------------- tables

TEST(ColumnTables, WellFormed)
{
    // Field names must be unique within a table, ignoring case. Each contentindex must be either a
    // code kind from 0 to kCodeKindLast or a lookup kind from kAreaIdKind to kPriceSchemeIdKind.
    for (const ColumnTable* t : allColumnTables()) {
        QSet<QString> names;
        for (int i = 0; i < t->size(); ++i) {
            const ColumnDef& d = t->at(i);
            const QString f = d.fieldname.toString().toLower();
            EXPECT_FALSE(names.contains(f)) << t->name.toString().toStdString() << ": " << f.toStdString();
            names.insert(f);
            EXPECT_FALSE(d.title.isEmpty());
            EXPECT_GT(d.width, 0);
            EXPECT_TRUE((d.contentindex >= 0 && d.contentindex <= kCodeKindLast)
                        || (d.contentindex >= kAreaIdKind && d.contentindex <= kPriceSchemeIdKind));
        }
    }
    // The fixed column counts pin each table's size. The reading column's title depends on the
    // litre flag.
    EXPECT_EQ(customerColumns().size(), 49);
    EXPECT_EQ(meterColumns().size(), 8);
    EXPECT_EQ(hubColumns().size(), 25);
    EXPECT_EQ(dayColumns().size(), 8);
    EXPECT_EQ(readingLogColumns().size(), 10);
    EXPECT_EQ(paymentLogColumns().size(), 15);
    EXPECT_EQ(manualExceptColumns().size(), 20);
    EXPECT_EQ(customerColumns().at(2).title, u"水表地址码");
    EXPECT_EQ(customerColumns().at(5).titleFor(true), u"水表读数(升)"_s);
    EXPECT_EQ(customerColumns().at(5).titleFor(false), u"水表读数(吨)"_s);
}

// ---------------------------------------------------------------- fill rules

// A customer page as the database returns it: one row per customer.
TableRows customerPage()
{
    // Each row covers different edge cases. Row 12 has a NULL last_ton and payments_id and a zero
    // datetime. Row 13 has a NULL rate and switch_status, a negative rssi, a date-only buildtime
    // and a payments_id of 99 that no lookup holds.
    TableRows rows({u"id"_s, u"name"_s, u"rssi"_s, u"ton"_s, u"last_ton"_s, u"rate"_s, u"switch_status"_s,
                    u"is_check"_s, u"last_ton_date"_s, u"buildtime"_s, u"node_updatetime"_s, u"payments_id"_s});
    // clang-format off
    rows.addRow({u"11"_s, u"李四"_s, u"9"_s,  u"12345"_s, u"12000"_s, u"100"_s,  u"2"_s, QString(), u"2024-03-01"_s,
                 u"2024-03-01 08:09:10"_s, u"2024-05-10 12:00:00"_s, u"3"_s});
    rows.addRow({u"12"_s, u"Ann"_s, u"10"_s, u"7"_s,     QString(), u"1000"_s, u"5"_s, u"1"_s, QString(),
                 u"0000-00-00 00:00:00"_s, u"2024-05-08 11:59:59"_s, QString()});
    rows.addRow({u"13"_s, u"bob"_s, u"-3"_s, u"0"_s,     u"0"_s,     QString(), QString(), u"0"_s, u"2024-03-02 15:00:00"_s,
                 u"2024-01-02"_s, QString(), u"99"_s});
    // clang-format on
    return rows;
}

// The tags that setColumns takes are each field's index in the column table.
std::vector<int> tagsOf(const ColumnTable& t, std::initializer_list<QStringView> fields)
{
    std::vector<int> tags;
    for (QStringView f : fields) tags.push_back(t.indexOf(f));
    return tags;
}

// Address has no source field, so it is empty. payments_id 3 shows its looked-up name, 99 shows
// the raw value and NULL shows nothing. last_ton_date keeps only the date ("2024-03-02 15:00:00"
// becomes "2024-03-02"). buildtime pads a date-only value to 00:00:00 and shows a zero datetime as
// empty.
TEST(FillRules, CodesDatesRowDataAndMissingFields)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    // Reordered and partial, with a column the source does not have (address).
    m.setColumns(t, tagsOf(t, {u"switch_status", u"name", u"is_check", u"last_ton_date", u"buildtime", u"address",
                               u"payments_id"}));
    FillOptions o;
    o.dataField = u"id"_s;
    o.lookups[kPriceSchemeIdKind] = {{3, u"居民用水"_s}};
    ASSERT_EQ(m.fillFrom(customerPage(), o), 3);

    const QStringList expect[] = {
        {u"开启"_s, u"李四"_s, u"否"_s, u"2024-03-01"_s, u"2024-03-01 08:09:10"_s, QString(), u"居民用水"_s},
        {u"关闭"_s, u"Ann"_s, u"是"_s, QString(), QString(), QString(), QString()},
        {u"关闭"_s, u"bob"_s, u"否"_s, u"2024-03-02"_s, u"2024-01-02 00:00:00"_s, QString(), u"99"_s},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            EXPECT_EQ(m.text(r, c), expect[r][c]) << "row " << r << " column " << c;

    // The integer stays with the coded cell; NULL shows the text of 0 and keeps none.
    EXPECT_EQ(m.codeValue(0, 0), 2);
    EXPECT_EQ(m.codeValue(1, 0), 5);
    EXPECT_EQ(m.codeValue(2, 0), kNoCode);
    EXPECT_EQ(m.codeValue(0, 2), kNoCode);
    EXPECT_FALSE(m.data(m.index(0, 2), ColumnTableModel::CodeValueRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), ColumnTableModel::CodeValueRole).toLongLong(), 5);
    EXPECT_EQ(m.codeValue(0, 1), kNoCode); // not a coded column
    // rowData returns the row's dataField value (id). findRowData returns the row holding a value,
    // or -1.
    EXPECT_EQ(m.rowData(1), 12);
    EXPECT_EQ(m.findRowData(13), 2);
    EXPECT_EQ(m.findRowData(99), -1);
    // No online rule was set, so the cell has no online mark.
    EXPECT_FALSE(m.data(m.index(0, 0), ColumnTableModel::OnlineRole).isValid());
}

// The index column numbers rows from 1 and continues across appendFrom, so the fourth row shows 4.
TEST(FillRules, IndexColumnCountsAcrossAppends)
{
    const ColumnTable& t = hubColumns();
    ColumnTableModel m;
    m.setColumns(t, {0, 9});
    TableRows page({u"alias"_s});
    page.addRow({u"a"_s});
    page.addRow({u"b"_s});
    m.fillFrom(page, {});
    m.appendFrom(page, {});
    ASSERT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.text(0, 0), u"1"_s);
    EXPECT_EQ(m.text(3, 0), u"4"_s);
    EXPECT_EQ(m.text(3, 1), u"b"_s);
}

// In tons the value is divided by the rate, and the rate sets the decimals: 100 gives two, 1000
// three, 1 none and 3 one (10 / 3 is "3.3"). A rate of 0 acts as 100. In litres the value becomes
// value * 1000 / rate, truncated, so 1 with rate 3 gives 333.
TEST(FillRules, ReadingUnits)
{
    struct Case
    {
        qint64 value, rate;
        UnitDisplay units;
        QString text;
    };
    const Case cases[] = {
        {12345, 100, UnitDisplay::Tons, u"123.45"_s},   {5, 100, UnitDisplay::Tons, u"0.05"_s},
        {-150, 100, UnitDisplay::Tons, u"-1.50"_s},     {12345, 1000, UnitDisplay::Tons, u"12.345"_s},
        {7, 1, UnitDisplay::Tons, u"7"_s},              {10, 3, UnitDisplay::Tons, u"3.3"_s},
        {12345, 0, UnitDisplay::Tons, u"123.45"_s},     {12345, 100, UnitDisplay::Litres, u"123450"_s},
        {12345, 1000, UnitDisplay::Litres, u"12345"_s}, {1, 3, UnitDisplay::Litres, u"333"_s},
        {12345, 100, UnitDisplay::AsStored, u"12345"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatReading(c.value, c.rate, c.units), c.text) << c.value << "/" << c.rate;

    // Through the converter: each row's own rate, 100 where the row has none.
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    m.setColumns(t, tagsOf(t, {u"name", u"ton", u"last_ton", u"rssi"}));
    FillOptions o;
    o.units = UnitDisplay::Tons;
    m.appendFrom(customerPage(), o);
    EXPECT_EQ(m.text(0, 1), u"123.45"_s);
    // Row 12 uses its own rate of 1000: 7 / 1000 is 0.007. Row 13 has no rate, so 0 shows as 0.00
    // at the default 100.
    EXPECT_EQ(m.text(1, 1), u"0.007"_s);
    EXPECT_EQ(m.text(2, 1), u"0.00"_s);
    EXPECT_EQ(m.text(0, 2), u"120.00"_s);
    EXPECT_EQ(m.text(0, 3), u"9"_s); // not a reading: unchanged

    o.units = UnitDisplay::Litres;
    m.clear();
    m.appendFrom(customerPage(), o);
    EXPECT_EQ(m.text(0, 1), u"123450"_s);
    EXPECT_EQ(m.text(1, 1), u"7"_s);

    o.units = UnitDisplay::AsStored;
    m.clear();
    m.appendFrom(customerPage(), o);
    EXPECT_EQ(m.text(0, 1), u"12345"_s);

    // The litre flag changes only the reading header; the cells keep the units they were filled
    // with.
    m.setLitreTitles(true);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), u"水表读数(升)"_s);
}

TEST(FillRules, OnlineMarks)
{
    TableRows rows({u"node_updatetime"_s});
    for (const QString& s : {u"2024-05-10 12:00:00"_s, u"2024-05-09 12:00:01"_s, u"2024-05-09 12:00:00"_s,
                             u"2024-05-09 11:00:01"_s, u"2024-05-09 11:00:00"_s, u"2024-05-11 11:00:00"_s,
                             QString(), u"0000-00-00 00:00:00"_s})
        rows.addRow({s});
    const ColumnTable& t = meterColumns();
    // With now at 2024-05-10 12:00:00, a time exactly 1440 minutes or exactly 25 hours earlier is
    // offline, and one second later is online. A time after now counts as online. NULL and the
    // zero datetime are offline.
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0, 0));

    struct Case
    {
        OnlineRule rule;
        std::vector<int> marks;
    };
    const Case cases[] = {
        {OnlineRule::Within1440Minutes, {1, 1, 0, 0, 0, 1, 0, 0}},
        {OnlineRule::Within25Hours, {1, 1, 1, 1, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        FillOptions o;
        o.online = c.rule;
        o.now = now;
        const RowBatch b = RowConverter(t, t.allTags(), o).convert(rows);
        ASSERT_EQ(b.rows.size(), c.marks.size());
        for (size_t i = 0; i < c.marks.size(); ++i) EXPECT_EQ(b.rows[i].online, c.marks[i]) << "row " << i;
    }

    // The window's icons come back as the caption's decoration; other cells have none.
    ColumnTableModel m;
    m.setColumns(t, t.allTags());
    FillOptions o;
    o.online = OnlineRule::Within1440Minutes;
    o.now = now;
    m.fillFrom(rows, o);
    m.setOnlineDecorations(u"off"_s, u"on"_s);
    // Only column 0 carries the online icon, but OnlineRole answers for any cell of the row.
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DecorationRole).toString(), u"on"_s);
    EXPECT_EQ(m.data(m.index(2, 0), Qt::DecorationRole).toString(), u"off"_s);
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_EQ(m.data(m.index(0, 1), ColumnTableModel::OnlineRole).toInt(), 1);
    EXPECT_EQ(m.data(m.index(2, 3), Qt::ToolTipRole).toString(), u"3"_s);
    m.setIconTips(true);
    EXPECT_EQ(m.data(m.index(2, 3), Qt::ToolTipRole).toString(), u"  "_s); // three empty cells after the caption
}

// ---------------------------------------------------------------- model

TEST(ColumnModel, SortsByKindOfColumn)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    // Fatal reporting aborts the test as soon as a sort breaks the item-model contract.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setColumns(t, tagsOf(t, {u"name", u"rssi", u"switch_status", u"node_updatetime", u"ton"}));
    TableRows rows({u"name"_s, u"rssi"_s, u"switch_status"_s, u"node_updatetime"_s, u"ton"_s});
    rows.addRow({u"张三"_s, u"10"_s, u"1"_s, u"2024-05-10 09:00:00"_s, u"2.5"_s});
    rows.addRow({u"李四"_s, u"9"_s, u"2"_s, u"2023-12-31 23:59:59"_s, u"10"_s});
    rows.addRow({u"王五"_s, QString(), u"0"_s, QString(), u"-1"_s});
    rows.addRow({u"bob"_s, u"n/a"_s, QString(), u"2024-05-10 08:00:00"_s, u"x"_s});
    rows.addRow({u"Ann"_s, u"-3"_s, u"7"_s, u"2024-01-01"_s, u"0.5"_s});
    m.fillFrom(rows, {});

    auto column = [&m](int c) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) out << m.text(r, c);
        return out;
    };
    // Numbers numerically, an empty cell as 0, a text that is no number after them.
    m.sort(1);
    EXPECT_EQ(column(1), (QStringList{u"-3"_s, u""_s, u"9"_s, u"10"_s, u"n/a"_s}));
    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(1), (QStringList{u"n/a"_s, u"10"_s, u"9"_s, u""_s, u"-3"_s}));
    // Coded cells by their integer (NULL as 0, 7 shows 关闭 but sorts as 7).
    m.sort(2);
    // Ties keep the order left by the previous sort. bob (NULL, sorted as 0) stays ahead of 王五 (0)
    // because the descending rssi sort put bob first.
    EXPECT_EQ(column(0), (QStringList{u"bob"_s, u"王五"_s, u"张三"_s, u"李四"_s, u"Ann"_s}));
    m.setCodedSortByText(true);
    EXPECT_EQ(m.sortKind(2), ColumnTableModel::SortKind::Text);
    m.setCodedSortByText(false);
    // Dates as dates, empty first.
    m.sort(3);
    // 2024-01-01 is read as midnight, so Ann falls between 李四's 2023 date and the two 2024-05-10
    // times.
    EXPECT_EQ(column(0), (QStringList{u"王五"_s, u"李四"_s, u"Ann"_s, u"bob"_s, u"张三"_s}));
    // Readings as reals.
    m.sort(4);
    EXPECT_EQ(column(4), (QStringList{u"-1"_s, u"0.5"_s, u"2.5"_s, u"10"_s, u"x"_s}));

    // Text by the workstation's collation, ignoring case: pinyin order for
    // Chinese names (not code-point order 张 李 王), which puts Han first.
    const QLocale saved;
    // The default locale is restored right after the sort, so later code keeps the earlier
    // collation.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    m.sort(0);
    QLocale::setDefault(saved);
    EXPECT_EQ(column(0), (QStringList{u"李四"_s, u"王五"_s, u"张三"_s, u"Ann"_s, u"bob"_s}));
}

// Row i holds id i + 1 and rssi 200 - i. Ticking row 0, then rows 5 and 7, then inverting 7, 8 and
// 8 (the duplicate counts once) leaves ids 1, 6 and 9. After sorting by rssi those ids come in the
// order 9, 6, 1 (rssi 192, 194, 199).
TEST(ColumnModel, ChecksRemovalAndSelectionSurviveSorting)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setColumns(t, tagsOf(t, {u"name", u"rssi"}));
    TableRows rows({u"id"_s, u"name"_s, u"rssi"_s});
    for (int i = 0; i < 200; ++i) rows.addRow({QString::number(i + 1), u"n%1"_s.arg(i), QString::number(200 - i)});
    FillOptions o;
    o.dataField = u"id"_s;
    m.fillFrom(rows, o);

    m.setCheckable(true);
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    m.setRowsChecked({5, 7}, true);
    m.invertRows({7, 8, 8});
    EXPECT_EQ(m.checkedData(), (std::vector<qint64>{1, 6, 9}));

    QPersistentModelIndex kept = m.index(8, 1); // id 9, rssi 192
    m.sort(1);
    EXPECT_EQ(m.rowData(kept.row()), 9);
    EXPECT_EQ(m.text(kept.row(), 1), u"192"_s);
    EXPECT_EQ(m.checkedData(), (std::vector<qint64>{9, 6, 1}));

    m.invertAll();
    EXPECT_EQ(m.checkedRows().size(), 197u);
    // Scattered rows (a reset) and a few runs (row removals) both keep the rest in order.
    m.removeRowsAt(m.checkedRows());
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.rowData(0), 9);
    m.removeRowsAt({2, 0, 0, 17});
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.rowData(0), 6);

    m.fillFrom(rows, o);
    std::vector<int> even;
    for (int r = 0; r < 200; r += 2) even.push_back(r);
    // Removing the 100 even rows of a fresh fill leaves the odd rows, which hold ids 2 to 200.
    m.removeRowsAt(even);
    ASSERT_EQ(m.rowCount(), 100);
    EXPECT_EQ(m.rowData(0), 2);
    EXPECT_EQ(m.rowData(99), 200);
}

TEST(ColumnModel, RefreshRowKeepsPlaceAndCheck)
{
    const ColumnTable& t = hubColumns();
    ColumnTableModel m;
    m.setColumns(t, tagsOf(t, {u"index", u"alias", u"rssi"}));
    TableRows rows({u"id"_s, u"alias"_s, u"rssi"_s});
    rows.addRow({u"1"_s, u"a"_s, u"5"_s});
    rows.addRow({u"2"_s, u"b"_s, u"6"_s});
    FillOptions o;
    o.dataField = u"id"_s;
    m.fillFrom(rows, o);
    m.setCheckable(true);
    m.setChecked(1, true);
    TableRows fresh({u"id"_s, u"alias"_s, u"rssi"_s});
    fresh.addRow({u"2"_s, u"b2"_s, u"-1"_s});
    // The row is replaced from fresh row 0 but keeps its place, its tick and an index cell of 2. A
    // row number beyond the model returns false.
    ASSERT_TRUE(m.refreshRow(1, fresh, 0, o));
    EXPECT_EQ(m.text(1, 0), u"2"_s);
    EXPECT_EQ(m.text(1, 1), u"b2"_s);
    EXPECT_EQ(m.text(1, 2), u"-1"_s);
    EXPECT_TRUE(m.isChecked(1));
    EXPECT_FALSE(m.refreshRow(5, fresh, 0, o));
}

TEST(ColumnModel, StalePageCannotBreakTheModel)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    m.setColumns(t, t.allTags());
    // Rows converted for one column are appended to a model showing all 49. The missing cells must
    // read as empty and uncoded rather than fail.
    RowBatch old = RowConverter(t, {0}, {}).convert(customerPage());
    m.appendRows(std::move(old.rows));
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.text(0, 0), u"李四"_s);
    EXPECT_EQ(m.text(0, 48), QString());
    EXPECT_EQ(m.codeValue(0, 23), kNoCode);
}

TEST(ColumnSheet, VisibleColumnsAndRows)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    // The true argument turns on litre titles, so the reading header shows the litre title.
    m.setColumns(t, tagsOf(t, {u"ton", u"name"}), true);
    m.fillFrom(customerPage(), {});
    const exchange::ColumnTable cols = visibleSheetColumns(m);
    ASSERT_EQ(cols.size(), 2);
    EXPECT_EQ(cols[0].field, u"ton"_s);
    EXPECT_EQ(cols[0].title, u"水表读数(升)"_s);
    EXPECT_EQ(cols[0].type, 6);
    // Rows are exported in the order given, so row 2 (bob, ton 0) comes first. The column type of
    // the reading column is 6.
    const exchange::SheetTable s = toSheetTable(m, {2, 0});
    EXPECT_EQ(s.headers, (QStringList{u"水表读数(升)"_s, u"用户名称"_s}));
    ASSERT_EQ(s.rows.size(), 2);
    EXPECT_EQ(s.rows[0], (QStringList{u"0"_s, u"bob"_s}));
    ModelSheetRows src(m);
    EXPECT_EQ(src.columnNames(), (QStringList{u"ton"_s, u"name"_s}));
    QStringList cells;
    int n = 0;
    while (src.next(cells)) ++n;
    EXPECT_EQ(n, 3);
    // sheetColumns covers every column in the table, 49 here.
    EXPECT_EQ(sheetColumns(t).size(), 49);
}

} // namespace

TEST(ListModelDrag, OffersRowDataAndTickedRowsUnderTheDragType)
{
    const ColumnTable& t = customerColumns();
    ColumnTableModel m;
    m.setColumns(t, tagsOf(t, {u"name"}));
    FillOptions o;
    o.dataField = u"id"_s;
    ASSERT_EQ(m.fillFrom(customerPage(), o), 3);
    const QString type = u"application/x-tarn-customer-ids"_s;
    m.setDragMimeType(type);
    EXPECT_TRUE(m.mimeTypes().contains(type));

    // The grabbed rows' ids travel in row order, each followed by a newline, whatever order the
    // indexes were passed in.
    std::unique_ptr<QMimeData> dragged(m.mimeData({m.index(1, 0), m.index(0, 0)}));
    EXPECT_EQ(dragged->data(type), QByteArray("11\n12\n"));

    // Multi-select: the ticked rows travel, whichever row was grabbed.
    m.setCheckable(true);
    // Once rows are checkable, the drag type carries only the ticked ids, while rowDataMimeType
    // still carries the grabbed row's id.
    m.setChecked(2, true);
    dragged.reset(m.mimeData({m.index(0, 0)}));
    EXPECT_EQ(dragged->data(type), QByteArray("13\n"));
    EXPECT_EQ(dragged->data(ColumnTableModel::rowDataMimeType()), QByteArray("11\n"));
    // Nothing ticked: no customer travels (the drop says none is chosen).
    m.setChecked(2, false);
    dragged.reset(m.mimeData({m.index(0, 0)}));
    // With nothing ticked the format is still offered, but its data is empty.
    EXPECT_TRUE(dragged->hasFormat(type));
    EXPECT_EQ(dragged->data(type), QByteArray());
}
