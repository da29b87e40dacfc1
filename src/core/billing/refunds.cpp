/*
 * Client side of refunds, period-money recalculation and payment deletion. Each path checks input,
 * asks the operator through the Notifier, makes one procedure call and turns its outcome into a
 * message and a result. confirmRefund makes a fresh RFND work number and sends the amount negated
 * through callCustomerRefund. When the answer is uncertain, it looks that work number up in the
 * ledger before choosing done, unknown or refused. recalcTicked runs the recalculation row by row
 * on one pooled connection and stops at the first call that raises an error; recalcSelected and
 * recalcCustomer handle a single customer through the data module.
 */
#include "billing/refunds.h"

#include "billing/charging.h"
#include "db/proccall.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"

using namespace Qt::StringLiterals;

namespace billing {

QString refundFailedMessage() { return u"退款失败！"_s; }

QString refundUnknownMessage()
{
    return u"与数据库的连接中断，无法确认本次退款是否完成，请先在充值日志中核对，不要重复退款！"_s;
}

QString newRefundWorkno() { return schema::workno(u"RFND"_s); }

MoneyCall callCustomerRefund(TDM_TWO& dm, const QString& workno, int customerId, Money amount,
                             const QString& reason, const MoneyCallPolicy& policy)
{
    // The amount is negated before it is sent, so a refund of 12.50 goes out as the decimal text
    // of -12.50.
    return callMoneyProc(dm, u"CUSTOMER_REFUNDS"_s,
                         {{u"workno1"_s, workno},
                          {u"customer_id1"_s, customerId},
                          {u"value1"_s, sql::Value::decimal((-amount).toString())},
                          {u"username1"_s, dm.globalusername},
                          {u"reason1"_s, reason},
                          {u"userid1"_s, dm.globaluserid}},
                         {}, policy);
}

RefundState confirmRefund(TDM_TWO& dm, Notifier& notifier, const RefundRequest& request,
                          const std::function<void(int)>& printReceipt)
{
    if (request.customerId <= 0) {
        notifier.showmsg(u"没有用户!"_s);
        return RefundState::NotAsked;
    }
    const QString reason = request.reason.trimmed();
    if (reason.isEmpty()) {
        notifier.showmsg(u"填写原因!"_s);
        return RefundState::NotAsked;
    }
    // The amount is prefilled with the balance; for a customer in debt that
    // text is negative and would be sent as a credit, so it is refused here
    // as any other amount that is not positive.
    const AmountCheck a = checkAmount(request.amountText);
    if (!a.ok()) {
        notifier.showmsg(amountMessage(a.error));
        return RefundState::NotAsked;
    }
    // A balance text that does not parse counts as zero, so any positive amount then raises the
    // warning. The warning never stops the refund; the question that follows decides.
    const std::optional<Money> balance = Money::parse(request.balanceText);
    if (a.amount.fen() > balance.value_or(Money()).fen()) notifier.showwarning(u"余额已不足!"_s);
    if (!notifier.ask(u"确定要退款吗？"_s)) return RefundState::Declined;

    // The work number is made once and kept, because ledgerRowOf later searches for exactly this
    // number to learn whether an uncertain call went through.
    const QString workno = newRefundWorkno();
    const MoneyCall call = callCustomerRefund(dm, workno, request.customerId, a.amount, reason);
    if (call.done()) {
        if (printReceipt) printReceipt(request.customerId);
        notifier.showmsg(u"退款成功！"_s);
        return RefundState::Done;
    }
    if (call.unknown()) {
        // A refund done but reported failed invites a second one: look it up.
        const qint64 row = ledgerRowOf(dm, workno);
        // A positive row means the refund was booked though its answer was lost, so it is reported
        // as done and the receipt is printed. A negative row means the lookup itself failed.
        if (row > 0) {
            if (printReceipt) printReceipt(request.customerId);
            notifier.showmsg(u"退款成功！"_s);
            return RefundState::Done;
        }
        if (row < 0) {
            notifier.showmsg(refundUnknownMessage());
            return RefundState::Unknown;
        }
    }
    // Reached for a refused call, and for an uncertain call whose work number has no ledger row
    // (row 0), which is taken as not done.
    notifier.showmsg(refundFailedMessage());
    return RefundState::Refused;
}

int recalcCustomer(TDM_TWO& dm, int customerId)
{
    return dm.callproc(u"recalc_curperiodmoney"_s, {{u"customerid1"_s, customerId}});
}

bool recalcSelected(TDM_TWO& dm, Notifier& notifier, int customerId)
{
    if (customerId <= 0) {
        notifier.showmsg(u"未选择用户"_s);
        return false;
    }
    const int r = recalcCustomer(dm, customerId);
    if (r < 0) {
        notifier.showmsg(u"重新结算失败！"_s);
        return false;
    }
    notifier.showmsg(u"重新结算完成！"_s);
    // r is 0 or 1 here, and both show the completion message; only 1, the procedure changed the
    // customer, tells the caller to reload the row.
    return r == 1;
}

QString recalcBatchMessage(const RecalcBatch& b)
{
    QString text = u"重新结算完成，需要刷新所有数据！"_s;
    if (!b.failed.isEmpty()) {
        // At most five captions are listed. With 7 failures the text reads "失败 7 户: " followed by
        // the first five captions and " 等".
        text += u"\n失败 %1 户: "_s.arg(b.failed.size()) + QStringList(b.failed.mid(0, 5)).join(u", "_s);
        if (b.failed.size() > 5) text += u" 等"_s;
    }
    return text;
}

RecalcBatch recalcTicked(TDM_TWO& dm, Notifier& notifier, const QList<RecalcRow>& rows,
                         const std::function<void(const QString&)>& progress)
{
    RecalcBatch b;
    if (rows.isEmpty()) {
        notifier.showmsg(u"未选择用户"_s);
        return b;
    }
    if (!notifier.ask(u"确定要重新计算选择的所有用户余额吗?"_s)) return b;
    b.asked = true;
    db::PooledConnection c = dm.getconnection();
    // The loop also ends when the connection is unusable, and it never starts when none could be
    // had.
    for (qsizetype i = rows.size() - 1; i >= 0 && c; --i) {
        const RecalcRow& r = rows[i];
        const db::ProcCall call = db::procCall(u"recalc_curperiodmoney"_s, {{u"customerid1"_s, r.id}});
        const db::ProcOutcome out = db::runProcCall(*c, call);
        // A call that raised an error, unlike a negative result, is logged, its connection is
        // discarded instead of returned to the pool, and the batch stops. Rows already
        // recalculated stay so.
        if (out.status != db::Status::Ok) {
            dm.mylog(2, u"recalc_curperiodmoney "_s + QString::number(r.id) + u": "_s + out.error);
            c.discard();
            b.stopped = true;
            break;
        }
        // Progress shows the list row and the code; for example, row 3 answering 1 gives "3:1".
        if (progress) progress(QString::number(r.row) + u':' + QString::number(out.result));
        if (out.result < 0) {
            b.failed << r.caption;
        } else {
            ++b.done;
            if (out.result == 1) ++b.changed;
        }
    }
    // A connection that was never obtained skipped the loop entirely, and it is reported as
    // stopped too.
    if (!c && !b.stopped) b.stopped = true;
    notifier.showmsg(b.stopped ? u"网路连接或数据库异常，重新结算失败！"_s : recalcBatchMessage(b));
    return b;
}

bool deletePayment(TDM_TWO& dm, Notifier& notifier, int customerId, qint64 paymentId)
{
    // Invalid ids return false without any message.
    if (customerId <= 0 || paymentId <= 0) return false;
    if (!notifier.ask(u"确定要删除此付款记录吗？"_s)) return false;
    const MoneyCall call = callMoneyProc(dm, u"delete_pay"_s,
                                         {{u"workno1"_s, schema::workno(u"DLPY"_s)},
                                          {u"customer_id1"_s, customerId},
                                          {u"payid1"_s, paymentId},
                                          {u"username1"_s, dm.globalusername},
                                          {u"userid1"_s, dm.globaluserid}});
    if (!call.done()) {
        // Only a certain refusal gets the plain "保存失败！"; an uncertain answer is described by
        // moneyFailureMessage.
        notifier.showmsg(call.unknown() ? moneyFailureMessage(call) : u"保存失败！"_s);
        return false;
    }
    notifier.showmsg(u"保存成功！"_s);
    return true;
}

} // namespace billing
