/*
 * Keeps the table of statistics modes, builds each mode's statement text, runs statements and
 * turns the rows into list rows and chart series. builtInModes fills a process-wide deque on the
 * first call of table(). findStatsMode, addStatsMode and statsModeItems each hold tableLock while
 * they walk it. The pointer findStatsMode returns points into that deque: push_back keeps existing
 * entries in place, but an addStatsMode for the same item overwrites the entry under it.
 * chooseStatsMode maps a command and tree level to an item, and statsCaption gives its caption.
 * runStats and the comparison runners send text through TDM_TWO::openRecord and shape what comes
 * back.
 */
#include "records/usestats.h"

#include "db/sql.h"
#include "mainwindow/lists.h"
#include "records/logloader.h"
#include "shell/cellformat.h"
#include "shell/dmtwo.h"
#include "shell/strings.h"

#include <QMap>
#include <algorithm>
#include <deque>
#include <mutex>

using namespace Qt::StringLiterals;

namespace records {

namespace {

// Messages that chooseStatsMode returns in StatsChoice::message when the command lacks a selected
// customer or a usable tree node.
const QString kNoCustomer = u"未选择用户"_s;
const QString kNoNode = u"请选择小区!"_s;

QString num(qint64 v) { return QString::number(v); }

// Areas of id 0 or below are "no area": one filter for all of them.
QString areaFilter(qint64 buildingId)
{
    // For example, id 5 gives " and building_id = 5", while 0 and -3 both give " and building_id
    // <= 0". Every fragment starts with " and", so it can follow any condition.
    return buildingId > 0 ? u" and building_id = "_s + num(buildingId) : u" and building_id <= 0"_s;
}

// `usedate` is a date column, so the period enters as an inclusive "between".
QString useDates(const StatsInput& in) { return dateRange(u"usedate", in.period); }
// The reporting time is a date-and-time column: the range runs to the midnight after the period's
// end.
QString reportTimes(const StatsInput& in) { return dateTimeRange(u"node_updatetime", in.period); }

// Daily rows joined to the customer table; `where` follows "where".
const QString kDayJoin = u" from tarn.meter_daylog inner join customer on (customer.watermeter_mac = "
                         u"tarn.meter_daylog.meter_macaddr)"_s;

// Use per day over many meters: each row divided by its own meter's rate.
QString dayTotalSql(const StatsInput& in, const QString& filter)
{
    // Each row is divided by its own rate before the day's sum. A NULL startton counts as 0.
    // `counts` is the number of daily rows on that day. `filter` is appended after the date range
    // and must begin with " and".
    return u"select sum((endton - ifnull(startton,0))/rate) as tons,count(meter_macaddr) as counts,usedate"_s +
           kDayJoin + u" where ifstop = 0 and"_s + useDates(in) + filter + u" group by usedate order by usedate"_s;
}

QString perMeterSql(const StatsInput& in, const QString& source, const QString& filter)
{
    // Rows are grouped per meter, so dividing the group's sum by `rate` uses that meter's single
    // rate. `source` is a table or view name joined in as text.
    return u"select sum(endton - ifnull(startton,0))/rate as tons,watermeter_logic,name,mobile,charge_id"
           u" from tarn.meter_daylog inner join "_s +
           source + u" on (tarn.meter_daylog.meter_macaddr = "_s + source + u".watermeter_mac) where ifstop = 0 and"_s +
           useDates(in) + filter + u" group by meter_macaddr"_s;
}

QString areaTotalSql(const StatsInput& in)
{
    // The inner query sums per meter, with greatest() folding every area id below 0 into 0. The
    // outer query adds meters per area, so `counts` is the meter count. Type-1 meters are
    // excluded.
    const QString v = in.customerView;
    // Every area id of 0 or below is one "未分小区" row.
    return u"select building_id,name,sum(tons) as tons,count(*) as counts from (select greatest(building_id,0) as "
           u"building_id,sum(endton - ifnull(startton,0))/rate as tons,ifnull(building_name,'未分小区') as name "
           u"from tarn.meter_daylog inner join "_s +
           v + u" on (tarn.meter_daylog.meter_macaddr = "_s + v + u".watermeter_mac) where ifstop = 0 and"_s +
           useDates(in) + u" and ifnull(metertype,0) <> 1 group by watermeter_mac) as a group by building_id"_s;
}

QString blockTotalSql(const StatsInput& in)
{
    const QString v = in.customerView;
    // Same two-level sum as the area totals, but per block within the node's area. areaFilter
    // limits it to one area, or to all areas of id 0 or below.
    return u"select house_id,name,sum(tons) as tons,count(*) as counts from (select house_id,sum(endton - "
           u"ifnull(startton,0))/rate as tons,ifnull(house_name,'未分楼栋') as name from tarn.meter_daylog inner join "_s +
           v + u" on (tarn.meter_daylog.meter_macaddr = "_s + v + u".watermeter_mac) where ifstop = 0 and"_s +
           useDates(in) + u" and ifnull(metertype,0) <> 1"_s + areaFilter(in.buildingId) +
           u" group by meter_macaddr) as a group by house_id"_s;
}

QString customerMonthsSql(const StatsInput& in)
{
    // Per year-month, `tons` is the month's largest endton minus its smallest startton, not a sum
    // of daily rows. All three figures are scaled by rate1/rate of the customer's row. The meter
    // is found by a subselect from the customer id.
    return u"select b.id,b.charge_id,b.watermeter_logic,b.name,a.yearmonth,a.minton*b.rate1/b.rate as minton,"
           u"a.maxton*b.rate1/b.rate as maxton,a.tons*b.rate1/b.rate as tons from customer as b inner join (SELECT "
           u"meter_macaddr,EXTRACT(YEAR_MONTH FROM usedate) as yearmonth,min(startton) as minton,max(endton) as maxton,"
           u"max(endton)-min(startton) as tons from tarn.meter_daylog where meter_macaddr = (select watermeter_mac "
           u"from customer where id = "_s +
           num(in.customerId) + u") and"_s + useDates(in) +
           u" group by EXTRACT(YEAR_MONTH FROM usedate)) as a on (a.meter_macaddr = b.watermeter_mac) "
           u"order by a.yearmonth"_s;
}

// validpercent is validpersons*100/totalpersons. ifnull turns a node with no reports in the period
// into 0 instead of NULL. Every statement below keeps only rows whose totalpersons is above 0.
const QString kShareColumns = u"a.totalpersons,ifnull(b.validpersons,0) as validpersons,"
                              u"ifnull(b.validpersons,0)*100/a.totalpersons as validpercent"_s;

QString shareSql(const StatsInput& in)
{
    const QString range = reportTimes(in);
    // Level 0 is the root. With selfArea it gives one row named 'all'. Otherwise it gives one row
    // per area, where the left join keeps areas that reported nothing.
    if (in.level == 0) {
        if (in.selfArea) // two counts of the whole view, side by side
            return u"select 'all' as name,"_s + kShareColumns +
                   u" from (select count(id) as totalpersons from customer_info_check) as a join (select count(id) "
                   u"as validpersons from customer_info_check where"_s +
                   range + u") as b where a.totalpersons > 0"_s;
        return u"select a.building_name as name,"_s + kShareColumns +
               u" from (select building_id,building_name,count(id) as totalpersons from customer_info_check group "
               u"by building_id) as a left join (select building_id,count(id) as validpersons from "
               u"customer_info_check where"_s +
               range + u" group by building_id) as b on (a.building_id = b.building_id) where a.totalpersons > 0"_s;
    }
    const QString area = num(in.buildingId);
    // A block with selfArea: one row for that block, with both counts limited to its house_id and
    // building_id.
    if (in.level == 2 && in.selfArea) {
        const QString where = u" house_id = "_s + num(in.houseId) + u" and building_id = "_s + area;
        return u"select a.house_name as name,"_s + kShareColumns +
               u" from (select house_id,house_name,count(id) as totalpersons from customer_info_check where"_s + where +
               u") as a left join (select house_id,count(id) as validpersons from customer_info_check where"_s + range +
               u" and"_s + where + u") as b on (a.house_id = b.house_id) where a.totalpersons > 0"_s;
    }
    // Any other level with selfArea gives one row for the area, named through a subselect on the
    // building table.
    if (in.selfArea) // the area's two counts side by side, under the area's name
        return u"select (select name from building where id = "_s + area + u") as name,"_s + kShareColumns +
               u" from (select count(id) as totalpersons from customer_info_check where building_id = "_s + area +
               u") as a join (select count(id) as validpersons from customer_info_check where"_s + range +
               u" and building_id = "_s + area + u") as b where a.totalpersons > 0"_s;
    // The remaining cases give one row per block of the area, left-joined so blocks without
    // reports show 0.
    return u"select a.house_name as name,"_s + kShareColumns +
           u" from (select house_id,house_name,count(id) as totalpersons from customer_info_check where building_id = "_s +
           area + u" group by house_id) as a left join (select house_id,count(id) as validpersons from "
                  u"customer_info_check where"_s +
           range + u" and building_id = "_s + area +
           u" group by house_id) as b on (a.house_id = b.house_id) where a.totalpersons > 0"_s;
}

// The suffix follows selfArea, so the two share commands get different captions for the same node.
QString shareCaption(const StatsInput& in)
{
    return in.nodeText + (in.selfArea ? u"_本区域有效用户比统计"_s : u"_子用户有效用户比统计"_s);
}

// Chart series shared by several modes: the label field, how it is shown, and the value field read
// as an integer.
constexpr SeriesSpec kUseByDay{u"用水量", u"usedate", LabelKind::MonthDay, u"tons", ValueKind::Whole};
constexpr SeriesSpec kUseByMeter{u"用水量", u"watermeter_logic", LabelKind::Text, u"tons", ValueKind::Whole};
constexpr SeriesSpec kUseByName{u"用水量", u"name", LabelKind::Text, u"tons", ValueKind::Whole};
constexpr SeriesSpec kShare{u"上传百分比", u"name", LabelKind::Text, u"validpercent", ValueKind::Whole};

std::deque<StatsMode> builtInModes()
{
    std::deque<StatsMode> m;
    // The caption views point at string literals, so they stay valid for the program's life. The
    // entry is moved into the deque.
    auto add = [&m](int item, QStringView caption, bool afterNode, StatsNeed need,
                    const shell::ColumnTable& (*columns)(), DayPeriod (*period)(const QDate&), SeriesSpec bars,
                    StatsSqlBuilder sql) {
        StatsMode s;
        s.item = item;
        s.caption = caption;
        s.captionAfterNode = afterNode;
        s.need = need;
        s.columns = columns;
        s.defaultPeriod = period;
        s.bars = bars;
        s.sql = std::move(sql);
        m.push_back(std::move(s));
    };
    using N = StatsNeed;
    // The three day-total modes differ only in the filter: none for the root, the area for level
    // 1, and the block for level 2.
    add(kDayTotalAllItem, u"_按日期用水统计", true, N::Node, shell::dayTotalColumns, lastMonthToYesterday, kUseByDay,
        [](const StatsInput& in) { return dayTotalSql(in, {}); });
    add(kDayTotalAreaItem, u"_按日期用水统计", true, N::Node, shell::dayTotalColumns, lastMonthToYesterday, kUseByDay,
        [](const StatsInput& in) { return dayTotalSql(in, areaFilter(in.buildingId)); });
    add(kDayTotalBlockItem, u"_按日期用水统计", true, N::Node, shell::dayTotalColumns, lastMonthToYesterday,
        kUseByDay, [](const StatsInput& in) { return dayTotalSql(in, u" and house_id = "_s + num(in.houseId)); });
    // Unlike the other modes, this one reads its values as decimals and takes its statement from
    // mainwindow::dayStatsSql.
    add(kMeterDaysItem, u"用水按日统计", false, N::Customer, shell::dayColumns, lastMonthToYesterday,
        {u"用水量", u"usedate", LabelKind::MonthDay, u"tons", ValueKind::Real}, [](const StatsInput& in) {
            return mainwindow::dayStatsSql(in.customerId, in.period.start, in.period.end);
        });
    // Master meters are the type-1 meters of the plain customer table, and this mode needs no
    // node.
    add(kMasterMetersItem, u"小区总表汇总", false, N::Nothing, shell::statsMeterColumns, lastMonthToYesterday,
        kUseByMeter, [](const StatsInput& in) { return perMeterSql(in, u"customer"_s, u" and metertype = 1"_s); });
    add(kAreaTotalItem, u"_用水按小区统计", true, N::Node, shell::statsAreaColumns, lastMonthToYesterday, kUseByName,
        areaTotalSql);
    add(kBlockTotalItem, u"_用水按楼栋统计", true, N::Node, shell::statsAreaColumns, lastMonthToYesterday, kUseByName,
        blockTotalSql);
    add(kBlockMetersItem, u"_用水按住户统计", true, N::Node, shell::statsMeterColumns, lastMonthToYesterday,
        kUseByMeter, [](const StatsInput& in) {
            return perMeterSql(in, in.customerView,
                               u" and ifnull(metertype,0) <> 1 and house_id = "_s + num(in.houseId));
        });
    add(kCustomerMonthsItem, u"用户用水月统计", false, N::Customer, shell::customerMonthColumns, lastYearToYesterday,
        {u"用水量", u"yearmonth", LabelKind::Text, u"tons", ValueKind::Whole}, customerMonthsSql);
    // Both share items get identical entries with an empty caption, because captionFor supplies
    // the caption from selfArea.
    for (int item : {kShareAllItem, kShareAreaItem}) {
        add(item, {}, true, N::Node, shell::reportingShareColumns, threeDaysAgoToTomorrow, kShare, shareSql);
        m.back().captionFor = shareCaption;
    }
    return m;
}

std::mutex& tableLock()
{
    // A function-local static is initialised once, and the language makes that first
    // initialisation thread-safe. The lock only guards the table's later use.
    static std::mutex m;
    return m;
}

std::deque<StatsMode>& table()
{
    // Built on the first call. table() does not lock by itself: every caller below takes tableLock
    // first.
    static std::deque<StatsMode> t = builtInModes();
    return t;
}

double pointValue(const shell::RowSource& rows, int row, int col, ValueKind kind)
{
    // A missing field (index -1) or a NULL cell gives 0, so every row still yields a point.
    if (col < 0 || rows.isNull(row, col)) return 0;
    const QString t = rows.text(row, col);
    if (kind == ValueKind::Whole) {
        qint64 v = 0;
        // Text that parseCellInt rejects also gives 0.
        return shell::parseCellInt(t, &v) ? double(v) : 0;
    }
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok); // the server's text: C notation whatever the workstation's
    return ok ? v : 0;
}

QString monthDay(const QString& text)
{
    shell::DbDateTime d;
    // Text that fails to parse, and the zero date, come back unchanged. Otherwise month 3, day 7
    // gives "03-07".
    if (!shell::parseDbDateTime(text, &d) || d.isZero()) return text;
    return u"%1-%2"_s.arg(d.mo, 2, 10, QChar(u'0')).arg(d.d, 2, 10, QChar(u'0'));
}

ChartSeries seriesOf(const SeriesSpec& spec, const shell::RowSource& rows, int color)
{
    ChartSeries s;
    s.title = spec.title.toString();
    s.color = color;
    // A missing label column leaves every label empty, and a missing value column makes every
    // value 0. There is one point per row either way.
    const int lc = rows.columnIndex(spec.labelField);
    const int vc = rows.columnIndex(spec.valueField);
    s.points.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        ChartPoint p;
        const QString label = lc >= 0 && !rows.isNull(r, lc) ? rows.text(r, lc) : QString();
        p.label = spec.label == LabelKind::MonthDay ? monthDay(label) : label;
        p.value = pointValue(rows, r, vc, spec.value);
        s.points.push_back(std::move(p));
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- periods

DayPeriod lastMonthToYesterday(const QDate& today)
{
    const QDate y = today.addDays(-1);
    // addMonths moves past days a month lacks to that month's last day. For example, a yesterday
    // on the 31st after a 30-day month starts on the 30th.
    return {y.addMonths(-1), y};
}

DayPeriod lastYearToYesterday(const QDate& today)
{
    const QDate y = today.addDays(-1);
    return {y.addMonths(-12), y};
}

// The share modes pass this through reportTimes, so their range ends at the midnight after
// tomorrow.
DayPeriod threeDaysAgoToTomorrow(const QDate& today) { return {today.addDays(-3), today.addDays(1)}; }

DayPeriod lastWeekToYesterday(const QDate& today)
{
    const QDate y = today.addDays(-1);
    // With the inclusive "between" of a date column this covers eight days, yesterday included.
    return {y.addDays(-7), y};
}

// ---------------------------------------------------------------- the table

const StatsMode* findStatsMode(int item)
{
    // A linear search under the lock. The returned pointer is used after the lock is released.
    std::lock_guard l(tableLock());
    for (const StatsMode& m : table())
        if (m.item == item) return &m;
    return nullptr;
}

void addStatsMode(StatsMode mode)
{
    std::lock_guard l(tableLock());
    // Replacing in place keeps each item at most once in the table. A new item goes to the end.
    for (StatsMode& m : table())
        if (m.item == mode.item) {
            m = std::move(mode);
            return;
        }
    table().push_back(std::move(mode));
}

QList<int> statsModeItems()
{
    std::lock_guard l(tableLock());
    QList<int> out;
    for (const StatsMode& m : table()) out << m.item;
    // The list is sorted ascending, whatever order the entries were added in.
    std::sort(out.begin(), out.end());
    return out;
}

StatsChoice chooseStatsMode(StatsAction action, int level, qint64 customerId)
{
    // `level` indexes the list. A level outside the list, or an entry of -1, gives the node
    // message. For example, SonAreaValidPercent at level 2 returns {-1, "请选择小区!"}.
    auto byLevel = [level](std::initializer_list<int> items) {
        const int i = level;
        if (i < 0 || i >= int(items.size())) return StatsChoice{-1, kNoNode};
        const int item = items.begin()[i];
        return item < 0 ? StatsChoice{-1, kNoNode} : StatsChoice{item, {}};
    };
    switch (action) {
    case StatsAction::DayTotal:
        return byLevel({kDayTotalAllItem, kDayTotalAreaItem, kDayTotalBlockItem});
    case StatsAction::UseWater:
        // This command never fails: without a customer it opens the master-meter list.
        return {customerId > 0 ? kMeterDaysItem : kMasterMetersItem, {}};
    case StatsAction::WaterDetail:
        return customerId > 0 ? StatsChoice{kMeterDaysItem, {}} : StatsChoice{-1, kNoCustomer};
    case StatsAction::AreaTotal:
        return byLevel({kAreaTotalItem, kBlockTotalItem, kBlockMetersItem});
    case StatsAction::CustMonthTotal:
        return customerId > 0 ? StatsChoice{kCustomerMonthsItem, {}} : StatsChoice{-1, kNoCustomer};
    case StatsAction::SonAreaValidPercent:
        return byLevel({kShareAllItem, kShareAreaItem, -1});
    case StatsAction::SelfAreaValidPercent:
        return byLevel({kShareAllItem, kShareAreaItem, kShareAreaItem});
    }
    // Reached only for a value outside the enumerators listed above.
    return {-1, kNoNode};
}

QString statsCaption(const StatsMode& mode, const StatsInput& in)
{
    // captionFor takes precedence over `caption` and `captionAfterNode`.
    if (mode.captionFor) return mode.captionFor(in);
    return mode.captionAfterNode ? in.nodeText + mode.caption.toString() : mode.caption.toString();
}

// ---------------------------------------------------------------- running

ChartData statsChart(const StatsMode& mode, const shell::RowSource& rows, int tcolor)
{
    ChartData c;
    c.bars = seriesOf(mode.bars, rows, tcolor);
    if (mode.line) {
        // The line series gets the colour one step on (+255) and turns on the legend.
        c.line = seriesOf(*mode.line, rows, shiftedColor(tcolor, 1));
        c.legend = true;
    }
    return c;
}

StatsResult runStats(TDM_TWO& dm, const QString& sqlText, const StatsMode& mode,
                     const shell::RowConverter& converter, int tcolor)
{
    StatsResult out;
    Query q;
    // openRecord's code is passed through. At 0 or below there are no rows, and the chart keeps
    // the series' titles and colours but has no points.
    out.code = dm.openRecord(q, sqlText);
    if (out.code <= 0) {
        out.chart = statsChart(mode, shell::TableRows(QStringList()), tcolor);
        return out;
    }
    const shell::ResultSetRows rows(q.result());
    // The list rows and the chart come from the same result rows.
    out.rows = converter.convert(rows).rows;
    out.chart = statsChart(mode, rows, tcolor);
    return out;
}

qint64 columnSum(const shell::RowSource& rows, QStringView field)
{
    // A missing column gives 0, and cells that parseTenThousandths rejects are skipped. If "1.5"
    // is read as 15000, sumBars later shows it as 1.5.
    const int c = rows.columnIndex(field);
    qint64 sum = 0;
    for (int r = 0; c >= 0 && r < rows.rowCount(); ++r) {
        qint64 v = 0;
        if (!rows.isNull(r, c) && parseTenThousandths(rows.text(r, c), &v)) sum += v;
    }
    return sum;
}

// ---------------------------------------------------------------- comparisons

QString meterTypeSql(int meterType, qint64 areaId, const DayPeriod& period)
{
    // ifnull counts a NULL type as ordinary (0). Unlike areaFilter, any non-zero areaId, negative
    // ones too, filters on that exact building_id.
    return u"select sum(endton - ifnull(startton,0))/rate as tons,name,watermeter_logic,charge_id"_s + kDayJoin +
           u" where ifstop = 0 and"_s + dateRange(u"usedate", period) + u" and ifnull(metertype,0) = "_s +
           num(meterType) + (areaId != 0 ? u" and building_id = "_s + num(areaId) : QString()) +
           u" group by watermeter_mac"_s;
}

namespace {
QString relatedIds(qint64 masterId)
{
    // Selects the customers whose ids meter_relate lists as related to the given master.
    return u" and id in (select sonmeter_id from meter_relate where summeter_id = "_s + num(masterId) + u")"_s;
}
QString masterId(qint64 id) { return u" and id = "_s + num(id); }

QString comparisonSql(const QString& filter, const DayPeriod& period)
{
    return u"select sum(endton - ifnull(startton,0))/rate as tons,name,watermeter_logic,charge_id"_s + kDayJoin +
           u" where"_s + dateRange(u"usedate", period) + filter + u" group by watermeter_mac"_s;
}
QString comparisonDaysSql(const QString& filter, const DayPeriod& period)
{
    // The per-day form divides each row by its rate before the day's sum, ordered by date.
    return u"select sum((endton - ifnull(startton,0))/rate) as tons,usedate"_s + kDayJoin + u" where"_s +
           dateRange(u"usedate", period) + filter + u" group by usedate order by usedate"_s;
}
} // namespace

QString masterMeterSql(qint64 id, const DayPeriod& period) { return comparisonSql(masterId(id), period); }
QString relatedMetersSql(qint64 id, const DayPeriod& period) { return comparisonSql(relatedIds(id), period); }
QString masterDaysSql(qint64 id, const DayPeriod& period) { return comparisonDaysSql(masterId(id), period); }
QString relatedDaysSql(qint64 id, const DayPeriod& period) { return comparisonDaysSql(relatedIds(id), period); }

ComparisonList runComparisonList(TDM_TWO& dm, const QString& sqlText, const shell::RowConverter& converter)
{
    ComparisonList out;
    Query q;
    out.code = dm.openRecord(q, sqlText);
    // On failure or no rows, the list stays empty and tonsSum stays 0.
    if (out.code <= 0) return out;
    const shell::ResultSetRows rows(q.result());
    out.rows = converter.convert(rows).rows;
    out.tonsSum = columnSum(rows, u"tons");
    return out;
}

bool TypeComparison::failed() const
{
    // Only a negative code counts as failure: a list with no rows (code 0) does not.
    return std::any_of(std::begin(lists), std::end(lists), [](const ComparisonList& l) { return l.code < 0; });
}

ChartData sumBars(const QList<std::pair<QString, qint64>>& sums, const QList<int>& colors)
{
    ChartData c;
    // Red is the fallback when no colours are given. Each bar takes the colour at its index, or
    // the series colour past the end. Dividing by 10000 gives tons again, e.g. 15000 becomes 1.5.
    c.bars.color = colors.value(0, 0xFF0000);
    for (qsizetype i = 0; i < sums.size(); ++i)
        c.bars.points.push_back({sums[i].first, double(sums[i].second) / 10000.0, colors.value(i, c.bars.color)});
    return c;
}

TypeComparison runTypeComparison(TDM_TWO& dm, qint64 areaId, const DayPeriod& period,
                                 const shell::RowConverter& converter, int tcolor)
{
    TypeComparison out;
    // The three statements run one after another, and a failed one does not stop the rest.
    for (int type = 0; type < 3; ++type)
        out.lists[type] = runComparisonList(dm, meterTypeSql(type, areaId, period), converter);
    // The bars are ordered master, other, ordinary, which reads lists 1, 2 and 0.
    out.chart = sumBars({{u"小区总表"_s, out.lists[1].tonsSum},
                         {u"小区其他表"_s, out.lists[2].tonsSum},
                         {u"小区普通表"_s, out.lists[0].tonsSum}},
                        {tcolor, shiftedColor(tcolor, 1), shiftedColor(tcolor, 2)});
    return out;
}

MasterComparison runMasterComparison(TDM_TWO& dm, qint64 masterId, const DayPeriod& period, bool byDay,
                                     const shell::RowConverter& converter, int tcolor)
{
    MasterComparison out;
    out.byDay = byDay;
    // The per-meter form fills both lists. Its bars use the configured colour and the one two
    // steps on (+510).
    if (!byDay) {
        out.lists[0] = runComparisonList(dm, relatedMetersSql(masterId, period), converter);
        out.lists[1] = runComparisonList(dm, masterMeterSql(masterId, period), converter);
        out.chart = sumBars({{u"总表"_s, out.lists[1].tonsSum}, {u"关联表"_s, out.lists[0].tonsSum}},
                            {tcolor, shiftedColor(tcolor, 2)});
        return out;
    }
    Query master, related;
    // The per-day form stores only the codes: the lists keep no rows and their sums stay 0.
    out.lists[1].code = dm.openRecord(master, masterDaysSql(masterId, period));
    out.lists[0].code = dm.openRecord(related, relatedDaysSql(masterId, period));
    if (out.failed()) return out;
    // The Query objects are still in scope, so their results stay alive while dayComparison reads
    // them.
    out.chart = dayComparison(shell::ResultSetRows(master.result()), shell::ResultSetRows(related.result()), tcolor);
    return out;
}

ChartData dayComparison(const shell::RowSource& master, const shell::RowSource& related, int tcolor)
{
    // Keyed by the date text "yyyy-MM-dd", which sorts as the dates do.
    QMap<QString, std::pair<double, double>> days;
    // days[day] creates a zero pair on first use, so a day present on one side only gets 0 on the
    // other. Values for the same day text are added together.
    auto collect = [&days](const shell::RowSource& rows, bool isMaster) {
        const int dc = rows.columnIndex(u"usedate");
        const int tc = rows.columnIndex(u"tons");
        for (int r = 0; dc >= 0 && r < rows.rowCount(); ++r) {
            // The first ten characters keep "yyyy-MM-dd" and drop any time part, so rows of one
            // day share a key.
            const QString day = rows.text(r, dc).left(10);
            auto& slot = days[day];
            (isMaster ? slot.first : slot.second) += pointValue(rows, r, tc, ValueKind::Real);
        }
    };
    collect(master, true);
    collect(related, false);
    ChartData c;
    c.bars.title = u"总表"_s;
    c.bars.color = tcolor;
    ChartSeries line;
    line.title = u"关联表"_s;
    // The line takes the same colour as the bars.
    line.color = tcolor;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // The last five characters of "yyyy-MM-dd" give the "MM-dd" label.
        const QString label = it.key().right(5);
        c.bars.points.push_back({label, it.value().first});
        line.points.push_back({label, it.value().second});
    }
    c.line = std::move(line);
    c.legend = true;
    return c;
}

} // namespace records
