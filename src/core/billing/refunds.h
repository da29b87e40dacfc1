#pragma once
// Refunds, recalculation of the current period's money, and deletion of a
// payment record. Each is one procedure call; the procedure does the
// accounting, the client checks the input, asks, calls and reports.
#include "billing/money.h"
#include "billing/moneycall.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDM_TWO;
class Notifier;

namespace billing {

// ---- refunds

QString refundFailedMessage();  // "退款失败！"
QString refundUnknownMessage(); // the connection broke; check the log before refunding again

// One CUSTOMER_REFUNDS request of `amount` (positive; sent negated) under
// work number `workno`, repeated with the same number until its answer is certain.
MoneyCall callCustomerRefund(TDM_TWO& dm, const QString& workno, int customerId, Money amount,
                             const QString& reason, const MoneyCallPolicy& policy = {});
QString newRefundWorkno();

struct RefundRequest
{
    int customerId = 0;
    QString amountText;  // as typed (yuan, up to two decimals)
    QString balanceText; // the balance the dialog shows, for the warning
    QString reason;
};
enum class RefundState { Done, NotAsked, Declined, Refused, Unknown };
// "确定": "没有用户!", "填写原因!", a refused amount (a customer in debt has
// nothing to refund), the warning "余额已不足!" when the amount exceeds the
// balance, the question "确定要退款吗？", the call. Success prints through
// `printReceipt` (when given) and says "退款成功！".
RefundState confirmRefund(TDM_TWO& dm, Notifier& notifier, const RefundRequest& request,
                          const std::function<void(int)>& printReceipt = {});

// ---- recalculation

// Result of recalc_curperiodmoney for one customer: 1 changed, 0 unchanged,
// below 0 failed (-2 the call raised an error).
int recalcCustomer(TDM_TWO& dm, int customerId);
// The single command: "未选择用户", the call, "重新结算失败！" or "重新结算完成！".
// True when the customer's row must be reloaded (the procedure changed it).
bool recalcSelected(TDM_TWO& dm, Notifier& notifier, int customerId);

struct RecalcRow
{
    int row = 0; // list row counted from 1
    int id = 0;
    QString caption;
};
struct RecalcBatch
{
    int done = 0;          // calls answered with 0 or more
    int changed = 0;       // of them with 1
    QStringList failed;    // captions of rows answered below 0
    bool stopped = false;  // a call raised an error
    bool asked = false;    // the operator said Yes
};
// Ticked rows (in list order): asks, walks them from the last to the first
// on one connection, reports "row:code" through `progress` after each, and
// ends with the completion message (failures counted and the first named),
// or with "网路连接或数据库异常，重新结算失败！" when a call raised an error.
RecalcBatch recalcTicked(TDM_TWO& dm, Notifier& notifier, const QList<RecalcRow>& rows,
                         const std::function<void(const QString&)>& progress = {});
QString recalcBatchMessage(const RecalcBatch& b);

// ---- deleting a payment record

// "确定要删除此付款记录吗？", then delete_pay; "保存失败！" or "保存成功！".
// True when the record is gone.
bool deletePayment(TDM_TWO& dm, Notifier& notifier, int customerId, qint64 paymentId);

} // namespace billing
