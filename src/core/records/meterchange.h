#pragma once
// Meter change records: searching the customer operation log, correcting
// and reversing exchange records, and clearing a customer's logs.
//
// Every typed value reaches SQL as a value (a keyword as a literal LIKE
// pattern); times are written as ISO text from a clock the caller gives, so
// the searches are the same on every workstation and testable.
#include "records/logmodes.h"
#include "shell/columns.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class TDM_TWO;
class Query;
class Notifier;

namespace records {

// ---- "操作日志查询"

enum class ChangeLogPeriod {
    Day,   // "当日操作记录": the last 24 hours
    Week,  // "本周操作记录": from midnight 7 days ago to now
    Month, // "本月操作记录": from the 1st of this month to now
    Year,  // "本年操作记录": the last 12 months
};

// The time searches (no order: the rows come as the index gives them).
LogQuery changeLogByPeriod(ChangeLogPeriod period, const QDateTime& now, bool acceptedOnly);
// "自定义时间段": from `start` 00:00 to the end of `end`.
LogQuery changeLogByDates(const QDate& start, const QDate& end, bool acceptedOnly);
// "精确查询": one payment number, newest first.
LogQuery changeLogByChargeId(const QString& chargeId, bool acceptedOnly);
// "按换表原因查询": reasons containing the keyword literally, newest first.
LogQuery changeLogByReason(const QString& keyword, bool acceptedOnly);

// ---- "修改记录"

// The exchange list's columns (hexadecimal addresses, row data the record id).
const shell::ColumnTable& exchangeRecordColumns();
// The records of one customer (customerId > 0 and not `all`) or of all
// customers whose exchange date lies in from..to, oldest record first.
QString exchangeRecordsSql(qint64 customerId, bool all, const QDate& from, const QDate& to);
// One record, for refreshing its row after a correction.
QString exchangeRecordSql(qint64 recordId);
// Reads one exchange record into `q` (openRecord's result), for a row refresh.
int loadExchangeRecord(TDM_TWO& dm, qint64 recordId, Query& q);

struct RecordCorrection
{
    qint64 recordId = 0;
    QString oldReading; // 旧表读数
    QString newReading; // 新表读数
    QDateTime entered;  // 换表日期 with 换表时间
};
// "修改" after the operator's Yes: the log row (ctrltype 698) and the new
// readings in one transaction. Returns > 0 written, 0 no such record
// (nothing written), below 0 failed; the operator has been told.
int correctExchangeRecord(TDM_TWO& dm, Notifier& notifier, const RecordCorrection& c);

struct Reversal
{
    qint64 recordId = 0;    // the selected row's record (0: none)
    bool isLastRow = false; // the selected row is the list's last
};
// "对冲" after the operator's Yes: checks the row and the customer's newest
// record, then calls exchange_meter with style 0. Returns exchange_meter's
// result, 0 when nothing was called; the operator has been told.
int reverseExchange(TDM_TWO& dm, Notifier& notifier, const Reversal& r);

// "清除日志" of the main window for the selected customer (0: none): the
// administrator check, the question, and del_meter_log up to today.
// Returns del_meter_log's result, 0 when nothing was called.
int clearCustomerLogs(TDM_TWO& dm, Notifier& notifier, qint64 customerId, const QDate& today);

} // namespace records
