#pragma once
// The usage statistics of "用水统计" (TFrmUseWaterTotal): one table entry per
// mode (`currentitem`) saying which command opens it, what node or customer
// it needs, its caption, column table, default period and chart series; the
// statement of each mode; and the query that turns a statement's rows into
// list rows and chart points on a worker thread.
//
// Figures are computed by the server. Where several meters are summed their
// use is divided by each meter's own rate before the sum, so meters of
// different rates add up to true tons. The daily table's `usedate` is a date:
// a period takes it as "between start and end" (start = end is one day); the
// reporting time `node_updatetime` takes the whole end day and nothing after.
//
// Other subsystems add their modes (the purchase totals, 40 to 42) with
// addStatsMode() and a statement builder of their own.
#include "records/period.h"
#include "shell/columns.h"
#include "shell/rowconverter.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDM_TWO;

namespace records {

// ---------------------------------------------------------------- chart data

// A chart as the window draws it: series 0 bars, series 1 an optional line,
// both over the same category labels (one point per result row, in row order).
struct ChartPoint
{
    QString label;
    double value = 0; // for drawing only; the list holds the exact figures
    int color = -1;   // 0x00BBGGRR of this bar; -1: the series' colour
};
struct ChartSeries
{
    QString title;
    int color = 0xFF0000; // 0x00BBGGRR, as gtotalcolor is stored
    std::vector<ChartPoint> points;
};
struct ChartData
{
    ChartSeries bars;
    std::optional<ChartSeries> line; // shown (with the legend) only when set
    bool legend = false;
    bool isEmpty() const { return bars.points.empty() && (!line || line->points.empty()); }
};

// How a point takes its label and value from a row.
enum class LabelKind : quint8 {
    MonthDay, // a date field shown "MM-dd"
    Text,     // the field's text (names, addresses, year-months)
};
enum class ValueKind : quint8 {
    Whole, // the field read as an integer (rounded half away from zero)
    Real,  // the field as a decimal number
};
struct SeriesSpec
{
    QStringView title;
    QStringView labelField;
    LabelKind label = LabelKind::Text;
    QStringView valueField;
    ValueKind value = ValueKind::Whole;
};

// The colours of the comparisons: the configured colour and its two shifts
// (the configured integer plus 255 and plus 510).
inline int shiftedColor(int tcolor, int steps) { return tcolor + 255 * steps; }

// ---------------------------------------------------------------- the mode table

// What a mode needs from the main window.
enum class StatsNeed : quint8 {
    Nothing,
    Node,     // a node of the area tree at one of `levels`
    Customer, // the selected customer
};

// What the statement of a mode gets.
struct StatsInput
{
    DayPeriod period;
    int level = -1;          // area tree: 0 root, 1 area (building 0: "未分小区"), 2 block
    qint64 buildingId = 0;
    qint64 houseId = 0;
    qint64 customerId = 0;
    bool selfArea = false;   // ActSelfAreaValidPercent (one total row)
    QString customerView;    // the session's customer view (a checked name)
    QString nodeText;        // the tree node's label (captions)
};
using StatsSqlBuilder = std::function<QString(const StatsInput&)>;

struct StatsMode
{
    int item = 0;
    QStringView caption;        // fixed caption, or the suffix after the node text when `captionAfterNode`
    bool captionAfterNode = false;
    StatsNeed need = StatsNeed::Nothing;
    const shell::ColumnTable& (*columns)() = nullptr;
    DayPeriod (*defaultPeriod)(const QDate& today) = nullptr;
    SeriesSpec bars;
    std::optional<SeriesSpec> line; // with a legend
    StatsSqlBuilder sql;
    QString (*captionFor)(const StatsInput&) = nullptr; // when the caption depends on the action
};

// The entry of a mode; null when none.
const StatsMode* findStatsMode(int item);
// Adds a mode or replaces the entry of the same item (user-interface thread).
void addStatsMode(StatsMode mode);
QList<int> statsModeItems();

inline constexpr int kDayTotalAllItem = 0;
inline constexpr int kDayTotalAreaItem = 1;
inline constexpr int kDayTotalBlockItem = 2;
inline constexpr int kMeterDaysItem = 3;
inline constexpr int kMasterMetersItem = 4;
inline constexpr int kAreaTotalItem = 5;
inline constexpr int kBlockTotalItem = 6;
inline constexpr int kBlockMetersItem = 7;
inline constexpr int kCustomerMonthsItem = 9;
inline constexpr int kShareAllItem = 31;
inline constexpr int kShareAreaItem = 32;

// Default periods of the statistics (from the day the window shows).
DayPeriod lastMonthToYesterday(const QDate& today);   // yesterday − 1 month … yesterday
DayPeriod lastYearToYesterday(const QDate& today);    // yesterday − 12 months … yesterday
DayPeriod threeDaysAgoToTomorrow(const QDate& today); // today − 3 days … today + 1 day
DayPeriod lastWeekToYesterday(const QDate& today);    // yesterday − 7 days … yesterday

// The statistics commands and the mode each opens for the selected node or
// customer. An empty `message` and item ≥ 0: open that mode; otherwise the
// message says what is missing ("未选择用户", "请选择小区!").
enum class StatsAction : quint8 {
    DayTotal,          // ActDayTotal
    UseWater,          // ActUseWater (the customer, or the master meters without one)
    WaterDetail,       // ActWaterDetail (the customer's days)
    AreaTotal,         // ActAreaTotal
    CustMonthTotal,    // ActCustMonthTotal
    SonAreaValidPercent,
    SelfAreaValidPercent,
};
struct StatsChoice
{
    int item = -1;
    QString message;
};
StatsChoice chooseStatsMode(StatsAction action, int level, qint64 customerId);
// The window caption of a mode for the input.
QString statsCaption(const StatsMode& mode, const StatsInput& in);

// ---------------------------------------------------------------- running a mode

// The chart of a result: one point per row in row order, as the mode says.
ChartData statsChart(const StatsMode& mode, const shell::RowSource& rows, int tcolor);

struct StatsResult
{
    int code = 0; // rows (> 0), 0 none, -1 failed statement, -2 unreachable
    std::vector<shell::ListRow> rows;
    ChartData chart;
};
// Runs a statement and converts its rows for the list and the chart (any thread).
StatsResult runStats(TDM_TWO& dm, const QString& sqlText, const StatsMode& mode,
                     const shell::RowConverter& converter, int tcolor);

// The figures a column sums to (comparison bars): exact ten-thousandths of
// the numbers the server gave; an empty or NULL cell counts 0.
qint64 columnSum(const shell::RowSource& rows, QStringView field);

// ---------------------------------------------------------------- comparisons

// "小区对比统计" by meter type: meters of type 0 (ordinary), 1 (master) or
// 2 (other) with their use over the period; areaId 0: every area.
QString meterTypeSql(int meterType, qint64 areaId, const DayPeriod& period);
// A master meter (customer id) against its related meters, per meter.
QString masterMeterSql(qint64 masterId, const DayPeriod& period);
QString relatedMetersSql(qint64 masterId, const DayPeriod& period);
// The same per day ("按日比较").
QString masterDaysSql(qint64 masterId, const DayPeriod& period);
QString relatedDaysSql(qint64 masterId, const DayPeriod& period);
// One list of a comparison: its rows and the exact sum of its tons (ten-thousandths).
struct ComparisonList
{
    int code = 0; // as StatsResult::code
    std::vector<shell::ListRow> rows;
    qint64 tonsSum = 0;
};
// Runs one comparison statement (any thread).
ComparisonList runComparisonList(TDM_TWO& dm, const QString& sqlText, const shell::RowConverter& converter);
// The by-type comparison: lists by meter type (0 ordinary, 1 master, 2 other)
// and the bars "小区总表", "小区其他表", "小区普通表" of their sums.
struct TypeComparison
{
    ComparisonList lists[3];
    ChartData chart;
    bool failed() const;
};
TypeComparison runTypeComparison(TDM_TWO& dm, qint64 areaId, const DayPeriod& period,
                                 const shell::RowConverter& converter, int tcolor);
// A bar series of single bars with colours of their own; values are sums in ten-thousandths.
ChartData sumBars(const QList<std::pair<QString, qint64>>& sums, const QList<int>& colors);

// A master meter against its related meters ("关联汇总对比"). Without
// `byDay`: the related list (lists[0], "普通表汇总") and the master's
// (lists[1], "小区总表汇总") with the bars "总表" and "关联表" of their sums;
// with it only the chart, per day (dayComparison).
struct MasterComparison
{
    ComparisonList lists[2];
    ChartData chart;
    bool byDay = false;
    bool failed() const { return lists[0].code < 0 || lists[1].code < 0; }
};
MasterComparison runMasterComparison(TDM_TWO& dm, qint64 masterId, const DayPeriod& period, bool byDay,
                                     const shell::RowConverter& converter, int tcolor);

// The per-day comparison merged on the day: master bars and related line
// over every day either side has, in date order, 0 for a day one side lacks.
ChartData dayComparison(const shell::RowSource& master, const shell::RowSource& related, int tcolor);

} // namespace records
