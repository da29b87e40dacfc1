#pragma once
// Top-ups: the call of CUSTOMER_CHARGE, the shared routine every top-up path
// uses, and the batch top-up of ticked customers. The accounting itself is
// the procedure's; the client validates, calls, and reports.
#include "billing/money.h"
#include "billing/moneycall.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TDM_TWO;
class Notifier;

namespace billing {

// Payment styles, in the order of their index (the value sent in resval1).
QStringList payStyleTexts();
inline constexpr int kPayStyleCount = 6;
inline constexpr int kPayStyleSecondOther = 4; // card-system account opening

// One CUSTOMER_CHARGE request with work number `workno`, through
// callMoneyProc: after a lost connection or a lock conflict the same call is
// sent again until its answer is certain. The procedure is idempotent by
// work number, so a repeat returns the first call's row and changes nothing.
MoneyCall callCustomerCharge(TDM_TWO& dm, const QString& workno, int customerId, Money amount, int payStyle,
                             const MoneyCallPolicy& policy = {});

// Work number of a new top-up request ("CHRG" + time + random part).
QString newChargeWorkno();

// The payment_log row of a request by its work number: its id, 0 when the
// ledger has none, -1 or -2 when it could not be read (openRecord's codes).
qint64 ledgerRowOf(TDM_TWO& dm, const QString& workno);

// How a top-up ended.
enum class ChargeState {
    Done,    // recorded
    Refused, // the procedure refused it, or the call certainly did nothing
    Unknown, // the server stayed unreachable after a call that may have run
};
struct ChargeResult
{
    ChargeState state = ChargeState::Refused;
    int code = 0;   // procedure result, -2 when it gave none
    QString workno; // the request's work number: its ledger row can be found by it
    bool ok() const { return state == ChargeState::Done; }
};

// The shared routine of every top-up path: one request for (customer,
// amount, style) under work number `workno` (a new one when empty), sent
// again with the same number until the outcome is certain. On failure it
// shows the message itself: the procedure's refusal ("充值失败！是否设置好计价
// 方案？"), the database failure, or that the outcome is unknown.
ChargeResult chargeCustomer(TDM_TWO& dm, Notifier& notifier, int customerId, Money amount, int payStyle,
                            const QString& workno = {});

// A top-up above the session's limit (base.cfg "LargeChargeYuan") is asked
// for once more, naming the amount in words; true when it is within the
// limit or the operator confirmed.
bool confirmLargeAmount(TDM_TWO& dm, Notifier& notifier, Money amount);
QString largeAmountQuestion(Money amount);

QString chargeFailedMessage();  // "充值失败！是否设置好计价方案？"
QString chargeUnknownMessage(); // the connection broke; check the top-up log before trying again

// The batch top-up of ticked customers.
struct BatchCustomer
{
    int id = 0;
    QString caption; // the list row's caption, named in the failure message
};
struct BatchResult
{
    int done = 0;         // top-ups recorded, from the first customer on
    int failedIndex = -1; // 0-based row (customers once each) of the first failure; -1 when none
    ChargeState failedState = ChargeState::Refused;
    bool cancelled = false; // the operator declined a question or the amount
    bool stopped = false;   // the operator stopped the run between two customers
    QList<qint64> doneIds;  // the customers topped up, in order
    int duplicates = 0;     // customers listed more than once, topped up once
};
// "确定要批量购水吗(金额：…,购水方式：:…)？"
QString batchQuestion(const QString& amountText, int payStyle);
// Checks the amount (a positive whole number of yuan), asks the batch
// question (and the large-amount one above the limit), then tops up each
// customer once, in order, and stops at the first failure with "充值失败："
// + caption + ":" + index; all done gives "充值成功". `progress(done, total)`
// is called once the questions are answered with Yes (done 0: the window may
// now show its progress) and after every customer; returning false stops the
// run after the customer in progress, which is reported with
// batchStoppedMessage. The closing message says how many repeats of a
// customer were skipped and, after a failure or a stop, that the customers
// done were unticked (the caller unticks `doneIds`).
BatchResult chargeBatch(TDM_TWO& dm, Notifier& notifier, QList<BatchCustomer> customers,
                        const QString& amountText, int payStyle,
                        const std::function<bool(int, int)>& progress = {});
// "已停止：已充值 n 户，余下 m 户未充值".
QString batchStoppedMessage(int done, int left);

// ---- the top-up dialog

// What the dialog shows of its customer (from the operator's customer view).
struct ChargeCustomer
{
    int id = 0;
    QString chargeId, name, address, mobile, cardNumber;
    QString ton, nodeUpdateTime, saveMoney, curPeriodMoney;
    // The whole-yuan amount proposed for a customer in debt.
    std::optional<qint64> proposedAmount;
};
std::optional<ChargeCustomer> loadChargeCustomer(TDM_TWO& dm, const QString& view, int id);

// Search mode: the customer whose name, mobile and payment number contain
// the three texts (typed text matches literally, wildcards included); 0
// unless exactly one matches.
int searchChargeCustomer(TDM_TWO& dm, const QString& view, const QString& name, const QString& mobile,
                         const QString& number);

// "确定": no customer gives "没有用户!"; the amount must be a positive whole
// number of yuan (and a large one confirmed); then the shared routine. Shows "充值成功！" on success.
// `printReceipt`, when given, prints the customer's receipt after a successful
// top-up and before the success message.
bool confirmCharge(TDM_TWO& dm, Notifier& notifier, int customerId, const QString& amountText, int payStyle,
                   const std::function<void(int)>& printReceipt = {});

} // namespace billing
