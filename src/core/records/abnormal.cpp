/*
 * Builds the read-only statements for the abnormal-meter searches and the leak search, and reads
 * the flow-limit company ids from the workstation settings. Most searches join a per-meter sum of
 * daily use (dailySums) to the session's customer view and report that sum divided by rate. The
 * reading-drop search reads the view alone. The leak search refuses a period shorter than
 * kLeakLeastDays before it builds anything. Every statement comes back with an empty second
 * LogQuery member.
 */
#include "records/abnormal.h"

#include "db/sql.h"
#include "shell/dmtwo.h"

using namespace Qt::StringLiterals;

namespace records {

namespace {

// Parses the trimmed text as an int and uses the fallback when parsing fails: " 5 " gives 5, while
// "" and "5.5" give the fallback.
int amountOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Each meter's use over the period, in meter units.
QString dailySums(const DayPeriod& period)
{
    // Sums endton minus startton per meter address, with a NULL start counted as 0, over the
    // non-stopped rows whose usedate lies in the period. Callers alias the result as a derived
    // table.
    return u"(select meter_macaddr,sum(endton - ifnull(startton,0)) as tons from tarn.meter_daylog where ifstop = 0"
           u" and"_s +
           dateRange(u"usedate", period) + u" group by meter_macaddr )"_s;
}

} // namespace

LogQuery abnormalQuery(const AbnormalRequest& r)
{
    const QString& v = r.customerView;
    // A customer is searched only when it has a non-null, non-empty charge_id.
    const QString hasAccount = u"charge_id is not null and charge_id <> ''"_s;
    switch (r.search) {
    // Both searches share one statement, and OpenValveNoUse adds switch_status > 0. The join is an
    // inner join, so a meter with no counted daily rows in the period has no sum and is not
    // listed, even though it used nothing.
    case AbnormalSearch::NoUse:
    case AbnormalSearch::OpenValveNoUse:
        return {u"select id,watermeter_logic,charge_id,name,node_updatetime,address,install_position,"
                u"meter_reader_no,switch_status, temptable.tons/rate as tons from  "_s +
                    dailySums(r.period) + u" as temptable  inner join "_s + v +
                    u" on (temptable.meter_macaddr = "_s + v + u".watermeter_mac) where temptable.tons <= 0 and "_s +
                    (r.search == AbnormalSearch::OpenValveNoUse ? u"switch_status > 0 and "_s : QString()) +
                    hasAccount,
                {}};
    // Compares the view's current and previous readings directly, limited to meters updated within
    // the period. It does not use the daily rows.
    case AbnormalSearch::ReadingDrop:
        return {u"select id,watermeter_logic,name,node_updatetime,charge_id,address,install_position,"
                u"meter_reader_no,switch_status,(ton-last_ton) as tons from "_s +
                    v + u" where (ton-last_ton) < 0 and "_s + hasAccount + u" and"_s +
                    dateTimeRange(u"node_updatetime", r.period),
                {}};
    case AbnormalSearch::AverageOver:
        break;
    }
    // Counts days inclusively: a period from day 1 to day 3 gives daysBetween 2, so days is 3.
    const qint64 days = qint64(r.period.daysBetween()) + 1;
    // An unparsable amount falls back to kAverageDefault. With the default of 2 over 3 days, the
    // threshold is 6, and a meter is listed when its raw sum is at least rate*6.
    const qint64 threshold = qint64(amountOr(r.amountText, kAverageDefault)) * days;
    // Companies in the list must also reach flowlimitalarm*rate*days, so both limits apply.
    if (r.flowLimitCompanies.contains(r.companyId)) {
        // A meter without a flow limit (NULL) is left out by the comparison.
        return {u"select id,watermeter_logic,charge_id,name,node_updatetime,address,install_position,"
                u"meter_reader_no,switch_status, a.tons/rate as tons from "_s +
                    dailySums(r.period) + u" as a inner join "_s + v +
                    u" as b on (a.meter_macaddr = b.watermeter_mac) where "_s + hasAccount +
                    sql::format(u" and a.tons >= rate*? and a.tons >= flowlimitalarm*rate*?", {threshold, days}),
                {}};
    }
    return {u"select id,watermeter_logic,charge_id,name,node_updatetime,address,install_position,meter_reader_no,"
            u"switch_status, temptable.tons/rate as tons from "_s +
                dailySums(r.period) + u" as temptable inner join "_s + v + u" on (temptable.meter_macaddr = "_s + v +
                u".watermeter_mac) where "_s + hasAccount + sql::format(u" and temptable.tons >= rate*?", {threshold}),
            {}};
}

LeakQuery leakQuery(const DayPeriod& period, const QString& amountText)
{
    // Inclusive day count, so start and end on the same day gives 1.
    const qint64 days = qint64(period.daysBetween()) + 1;
    // Returns an empty query with the refusal text, and the caller runs nothing.
    if (days < kLeakLeastDays) return {{}, kLeakPeriodTooShort};
    const int n = amountOr(amountText, kLeakDefault);
    // The where clause keeps only days above n*rate before grouping. count(*) = days therefore
    // needs as many qualifying rows as days in the period. The having clause then needs the
    // smallest kept day above 0.8 times the largest: with a largest day of 20, every kept day must
    // exceed 16.
    return {{u"select id,watermeter_logic,charge_id,name,address,now() as node_updatetime,install_position,"
             u"meter_reader_no,1 as switch_status, sum(endton - ifnull(startton,0))/rate as tons from customer"
             u" inner join tarn.meter_daylog on (customer.watermeter_mac = tarn.meter_daylog.meter_macaddr)"
             u" where ifstop = 0 and"_s +
                 dateRange(u"usedate", period) +
                 sql::format(u" and (endton - ifnull(startton,0)) > ?*rate group by id having count(*) = ?"
                             u"  and max(endton - ifnull(startton,0))*0.8 < min(endton - ifnull(startton,0))",
                             {n, days}),
             {}},
            {}};
}

QList<int> flowLimitCompanies(const TDM_TWO& dm)
{
    QList<int> ids;
    // Splits on commas, skips empty parts and trims each part. Parts that are not integers are
    // dropped: "1, 3,x,,5" gives 1, 3 and 5, and an empty setting gives an empty list.
    for (const QString& part : dm.gflowlimitcompanies.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok) ids << id;
    }
    return ids;
}

} // namespace records
