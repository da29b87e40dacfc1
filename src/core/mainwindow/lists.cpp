/*
 * Builds the SQL texts behind the main window's lists by joining view names with integer ids, plus
 * the fill options and load requests that go with them. customerLoad and meterLoad pair a
 * statement with the session's page size and unit mode; the loader appends their orderBy itself,
 * so only hubListSql carries its own order clause. dayUses turns a dayStatsSql result into chart
 * bars.
 */
#include "mainwindow/lists.h"

#include "db/resultset.h"
#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/session.h"

using namespace Qt::StringLiterals;

namespace mainwindow {

QString customerAreaSql(const QString& view, qint64 buildingId, qint64 houseId)
{
    // A buildingId of 0 or below picks customers without a building, and houseId is ignored then.
    if (buildingId <= 0) return u"select * from "_s + view + u" where building_id <= 0"_s;
    QString s = u"select * from "_s + view + u" where building_id = "_s + QString::number(buildingId);
    // houseId 0 lists the whole building; (7, 3) gives "where building_id = 7 and house_id = 3".
    if (houseId > 0) s += u" and house_id = "_s + QString::number(houseId);
    return s;
}

QString customerReloadSql(const QString& view, qint64 buildingId, qint64 houseId)
{
    // Only the no-building case differs: it keeps rows whose charge_id is non-empty.
    if (buildingId <= 0)
        return u"select * from "_s + view + u" where length(charge_id) > 0 and building_id <= 0"_s;
    return customerAreaSql(view, buildingId, houseId);
}

namespace {
// Readings are meter units; the meter's customer says how many make a ton
// (none: the default 100), so the meter lists show tons as the customer list does.
const QString kMeterRate =
    QStringLiteral("(select c.rate from customer c where c.watermeter_mac = %1 order by c.id limit 1) as rate");
} // namespace

// The right join keeps every link row of the hub; kMeterRate's %1 becomes this statement's meter
// column, and with several customers on one meter the lowest customer id's rate is used.
QString hubMetersSql(qint64 hubId)
{
    // rssi and node_updatetime exist on both sides: the hub link's are meant.
    return u"select b.watermeter_mac,mac_addr,ton,switch_status,pin_status,bw,factor,preamble,freq_rx,freq_tx,"
           u"waittime,battery,addtime,company_id,watermeter_logic,jizhongqi_id,b.server_updatetime, "
           u"b.node_updatetime,b.rssi,rssi_count,"_s + kMeterRate.arg(u"b.watermeter_mac"_s) +
           u" from watermeter_view as a right join tarn.jizhongqi_watermeter "
           u"as b on (a.mac_addr = b.watermeter_mac) where watermeter_logic is not null and b.jizhongqi_id = "_s +
           QString::number(hubId);
}

QString collectorMetersSql(qint64 collectorId)
{
    // conv turns the decimal wmmac_addr into hex text, so 255 gives "FF".
    return u"select b.*,conv(wmmac_addr,10,16) as watermeter_logic,"_s + kMeterRate.arg(u"b.mac_addr"_s) +
           u" from collector_watermeter as a inner join "
           u"tarn.watermeter_info b on (b.mac_addr = a.wmmac_addr) where a.collector_id = "_s +
           QString::number(collectorId);
}

QString hubListSql()
{
    return u"select * from jizhongqi_view order by alias, mac_addr"_s;
}

QString refreshCustomerSql(const QString& view, qint64 id)
{
    return u"select *  from "_s + view + u" where id = "_s + QString::number(id);
}

QString refreshCustomersSql(const QString& view, const QList<qint64>& ids)
{
    // Ids 4 and 9 give "where id in (4,9)".
    QStringList list;
    for (qint64 id : ids) list << QString::number(id);
    return u"select * from "_s + view + u" where id in ("_s + list.join(u',') + u")"_s;
}

QString dayStatsSql(qint64 customerId, const QDate& yesterday)
{
    // The start is yesterday moved back one month, addMonths clamping to the last valid day, and
    // both ends are counted.
    return dayStatsSql(customerId, yesterday.addMonths(-1), yesterday);
}

QString dayStatsSql(qint64 customerId, const QDate& start, const QDate& end)
{
    // Dates go to the server as yyyy-MM-dd whatever the workstation shows;
    // usedate is a date, so the end day is the last one counted.
    return sql::format(u"select name,mobile,charge_id,watermeter_logic as meter_macaddr, "
                       u"(endton - ifnull(startton,0))/rate as tons,endton,ifnull(startton,0) as startton,usedate,rate "
                       u"from tarn.meter_daylog inner join customer on (customer.watermeter_mac = "
                       u"tarn.meter_daylog.meter_macaddr) where ifstop = 0 and usedate between ? and ? and id = ? "
                       u"order by usedate",
                       {start.toString(u"yyyy-MM-dd"_s), end.toString(u"yyyy-MM-dd"_s), customerId});
}

QString dayLogSql(qint64 customerId)
{
    // With the customer's rate, so the readings show in tons beside the customer list's.
    return u"select v.*,c.rate from watermeter_log_view as v inner join customer as c on (c.id = v.customer_id) "
           u"where v.node_updatetime >= subdate(now(),interval 1 day) and v.customer_id = "_s +
           QString::number(customerId) + u" order by v.node_updatetime desc"_s;
}

shell::FillOptions customerFill(bool litres)
{
    shell::FillOptions o;
    // Each row's data is its customer id, which the loader uses to skip customers already listed.
    o.dataField = u"id"_s;
    o.online = shell::OnlineRule::Within1440Minutes;
    // The customer views give readings in tons already.
    o.units = litres ? shell::UnitDisplay::LitresOfTons : shell::UnitDisplay::AsStored;
    return o;
}

std::vector<DayUse> dayUses(const db::ResultSet& rs, bool litres)
{
    std::vector<DayUse> out;
    const int tonsCol = rs.columnIndex(u"tons");
    const int dateCol = rs.columnIndex(u"usedate");
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString tons = rs.text(r, tonsCol);
        qint64 l = 0;
        // When not in litre mode, or when tonsToLitres fails, the tons text is read as a number:
        // "1.5" gives 1.5.
        const double quantity = litres && shell::tonsToLitres(tons, &l) ? double(l) : tons.toDouble();
        // left(10) keeps the yyyy-MM-dd part of a date or date-time text.
        out.push_back({QDate::fromString(rs.text(r, dateCol).left(10), u"yyyy-MM-dd"_s), quantity});
    }
    return out;
}

shell::FillOptions meterFill(bool litres)
{
    shell::FillOptions o;
    o.dataField = u"mac_addr"_s;
    o.online = shell::OnlineRule::Within1440Minutes;
    // Unlike the customer list, whose views store tons, meter rows hold raw units, so they use
    // readingUnits.
    o.units = readingUnits(litres);
    return o;
}

shell::UnitDisplay readingUnits(bool litres)
{
    return litres ? shell::UnitDisplay::Litres : shell::UnitDisplay::Tons;
}

shell::FillOptions detailFill(bool litres)
{
    shell::FillOptions o;
    o.units = readingUnits(litres);
    return o;
}

int readPageSize(const TDM_TWO& dm)
{
    // A page size of 0 or below falls back to 50.
    return dm.globalmaxreadcount > 0 ? dm.globalmaxreadcount : 50;
}

LoadRequest customerLoad(const TDM_TWO& dm, const QString& sqlText, bool clear)
{
    // A customer load appends when clear is false and always reads in id order.
    return {.sql = sqlText, .orderBy = kCustomerOrder, .clear = clear, .kind = ListKind::Customers,
            .pageSize = readPageSize(dm), .fill = customerFill(session::litreMode(dm.guints))};
}

LoadRequest meterLoad(const TDM_TWO& dm, const QString& sqlText, const QString& orderBy)
{
    // Meter loads always replace the list.
    return {.sql = sqlText, .orderBy = orderBy, .clear = true, .kind = ListKind::Meters,
            .pageSize = readPageSize(dm), .fill = meterFill(session::litreMode(dm.guints))};
}

} // namespace mainwindow
