/*
 * Builds the interval-use inspection: customers whose meter address is in both of two subqueries
 * over daily rows, listed in id order. The first subquery covers the use window and the second the
 * idle window.
 */
#include "records/intervaluse.h"

#include "db/sql.h"

using namespace Qt::StringLiterals;

namespace records {

namespace {
int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The trimmed text as an int, or the fallback when it does not parse.
    return ok ? v : fallback;
}

QString metersWhereUse(const DayPeriod& p, const QString& having)
{
    // Sums raw units with NULL ends counted as 0, and does not filter on ifstop. Only meters whose
    // customer has a charge_id are included.
    return u"select b.meter_macaddr from customer as a inner join  tarn.meter_daylog as b on (a.watermeter_mac = "
           u"b.meter_macaddr) where a.charge_id is not null and"_s +
           dateRange(u"b.usedate", p) + u" group by meter_macaddr having sum(ifnull(b.endton,0)-ifnull(b.startton,0))"_s +
           having;
}
} // namespace

IntervalQuery intervalQuery(const IntervalInput& in)
{
    IntervalQuery out;
    const int p = numberOr(in.useDaysText, 7);
    // P of 2 or less is refused. A P that is not a number becomes 7 and passes.
    if (p <= 2) {
        out.refusal = kIntervalTooShort;
        return out;
    }
    const int d = numberOr(in.idleDaysText, 3);
    const int t = numberOr(in.leastUseText, 1);
    const QDate q = in.queryDay;
    // With P 7 and D 3, the first window runs from Q minus 7 days to Q and the second from Q to Q
    // plus 3 days. A meter with no daily rows in the idle window forms no group and is not listed.
    out.query.sql = u"select * from customer_info where watermeter_mac in ("_s +
                    metersWhereUse({q.addDays(-p), q}, u" >= "_s + QString::number(t)) +
                    u") and watermeter_mac in ("_s + metersWhereUse({q, q.addDays(d)}, u" = 0"_s) + u")"_s;
    out.query.orderBy = u"id"_s;
    return out;
}

QString importIdsText(const QList<qint64>& ids)
{
    // No ids gives an empty string, not "()".
    if (ids.isEmpty()) return {};
    QStringList parts;
    for (qint64 id : ids) parts << QString::number(id);
    return u"("_s + parts.join(u',') + u")"_s;
}

} // namespace records
