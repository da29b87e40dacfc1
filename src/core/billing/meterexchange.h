#pragma once
// Meter exchange: moving an account to another meter with its readings and,
// for meters that keep money, its money. The window checks the two meters
// here, asks the operator for the reason and the readings or money (the
// rules of both dialogs are here too) and sends one procedure call; the
// database moves the data and writes the change records.
//
// Addresses are the operator's text, trimmed and checked as hexadecimal,
// and always reach SQL as values; a text that is no address names no meter.
#include "billing/money.h"
#include "billing/moneycall.h"
#include "shell/columns.h"

#include <QString>
#include <QStringList>
#include <optional>

class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace billing {

enum class ExchangeOp {
    Swap,         // "对调": two accounts swap meters
    Replace,      // "换表": an account takes a free meter
    ReplaceMoney, // "换表(金额)": the same, the money left on the old meter carried over
    ResetMoney,   // "退钱(第三方)": the money of the window's customer set anew
};

// The window's fixed list (15 columns, the reading's title in litres when
// the company counts in litres).
const shell::ColumnTable& exchangeColumns();

// The address typed in a field: trimmed; empty when it is no address
// (blank, not hexadecimal, longer than 16 digits).
QString exchangeAddress(const QString& typed);

// "读取信息": the customer rows of the two addresses (either may be empty)
// into `model`, whose columns are set to exchangeColumns(). Returns the row
// count or openRecord's failure code.
int loadExchangeRows(TDM_TWO& dm, const QString& first, const QString& second,
                     shell::ColumnTableModel& model);

// The meter address of a customer, for opening the window with it; empty
// when there is none.
QString customerAddress(TDM_TWO& dm, qint64 customerId);

// The check before the dialog: empty when the operation may go on, else the
// operator's refusal. Swap: both meters bound; replace (with or without
// money): the first bound, the second free; reset: `customerId` is an
// account.
QString checkExchange(TDM_TWO& dm, ExchangeOp op, const QString& first, const QString& second,
                      qint64 customerId = 0);

// ---- the dialogs

struct ReasonChoice
{
    bool custom = false; // "自定义" (else "选择项")
    QString customText;
    QString chosen; // the pick list's current entry
    bool addToList = false;
    QString reason() const { return custom ? customText.trimmed() : chosen; }
};

// A reading typed in a dialog: a whole number of 0 or more.
std::optional<qint64> parseReading(const QString& text);

struct ReadingsInput
{
    ReasonChoice reason;
    QString oldReading; // "换表前数"
    QString newReading; // "换表后数"
};
struct Readings
{
    QString reason;
    qint64 oldReading = 0;
    qint64 newReading = 0;
};
// The dialog's check on "确定": the refusal text, or the values.
QString checkReadings(const ReadingsInput& in, Readings* out);

struct MoneyInput
{
    ReasonChoice reason;
    QString money; // "换表剩余金额(元)"
    QString tons;  // "新表初始数(吨)"
};
struct MoneyValues
{
    QString reason;
    Money money;
    qint64 tons = 0; // not a whole number: 0
};
QString checkMoneyInput(const MoneyInput& in, MoneyValues* out);

// The pick list of reasons (base.cfg [exmeterreason], file order).
QStringList exchangeReasons(const QString& programDir);
// Appends a reason under the first free number from the list's count up
// (an entry edited by hand under a higher number is never overwritten).
bool addExchangeReason(const QString& programDir, const QString& reason);

// ---- the calls

// Whether the money exceeds the old meter's (or the customer's) balance or
// what was topped up since earlier exchanges: 1 yes, 0 no, below 0 the
// statement failed. The window asks before it goes on.
int moneyOutOfRange(TDM_TWO& dm, const QString& address, qint64 customerId, Money money);

struct ExchangeResult
{
    MoneyCall call;
    QString workno;
    QString message; // what the operator is told
    bool ok() const { return call.done(); }
};

// Swap or replace: exchange_meter with style 3 or 2.
ExchangeResult exchangeMeters(TDM_TWO& dm, ExchangeOp op, const QString& first, const QString& second,
                              const Readings& readings);
// Replace carrying the money over: exchange_meter_money.
ExchangeResult exchangeMetersWithMoney(TDM_TWO& dm, const QString& first, const QString& second,
                                       const MoneyValues& values);
// Reset of a customer's money: return_meter_money (the reason is kept).
ExchangeResult resetMeterMoney(TDM_TWO& dm, qint64 customerId, const QString& address,
                               const MoneyValues& values);

} // namespace billing
