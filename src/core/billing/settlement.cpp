/*
 * Client side of period settlement and of the corrections around it. settleRequest turns the
 * dialog's choice into kind, period and date. settleGuards then queries billing for today's, later
 * and same-period records of each target kind, and asks or refuses before anything is written.
 * registerSettlement checks the event scheduler, registers the run with PERIOD_BALANCE_ADD and
 * creates a one-off event to perform it, withdrawing the run if the event cannot be made;
 * snapshotAndRegister can first write a JSON snapshot of the bound customers. Single and ticked
 * customers are settled at once through PERIOD_BALANCE_CUSTOMER, and an administrator can correct
 * the latest billing record.
 */
#include "billing/settlement.h"

#include "billing/money.h"
#include "db/sql.h"
#include "shell/convert.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/columns.h"
#include "shell/inifile.h"
#include "shell/session.h"
#include "shell/titledisplay.h"
#include "exchange/jsondataset.h"
#include "db/pool.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace billing {

QStringList settleKindTexts(bool prepaid)
{
    // The post-paid list is the first three entries. Position + 1 is the kind number that
    // settleRequest and settleGuards use.
    QStringList k{u"月月抄"_s, u"单月抄"_s, u"双月抄"_s};
    if (prepaid) k << u"季度抄"_s << u"年抄"_s;
    return k;
}

SettleRequest settleRequest(const SettleChoice& choice, const QDate& today)
{
    SettleRequest r;
    r.current = choice.current;
    // With current readings the picker is ignored and the period comes from today.
    r.date = choice.current ? today : choice.pickerDate;
    // Under "所有" the kind is 0 and the period stays empty; otherwise periodmonth derives the
    // chosen kind's period from the date.
    r.kind = choice.all ? 0 : choice.kind;
    r.period = choice.all ? QString() : periodmonth(r.kind, r.date);
    return r;
}

namespace {

// 1 a row, 0 none, below 0 the query failed (after telling the operator).
int anyRow(TDM_TWO& dm, Notifier& notifier, const QString& statement)
{
    Query q;
    const int n = dm.openRecord(q, statement);
    if (n < 0) notifier.showmsg(u"网络连接或数据库查询异常！"_s);
    // Any positive row count collapses to 1, so callers only test for below zero, zero or above.
    return n < 0 ? n : (n > 0 ? 1 : 0);
}

} // namespace

bool settleGuards(TDM_TWO& dm, Notifier& notifier, const SettleChoice& choice, bool prepaid, const QDate& today)
{
    // Only a historical choice can carry a future date, since current readings always use today.
    if (!choice.current && choice.pickerDate > today) {
        notifier.showmsg(u"结算周期设置不对"_s);
        return false;
    }
    const SettleRequest req = settleRequest(choice, today);
    // Kind and period of each settlement the run makes: under "所有" every
    // kind the company offers, each with its own period of the date.
    QList<std::pair<int, QString>> targets;
    if (req.kind == 0) {
        // A prepaid company gets targets for kinds 1 to 5 and a post-paid one for kinds 1 to 3,
        // each with periodmonth of the same date.
        for (int k = 1; k <= settleKindTexts(prepaid).size(); ++k) targets.append({k, periodmonth(k, req.date)});
    } else {
        targets.append({req.kind, req.period});
    }
    QStringList periods;
    // Periods are bound as literals through sql::format and deduplicated when several kinds give
    // the same period text.
    for (const auto& t : targets) periods << sql::format(u"?", {t.second});
    periods.removeDuplicates();
    // The records hold the time of settling, so "today" is from midnight on.
    int r = anyRow(dm, notifier,
                   u"select period from billing where billing_datetime >= curdate() and period in ("_s +
                       periods.join(u',') + u") limit 1"_s);
    if (r < 0) return false;
    if (r > 0 && !notifier.ask(u"今天已经结算，确定还要再结算吗？"_s)) return false;
    bool settledBefore = false;
    // For each target, a record of the same kind (reserve1) for a later period refuses outright. A
    // record for the same period only switches the final question to the accumulate warning.
    for (const auto& t : targets) {
        r = anyRow(dm, notifier,
                   sql::format(u"select period from billing where reserve1 = ? and period > ? limit 1", {t.first, t.second}));
        if (r < 0) return false;
        if (r > 0) {
            notifier.showmsg(u"后面周期此结算方式都已经结算过，不能再结算！"_s);
            return false;
        }
        r = anyRow(dm, notifier,
                   sql::format(u"select period from billing where reserve1 = ? and period = ? limit 1", {t.first, t.second}));
        if (r < 0) return false;
        settledBefore = settledBefore || r > 0;
    }
    return notifier.ask(settledBefore ? u"本周期此结算方式已经结算过(累加计算会造成阶梯重算！)，确定要累加结算吗？"_s
                                      : u"确定要进行周期结算吗？"_s);
}

int registerSettlement(TDM_TWO& dm, const SettleRequest& request)
{
    // With the scheduler off the event would never run: register nothing.
    Query q;
    const int n = dm.openRecord(q, u"select @@global.event_scheduler as s"_s);
    // A failed query keeps only the unreachable code; any other failure becomes -1.
    if (n < 0) return n == TDM_TWO::kUnreachable ? n : -1;
    const QString state = q.value(u"s").toUpper();
    // The variable may read "ON" or, in numeric form, "1"; anything else means the event would
    // never run, so nothing is registered.
    if (state != u"ON"_s && state != u"1"_s) return kSchedulerOff;

    // The company schema is quoted as an identifier; an empty result registers nothing.
    const QString schemaName = sql::identifier(dm.companydb_alias);
    if (schemaName.isEmpty()) return -1;
    const int run = dm.callproc(u"PERIOD_BALANCE_ADD"_s,
                                {{u"settle_period1"_s, request.kind},
                                 {u"period1"_s, request.period},
                                 {u"username1"_s, dm.globalusername},
                                 {u"workno1"_s, schema::workno(u"PEBA"_s)},
                                 {u"perioddate1"_s, request.date.toString(u"yyyy-MM-dd"_s)}},
                                request.current ? 1 : 0);
    // A run id of 0 counts as failure (-1), and negative procedure codes pass through unchanged.
    if (run <= 0) return run == 0 ? -1 : run;
    // One event per run, so a second registration never meets the first's.
    const QString event = schemaName + u".`event_balance_"_s + QString::number(run) + u'`';
    const int made = dm.executesql(u"create event "_s + event +
                                   u" on schedule at current_timestamp + interval 10 second"
                                   u" do call PERIOD_BALANCE_EVENT()"_s);
    if (made < 0) {
        // The run is withdrawn only while its balance_state is still 0. The event failure is
        // reported whatever this delete returns.
        dm.executesql(sql::format(u"delete from period_balance where id = ? and balance_state = 0", {run}));
        return kEventFailed;
    }
    return run;
}

QString snapshotStatement(const TDM_TWO& dm)
{
    // The column list is read from the title-display ini file in the program directory, under the
    // customer-export layout key.
    const QString columns =
        shell::selectfieldlist(IniFile(dm.programDir() + u'/' + shell::titleDisplayFileName()),
                               shell::customerColumns(), shell::layoutkey::customerExport.toString(), false, u"id"_s);
    // Only customers with a non-empty charge_id are exported.
    return u"select "_s + columns + u" from "_s + session::customerView(dm) +
           u" where charge_id is not null and charge_id <> ''"_s;
}

int snapshotAndRegister(TDM_TWO& dm, const SettleRequest& request, const QString& fileName)
{
    // An empty file name skips the snapshot and registers at once.
    if (!fileName.isEmpty()) {
        db::PooledConnection c = dm.getconnection();
        if (!c) return TDM_TWO::kUnreachable;
        const exchange::json::SaveResult r = exchange::json::saveQueryToJson(*c, snapshotStatement(dm), fileName);
        if (!r.ok) {
            // A failed write discards the connection instead of returning it to the pool, logs the
            // error and returns -1 before any run is registered.
            c.discard();
            dm.mylog(2, u"snapshot "_s + fileName + u": "_s + r.error);
            return -1;
        }
    }
    return registerSettlement(dm, request);
}

QString settleOutcomeMessage(const QString& fileName, int code)
{
    // The scheduler-off text stands without the file name. Every other negative code, including
    // kEventFailed and kUnreachable, gets the generic failure text.
    if (code == kSchedulerOff) return u"数据库未开启定时任务，不能自动结算！"_s;
    if (code < 0) return fileName + u"结算方案设置失败！"_s;
    return fileName + u"结算方案设置成功！,10秒后将自动执行！"_s;
}

namespace {

int settleOne(TDM_TWO& dm, int customerId, const QString& workno)
{
    return dm.callproc(u"PERIOD_BALANCE_CUSTOMER"_s, {{u"customer_id1"_s, customerId},
                                                      {u"chargevalue1"_s, 0},
                                                      {u"username1"_s, dm.globalusername},
                                                      {u"workno1"_s, workno}});
}

} // namespace

bool balanceCustomer(TDM_TWO& dm, Notifier& notifier, int customerId, const QString& caption)
{
    if (customerId <= 0) {
        notifier.showmsg(u"未选择用户!"_s);
        return false;
    }
    if (!notifier.ask(u"确定要结算选择用户吗?"_s)) return false;
    const int r = settleOne(dm, customerId, schema::workno(u"BLCM"_s));
    notifier.showmsg((r < 0 ? u"结算选择用户失败"_s : u"结算选择用户成功"_s) + u':' + caption);
    // Any result of 0 or more counts as settled.
    return r >= 0;
}

int balanceTicked(TDM_TWO& dm, Notifier& notifier, const QList<TickedCustomer>& customers)
{
    if (customers.isEmpty()) {
        notifier.showmsg(u"未选择用户!"_s);
        return 0;
    }
    if (!notifier.ask(u"确定要结算选择用户吗?"_s)) return 0;
    int done = 0;
    for (const TickedCustomer& c : customers) {
        // Unlike balanceCustomer, each call gets an empty work number. The first negative result
        // stops the walk; customers already settled stay settled, and their count is returned.
        if (settleOne(dm, c.id, QString()) < 0) {
            notifier.showmsg(u"结算选择用户失败:"_s + c.caption + u"\n已结算 %1 户"_s.arg(done));
            return done;
        }
        ++done;
    }
    notifier.showmsg(u"结算完成所有选择的用户"_s);
    return done;
}

std::optional<LastBilling> loadLastBilling(TDM_TWO& dm, Notifier& notifier, int customerId)
{
    Query q;
    // The join is on the customer's balanceperiod, so only the billing row of that period can be
    // found; n 0 means the customer has none.
    const int n = dm.openRecord(
        q, sql::format(u"select a.id,a.Charge_id,a.Watermeter_logic,a.name,a.address,b.Period,b.month_start_ton,"
                       u"b.ton,b.other_money from customer as a inner join billing as b on (a.id = b.customer_id "
                       u"and a.balanceperiod = b.period) where a.id = ? order by b.Period desc limit 1",
                       {customerId}));
    if (n < 0) {
        notifier.showmsg(u"网络连接或数据库查询异常！"_s);
        return std::nullopt;
    }
    if (n == 0) {
        notifier.showmsg(u"没有数据！"_s);
        return std::nullopt;
    }
    LastBilling b;
    // Apart from id, the values are kept as the text the query returns.
    b.id = int(q.intValue(u"id"));
    b.chargeId = q.value(u"Charge_id");
    b.logic = q.value(u"Watermeter_logic");
    b.name = q.value(u"name");
    b.address = q.value(u"address");
    b.period = q.value(u"Period");
    b.monthStartTon = q.value(u"month_start_ton");
    b.ton = q.value(u"ton");
    b.otherMoney = q.value(u"other_money");
    return b;
}

namespace {

// A correction field: empty keeps the value (-9999); otherwise a
// non-negative number with at most two decimals.
std::optional<QString> correctionValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return u"-9999"_s;
    // Up to ten integer digits and one or two decimals: "12.5" and "0.05" pass, while "-1", "1."
    // and "1.234" do not.
    static const QRegularExpression re(u"^[0-9]{1,10}(\\.[0-9]{1,2})?$"_s);
    if (!re.match(t).hasMatch()) return std::nullopt;
    return t;
}

} // namespace

bool saveLastBilling(TDM_TWO& dm, Notifier& notifier, const LastBilling& record, const QString& monthStartTon,
                     const QString& ton, const QString& otherMoney)
{
    // The administrator check comes before validation, so a non-administrator never sees the
    // number message.
    if (!dm.globaluserisadmin) {
        notifier.showmsg(u"权限不够！"_s);
        return false;
    }
    const auto start = correctionValue(monthStartTon);
    const auto end = correctionValue(ton);
    const auto other = correctionValue(otherMoney);
    if (!start || !end || !other) {
        notifier.showmsg(u"请输入不小于0的数字（最多两位小数），不修改的项留空！"_s);
        return false;
    }
    // The two readings are bound as decimals and other money as the checked text. An empty field
    // arrives as -9999 in any of them.
    const int r = dm.callproc(u"UPDATE_CUSTOMER_LASTBILLING"_s,
                              {{u"workno1"_s, schema::workno(u"UDPB"_s, QDateTime::currentDateTime(), true)},
                               {u"username1"_s, dm.globalusername},
                               {u"id1"_s, record.id},
                               {u"period1"_s, record.period},
                               {u"MonthStartTon1"_s, sql::Value::decimal(*start)},
                               {u"Ton1"_s, sql::Value::decimal(*end)},
                               {u"OtherMoney1"_s, *other}});
    // Any result below 1, including 0, is a failure.
    if (r < 1) {
        notifier.showmsg(u"保存失败！"_s);
        return false;
    }
    notifier.showmsg(u"保存成功！"_s);
    return true;
}

bool setCompanyPaymentType(TDM_TWO& dm, Notifier& notifier, bool prepaid)
{
    if (!notifier.ask(prepaid ? u"确定要全公司更新为预付费吗?"_s : u"确定要全公司更新为后付费吗?"_s)) return false;
    // Only customers with a charge id are switched; prepaid is stored as 1 and post-paid as 0.
    const int n = dm.executesql(sql::format(
        u"update customer set payment_type = ? where id > 0 and Charge_id is not null and Charge_id <> ''",
        {prepaid ? 1 : 0}));
    notifier.showmsg(n < 0 ? u"更新失败"_s : u"更新完成"_s);
    return n >= 0;
}

bool initBalanceDate(TDM_TWO& dm, Notifier& notifier, const QString& text)
{
    const QString t = text.trimmed();
    const QDate d = QDate::fromString(t, u"yyyy-MM-dd"_s);
    // The round trip accepts only the exact yyyy-MM-dd form, so a month or day written without its
    // leading zero fails the comparison.
    if (!d.isValid() || d.toString(u"yyyy-MM-dd"_s) != t) {
        notifier.showmsg(u"日期格式不正确！"_s);
        return false;
    }
    // Success shows nothing, so what the operator hears then is left to the caller.
    if (dm.executesql(sql::format(u"call initbalancedate(?)", {t})) < 0) {
        notifier.showmsg(u"初始化结算日期失败！"_s);
        return false;
    }
    return true;
}

} // namespace billing
