#pragma once
// The statements behind the main window's lists: what each trigger loads,
// the refresh of one customer and the detail pages, and the load requests
// built from them. Ids are integers and view names are checked identifiers,
// so nothing from the operator reaches these texts.
#include "mainwindow/loader.h"

#include <QDate>
#include <QString>

class TDM_TWO;
namespace db {
class ResultSet;
}

namespace mainwindow {

// Double-click on an area (houseId 0), a block, or "未分小区" (buildingId <= 0).
QString customerAreaSql(const QString& view, qint64 buildingId, qint64 houseId);
// The reload after a customer was added; "未分小区" lists accounts only.
QString customerReloadSql(const QString& view, qint64 buildingId, qint64 houseId);
// A hub's meters (the hub link's signal), a collector's meters, the hub list.
QString hubMetersSql(qint64 hubId);
QString collectorMetersSql(qint64 collectorId);
QString hubListSql();
// One customer re-read for "刷新选择".
QString refreshCustomerSql(const QString& view, qint64 id);
// Several customers re-read after edits made elsewhere.
QString refreshCustomersSql(const QString& view, const QList<qint64>& ids);
// "日统计" for the month up to `yesterday`; "日明细" of the last day.
QString dayStatsSql(qint64 customerId, const QDate& yesterday);
// The customer's days from `start` to `end`, both included.
QString dayStatsSql(qint64 customerId, const QDate& start, const QDate& end);
QString dayLogSql(qint64 customerId);

// The order every customer load reads in, and those of the meter lists.
inline const QString kCustomerOrder = QStringLiteral("id");
inline const QString kHubMeterOrder = QStringLiteral("b.watermeter_mac");
inline const QString kCollectorMeterOrder = QStringLiteral("b.mac_addr");

// The session's page size (globalmaxreadcount; 50 when unset).
int readPageSize(const TDM_TWO& dm);
// Load requests with the session's page size, unit mode and the list's fill rules.
LoadRequest customerLoad(const TDM_TWO& dm, const QString& sqlText, bool clear);
LoadRequest meterLoad(const TDM_TWO& dm, const QString& sqlText, const QString& orderBy);
// Fill rules of the customer list (row data id, online marks; readings,
// which the customer views give in tons, in litres for a litre company).
shell::FillOptions customerFill(bool litres);
// Fill rules of the meter lists (row data mac_addr, online marks, readings
// from meter units at the meter's rate, like the customer list's).
shell::FillOptions meterFill(bool litres);
// Readings in meter units shown as the customer list shows them: tons, or
// litres for companies counting in litres.
shell::UnitDisplay readingUnits(bool litres);
// Fill rules of the detail pages "日明细" and "日统计".
shell::FillOptions detailFill(bool litres);
// The bars of "日统计图": the day and billed quantity of each row of
// dayStatsSql's result, in tons or (litre companies) litres.
struct DayUse
{
    QDate day;
    double quantity = 0;
};
std::vector<DayUse> dayUses(const db::ResultSet& rs, bool litres);

} // namespace mainwindow
