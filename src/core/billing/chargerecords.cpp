/*
 * Builds the SQL text for the top-up records, always reading customer `a` joined to payment_log
 * `b`. chargeCondition turns a ChargeFilter into the WHERE clause. The detail query, the six group
 * summaries and the sewage summary all append that same clause, so they cover the same records for
 * the same filter. sewageFeeSql is the exception: it builds its own condition from two timestamps.
 * The functions only return strings; running them is left to the caller.
 */
#include "billing/chargerecords.h"

#include "db/sql.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace billing {

namespace {

// The inner join keeps only records that have a customer row, and only customers that have at
// least one record.
const QString kFrom = u" from customer as a inner join payment_log as b on (b.customer_id = a.id)"_s;
const QString kTotals = u"count(*) as chargecount,sum(b.change_ton) as sumchargeton,sum(b.change_money) as "
                        u"sumchargemoney"_s;

} // namespace

QString chargeCondition(const ChargeFilter& f)
{
    // The clause opens with an always-true test on the id, so each later filter can start with "
    // and".
    QString s = u" where b.id > 0"_s;
    // A filter value of -1 means "all" and adds no test; any value from 0 up is filled into a ?
    // placeholder by sql::format.
    if (f.areaId >= 0) s += sql::format(u" and a.building_id = ?", {f.areaId});
    if (f.operatorId >= 0) s += sql::format(u" and b.userid = ?", {f.operatorId});
    // The dates are compared against date(change_datetime) with both ends included. A range from a
    // day to the same day therefore covers that whole day.
    s += sql::format(u" and date(b.change_datetime) between ? and ?",
                     {f.start.toString(u"yyyy-MM-dd"_s), f.end.toString(u"yyyy-MM-dd"_s)});
    // withoutMakeup is honoured only when every style is chosen: -1 with the flag adds "paystyle
    // <> 5", while style 2 adds "paystyle = 2" and ignores the flag.
    if (f.payStyle < 0) {
        if (f.withoutMakeup) s += u" and b.paystyle <> 5 "_s;
    } else {
        s += sql::format(u" and b.paystyle = ?", {f.payStyle});
    }
    return s;
}

QString chargeGroupSql(ChargeGrouping g, const ChargeFilter& f)
{
    const QString cond = chargeCondition(f);
    switch (g) {
    case ChargeGrouping::Area:
        // The left join keeps records whose building_id has no building row; those come out with
        // an empty groupname.
        return u"select a.building_id as groupid,d.name as groupname,"_s + kTotals + kFrom +
               u" left join building as d on (d.id = a.building_id)"_s + cond + u" group by a.building_id"_s;
    case ChargeGrouping::PriceGroup:
        return u"select a.payments_id as groupid,c.name as groupname,"_s + kTotals + kFrom +
               u" left join paymentgroups as c on (c.id = a.payments_id)"_s + cond + u" group by a.payments_id"_s;
    case ChargeGrouping::Operator:
        return u"select b.userid as groupid,b.username as groupname,"_s + kTotals + kFrom + cond +
               u" group by b.userid,b.username"_s;
    case ChargeGrouping::Day:
        // Only this grouping has no groupid column; the day itself is the groupname.
        return u"select date(b.change_datetime) as groupname,"_s + kTotals + kFrom + cond +
               u" group by date(b.change_datetime)"_s;
    case ChargeGrouping::PayStyle:
        return u"select b.paystyle as groupid,b.paystyle as groupname,"_s + kTotals + kFrom + cond +
               u" group by b.paystyle"_s;
    case ChargeGrouping::Customer:
        // Because this join is inner, records of customers whose payments_id has no paymentgroups
        // row are not counted here.
        return u"select a.charge_id,a.name,a.watermeter_logic,a.address,b.paystyle as groupid,c.name as groupname,"_s +
               kTotals + kFrom + u" inner join paymentgroups as c on (a.payments_id = c.id)"_s + cond +
               u" group by a.id"_s;
    }
    // Reached only for a value outside the enum; the empty text tells the caller there is no
    // statement.
    return {};
}

QString chargeDetailSql(const ChargeFilter& f)
{
    return u"select b.*,a.name,a.charge_id,a.mobile,a.address"_s + kFrom + chargeCondition(f);
}

QString sewageSummarySql(const ChargeFilter& f)
{
    // The fee is summed per record, for example resrate_step5 150 with change_ton 10 gives 15.00.
    return u"select a.payments_id as groupid,c.name as groupname,"_s + kTotals +
           u",sum(b.resrate_step5*b.change_ton/100.00) as waterbornefee"_s + kFrom +
           u" left join paymentgroups as c on (c.id = a.payments_id)"_s + chargeCondition(f) +
           u" group by a.payments_id"_s;
}

QString sewageFeeSql(const QDateTime& from, const QDateTime& to)
{
    const QString fmt = u"yyyy-MM-dd hh:mm:ss"_s;
    // Both bounds are full timestamps, not whole days. A record is listed only if it also falls
    // between startdate and enddate of the payments row of the customer's group.
    return sql::format(u"select a.name,a.charge_id,a.mobile,a.address,a.watermeter_logic,b.name as paymentname,"
                       u"c.change_datetime,c.change_money,c.change_ton*c.resrate_step5/100.00 as waterbornefee,"
                       u"c.change_ton from customer as a inner join payments as b on (a.payments_id = b.groupid) "
                       u"inner join payment_log as c on (a.id = c.customer_id) where c.change_datetime between "
                       u"b.startdate and b.enddate and c.change_datetime between ? and ?",
                       {from.toString(fmt), to.toString(fmt)});
}

} // namespace billing
