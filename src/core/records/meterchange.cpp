/*
 * Builds the statements that list the customer change log and the meter exchange records, and
 * makes three changes to them: it corrects the readings of an exchange record, reverses a
 * customer's last exchange and clears a customer's logs. The list statements are LogQuery values
 * or plain text that callers load. The change functions check their inputs, ask the server, report
 * each outcome through Notifier and return 0 when they refuse or find nothing to do. Exchange
 * records are shown with their own column table, kRecordTable.
 */
#include "records/meterchange.h"

#include "billing/meterexchange.h"
#include "billing/moneycall.h"
#include "db/sql.h"
#include "db/transaction.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace records {

namespace {

// The left join keeps log rows whose customer is gone, with NULL customer columns; kAccepted then
// drops those rows as well, because NULL > 0 is not true.
const QString kLogSelect =
    u"select customer_log.*, customer.charge_id, customer.name, customer.watermeter_logic from customer_log"
    u" left join customer on customer_log.customer_id = customer.id"_s;
const QString kAccepted = u" and customer.is_check > 0"_s;

// Times and days become text in the server's date format and are bound by sql::format for
// comparison with ctrltime and exchangedate.
QString iso(const QDateTime& t)
{
    return t.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}
QString dayText(const QDate& d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

// toInclusive picks <= for ranges that end at now and < for a midnight that closes whole days.
// orderBy stays empty, so these rows come in the server's order.
LogQuery timeRange(const QDateTime& from, const QDateTime& to, bool toInclusive, bool acceptedOnly)
{
    LogQuery q;
    q.sql = kLogSelect +
            sql::format(toInclusive ? u" where customer_log.ctrltime >= ? and customer_log.ctrltime <= ?"
                                    : u" where customer_log.ctrltime >= ? and customer_log.ctrltime < ?",
                        {iso(from), iso(to)}) +
            (acceptedOnly ? kAccepted : QString());
    return q;
}

using F = shell::FieldType;
// clang-format off
constexpr shell::ColumnDef kRecord[] = {
    {u"oldmac_addr",  u"旧表地址码", {}, F::Text,     120, 0},
    {u"oldlastton",   u"旧表读数",   {}, F::Integer,  110, 0},
    {u"newmac_addr",  u"新表地址码", {}, F::Text,     120, 0},
    {u"newfirstton",  u"新表读数",   {}, F::Integer,  110, 0},
    {u"exchangedate", u"换表时间",   {}, F::DateTime, 230, 0},
    {u"charge_id",    u"缴费编号",   {}, F::Text,     110, 0},
    {u"name",         u"用户名称",   {}, F::Text,     110, 0},
};
// clang-format on
const shell::ColumnTable kRecordTable{u"exchangerecord", kRecord};

// conv(…,10,16) turns addresses stored as decimal numbers into hexadecimal text; a.id identifies
// the record for a later correction or reversal.
const QString kRecordSelect =
    u"select a.id,conv(oldmac_addr,10,16) as oldmac_addr,oldlastton,oldupdatetime,conv(newmac_addr,10,16) as"
    u" newmac_addr,newfirstton,newupdatetime,exchangedate,b.charge_id,b.name from meter_exchange_log as a"
    u" inner join customer as b on (a.customer_id = b.id)"_s;

} // namespace

LogQuery changeLogByPeriod(ChangeLogPeriod period, const QDateTime& now, bool acceptedOnly)
{
    switch (period) {
    case ChangeLogPeriod::Day:
        // Day means the last 24 hours, not since midnight.
        return timeRange(now.addSecs(-24 * 3600), now, true, acceptedOnly);
    case ChangeLogPeriod::Week:
        // Week starts at midnight seven days ago, so it covers today plus the seven days before
        // it.
        return timeRange(QDateTime(now.date().addDays(-7), QTime(0, 0)), now, true, acceptedOnly);
    case ChangeLogPeriod::Month:
        return timeRange(QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0)), now, true,
                         acceptedOnly);
    case ChangeLogPeriod::Year:
        // Year starts at the same moment twelve months ago.
        return timeRange(now.addMonths(-12), now, true, acceptedOnly);
    }
    // Reached only for a value outside the enum; an empty statement loads nothing.
    return {};
}

LogQuery changeLogByDates(const QDate& start, const QDate& end, bool acceptedOnly)
{
    // The end day is included by stopping before the following midnight. With start and end on the
    // same day, the range covers that day's 24 hours.
    return timeRange(QDateTime(start, QTime(0, 0)), QDateTime(end.addDays(1), QTime(0, 0)), false,
                     acceptedOnly);
}

LogQuery changeLogByChargeId(const QString& chargeId, bool acceptedOnly)
{
    LogQuery q;
    // An exact match on the trimmed number, newest first.
    q.sql = kLogSelect + sql::format(u" where customer.charge_id = ?", {chargeId.trimmed()}) +
            (acceptedOnly ? kAccepted : QString());
    q.orderBy = u"customer_log.ctrltime desc"_s;
    return q;
}

LogQuery changeLogByReason(const QString& keyword, bool acceptedOnly)
{
    LogQuery q;
    // The memo must contain the trimmed keyword; sql::likeContains builds the pattern.
    q.sql = kLogSelect + u" where customer_log.memo like "_s + sql::likeContains(keyword.trimmed()) +
            (acceptedOnly ? kAccepted : QString());
    q.orderBy = u"customer_log.ctrltime desc"_s;
    return q;
}

const shell::ColumnTable& exchangeRecordColumns()
{
    return kRecordTable;
}

QString exchangeRecordsSql(qint64 customerId, bool all, const QDate& from, const QDate& to)
{
    // The list is filtered to the customer only when one is given and not all are wanted;
    // otherwise it holds every customer's records. between includes both end dates.
    if (customerId > 0 && !all)
        return kRecordSelect +
               sql::format(u" where a.customer_id = ? and a.exchangedate between ? and ? order by a.id",
                           {customerId, dayText(from), dayText(to)});
    return kRecordSelect +
           sql::format(u" where a.exchangedate between ? and ? order by a.id", {dayText(from), dayText(to)});
}

int loadExchangeRecord(TDM_TWO& dm, qint64 recordId, Query& q)
{
    // Returns openRecord's result; reverseExchange treats such a result as negative on a lost
    // connection and 0 when no row is found.
    return dm.openRecord(q, exchangeRecordSql(recordId));
}

QString exchangeRecordSql(qint64 recordId)
{
    // One record by id, with the same columns as the list.
    return kRecordSelect + sql::format(u" where a.id = ?", {recordId});
}

int correctExchangeRecord(TDM_TWO& dm, Notifier& notifier, const RecordCorrection& c)
{
    if (c.recordId <= 0) {
        notifier.showmsg(u"请选择模块！"_s);
        return 0;
    }
    // Both readings must parse before anything is written.
    const auto oldReading = billing::parseReading(c.oldReading),
               newReading = billing::parseReading(c.newReading);
    if (!oldReading || !newReading) {
        notifier.showmsg(u"请填正确的新表旧表基表数！"_s);
        return 0;
    }
    db::Transaction tx(dm);
    // The log row is built from the record as it stands, so it holds old-->new for both readings.
    // It must be inserted before the update below, which overwrites the old values. ctrltype 698
    // marks the entry.
    const qint64 logged = tx.exec(sql::format(
        u"insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)"
        u" select customer_id, concat(oldlastton, '-->', ?, ';new', newfirstton, '-->', ?),"
        u" concat(exchangedate, '--', ?), ?, newmac_addr, now(), 698 from meter_exchange_log where id = ?",
        {*oldReading, *newReading, iso(c.entered), dm.globalusername, c.recordId}));
    // A record id that does not exist inserts nothing, so the transaction is rolled back and
    // nothing changes.
    if (logged == 0) {
        tx.rollback();
        notifier.showmsg(u"没有数据修改！"_s);
        return 0;
    }
    tx.exec(sql::format(u"update meter_exchange_log set oldlastton = ?, newfirstton = ? where id = ?",
                        {*oldReading, *newReading, c.recordId}));
    const db::Transaction::CommitResult committed = tx.commit();
    if (committed == db::Transaction::CommitResult::Committed) {
        notifier.showmsg(u"修改成功，请以后重新计算余额！"_s);
        return 1;
    }
    // A commit with an unknown outcome gets its own message, because the change may or may not be
    // stored; both failure cases return kFailed.
    notifier.showmsg(committed == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown)
                                                                         : u"修改失败，请检查网络连接！"_s);
    return TDM_TWO::kFailed;
}

int reverseExchange(TDM_TWO& dm, Notifier& notifier, const Reversal& r)
{
    if (r.recordId <= 0) {
        notifier.showmsg(u"请选择记录！"_s);
        return 0;
    }
    // The caller says whether the chosen row is the list's last; the server check below tests it
    // again against the customer's newest record.
    if (!r.isLastRow) {
        notifier.showmsg(u"非最后一条记录"_s);
        return 0;
    }
    Query q;
    // Fetches the newest exchange record, by highest id, of the customer that owns the chosen
    // record.
    const int n = dm.openRecord(
        q, sql::format(
               u"select id, conv(oldmac_addr,10,16) as oldmac_addr, conv(newmac_addr,10,16) as newmac_addr,"
               u" oldlastton, newfirstton from meter_exchange_log where customer_id ="
               u" (select customer_id from meter_exchange_log where id = ?) order by id desc limit 1",
               {r.recordId}));
    if (n < 0) {
        notifier.showmsg(u"对冲失败，请检查网络连接！"_s);
        return 0;
    }
    if (n == 0) {
        notifier.showmsg(u"对冲失败"_s);
        return 0;
    }
    // Only the customer's most recent exchange may be reversed; an older record is refused even
    // when it was last in the list.
    if (q.intValue(u"id") != r.recordId) {
        notifier.showmsg(u"对冲失败,非最后一条记录"_s);
        return 0;
    }
    // The record's own number: a repeat of this reversal after a lost
    // connection is recognised by it and done once.
    const billing::MoneyCall call =
        billing::callMoneyProc(dm, u"exchange_meter"_s,
                               {{u"workno1"_s, u"vemro"_s + QString::number(r.recordId)},
                                {u"logic1"_s, q.value(u"newmac_addr")},
                                {u"logic2"_s, q.value(u"oldmac_addr")},
                                {u"change_memo1"_s, u"reg error"_s},
                                {u"change_info1"_s, u"last restore"_s},
                                {u"ctrluser1"_s, dm.globalusername},
                                {u"style1"_s, 0},
                                {u"switchdate1"_s, sql::Value()},
                                {u"initdata1"_s, q.intValue(u"oldlastton")},
                                {u"reserve1"_s, q.intValue(u"newfirstton")}});
    // The call above runs the exchange backwards: the new address goes in as logic1 and the old
    // one as logic2, with the old last and new first readings. An unknown outcome keeps its own
    // message and returns the call's result as it is.
    if (call.unknown()) {
        notifier.showmsg(Str::text(Str::OutcomeUnknown));
        return call.result;
    }
    // done() chooses the message; the call's result is returned in either case.
    notifier.showmsg(call.done() ? u"对冲成功"_s : u"对冲失败"_s);
    return call.result;
}

int clearCustomerLogs(TDM_TWO& dm, Notifier& notifier, qint64 customerId, const QDate& today)
{
    // Only users with a positive admin level may clear logs.
    if (dm.globaluserisadmin <= 0) {
        notifier.showmsg(u"权限不够！"_s);
        return 0;
    }
    if (customerId <= 0) {
        notifier.showmsg(Str::text(Str::NoRowSelected));
        return 0;
    }
    // Nothing is deleted unless the user confirms.
    if (!notifier.ask(u"确定要清除该用户的日志吗？"_s)) return 0;
    // Today's date goes in as enddate1, with a work number from schema::workno.
    const int r = dm.callproc(u"del_meter_log"_s,
                              {{u"customer_id1"_s, customerId},
                               {u"enddate1"_s, dayText(today)},
                               {u"username1"_s, dm.globalusername},
                               {u"workno1"_s, schema::workno(u"DMLG"_s)},
                               {u"reserve1"_s, 0},
                               {u"reserve2"_s, u""_s}},
                              0);
    // A negative result is reported as failure; any other value, 0 included, is reported as done
    // and returned.
    notifier.showmsg(r < 0 ? u"删除日志失败！"_s : u"删除日志完成！"_s);
    return r;
}

} // namespace records
