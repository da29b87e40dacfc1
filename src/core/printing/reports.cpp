/*
 * Builds print jobs. A job names its template, gives the SQL of up to three datasets and sets text
 * objects such as the operator name and date range. buildReport picks the report's template,
 * checks permission and selection, and fills the job by report index, layout and route.
 * buildSinglePayment and buildCustomerCharge build the reprint and the statement directly.
 * loadReport then runs a job's queries in order on one pooled connection, and fillReport merges
 * the loaded data into the template. Jobs with schemeMessageOnError replace any load or fill
 * failure with the price-scheme message.
 */
#include "printing/reports.h"

#include "billing/chargerecords.h"
#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/session.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// Dataset names a template binds to; each job adds its queries under these.
const QString kMaster = u"ADOMaster"_s;
const QString kOther = u"ADOOther"_s;
const QString kDetail = u"ADODetail"_s;

QString text(int v) { return QString::number(v); }

// A job the operator is told about instead of printed; message is shown as is.
ReportJob refused(const QString& message)
{
    ReportJob j;
    j.status = ReportJob::Refused;
    j.message = message;
    return j;
}

QString noPermission() { return u"权限不够!"_s; }
QString noCustomer() { return Str::text(Str::NoRowSelected); }

// Queries keep their order, and loadReport runs them in that order.
void add(ReportJob& j, const QString& name, const QString& sqlText) { j.queries.append({name, sqlText}); }

// The customer's price group under `alias`: a customer on "缺省" shows the
// default group, and a customer without any group still shows on the receipt.
QString priceGroupJoin(const QString& alias, const QString& customer)
{
    // When alias is already "paymentgroups" no "as" clause is added, since the table name serves
    // as the alias. price_group() resolves the customer's scheme to the group to show.
    return u"left join paymentgroups"_s + (alias == u"paymentgroups" ? QString() : u" as "_s + alias) + u" on ("_s +
           alias + u".id = price_group("_s + customer + u".payments_id))"_s;
}

// Start and end go into the template's memostartdate and memoenddate objects as given, whether SQL
// dates or caller text.
void setDates(ReportJob& j, const QString& start, const QString& end)
{
    j.objects[u"memostartdate"_s] = start;
    j.objects[u"memoenddate"_s] = end;
}

// Designer sample: limit 2 keeps the result small while still giving the template every column.
QString sewageSampleSql()
{
    return u"select a.name,a.charge_id,a.mobile,a.address,a.watermeter_logic,b.name as paymentname,"
           "c.change_datetime,c.change_money,c.change_ton,c.change_ton*b.rate_step5/100.00 as waterbornefee "
           "from customer as a inner join payment_log as c on (a.id = c.customer_id) inner join payments as b on "
           "(b.id = scheme_in_force(a.payments_id, c.change_datetime)) limit 2"_s;
}

// Designer sample; the fixed payment_log id only has to return the columns, not meaningful totals.
QString sewageSummarySampleSql()
{
    return u"select a.payments_id as groupid,c.name as groupname,count(*) as chargecount,sum(b.change_ton) as "
           "sumchargeton,sum(b.change_money) as sumchargemoney,sum(b.resrate_step5*b.change_ton) as "
           "waterbornefee from customer as a inner join payment_log as b on (b.customer_id = a.id) left join "
           "paymentgroups as c on (c.id = a.payments_id) where b.id = 10 group by a.payments_id"_s;
}

// Report 0 of the general layout: an area's daily consumption.
void areaDaily(ReportJob& j, const PrintState& s)
{
    // Master is the chosen area's building row; detail sums per day for that area.
    add(j, kMaster, sql::format(u"select * from building where id = ?", {s.areaId}));
    // Readings are meter units: each day's use is divided by its meter's
    // rate, as the customer's "日统计" does, so the report shows tons.
    add(j, kDetail,
        sql::format(u"select sum((d.endton - ifnull(d.startton,0)) / if(c.rate > 0, c.rate, 100)) as tons,"
                    "count(d.meter_macaddr) as counts,d.usedate from tarn.meter_daylog as d inner join customer as c "
                    "on (c.watermeter_mac = d.meter_macaddr) where d.ifstop = 0 and c.charge_id is not null and "
                    "c.charge_id <> '' and c.building_id = ? and d.usedate between ? and ? group by d.usedate "
                    "order by d.usedate",
                    {s.areaId, sqlDate(s.startDate), sqlDate(s.endDate)}));
}

// Report 0 of the RUROR and ZUDI layouts: the operator's top-ups and refunds.
void operatorTotals(ReportJob& j, const TDM_TWO& dm, const PrintState& s)
{
    // %1 is filled in twice: ">= 0" gives the master dataset (top-ups), "< 0" gives the other
    // (refunds), both for the signed-in operator over the same dates.
    const QString head =
        u"select sum(payment_log.change_ton*payment_view.rate_step2) as sumbasemoney,"
        "sum(payment_log.change_ton*payment_view.rate_step3) as sumseweragemoney,sum(payment_log.change_money) as "
        "summoney,sum(payment_log.change_ton) as sumchange_ton from customer inner join payment_log on "
        "(customer.id = payment_log.customer_id) inner join payments as payment_view on (payment_view.id = "
        "scheme_in_force(customer.payments_id, payment_log.change_datetime)) where payment_log.userid = ? and "
        "payment_log.change_money %1 and payment_log.change_datetime between ? and ?"_s;
    const QString start = sqlDate(s.startDate), end = sqlDate(s.endDate);
    add(j, kMaster, sql::format(head.arg(u">= 0"_s), {dm.globaluserid, start, end}));
    add(j, kOther, sql::format(head.arg(u"< 0"_s), {dm.globaluserid, start, end}));
    j.objects[u"memo39"_s] = dm.globalusername;
    setDates(j, start, end);
}

void topUpNotice(ReportJob& j, const TDM_TWO& dm, const PrintState& s)
{
    const int n = s.customerId;
    j.objects[u"memo39"_s] = dm.globalusername;
    // memo31 shows the receipt counter; countsReceipt below tells the caller that printing
    // advances it.
    j.objects[u"memo31"_s] = text(s.receiptCounter);
    // The master reads from the view session::customerView gives for this session.
    add(j, kMaster, sql::format(u"select * from %1 where id = ?"_s.arg(session::customerView(dm)), {n}));
    // The scheme is the one in force at the customer's last charge time.
    add(j, kOther,
        sql::format(u"select payments.* from customer inner join payments on (payments.id = "
                    "scheme_in_force(customer.payments_id, customer.chargetime)) where customer.id = ?",
                    {n}));
    // The sub-items of the scheme the customer's last top-up was priced by;
    // the in_using flag the list once filtered on marks the default group,
    // not a scheme, so it listed nothing or another group's items.
    add(j, kDetail,
        sql::format(u"select * from paymentsdetail where payments_id = (select scheme_in_force(payments_id, "
                    "chargetime) from customer where id = ?) order by subindex",
                    {n}));
    j.countsReceipt = true;
}

void periodBill(ReportJob& j, const PrintState& s)
{
    const int n = s.customerId;
    // All of the customer's bills, newest period first; other and detail hold the schemes and
    // sub-items of every period billed.
    add(j, kMaster,
        sql::format(u"select a.id,a.name,a.watermeter_logic,a.address,a.rate,b.customer_id,b.ton,b.billing_datetime,"
                    "b.username,b.period,b.payments_id,b.payment_type,b.payment_ton,b.payment_money,b.save_money,"
                    "b.month_start_ton,b.curperiodcharge,b.lastbilldate,b.other_money from customer_info as a inner "
                    "join billing as b on (a.id = b.customer_id) where a.id = ? order by period desc",
                    {n}));
    add(j, kOther,
        sql::format(u"select * from payments where id in (select payments_id from billing where customer_id = ? "
                    "order by period desc)",
                    {n}));
    add(j, kDetail,
        sql::format(u"select * from paymentsdetail where payments_id in (select payments_id from billing where "
                    "customer_id = ? order by period desc)",
                    {n}));
}

void publicReceipt(ReportJob& j, const TDM_TWO& dm, const PrintState& s)
{
    const int n = s.customerId;
    j.objects[u"memo39"_s] = dm.globalusername;
    add(j, kMaster,
        sql::format(u"select a.*,b.name as groupname,b.memo as pricememo  from customer_info as a "_s +
                        priceGroupJoin(u"b"_s, u"a"_s) + u" where a.id = ?"_s,
                    {n}));
    // Only the newest top-up, with the step columns of the scheme that was in force at its time.
    add(j, kOther,
        sql::format(u"select c.*,b.valid_step,b.ton_step1,b.rate_step1,b.ton_step2,b.rate_step2,b.ton_step3,"
                    "b.rate_step3,b.ton_step4,b.rate_step4,b.ton_step5,b.rate_step5 from customer as a inner join "
                    "payment_log as c on (a.id = c.customer_id) inner join payments as b on (b.id = "
                    "scheme_in_force(a.payments_id, c.change_datetime)) where a.id = ? order by c.id desc limit 1",
                    {n}));
    // maxid and counts let the receipt show how many top-ups the customer has made.
    add(j, kDetail,
        sql::format(u"select max(id) as maxid,count(*) as counts from payment_log where customer_id = ?", {n}));
    // A failed read here most likely means no scheme could be found, so the operator gets the
    // price-scheme message.
    j.schemeMessageOnError = true;
}

void rurorReceipt(ReportJob& j, const PrintState& s)
{
    // Newest top-up only; the constant "1 as rate" column gives the template a rate field.
    add(j, kMaster,
        sql::format(u"select customer_info.id,customer_info.name,customer_info.watermeter_logic,"
                    "customer_info.charge_id,customer_info.persons,customer_info.address,customer_info.ton, "
                    "payment_log.change_money as payment_money,payment_log.change_ton as "
                    "payment_ton,month(payment_log.change_datetime) as currentmonth, "
                    "payment_view.rate_step1,payment_view.rate_step2,payment_view.rate_step3,payment_view.ton_step4,"
                    "payment_view.rate_step4,payment_view.rate_step5,1 as rate from customer_info inner join "
                    "payment_log on (customer_info.id = payment_log.customer_id) inner join payments as payment_view "
                    "on (payment_view.id = scheme_in_force(customer_info.payments_id, payment_log.change_datetime)) "
                    "where customer_info.id = ? order by payment_log.id desc limit 1",
                    {s.customerId}));
    j.schemeMessageOnError = true;
}

void zudiReceipt(ReportJob& j, const TDM_TWO& dm, const PrintState& s, bool direct)
{
    const int n = s.customerId;
    j.objects[u"memo39"_s] = dm.globalusername;
    j.objects[u"memo29"_s] = dm.globalusername;
    add(j, kMaster,
        sql::format(u"select customer_info.*,paymentgroups.name as groupname,paymentgroups.memo as pricememo  from "
                    "customer_info "_s + priceGroupJoin(u"paymentgroups"_s, u"customer_info"_s) +
                        u" where customer_info.id = ?"_s,
                    {n}));
    // Printed directly, the newest scheme billed is used; from the window, the scheme of the
    // newest bill.
    add(j, kDetail,
        sql::format(u"select payments.* from billing inner join payments on (billing.paymentitem_id = payments.id) "
                    "where billing.customer_id = ?"_s +
                        (direct ? u" order by payments.id desc limit 1"_s
                                : u" order by billing.billing_datetime desc limit 1"_s),
                    {n}));
    add(j, kOther,
        sql::format(u"select paymentsdetail.step1price,billing.* from billing inner join paymentsdetail on "
                    "(billing.paymentitem_id = paymentsdetail.payments_id) where subindex = 0 and  "
                    "billing.customer_id = ? order by billing_datetime desc limit 1",
                    {n}));
    j.schemeMessageOnError = true;
}

void operatorLog(ReportJob& j, const TDM_TWO& dm, const PrintState& s, const CallerInput& caller)
{
    // Two caller parameters replace the window's dates, both in the query and in the date objects.
    QString start = sqlDate(s.startDate), end = sqlDate(s.endDate);
    if (caller.params.size() >= 2) {
        start = caller.params.at(0);
        end = caller.params.at(1);
    }
    setDates(j, start, end);
    j.objects[u"memo39"_s] = dm.globalusername;
    // Caller SQL replaces the detail query entirely, including the operator and date filters and
    // the make-up exclusion.
    if (!caller.sql.isEmpty()) {
        add(j, kDetail, caller.sql);
        return;
    }
    QString q = sql::format(u"select b.*,a.name,a.charge_id,a.mobile,a.address from customer as a left join "
                            "payment_log as b on (a.id = b.customer_id) where b.userid = ? and b.change_datetime "
                            "between ? and ?",
                            {dm.globaluserid, start, end});
    // paystyle 5 is the make-up entry ("补水" in GetPayStyle); "不含补水" leaves those rows out.
    if (s.withoutMakeup)
        q += u" and b.paystyle <> 5"_s;
    add(j, kDetail, q);
}

// Report 10: the settlements the customer's newest top-up paid for.
bool settlementReceipt(ReportJob& j, TDM_TWO& dm, const PrintState& s)
{
    const int n = s.customerId;
    Query q;
    // Reads the two newest top-ups: rc < 0 is a failed read, 0 none, more than 0 at least one row,
    // newest first.
    const int rc = dm.openRecord(q, sql::format(u"select * from payment_log where customer_id = ? order by "
                                                "change_datetime desc limit 2",
                                                {n}));
    if (rc < 0)
        return false;
    QString detail = sql::format(u"select * from billing where customer_id = ?", {n});
    // Bills from before the newest top-up, and at or after the previous one if there is one. With
    // only one top-up the lower bound is dropped; with none, every bill of the customer is listed.
    if (rc > 0) {
        detail += u" and billing_datetime < "_s + sql::quote(q.value(u"change_datetime"));
        q.next();
        if (!q.eof())
            detail += u" and billing_datetime >= "_s + sql::quote(q.value(u"change_datetime"));
    }
    add(j, kMaster,
        sql::format(u"select customer_info.*,paymentgroups.name as groupname  from customer_info "_s +
                        priceGroupJoin(u"paymentgroups"_s, u"customer_info"_s) + u" where customer_info.id = ?"_s,
                    {n}));
    add(j, kDetail, detail + u" order by billing_datetime"_s);
    j.schemeMessageOnError = true;
    return true;
}

// The report centre's summaries: every operator and area, the chosen days.
billing::ChargeFilter windowFilter(const PrintState& s)
{
    // All operators and areas; only the dates and the make-up exclusion come from the window.
    billing::ChargeFilter f;
    f.start = s.startDate;
    f.end = s.endDate;
    f.withoutMakeup = s.withoutMakeup;
    return f;
}

} // namespace

QDate defaultEndDate(int index, const QDate& today)
{
    // The area's daily totals end with the last whole day; the records run
    // to tomorrow so that today's top-ups are inside the range.
    return index == 0 ? today : today.addDays(1);
}

// Companies for which printsDailyChargeSummary holds start today; others start one day and one
// month back. Either way the end is tomorrow, so today's top-ups fall inside "between".
void defaultRange(int companyId, const QDate& today, QDate* start, QDate* end)
{
    *start = printsDailyChargeSummary(companyId) ? today : today.addDays(-1).addMonths(-1);
    *end = today.addDays(1);
}

// ISO form, so the database compares it directly with its date columns.
QString sqlDate(const QDate& d) { return d.toString(u"yyyy-MM-dd"_s); }

QString ReportJob::sqlOf(const QString& dataset) const
{
    // First query with that name; an empty string when the job has none.
    for (const DatasetQuery& q : queries)
        if (q.name == dataset)
            return q.sql;
    return {};
}

QString summarySampleSql()
{
    return u"select payment_log.userid as groupid,payment_log.username as groupname,count(*) as chargecount,"
           "sum(payment_log.change_ton) as sumchargeton,sum(payment_log.change_money) as sumchargemoney from "
           "customer inner join payment_log on (payment_log.customer_id = customer.id) where customer.id = 1  "
           "group by payment_log.userid,payment_log.username"_s;
}

ReportJob buildReport(TDM_TWO& dm, const PrintState& state, int index, Route route, const CallerInput& caller)
{
    const bool designing = route == Route::Designer;
    const bool fromCaller = route == Route::Caller;
    // Only the caller route prints directly; the window and designer preview. The mode can select
    // a different template.
    const PrintMode mode = fromCaller ? PrintMode::Direct : PrintMode::Preview;
    const Layout layout = state.layout;
    // Authority 5 guards the designer and reports 1, 3, 4 and 10.
    const bool permitted = dm.getauths(5);

    // Editing a template changes every operator's receipts.
    if (designing && !permitted)
        return refused(noPermission());

    const std::optional<QString> tpl = templateFor(layout, index, mode);
    // No template for this layout, index and mode gives a default job, whose status is Nothing.
    if (!tpl)
        return {};
    ReportJob j;
    j.status = ReportJob::Ready;
    j.templateName = *tpl;
    j.customerId = text(state.customerId);

    // The designer opens without a selection: the datasets then come back
    // empty but with their columns, which is what the field lists need.
    const bool needCustomer = !designing;
    const bool ruror = layout == Layout::RUROR || layout == Layout::ZUDI;

    switch (index) {
    case 0:
        // RUROR and ZUDI use report 0 for operator totals, so no area is needed.
        if (ruror) {
            operatorTotals(j, dm, state);
            return j;
        }
        // The designer may open without an area; it then gets empty datasets with their columns.
        if (state.areaId <= 0 && !designing)
            return refused(u"请选择小区!"_s);
        areaDaily(j, state);
        j.objects[u"memo39"_s] = dm.globalusername;
        setDates(j, sqlDate(state.startDate), sqlDate(state.endDate));
        // Replaces the detail query areaDaily added last, keeping the area master.
        if (fromCaller && !caller.sql.isEmpty())
            j.queries.last().sql = caller.sql;
        return j;
    case 1:
        if (!permitted)
            return refused(noPermission());
        if (needCustomer && state.customerId <= 0)
            return refused(noCustomer());
        topUpNotice(j, dm, state);
        return j;
    case 2:
        if (needCustomer && state.customerId <= 0)
            return refused(noCustomer());
        periodBill(j, state);
        return j;
    case 3:
        if (!permitted)
            return refused(noPermission());
        if (needCustomer && state.customerId <= 0)
            return refused(noCustomer());
        if (layout == Layout::RUROR)
            rurorReceipt(j, state);
        else if (layout == Layout::ZUDI)
            zudiReceipt(j, dm, state, fromCaller);
        else
            publicReceipt(j, dm, state);
        return j;
    case 4:
        if (!permitted)
            return refused(noPermission());
        // Caller SQL and dates count only on the caller route; the window and designer get an
        // empty input.
        operatorLog(j, dm, state, fromCaller ? caller : CallerInput{});
        return j;
    default: break;
    }

    // Caller SQL for report 10 skips the settlement queries and goes through the generic caller
    // path below.
    if (index == 10 && !(fromCaller && !caller.sql.isEmpty())) {
        if (!permitted)
            return refused(noPermission());
        if (needCustomer && state.customerId <= 0)
            return refused(noCustomer());
        // A failed read of the top-ups gives a job with status Nothing.
        if (!settlementReceipt(j, dm, state))
            return {};
        return j;
    }

    j.objects[u"memo39"_s] = dm.globalusername;
    if (fromCaller) {
        // Reports 5 to 9, 11, 12 and any other index: the caller's SQL is the whole detail
        // dataset.
        add(j, kDetail, caller.sql);
        // Only the general layout passes the caller's range on, and report 8
        // (by date) shows its own dates.
        if (layout == Layout::Public && caller.params.size() >= 2 && index >= 5 && index <= 9 && index != 8)
            setDates(j, caller.params.at(0), caller.params.at(1));
        return j;
    }
    if (designing) {
        // The designer shows the fields with sample rows; nothing printed uses them.
        if (index == 11)
            add(j, kDetail, sewageSampleSql());
        else if (index == 12)
            add(j, kDetail, sewageSummarySampleSql());
        else
            add(j, kDetail, summarySampleSql());
        return j;
    }
    // The print window prints the real records of the chosen range, for all operators.
    const QString start = sqlDate(state.startDate), end = sqlDate(state.endDate);
    setDates(j, start, end);
    if (index >= 5 && index <= 9) {
        // Indexes 5 to 9 map to groupings 0 to 4, e.g. report 7 uses ChargeGrouping(2).
        add(j, kDetail, billing::chargeGroupSql(billing::ChargeGrouping(index - 5), windowFilter(state)));
        return j;
    }
    if (index == 11) {
        // The sewage fee query takes whole days: start of the first to end of the last.
        add(j, kDetail, billing::sewageFeeSql(state.startDate.startOfDay(), state.endDate.endOfDay()));
        return j;
    }
    if (index == 12) {
        add(j, kDetail, billing::sewageSummarySql(windowFilter(state)));
        return j;
    }
    // Any other index has no query on the window route and gives Nothing.
    return {};
}

ReportJob buildSinglePayment(TDM_TWO& dm, int paymentId)
{
    Query q;
    // A missing top-up and a failed read both give Nothing.
    if (dm.openRecord(q, sql::format(u"select customer_id from payment_log where id = ?", {paymentId})) <= 0)
        return {};
    const int customer = int(q.intValue(u"customer_id"));
    ReportJob j;
    j.status = ReportJob::Ready;
    j.templateName = reprintTemplate();
    j.customerId = text(customer);
    j.objects[u"memo39"_s] = dm.globalusername;
    add(j, kMaster,
        sql::format(u"select customer_info.*,paymentgroups.name as groupname,paymentgroups.memo as pricememo from "
                    "customer_info "_s + priceGroupJoin(u"paymentgroups"_s, u"customer_info"_s) +
                        u" where customer_info.id = ?"_s,
                    {customer}));
    add(j, kOther,
        sql::format(u"select payment_log.*,payment_view.valid_step,payment_view.ton_step1,payment_view.rate_step1,"
                    "payment_view.ton_step2,payment_view.rate_step2,payment_view.ton_step3,payment_view.rate_step3,"
                    "payment_view.ton_step4,payment_view.rate_step4,payment_view.ton_step5,payment_view.rate_step5 "
                    "from customer inner join payment_log on (customer.id = payment_log.customer_id) inner join "
                    "payments as payment_view on (payment_view.id = scheme_in_force(customer.payments_id, "
                    "payment_log.change_datetime)) where payment_log.id = ?",
                    {paymentId}));
    // Counting only ids up to this top-up shows the count as it stood when it was made, not as it
    // is now.
    add(j, kDetail,
        sql::format(u"select max(id) as maxid,count(*) as counts from payment_log where customer_id = ? and id <= ?",
                    {customer, paymentId}));
    j.schemeMessageOnError = true;
    return j;
}

// Note the parameter order: end comes before start.
ReportJob buildCustomerCharge(TDM_TWO& dm, int customerId, const QDateTime& end, const QDateTime& start)
{
    ReportJob j;
    j.status = ReportJob::Ready;
    j.templateName = statementTemplate();
    j.customerId = text(customerId);
    j.objects[u"memo39"_s] = dm.globalusername;
    const QString fmt = u"yyyy-MM-dd hh:mm:ss"_s;
    add(j, kMaster,
        sql::format(u"select customer.id,customer.watermeter_logic,customer.name,customer.charge_id,"
                    "customer.mobile,customer.address from customer where customer.id = ?",
                    {customerId}));
    add(j, kDetail,
        sql::format(u"select * from payment_log  where customer_id = ? and change_datetime between ? and ? order by "
                    "change_datetime",
                    {customerId, start.toString(fmt), end.toString(fmt)}));
    // The date objects carry the full timestamps, not just the days.
    setDates(j, start.toString(fmt), end.toString(fmt));
    return j;
}

LoadedReport loadReport(TDM_TWO& dm, const ReportJob& job)
{
    LoadedReport out;
    // Chosen before any query runs, so every failure below reports the same text.
    const QString failure = job.schemeMessageOnError ? priceSchemeMessage() : u"报表数据读取失败"_s;
    // All queries share this one connection; without one the report cannot load.
    db::PooledConnection c = dm.getlongconnection();
    if (!c) {
        out.message = failure;
        return out;
    }
    dm.touchActivity();
    for (const DatasetQuery& q : job.queries) {
        db::ResultSet rs;
        const db::Status st = c->exec(q.sql, &rs);
        if (st != db::Status::Ok) {
            dm.logFailedStatement(q.sql, c->lastError());
            // An unreachable connection is discarded instead of being kept for reuse; other
            // failures keep it.
            if (st == db::Status::Unreachable)
                c.discard();
            out.message = failure;
            // The first failing query stops loading; datasets read so far are dropped, since ok
            // stays false.
            return out;
        }
        out.data.datasets.insert(q.name, Dataset::fromResultSet(rs));
    }
    dm.touchActivity();
    // Objects and the customer id pass through unchanged to the filler.
    out.data.objects = job.objects;
    out.data.customerId = job.customerId;
    out.ok = true;
    return out;
}

FilledReport fillReport(const QString& templateDir, const ReportJob& job, const ReportData& data)
{
    FilledReport r;
    QString error;
    // A template that cannot load reports the error from Template::load, not the price-scheme
    // message.
    const std::optional<Template> tpl = Template::load(templateDir, job.templateName, &error);
    if (!tpl) {
        r.error = error;
        return r;
    }
    r = fill(*tpl, data);
    // Fill errors of reports 3 and 10 are replaced by the price-scheme message.
    if (!r.ok && job.schemeMessageOnError)
        r.error = priceSchemeMessage();
    return r;
}

} // namespace printing
