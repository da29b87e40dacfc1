/*
 * Builds the statements of the log window's six built-in modes and keeps the process-wide table of
 * mode entries that other code reads and extends. The table is created on the first call to
 * registry() and seeded from initialModes(). findLogMode, addLogMode and logModeItems each take
 * its mutex, so one thread may look up entries while another adds one. For the reading history,
 * readingStore() compares the chosen days with a cut 744 hours back, and readingHistoryQuery()
 * reads the recent view, the history view or a union of both.
 */
#include "records/logmodes.h"

#include "db/sql.h"
#include "shell/titledisplay.h"

#include <algorithm>
#include <deque>
#include <mutex>

using namespace Qt::StringLiterals;

namespace records {

// Each span has a fixed cut; the Days case leaves the switch to parse the typed count.
QDateTime noDataCut(const NoDataChoice& choice, const QDateTime& now)
{
    const QDate today = now.date();
    switch (choice.span) {
    case NoDataSpan::Month:
        return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
    case NoDataSpan::Week:
        // dayOfWeek() is 1 for Monday, so on a Thursday (4) this steps back 3 days to Monday
        // midnight.
        return QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(0, 0));
    case NoDataSpan::Day:
        return QDateTime(today, QTime(0, 0));
    case NoDataSpan::Days:
        break;
    }
    bool ok = false;
    const int days = choice.daysText.trimmed().toInt(&ok);
    // A typed "7" gives now minus 168 hours; text that is no number, or a negative count, falls
    // back to 2 days.
    return now.addSecs(-qint64(ok && days >= 0 ? days : 2) * 24 * 3600);
}

QDateTime readingCut(const QDateTime& now)
{
    return now.addSecs(-744LL * 3600);
}

ReadingStore readingStore(const DayPeriod& period, const QDateTime& now)
{
    const QDateTime cut = readingCut(now);
    // The period as a half-open span of whole days, from midnight of the start day up to the
    // midnight after the end day.
    const QDateTime from(period.start, QTime(0, 0));
    const QDateTime until(period.end.addDays(1), QTime(0, 0)); // not included
    // The whole period is after the cut, so only the recent store can hold it; a period starting
    // 20 days back lies past the 31-day cut.
    if (from >= cut) return ReadingStore::Current;
    // Archive only when the period ended at least a day before the cut. A period ending 40 days
    // back qualifies; one ending 31 days back reads both stores.
    if (until <= cut.addDays(-1)) return ReadingStore::Archive;
    return ReadingStore::Both;
}

LogQuery readingHistoryQuery(qint64 customerId, const DayPeriod& period, const QDateTime& now)
{
    const QString range = dateTimeRange(u"node_updatetime", period);
    // Each store's part binds the customer id through sql::format and appends the period range on
    // node_updatetime.
    auto from = [&](QStringView view) {
        return u"select * from "_s + view.toString() + sql::format(u" where customer_id = ? and", {customerId}) +
               range;
    };
    // Appended once to the whole statement, so in the union case it orders the merged rows.
    const QString order = u" order by node_updatetime desc"_s;
    switch (readingStore(period, now)) {
    case ReadingStore::Current:
        // orderBy stays empty in these LogQuery values because the statement orders itself.
        return {from(u"watermeter_log_view") + order, {}};
    case ReadingStore::Archive:
        return {from(u"watermeter_log_history_view") + order, {}};
    case ReadingStore::Both:
        break;
    }
    // A report in both stores has the same values in both: union lists it
    // once. Its duplicate check holds the rows in a temporary table, which
    // the server's default 16 MB sends to disk after some 18,000 reports
    // (a MEMORY row keeps every text at full width); a year of 15-minute
    // reports fits in memory with room to spare at 256 MB.
    return {u"set statement tmp_table_size = 268435456, max_heap_table_size = 268435456 for "_s +
                from(u"watermeter_log_view") + u" union "_s + from(u"watermeter_log_history_view") + order,
            {}};
}

namespace {

// ---------------------------------------------------------------- statements of the modes built here

LogQuery readingLogOnShow(const LogQueryInput& in)
{
    // Only the customer's readings after midnight by the server's clock, newest first; the date
    // pickers play no part until "查找".
    return {sql::format(u"select * from watermeter_log_view where node_updatetime > curdate() and customer_id = ?"
                        u"  order by node_updatetime desc",
                        {in.customerId}),
            {}};
}

LogQuery readingLogFind(const LogQueryInput& in)
{
    return readingHistoryQuery(in.customerId, in.period, in.now);
}

// Meters of the given customer view with no reading since the cut, or none at all, limited to rows
// with a non-empty charge_id. The cut is bound as ISO text; the view name is joined in as given.
LogQuery noDataSince(const QString& view, const QDateTime& cut)
{
    return {u"select * from "_s + view +
                sql::format(u" where (node_updatetime is null or node_updatetime < ?) and charge_id is not null"
                            u" and charge_id <> ''",
                            {isoDateTime(cut)}),
            {}};
}

LogQuery noDataOnShow(const LogQueryInput& in)
{
    // On show the cut is a calendar month before now, not the choice panel's value.
    return noDataSince(in.customerView, in.now.addMonths(-1));
}

LogQuery noDataFind(const LogQueryInput& in)
{
    return noDataSince(in.customerView, noDataCut(in.noData, in.now));
}

LogQuery noticeOnShow(const LogQueryInput&)
{
    // The left join keeps notices whose meter address matches no customer; their customer columns
    // come back NULL.
    return {u"select customer.watermeter_logic,customer.name,customer.charge_id,notify_log.*  from notify_log"
            u" left join customer on (notify_log.watermeter_mac = customer.watermeter_mac)"
            u"  where  editdate = date(now())"_s,
            {}};
}

LogQuery noticeFind(const LogQueryInput& in)
{
    // The same rows as on show, but over the chosen days of editdate instead of today only.
    return {u"select b.watermeter_logic,b.name,b.charge_id,a.* from notify_log as a left join customer as b"
            u" on (a.watermeter_mac = b.watermeter_mac)  where"_s +
                dateRange(u"a.editdate", in.period),
            {}};
}

LogQuery manualReadingOnShow(const LogQueryInput& in)
{
    const QDate today = in.now.date();
    // Per meter, the total of end minus start readings (a missing start counts 0) divided by the
    // customer's rate. It runs from the first of the month up to tomorrow and covers only
    // non-stopped rows of the session's company, through GET_COMPANY_ID().
    return {u"select sum(endton - ifnull(startton,0))/rate as tons,watermeter_logic,name,mobile,charge_id"
            u" from tarn.meter_daylog inner join customer on (tarn.meter_daylog.meter_macaddr = customer.watermeter_mac)"
            u" where ifstop = 0 and"_s +
                dateRange(u"usedate", {QDate(today.year(), today.month(), 1), today.addDays(1)}) +
                u" and company_id = GET_COMPANY_ID() group by meter_macaddr"_s,
            {}};
}

LogQuery manualReadingFind(const LogQueryInput& in)
{
    // Like the show statement, but over the chosen period, filtered on metertype = 2 instead of
    // the company.
    return {u"select sum(a.endton - ifnull(a.startton,0))/b.rate as tons,b.watermeter_logic,b.name,b.mobile,"
            u"b.charge_id from tarn.meter_daylog as a inner join customer as b"
            u" on (a.meter_macaddr = b.watermeter_mac) where a.ifstop = 0 and"_s +
                dateRange(u"a.usedate", in.period) + u" and b.metertype = 2 group by a.meter_macaddr"_s,
            {}};
}

LogQuery daySumLimitQuery(const LogQueryInput& in)
{
    // Meters whose max end minus min start reading over the period exceeds the period's
    // daysBetween() times rate times the payment group's daily limit. With 7 days, rate 1 and
    // limit 2, the difference must pass 14. Groups without a positive limit are left out.
    return {u"select a.charge_id,a.watermeter_logic,a.install_position,a.name,a.rate,b.daysumlimit,"
            u" (max(c.endton)-min(c.startton))/a.rate as tons from customer as a inner join paymentgroups as b"
            u" on(a.payments_id = b.id) inner join tarn.meter_daylog as c on (c.meter_macaddr = a.watermeter_mac)"
            u" where b.daysumlimit > 0 and"_s +
                dateRange(u"c.usedate", in.period) +
                sql::format(u" group by c.meter_macaddr having max(c.endton)-min(c.startton) > ?*a.rate*b.daysumlimit",
                            {in.period.daysBetween()}),
            {}};
}

LogQuery returnedMeterQuery(const LogQueryInput& in)
{
    // Rows of customer_bak whose buildtime lies in the chosen days; show and find use the same
    // builder.
    return {u"select * from customer_bak where"_s + dateTimeRange(u"buildtime", in.period), {}};
}

std::deque<LogMode> initialModes()
{
    using shell::layoutkey::daySumLimit, shell::layoutkey::noData, shell::layoutkey::notice,
        shell::layoutkey::readingLog, shell::layoutkey::returnedMeter;
    // Fields left out keep LogMode's defaults: date pickers, today-to-tomorrow period, no column
    // chooser, sortable, and no totalField or dataField, so none of these modes has a total row.
    return {
        {.item = kReadingLogItem, .action = u"ActWatermeterLog", .title = u"水表日志",
         .defaultPeriod = lastWeekToTomorrow, .columns = shell::readingLogColumns, .layoutKey = readingLog,
         .chooserItem = 1, .needsCustomer = true, .onShow = readingLogOnShow, .find = readingLogFind},
        {.item = kNoDataItem, .action = u"ActNoDataMeter", .title = u"无数据", .input = PeriodInput::NoDataChoice,
         .columns = shell::noDataColumns, .layoutKey = noData, .onShow = noDataOnShow, .find = noDataFind},
        {.item = kNoticeItem, .action = u"ActNotifyLog", .title = u"通知日志", .columns = shell::noticeColumns,
         .layoutKey = notice, .onShow = noticeOnShow, .find = noticeFind},
        {.item = kManualReadingItem, .action = u"ActWriteReport", .title = u"人工抄数报表",
         .columns = shell::manualReadingColumns, .onShow = manualReadingOnShow, .find = manualReadingFind},
        {.item = kDaySumLimitItem, .action = u"ActDaySumLimit", .title = u"水量督查",
         .defaultPeriod = monthStartToTomorrow, .columns = shell::daySumLimitColumns, .layoutKey = daySumLimit,
         .columnsByFields = true, .onShow = daySumLimitQuery, .find = daySumLimitQuery},
        {.item = kReturnedMeterItem, .action = u"ActReturnWMQuery", .title = u"退表查询",
         .columns = shell::returnedMeterColumns, .layoutKey = returnedMeter, .columnsByFields = true,
         .onShow = returnedMeterQuery, .find = returnedMeterQuery},
    };
}

struct Registry
{
    std::mutex m;
    // A deque: entries keep their address when others are added.
    std::deque<LogMode> modes = initialModes();
};

Registry& registry()
{
    // A function-local static is built once, on the first call, even when threads race, so the
    // seed modes exist before any lookup.
    static Registry r;
    return r;
}

} // namespace

const LogMode* findLogMode(int item)
{
    Registry& r = registry();
    std::lock_guard l(r.m);
    // A linear search. The pointer stays valid after later additions, but addLogMode for the same
    // item overwrites the entry it points to, and the lock is released on return.
    for (const LogMode& m : r.modes)
        if (m.item == item) return &m;
    return nullptr;
}

void addLogMode(LogMode mode)
{
    Registry& r = registry();
    std::lock_guard l(r.m);
    for (LogMode& m : r.modes) {
        // Replacing in place keeps the entry's position and address, so pointers from findLogMode
        // see the new entry.
        if (m.item == mode.item) {
            m = std::move(mode);
            return;
        }
    }
    r.modes.push_back(std::move(mode));
}

QList<int> logModeItems()
{
    Registry& r = registry();
    std::lock_guard l(r.m);
    QList<int> items;
    for (const LogMode& m : r.modes) items << m.item;
    // Sorted, so the order does not depend on which subsystem added its mode first.
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace records
