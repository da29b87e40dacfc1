#pragma once
// Top-ups: the call of CUSTOMER_CHARGE, the shared routine every top-up path
// uses, and the batch top-up of ticked customers. The accounting itself is
// the procedure's; the client validates, calls, and reports.
#include "billing/money.h"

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

// One CUSTOMER_CHARGE call for the request with work number `workno`: the
// procedure's result (> 0 the payment_log id), or -2 when the call raised
// an error or the server was unreachable. The procedure is idempotent by
// work number: repeating the call with the same number after a lost
// connection returns the row of the first call and changes nothing.
int callCustomerCharge(TDM_TWO& dm, const QString& workno, int customerId, Money amount, int payStyle);

// Work number of a new top-up request ("CHRG" + time + random part).
QString newChargeWorkno();

// The payment_log row of a request by its work number: its id, 0 when the
// ledger has none, -1 or -2 when it could not be read (openRecord's codes).
qint64 ledgerRowOf(TDM_TWO& dm, const QString& workno);

// How a top-up ended.
enum class ChargeState {
    Done,     // recorded
    Refused,  // the procedure refused it, or the call failed before anything was recorded
    Unknown,  // the connection broke during the call and the outcome could not be checked
};
struct ChargeResult
{
    ChargeState state = ChargeState::Refused;
    int code = 0;   // procedure result, -2 for a failed call
    QString workno; // the request's work number: its ledger row can be found by it
    bool ok() const { return state == ChargeState::Done; }
};

// The shared routine of every top-up path: one request for (customer,
// amount, style) under work number `workno` (a new one when empty). When the
// call fails with the connection, it looks once whether the ledger holds
// the request's row after all, so a top-up is neither reported failed while
// done nor invited to be made twice. On failure it shows the message itself
// ("充值失败！是否设置好计价方案？", or that the outcome is unknown).
ChargeResult chargeCustomer(TDM_TWO& dm, Notifier& notifier, int customerId, Money amount, int payStyle,
                            const QString& workno = {});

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
    int failedIndex = -1; // 0-based row of the first failure; -1 when all were done
    ChargeState failedState = ChargeState::Refused;
    bool cancelled = false; // the operator declined the question or the amount
    bool stopped = false;   // the operator stopped the run between two customers
};
// "确定要批量购水吗(金额：…,购水方式：:…)？"
QString batchQuestion(const QString& amountText, int payStyle);
// Checks the amount (a positive whole number of yuan), asks the batch
// question, then tops up each customer in order and stops at the first
// failure with "充值失败：" + caption + ":" + index; all done gives "充值成功".
// `progress(done, total)` is called once the question is answered with Yes
// (done 0: the window may now show its progress) and after every customer;
// returning false stops the run after the customer in progress, which is
// reported with batchStoppedMessage.
BatchResult chargeBatch(TDM_TWO& dm, Notifier& notifier, const QList<BatchCustomer>& customers,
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
// number of yuan; then the shared routine. Shows "充值成功！" on success.
// `printReceipt`, when given, prints the customer's receipt after a successful
// top-up and before the success message.
bool confirmCharge(TDM_TWO& dm, Notifier& notifier, int customerId, const QString& amountText, int payStyle,
                   const std::function<void(int)>& printReceipt = {});

// ---- money to NB-IoT meters

// Sends each customer's account frame (0xA8 top-up total, 0xAB prices)
// through `send(customerId, why)`, which returns whether the post succeeded
// and says why not. One customer: "命令已发送!" or "命令发送失败!" with the
// reason; several: "命令已发送!" only when every one went, otherwise the
// number that failed and the first of them.
struct SyncResult
{
    int sent = 0;
    QStringList failed;
};
SyncResult sendAccountFrames(Notifier& notifier, const QList<BatchCustomer>& customers,
                             const std::function<bool(int, QString*)>& send);

} // namespace billing
