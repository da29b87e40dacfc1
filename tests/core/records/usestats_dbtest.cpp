// The usage statistics against the database on the statistics fixture: each
// mode's figures against the hand-computed ones (mixed rates, areas and
// blocks without a name, master meters, NULL starts, stopped days, the day
// after the period), the reporting shares, the comparisons and the charts.
#include "core/records/recordsdb.h"
#include "core/records/statsfixture.h"
#include "records/intervaluse.h"
#include "records/logloader.h"
#include "records/usestats.h"

using namespace Qt::StringLiterals;
using namespace records;
using namespace statsfixture;

namespace {

const QString kAlias = u"statsdb"_s;
const QString kSchema = u"tarn_statsdb"_s;
constexpr int kCompany = 8153;
constexpr quint64 kMacBase = 8153000000ULL;
constexpr int kColor = 0xFF0000;

const DayPeriod kWeek{QDate(2031, 3, 1), QDate(2031, 3, 7)};

// A result as rows of "field=value" texts for the named fields.
using Rows = QList<QStringList>;

class UseStatsDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(kAlias, kCompany, {}, &err)) << err.toStdString();
        ASSERT_TRUE(testdb::rootExec(statsFixtureCleanupSql(kMacBase) + statsFixtureSql(kMacBase, kCompany), &err,
                                     kSchema))
            << err.toStdString();
    }
    static void TearDownTestSuite() { testdb::rootExec(statsFixtureCleanupSql(kMacBase), nullptr, kSchema); }

    void SetUp() override { dm = recordstest::operatorSession(dir.path(), kAlias, kCompany); }

    StatsInput input(int level, qint64 building = 0, qint64 house = 0, DayPeriod p = kWeek)
    {
        StatsInput in;
        in.period = p;
        in.level = level;
        in.buildingId = building;
        in.houseId = house;
        in.customerView = u"customer_info_check"_s;
        in.nodeText = u"节点"_s;
        return in;
    }

    // The fields of every row of a mode's result, numbers as exact ten-thousandths.
    Rows run(int item, const StatsInput& in, const QStringList& fields)
    {
        const StatsMode* mode = findStatsMode(item);
        EXPECT_NE(mode, nullptr);
        if (!mode) return {};
        Query q;
        const int n = dm->openRecord(q, mode->sql(in));
        EXPECT_GE(n, 0) << mode->sql(in).toStdString();
        Rows out;
        const db::ResultSet& rs = q.result();
        for (int r = 0; r < qMax(n, 0); ++r) {
            QStringList row;
            for (const QString& f : fields) {
                const int c = rs.columnIndex(f);
                EXPECT_GE(c, 0) << f.toStdString();
                const QString t = rs.isNull(r, c) ? u"NULL"_s : rs.text(r, c);
                qint64 v = 0;
                row << (f != u"name" && f != u"usedate" && parseTenThousandths(t, &v) ? tenThousandthsText(v) : t);
            }
            out << row;
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
};

Rows sortedRows(Rows r)
{
    std::sort(r.begin(), r.end());
    return r;
}

// ---------------------------------------------------------------- day totals

TEST_F(UseStatsDb, DayTotalsAddEachMetersTonsAtItsOwnRate)
{
    const QStringList f{u"usedate"_s, u"tons"_s, u"counts"_s};
    // Whole company: the daily fixture (17.40 t a day, 21.40 on the 4th; 11 meters, 10 on the 4th)
    // plus 121 (2 t at rate 1000), 122, 123, 124/125 on the 2nd, the master, the other meter.
    EXPECT_EQ(run(kDayTotalAllItem, input(0), f),
              (Rows{{u"2031-03-01"_s, u"32.40"_s, u"16.00"_s},
                    {u"2031-03-02"_s, u"39.40"_s, u"18.00"_s},
                    {u"2031-03-03"_s, u"33.90"_s, u"16.00"_s}, // NULL start counts from 0; ifstop 2 left out
                    {u"2031-03-04"_s, u"34.90"_s, u"14.00"_s},
                    {u"2031-03-05"_s, u"20.90"_s, u"14.00"_s},
                    {u"2031-03-06"_s, u"30.90"_s, u"15.00"_s},
                    {u"2031-03-07"_s, u"30.90"_s, u"15.00"_s}}));
    EXPECT_EQ(run(kDayTotalAreaItem, input(1, kAreaTwo), f),
              (Rows{{u"2031-03-01"_s, u"15.00"_s, u"5.00"_s},
                    {u"2031-03-02"_s, u"15.00"_s, u"5.00"_s},
                    {u"2031-03-03"_s, u"16.50"_s, u"5.00"_s},
                    {u"2031-03-04"_s, u"13.50"_s, u"4.00"_s},
                    {u"2031-03-05"_s, u"3.50"_s, u"3.00"_s},
                    {u"2031-03-06"_s, u"13.50"_s, u"4.00"_s},
                    {u"2031-03-07"_s, u"13.50"_s, u"4.00"_s}}));
    EXPECT_EQ(run(kDayTotalBlockItem, input(2, kAreaTwo, kBlockOne, {QDate(2031, 3, 3), QDate(2031, 3, 5)}), f),
              (Rows{{u"2031-03-03"_s, u"15.50"_s, u"4.00"_s},
                    {u"2031-03-04"_s, u"12.50"_s, u"3.00"_s},
                    {u"2031-03-05"_s, u"2.50"_s, u"2.00"_s}}));
    // "未分小区" (area id 0 and below together).
    EXPECT_EQ(run(kDayTotalAreaItem, input(1, 0), f), (Rows{{u"2031-03-02"_s, u"7.00"_s, u"2.00"_s}}));
    // Start = end is that day only; the day after the end is never in.
    const DayPeriod fifth{QDate(2031, 3, 5), QDate(2031, 3, 5)};
    EXPECT_EQ(run(kDayTotalAllItem, input(0, 0, 0, fifth), f), (Rows{{u"2031-03-05"_s, u"20.90"_s, u"14.00"_s}}));
    EXPECT_EQ(run(kDayTotalAllItem, input(0, 0, 0, {QDate(2031, 3, 7), QDate(2031, 3, 1)}), f), Rows{});
}

// ---------------------------------------------------------------- meters, areas, blocks

TEST_F(UseStatsDb, PerMeterAreaAndBlockFigures)
{
    // One meter's days: NULL start counts from 0.
    StatsInput one = input(-1);
    one.customerId = kHundred;
    EXPECT_EQ(run(kMeterDaysItem, one, {u"usedate"_s, u"tons"_s, u"startton"_s}),
              (Rows{{u"2031-03-01"_s, u"1.50"_s, u"100.00"_s},
                    {u"2031-03-02"_s, u"1.50"_s, u"250.00"_s},
                    {u"2031-03-03"_s, u"3.00"_s, u"0.00"_s}}));
    // Master meters only (126 has no row on the 5th).
    EXPECT_EQ(run(kMasterMetersItem, input(-1), {u"name"_s, u"tons"_s}), (Rows{{u"总表"_s, u"60.00"_s}}));

    // Areas: master meters left out; area ids -1 and 0 are one "未分小区" row.
    StatsInput all = input(0);
    all.customerView = u"customer_info"_s;
    EXPECT_EQ(sortedRows(run(kAreaTotalItem, all, {u"name"_s, u"tons"_s, u"counts"_s})),
              sortedRows({{u"日表小区"_s, u"125.80"_s, u"11.00"_s},
                          {u"统计二区"_s, u"30.50"_s, u"4.00"_s},
                          {u"未分小区"_s, u"7.00"_s, u"2.00"_s}}));
    // The accepted-areas view has no customer without an area.
    EXPECT_EQ(run(kAreaTotalItem, input(0), {u"name"_s}).size(), 2);
    // Blocks of area 2: the customer without a block under "未分楼栋".
    EXPECT_EQ(sortedRows(run(kBlockTotalItem, input(1, kAreaTwo), {u"name"_s, u"tons"_s, u"counts"_s})),
              sortedRows({{u"一栋"_s, u"23.50"_s, u"3.00"_s}, {u"未分楼栋"_s, u"7.00"_s, u"1.00"_s}}));
    // Meters of block 21, the master left out.
    EXPECT_EQ(sortedRows(run(kBlockMetersItem, input(2, kAreaTwo, kBlockOne), {u"name"_s, u"tons"_s})),
              sortedRows({{u"千倍甲"_s, u"14.00"_s}, {u"百倍乙"_s, u"6.00"_s}, {u"其他表"_s, u"3.50"_s}}));
}

TEST_F(UseStatsDb, MonthsScaleByRate1OverRateAndCountStoppedDays)
{
    const QStringList f{u"yearmonth"_s, u"minton"_s, u"maxton"_s, u"tons"_s};
    StatsInput in = input(-1, 0, 0, {QDate(2031, 2, 1), QDate(2031, 3, 31)});
    in.customerId = kThousand; // rate 1000, rate1 10: readings × 0.01
    EXPECT_EQ(run(kCustomerMonthsItem, in, f),
              (Rows{{u"203102.00"_s, u"90.00"_s, u"100.00"_s, u"10.00"_s},
                    {u"203103.00"_s, u"100.00"_s, u"330.00"_s, u"230.00"_s}}));
    in.customerId = kNoArea; // the stopped day counts here
    EXPECT_EQ(run(kCustomerMonthsItem, in, f), (Rows{{u"203103.00"_s, u"0.00"_s, u"12.00"_s, u"12.00"_s}}));
}

// ---------------------------------------------------------------- reporting share

TEST_F(UseStatsDb, ReportingSharesCountEachSideOnItsOwn)
{
    const QStringList f{u"name"_s, u"totalpersons"_s, u"validpersons"_s, u"validpercent"_s};
    const DayPeriod tenth{QDate(2031, 3, 10), QDate(2031, 3, 10)};
    const DayPeriod seventh{QDate(2031, 3, 7), QDate(2031, 3, 7)};
    StatsInput in = input(0, 0, 0, tenth);
    EXPECT_EQ(sortedRows(run(kShareAllItem, in, f)),
              sortedRows({{u"日表小区"_s, u"11.00"_s, u"0.00"_s, u"0.00"_s},
                          {u"统计二区"_s, u"5.00"_s, u"3.00"_s, u"60.00"_s}}));
    // One "all" row, though the first customer (area 1) and the first reporting one (area 2) differ.
    in.selfArea = true;
    EXPECT_EQ(run(kShareAllItem, in, f), (Rows{{u"all"_s, u"16.00"_s, u"3.00"_s, u"18.75"_s}}));
    in.period = seventh;
    EXPECT_EQ(run(kShareAllItem, in, f), (Rows{{u"all"_s, u"16.00"_s, u"10.00"_s, u"62.50"_s}}));

    // Per block of area 2 (the block-less customer's name is NULL), the area as one row, one block.
    in = input(1, kAreaTwo, 0, tenth);
    EXPECT_EQ(sortedRows(run(kShareAreaItem, in, f)),
              sortedRows({{u"NULL"_s, u"1.00"_s, u"0.00"_s, u"0.00"_s},
                          {u"一栋"_s, u"4.00"_s, u"3.00"_s, u"75.00"_s}}));
    in.selfArea = true;
    EXPECT_EQ(run(kShareAreaItem, in, f), (Rows{{u"统计二区"_s, u"5.00"_s, u"3.00"_s, u"60.00"_s}}));
    in = input(2, kAreaTwo, kBlockOne, tenth);
    in.selfArea = true;
    EXPECT_EQ(run(kShareAreaItem, in, f), (Rows{{u"一栋"_s, u"4.00"_s, u"3.00"_s, u"75.00"_s}}));
}

// ---------------------------------------------------------------- list and chart

TEST_F(UseStatsDb, RunFillsListRowsAndOneChartPointPerRow)
{
    const StatsMode* mode = findStatsMode(kDayTotalAreaItem);
    shell::ColumnTableModel model;
    model.setColumns(mode->columns(), mode->columns().allTags());
    const StatsResult r = runStats(*dm, mode->sql(input(1, kAreaTwo)), *mode, model.converter({}), kColor);
    ASSERT_EQ(r.code, 7);
    ASSERT_EQ(r.rows.size(), 7u);
    EXPECT_EQ(r.rows[2].cell(0), u"3"); // the running number
    ASSERT_EQ(r.chart.bars.points.size(), 7u);
    EXPECT_EQ(r.chart.bars.title, u"用水量"_s);
    EXPECT_EQ(r.chart.bars.points[0].label, u"03-01"_s);
    EXPECT_EQ(r.chart.bars.points[2].value, 17); // 16.5 read as a whole number
    EXPECT_FALSE(r.chart.line.has_value());
    EXPECT_FALSE(r.chart.legend);

    // One meter's days are real values.
    const StatsMode* days = findStatsMode(kMeterDaysItem);
    StatsInput one = input(-1);
    one.customerId = kHundred;
    const StatsResult d = runStats(*dm, days->sql(one), *days, model.converter({}), kColor);
    ASSERT_EQ(d.chart.bars.points.size(), 3u);
    EXPECT_DOUBLE_EQ(d.chart.bars.points[0].value, 1.5);

    // A failed statement and an empty period are told apart.
    EXPECT_EQ(runStats(*dm, u"select nonsense from nowhere"_s, *mode, model.converter({}), kColor).code, -1);
    const StatsResult none = runStats(*dm, mode->sql(input(1, kAreaTwo, 0, {QDate(2030, 1, 1), QDate(2030, 1, 2)})),
                                      *mode, model.converter({}), kColor);
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(none.chart.isEmpty());
}

// ---------------------------------------------------------------- comparisons

TEST_F(UseStatsDb, ComparisonBarsAreTheListSums)
{
    auto sumOf = [this](const QString& text) {
        Query q;
        EXPECT_GE(dm->openRecord(q, text), 0) << text.toStdString();
        return tenThousandthsText(columnSum(shell::ResultSetRows(q.result()), u"tons"));
    };
    EXPECT_EQ(sumOf(meterTypeSql(0, kAreaTwo, kWeek)), u"27.00"_s);
    EXPECT_EQ(sumOf(meterTypeSql(1, kAreaTwo, kWeek)), u"60.00"_s);
    EXPECT_EQ(sumOf(meterTypeSql(2, kAreaTwo, kWeek)), u"3.50"_s);
    // Every area: the daily fixture's 125.80 t, 27 t of area 2, 5 + 2 t without an area.
    EXPECT_EQ(sumOf(meterTypeSql(0, 0, kWeek)), u"159.80"_s);
    EXPECT_EQ(sumOf(masterMeterSql(kMaster, kWeek)), u"60.00"_s);
    EXPECT_EQ(sumOf(relatedMetersSql(kMaster, kWeek)), u"20.00"_s);
    EXPECT_EQ(sumOf(meterTypeSql(1, kAreaTwo, {QDate(2030, 1, 1), QDate(2030, 1, 2)})), u"0.00"_s);

    shell::ColumnTableModel model;
    model.setColumns(shell::statsMeterColumns(), shell::statsMeterColumns().allTags());
    const MasterComparison m = runMasterComparison(*dm, kMaster, kWeek, false, model.converter({}), kColor);
    EXPECT_EQ(m.lists[0].rows.size(), 2u); // related
    EXPECT_EQ(m.lists[1].rows.size(), 1u); // master
    ASSERT_EQ(m.chart.bars.points.size(), 2u);
    EXPECT_EQ(m.chart.bars.points[0].label, u"总表"_s);
    EXPECT_EQ(m.chart.bars.points[0].value, 60);
    EXPECT_EQ(m.chart.bars.points[1].label, u"关联表"_s);
    EXPECT_EQ(m.chart.bars.points[1].value, 20);
    EXPECT_EQ(m.chart.bars.points[1].color, kColor + 510);
    EXPECT_FALSE(m.chart.line.has_value());
}

TEST_F(UseStatsDb, TypeComparisonDrawsTheThreeListSumsInTheirColours)
{
    shell::ColumnTableModel model;
    model.setColumns(shell::statsMeterColumns(), shell::statsMeterColumns().allTags());
    const TypeComparison t = runTypeComparison(*dm, kAreaTwo, kWeek, model.converter({}), kColor);
    EXPECT_FALSE(t.failed());
    EXPECT_EQ(t.lists[0].rows.size(), 3u);
    EXPECT_EQ(t.lists[1].rows.size(), 1u);
    EXPECT_EQ(t.lists[2].rows.size(), 1u);
    ASSERT_EQ(t.chart.bars.points.size(), 3u);
    const ChartPoint* p = t.chart.bars.points.data();
    EXPECT_EQ(p[0].label, u"小区总表"_s);
    EXPECT_EQ(p[0].value, 60);
    EXPECT_EQ(p[0].color, kColor);
    EXPECT_EQ(p[1].label, u"小区其他表"_s);
    EXPECT_EQ(p[1].value, 3.5);
    EXPECT_EQ(p[1].color, kColor + 255);
    EXPECT_EQ(p[2].label, u"小区普通表"_s);
    EXPECT_EQ(p[2].value, 27);
    EXPECT_EQ(p[2].color, kColor + 510);
    // No rows: the bars stay, at 0.
    const TypeComparison none =
        runTypeComparison(*dm, kAreaTwo, {QDate(2030, 1, 1), QDate(2030, 1, 2)}, model.converter({}), kColor);
    ASSERT_EQ(none.chart.bars.points.size(), 3u);
    for (const ChartPoint& q : none.chart.bars.points) EXPECT_EQ(q.value, 0);
}

TEST_F(UseStatsDb, PerDayComparisonIsAlignedByDate)
{
    Query m, r;
    ASSERT_GT(dm->openRecord(m, masterDaysSql(kMaster, kWeek)), 0);
    ASSERT_GT(dm->openRecord(r, relatedDaysSql(kMaster, kWeek)), 0);
    const ChartData c = dayComparison(shell::ResultSetRows(m.result()), shell::ResultSetRows(r.result()), kColor);
    ASSERT_TRUE(c.line.has_value());
    QStringList labels;
    std::vector<double> bars, line;
    for (size_t i = 0; i < c.bars.points.size(); ++i) {
        labels << c.bars.points[i].label;
        bars.push_back(c.bars.points[i].value);
        line.push_back(c.line->points[i].value);
        EXPECT_EQ(c.line->points[i].label, c.bars.points[i].label);
    }
    EXPECT_EQ(labels, (QStringList{u"03-01"_s, u"03-02"_s, u"03-03"_s, u"03-04"_s, u"03-05"_s, u"03-06"_s, u"03-07"_s}));
    EXPECT_EQ(bars, (std::vector<double>{10, 10, 10, 10, 0, 10, 10})); // no master row on the 5th
    EXPECT_EQ(line, (std::vector<double>{3.5, 3.5, 5, 2, 2, 2, 2}));
    EXPECT_EQ(c.bars.title, u"总表"_s);
    EXPECT_EQ(c.line->title, u"关联表"_s);
}

// ---------------------------------------------------------------- interval inspection

TEST_F(UseStatsDb, IntervalInspectionFindsMetersThatUsedAndThenStopped)
{
    auto ids = [this](const QString& p, const QString& d, const QString& t) {
        const IntervalQuery q = intervalQuery({QDate(2031, 4, 5), p, d, t});
        EXPECT_TRUE(q.refusal.isEmpty());
        shell::ColumnTableModel model;
        model.setColumns(shell::intervalUseColumns(), shell::intervalUseColumns().allTags());
        QMutex lock;
        LogLoader loader(*dm, lock);
        LogLoadRequest req;
        req.query = q.query;
        req.pageSize = 1; // one row a page: the order holds across pages
        req.fill.dataField = u"id"_s;
        const recordstest::Loaded l = recordstest::load(loader, model, req);
        EXPECT_TRUE(l.ended && l.ok);
        QList<qint64> out;
        for (int r = 0; r < model.rowCount(); ++r) out << model.rowData(r);
        return out;
    };
    // P = 3: 04-02 … 04-05 used at least T, 04-05 … 04-08 nothing (the 5th is in both).
    EXPECT_EQ(ids(u"3"_s, u"3"_s, u"3"_s), (QList<qint64>{131, 134}));
    EXPECT_EQ(ids(u"3"_s, u"3"_s, u"4"_s), (QList<qint64>{131}));
    // Unreadable: P 7, D 3, T 1.
    EXPECT_EQ(ids(u"x"_s, u""_s, u"?"_s), (QList<qint64>{131, 134}));
    EXPECT_EQ(intervalQuery({QDate(2031, 4, 5), u"2"_s, u"3"_s, u"3"_s}).refusal, u"提前日期必须大于三天"_s);
    EXPECT_EQ(importIdsText({3, 7, 9}), u"(3,7,9)"_s);
    EXPECT_EQ(importIdsText({}), QString());
}

} // namespace
