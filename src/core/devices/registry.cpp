/*
 * Checks and stores the meter window's addresses, builds the warehouse lists, hands meters back
 * and edits the period-start reading, all against the customer table and tarn.watermeter_info
 * through TDM_TWO, telling the operator through Notifier. parseAddress turns typed text into the
 * 64-bit number compared with the mac columns. checkMeterAddress picks the lookup by meter type
 * and address length, and saveMeter runs it again before adding. A failed query (openRecord below
 * zero) becomes one shared connection message through failedQuery, while zero rows is each
 * function's own refusal.
 */
#include "devices/registry.h"

#include "billing/accounts.h"
#include "db/sql.h"
#include "shell/decimal.h"
#include "shell/dmtwo.h"
#include "shell/fieldlength.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"

#include <QDate>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace devices {

namespace {

const QString kConnectionFailed = u"数据连接失败！"_s;

// At most 16 hexadecimal digits: anything longer does not fit the column.
std::optional<quint64> parseAddress(const QString& text)
{
    // Anchored, so the whole text must be hexadecimal: "1F" passes, "0x1F" or "1F " do not;
    // sixteen digits are the 64 bits of quint64.
    static const QRegularExpression re(u"^[0-9A-Fa-f]{1,16}$"_s);
    if (!re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    // Base 16 with leading zeros ignored: "00A" gives 10, the same number the mac columns are
    // compared with.
    const quint64 v = text.toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return v;
}

// Trimmed before parsing, so " 15 " gives 15; "15.0", an empty text or a value beyond int give
// nothing.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// -1/-2 of openRecord become the connection message; else the count.
bool failedQuery(Notifier& n, int r)
{
    // Zero rows is not a failure here: the caller decides what an empty result means.
    if (r >= 0) return false;
    n.showmsg(kConnectionFailed);
    return true;
}

} // namespace

// The list index is the stored value (metertype 0..2, has_switch 0..1), which is why loadMeterForm
// and saveMeter clamp to these ranges.
QStringList meterTypeTexts() { return {u"普通"_s, u"小区总表"_s, u"其他"_s}; }
QStringList valveTexts() { return {u"不支持阀控"_s, u"支持阀控"_s}; }

bool loadMeterForm(TDM_TWO& dm, int customerId, MeterForm& f)
{
    Query q;
    // Both no customer (0) and a failed query (negative) give false, and the form is left as it
    // was.
    if (dm.openRecord(q, sql::format(u"select * from customer where id = ?", {customerId})) <= 0) return false;
    f.name = q.value(u"name");
    f.mobile = q.value(u"mobile");
    f.chargeId = q.value(u"charge_id");
    f.address = q.value(u"watermeter_logic");
    f.baseNumber = q.value(u"basetable_id");
    f.customerAddress = q.value(u"address");
    f.hasSwitch = int(q.intValue(u"has_switch"));
    f.caliber = q.value(u"caliber");
    f.rate = q.value(u"rate");
    f.model = q.value(u"model");
    f.exchangeSum = q.value(u"exchange_meter_sum");
    f.meterType = int(q.intValue(u"metertype"));
    // A metertype outside the list, e.g. 5, shows as 0 so it still indexes meterTypeTexts.
    if (f.meterType < 0 || f.meterType > kMeterTypeOther) f.meterType = 0;
    return true;
}

std::optional<QString> checkMeterAddress(TDM_TWO& dm, Notifier& n, const QString& address, int meterType)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) {
        n.showmsg(u"地址不能为空！"_s);
        return std::nullopt;
    }
    const std::optional<quint64> mac = parseAddress(a);
    if (!mac) {
        n.showmsg(u"%1 是非正常地址！"_s.arg(a));
        return std::nullopt;
    }
    // Stored in upper case, as the server's conv() writes addresses.
    QString stored = a.toUpper();
    Query q;
    // Counts customer rows already holding this mac; q is shared, so it holds whichever query ran
    // last.
    auto registered = [&](quint64 m) {
        return dm.openRecord(
            q, sql::format(u"select watermeter_mac from customer where watermeter_mac = ? limit 1", {m}));
    };
    // Other meters need not be in the vendor table: only an existing customer with the same
    // address refuses them.
    if (meterType == kMeterTypeOther) {
        const int r = registered(*mac);
        if (failedQuery(n, r)) return std::nullopt;
        if (r > 0) {
            n.showmsg(u"地址 %1 的设备已经存在！"_s.arg(a));
            return std::nullopt;
        }
        return stored;
    }
    // Twelve characters may be a hexadecimal address or a printed serial number, so the lookup
    // tries both columns within gcompanyid.
    if (a.size() == 12) {
        int r = dm.openRecord(q, sql::format(u"select mac_addr,serialno from tarn.watermeter_info where company_id = ? "
                                             u"and (mac_addr = ? or serialno = ?) limit 1",
                                             {dm.gcompanyid, *mac, a}));
        if (failedQuery(n, r)) return std::nullopt;
        if (r == 0) {
            n.showmsg(u"地址 %1 的设备不存在或已经被其他公司应用！"_s.arg(a));
            return std::nullopt;
        }
        // The device's address comes from the found row, so the duplicate check uses it even when
        // a serial was typed.
        const quint64 found = q.value(u"mac_addr").toULongLong();
        const QString serial = q.value(u"serialno");
        r = registered(found);
        if (failedQuery(n, r)) return std::nullopt;
        if (r > 0) {
            n.showmsg(u"地址 %1 的设备已经添加！"_s.arg(a));
            return std::nullopt;
        }
        // A printed serial stands for the device: keep its address instead,
        // as the last 15 of its 16 hexadecimal digits.
        if (a == serial) stored = u"%1"_s.arg(found, 16, 16, QLatin1Char('0')).toUpper().right(15);
        return stored;
    }
    // Any other length: one query asks for a vendor row of the current company that no customer
    // uses, so absence, another company and an existing customer all give r == 0 and the same
    // message.
    const int r = dm.openRecord(
        q, sql::format(u"select mac_addr from tarn.watermeter_info where company_id = get_company_id() and mac_addr = ? "
                       u"and not exists (select 1 from customer where watermeter_mac = ?) limit 1",
                       {*mac, *mac}));
    if (failedQuery(n, r)) return std::nullopt;
    if (r == 0) {
        n.showmsg(u"地址 %1 的设备不存在或已经被其他公司应用！"_s.arg(a));
        return std::nullopt;
    }
    return stored;
}

std::optional<QString> checkAddressButton(TDM_TWO& dm, Notifier& n, MeterForm& f)
{
    const auto stored = checkMeterAddress(dm, n, f.address, f.meterType);
    if (!stored) return std::nullopt;
    // The form takes the stored form, so a typed serial is replaced by the device's address before
    // saving.
    f.address = *stored;
    n.showmsg(*stored + u"此地址合法"_s);
    return stored;
}

std::optional<int> saveMeter(TDM_TWO& dm, Notifier& n, int state, int customerId, MeterForm& f)
{
    // The rate must be a positive whole number: "0", "-5" or "1.5" are refused before anything
    // else is checked.
    const std::optional<int> rate = wholeNumber(f.rate);
    if (!rate || *rate <= 0) {
        n.showmsg(u"水表倍率不能为 0"_s);
        return std::nullopt;
    }
    if (!shell::checkFieldLengths(n, {{u"基表编号"_s, f.baseNumber.trimmed(), 64},
                                      {u"水表型号"_s, f.model.trimmed(), 64}}))
        return std::nullopt;
    const QString base = f.baseNumber.trimmed();
    const QString address = f.address.trimmed().toUpper();
    // An empty base number is not checked, so any number of meters may have none.
    if (!base.isEmpty()) {
        Query q;
        // Another address holding the same basetable_id blocks the save; the meter's own row is
        // left out by comparing watermeter_logic with the upper-cased address.
        const int r = dm.openRecord(q, sql::format(u"select watermeter_logic from customer where watermeter_logic != ? "
                                                   u"and basetable_id = ? limit 1",
                                                   {address, base}));
        if (failedQuery(n, r)) return std::nullopt;
        if (r > 0) {
            n.showmsg(u"地址 %1 的设备占用了这个基表号码！"_s.arg(q.value(u"watermeter_logic")));
            return std::nullopt;
        }
    }
    // Clamped rather than refused: a meterType of 7 becomes kMeterTypeOther and a valve of 3
    // becomes 1.
    const int type = qBound(0, f.meterType, kMeterTypeOther);
    const int valve = qBound(0, f.hasSwitch, 1);
    // Editing never touches the address and skips the address check; only caliber, valve, model,
    // rate, type and base number are written.
    if (state == kMeterEdit) {
        const std::optional<int> caliber = wholeNumber(f.caliber);
        if (!caliber || *caliber < 0) {
            n.showmsg(u"水表口径必须是整数！"_s);
            return std::nullopt;
        }
        // Rows matched, not changed: saving what is already there is a success.
        const int r = dm.executesql(sql::format(u"update customer set caliber = ?, has_switch = ?, model = ?, rate = ?, "
                                                u"metertype = ?, basetable_id = ? where id = ?",
                                                {*caliber, valve, f.model.trimmed(), *rate, type, base, customerId}));
        if (r != 1) {
            n.showmsg(u"保存失败！"_s);
            return std::nullopt;
        }
        n.showmsg(u"保存成功!"_s);
        return customerId;
    }
    // Adding runs the same check as the button with the clamped type, so a form saved without
    // pressing it is still checked.
    const std::optional<QString> stored = checkMeterAddress(dm, n, f.address, type);
    if (!stored) return std::nullopt;
    f.address = *stored;
    const std::optional<int> caliber = wholeNumber(f.caliber);
    // The procedure's result is returned as the new customer id; below 1 counts as failure. An
    // unreadable or negative caliber is not refused here but sent as 15.
    const int r = dm.callproc(u"IMPORT_COMPANYWATERINFO1"_s,
                              {{u"workno1"_s, schema::workno(u"WTWM"_s)},
                               {u"watermeter_logic1"_s, *stored},
                               {u"watermeter_mac1"_s, QString()},
                               {u"basetable_id1"_s, base},
                               {u"metertype1"_s, type},
                               {u"caliber1"_s, caliber && *caliber >= 0 ? *caliber : 15},
                               {u"has_switch1"_s, valve},
                               {u"model1"_s, f.model.trimmed()},
                               {u"rate1"_s, *rate},
                               {u"month_start_ton1"_s, 0},
                               {u"last_ton_date1"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                               {u"operator1"_s, dm.globalusername}},
                              0);
    if (r < 1) {
        n.showmsg(u"保存失败！"_s);
        return std::nullopt;
    }
    n.showmsg(u"保存成功！"_s);
    return r;
}

// ---- warehouse

QString warehouseOrderBy(WarehouseView view)
{
    // Used pages by customer id and Unused by address; All gets no order, so the union streams as
    // produced.
    switch (view) {
    case WarehouseView::Used: return u"b.id"_s;
    case WarehouseView::Unused: return u"a.mac_addr"_s;
    case WarehouseView::All: break;
    }
    return {};
}

QString warehouseSql(TDM_TWO& dm, WarehouseView view)
{
    // Registered meters without a payment number.
    const QString used = u"select b.id,b.watermeter_logic,b.charge_id,a.ton,a.node_updatetime from customer as b "
                         u"inner join tarn.watermeter_info as a on (a.mac_addr = b.watermeter_mac) "
                         u"where b.charge_id is null or b.charge_id = ''"_s;
    // not exists: one customer row without an address must not empty the list.
    const QString unused = sql::format(u"select 0 as id,conv(a.mac_addr,10,16) as watermeter_logic,'' as charge_id,"
                                       u"a.ton,a.node_updatetime from tarn.watermeter_info as a where a.company_id = ? "
                                       u"and not exists (select 1 from customer as c where c.watermeter_mac = a.mac_addr)",
                                       {dm.gcompanyid});
    switch (view) {
    case WarehouseView::Used: return used;
    case WarehouseView::Unused: return unused;
    case WarehouseView::All: break;
    }
    // Both halves have the same five columns; unused rows carry id 0 and an empty charge_id, and
    // conv turns their numeric mac into hexadecimal text to match watermeter_logic.
    return used + u" union all "_s + unused;
}

bool returnUnusedMeter(TDM_TWO& dm, Notifier& n, const QString& caption, qint64 customerId)
{
    // The caption is the hexadecimal address shown in the list; id 0 marks an unused row from
    // warehouseSql, so any real customer id is refused.
    const std::optional<quint64> mac = parseAddress(caption.trimmed());
    if (customerId != 0 || !mac) {
        n.showmsg(u"此表已经导入或者未选择表"_s);
        return false;
    }
    if (!n.ask(u"确定要归还表 %1 吗?"_s.arg(caption.trimmed()))) return false;
    // Only a meter of this company that no customer row uses.
    const int r = dm.executesql(sql::format(u"update tarn.watermeter_info set company_id = 0 where mac_addr = ? "
                                            u"and company_id = get_company_id() and not exists "
                                            u"(select 1 from customer where watermeter_mac = ?)",
                                            {*mac, *mac}));
    // r counts changed rows: 0 when the meter belongs to another company, a customer uses it, or
    // it was already returned.
    if (r < 1) {
        n.showmsg(u"归还操作失败!"_s);
        return false;
    }
    n.showmsg(u"归还操作完成!"_s);
    return true;
}

int locateCaption(const QStringList& sorted, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return -1;
    // hi starts at size - 1, so an empty list leaves the loop at once; among equal captions any
    // one may be returned.
    qsizetype lo = 0, hi = sorted.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        // The list must be sorted this same way: sorted case-sensitively as "B", "C", "a", a
        // search for "a" goes left from "C" and returns -1.
        const int c = sorted[mid].compare(t, Qt::CaseInsensitive);
        if (c == 0) return int(mid);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// ---- returns

ReturnOutcome returnMeters(TDM_TWO& dm, Notifier& n, const QList<ReturnTarget>& targets, bool multi)
{
    QList<billing::CustomerRef> refs;
    for (const ReturnTarget& t : targets) refs.append({t.id, t.caption});
    const billing::BatchOutcome b =
        billing::removeCustomers(dm, n, refs, multi, 0,
                                 {u"确定要归还表吗?"_s, u"确定要归还选择的所有表吗?"_s, u"归还表成功！"_s,
                                  u"归还表失败！"_s, u"；已归还 %1 个表。"_s});
    ReturnOutcome out;
    // doneIds become the rows the window drops; failures and the stop flag pass through unchanged.
    out.removedIds = b.doneIds;
    out.failedCaptions = b.failedCaptions;
    out.stopped = b.stopped;
    return out;
}

// ---- period start

std::optional<PeriodStart> loadPeriodStart(TDM_TWO& dm, int customerId)
{
    Query q;
    // rate1 NULL or 0 counts as 1; the division stays in the server's decimals.
    const int r = dm.openRecord(
        q, sql::format(u"select cast(rate / if(ifnull(rate1,0) = 0, 1, rate1) as decimal(10,2)) as rate,"
                       u"cast(month_start_ton * if(ifnull(rate1,0) = 0, 1, rate1) / nullif(rate,0) as decimal(14,2)) "
                       u"as current_ton,name from customer where id = ?",
                       {customerId}));
    // No customer and a failed query both give nothing.
    if (r <= 0) return std::nullopt;
    return PeriodStart{q.value(u"rate"), q.value(u"current_ton"), q.value(u"name")};
}

bool savePeriodStart(TDM_TWO& dm, Notifier& n, int customerId, const QString& tons, const QString& reason)
{
    // At most four decimal places: "12.3456" passes, "12.34567" or "abc" are refused.
    const auto value = shell::Decimal::parse(tons.trimmed());
    if (!value || value->scale > 4) {
        n.showmsg(u"数据格式不对！"_s);
        return false;
    }
    if (!shell::checkFieldLengths(n, {{u"原因"_s, reason.trimmed(), 255}})) return false;
    if (!n.ask(u"确定要修改周期原始数吗?"_s)) return false;
    // The tons are bound as a decimal value; a result above 0 counts as saved.
    const int r = dm.callproc(u"init_period_data"_s,
                              {{u"customer_id1"_s, customerId},
                               {u"ton1"_s, sql::Value::decimal(*value)},
                               {u"memo1"_s, reason.trimmed()},
                               {u"ctrluser1"_s, dm.globalusername},
                               {u"reserve1"_s, 0}},
                              0);
    if (r <= 0) {
        n.showmsg(u"保存失败！"_s);
        return false;
    }
    n.showmsg(u"保存成功！"_s);
    return true;
}

} // namespace devices
