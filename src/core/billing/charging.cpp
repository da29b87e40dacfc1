/*
 * Runs every top-up through one routine, chargeCustomer, which sends CUSTOMER_CHARGE under a
 * single work number via callCustomerCharge. It then turns the call's outcome into a ChargeState
 * and the matching message. The dialog's "确定" (confirmCharge) and the batch run (chargeBatch) both
 * validate the amount and ask their questions first, then call that routine. The batch stops at
 * its first failure. The loaders read the operator's customer view, whose name is checked by
 * sql::identifier before it is put into the statement.
 */
#include "billing/charging.h"

#include "db/sql.h"
#include "mainwindow/selection.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace billing {

QStringList payStyleTexts()
{
    // The index in this list is the style number the procedure receives. Index 5 "补水" is also the
    // style that chargeCondition leaves out with "不统计补水".
    return {u"现金"_s, u"扫码"_s, u"微信"_s, u"其他"_s, u"其二"_s, u"补水"_s};
}

QString chargeFailedMessage() { return u"充值失败！是否设置好计价方案？"_s; }

QString chargeUnknownMessage()
{
    return u"与数据库的连接中断，无法确认本次充值是否完成，请先在充值日志中核对，不要重复充值！"_s;
}

MoneyCall callCustomerCharge(TDM_TWO& dm, const QString& workno, int customerId, Money amount, int payStyle,
                             const MoneyCallPolicy& policy)
{
    // The amount travels as Money's decimal text. The style is handed to callMoneyProc on its own
    // rather than in this parameter list.
    return callMoneyProc(dm, u"CUSTOMER_CHARGE"_s,
                         {{u"workno1"_s, workno},
                          {u"customer_id1"_s, customerId},
                          {u"value1"_s, sql::Value::decimal(amount.toString())},
                          {u"username1"_s, dm.globalusername},
                          {u"userid1"_s, dm.globaluserid}},
                         payStyle, policy);
}

QString newChargeWorkno() { return schema::workno(u"CHRG"_s); }

qint64 ledgerRowOf(TDM_TWO& dm, const QString& workno)
{
    Query q;
    const int n = dm.openRecord(q, sql::format(u"select id from payment_log where workno = ?", {workno}));
    // With a row found the id is returned. Otherwise openRecord's own count or error code passes
    // through unchanged: 0 for none, negative for a failed read.
    return n > 0 ? q.intValue(u"id") : n;
}

ChargeResult chargeCustomer(TDM_TWO& dm, Notifier& notifier, int customerId, Money amount, int payStyle,
                            const QString& workno)
{
    ChargeResult r;
    // A caller that repeats a request passes its earlier work number, so the procedure sees the
    // same request and does not charge twice.
    r.workno = workno.isEmpty() ? newChargeWorkno() : workno;
    const MoneyCall call = callCustomerCharge(dm, r.workno, customerId, amount, payStyle);
    r.code = call.result;
    if (call.done()) {
        r.state = ChargeState::Done;
        return r;
    }
    // When the procedure answered, the state stays Refused. Only a call whose outcome cannot be
    // settled becomes Unknown.
    if (call.answered()) {
        notifier.showmsg(chargeFailedMessage());
    } else if (call.unknown()) {
        r.state = ChargeState::Unknown;
        notifier.showmsg(chargeUnknownMessage());
    } else {
        // Certainly not done, and not for want of a price scheme.
        notifier.showmsg(u"充值失败！"_s + moneyFailureMessage(call));
    }
    return r;
}

QString largeAmountQuestion(Money amount)
{
    return Str::text(Str::LargeAmount).arg(MoneyCn(amount), amount.toString());
}

bool confirmLargeAmount(TDM_TWO& dm, Notifier& notifier, Money amount)
{
    // A negative configured limit acts as 0, so every positive amount is then asked about. With a
    // limit of 500, an amount of 500 passes silently and 501 is asked.
    if (amount <= Money::fromYuan(std::max(0, dm.glargechargeyuan))) return true;
    return notifier.ask(largeAmountQuestion(amount));
}

QString batchQuestion(const QString& amountText, int payStyle)
{
    const QStringList styles = payStyleTexts();
    // An out-of-range style shows as empty text instead of indexing past the list.
    const QString style = payStyle >= 0 && payStyle < styles.size() ? styles[payStyle] : QString();
    // For example, "50" with style 1 gives "确定要批量购水吗(金额：50,购水方式：:扫码)？".
    return u"确定要批量购水吗(金额："_s + amountText + u","_s + u"购水方式："_s + u":"_s + style + u")？"_s;
}

BatchResult chargeBatch(TDM_TWO& dm, Notifier& notifier, QList<BatchCustomer> customers,
                        const QString& amountText, int payStyle, const std::function<bool(int, int)>& progress)
{
    BatchResult res;
    // An empty list is reported as cancelled, not as a failure.
    if (customers.isEmpty()) {
        notifier.showmsg(Str::text(Str::NoCustomerChosen));
        res.cancelled = true;
        return res;
    }
    const AmountCheck amount = checkAmount(amountText, true);
    if (!amount.ok()) {
        notifier.showmsg(amountMessage(amount.error));
        res.cancelled = true;
        return res;
    }
    // The style is clamped to 0 before the question, so the question names the style that will
    // actually be sent.
    if (payStyle < 0 || payStyle >= kPayStyleCount) payStyle = 0;
    // The batch question is asked first and the large-amount question second. A No to either ends
    // the run before any customer is charged.
    if (!notifier.ask(batchQuestion(amountText.trimmed(), payStyle)) ||
        !confirmLargeAmount(dm, notifier, amount.amount)) {
        res.cancelled = true;
        return res;
    }
    // Repeats are dropped by id before counting: ids 7, 8, 7 give duplicates 1 and total 2.
    res.duplicates = mainwindow::keepFirstOfEach(customers, [](const BatchCustomer& c) { return c.id; });
    const int total = int(customers.size());
    auto goOn = [&](int done) { return !progress || progress(done, total); };
    for (int i = 0; i < customers.size(); ++i) {
        // The first check, with done 0, comes right after the questions. Since any failure returns
        // at once, i always equals res.done here.
        if (!goOn(i)) {
            res.stopped = true;
            notifier.showmsg(batchStoppedMessage(res.done, total - res.done) +
                             mainwindow::batchNotes(res.duplicates, res.done));
            return res;
        }
        // One request, and so one work number, per customer.
        const ChargeResult r = chargeCustomer(dm, notifier, customers[i].id, amount.amount, payStyle);
        // chargeCustomer has already shown its own reason; this message adds the caption and the
        // 0-based index among the distinct customers.
        if (!r.ok()) {
            res.failedIndex = i;
            res.failedState = r.state;
            notifier.showmsg(u"充值失败："_s + customers[i].caption + u":"_s + QString::number(i) +
                             mainwindow::batchNotes(res.duplicates, res.done));
            return res;
        }
        ++res.done;
        res.doneIds.append(customers[i].id);
    }
    // The last count reaches the window too; a stop asked for now comes too late to matter.
    if (progress) progress(res.done, total);
    notifier.showmsg(u"充值成功"_s + mainwindow::batchNotes(res.duplicates, 0));
    return res;
}

QString batchStoppedMessage(int done, int left)
{
    return u"已停止：已充值 %1 户，余下 %2 户未充值"_s.arg(done).arg(left);
}

std::optional<ChargeCustomer> loadChargeCustomer(TDM_TWO& dm, const QString& view, int id)
{
    const QString name = sql::identifier(view);
    if (name.isEmpty()) return std::nullopt;
    Query q;
    // Anything but exactly one row, including a failed read, gives no value.
    if (dm.openRecord(q, sql::format(u"select * from "_s + name + u" where id = ?"_s, {id})) != 1) return std::nullopt;
    ChargeCustomer c;
    c.id = int(q.intValue(u"id"));
    c.chargeId = q.value(u"charge_id");
    c.name = q.value(u"name");
    c.address = q.value(u"address");
    c.mobile = q.value(u"mobile");
    c.cardNumber = q.value(u"cardnumber");
    c.ton = q.value(u"ton");
    c.nodeUpdateTime = q.value(u"node_updatetime");
    c.saveMoney = q.value(u"save_money");
    c.curPeriodMoney = q.value(u"curperiodmoney");
    c.proposedAmount = debtProposal(c.saveMoney);
    return c;
}

int searchChargeCustomer(TDM_TWO& dm, const QString& view, const QString& name, const QString& mobile,
                         const QString& number)
{
    const QString from = sql::identifier(view);
    if (from.isEmpty()) return 0;
    Query q;
    // What the operator types is matched literally: a % or _ is not a wildcard.
    const QString text = u"select id from "_s + from + u" where name like "_s + sql::likeContains(name.trimmed()) +
                         u" and mobile like "_s + sql::likeContains(mobile.trimmed()) + u" and charge_id like "_s +
                         sql::likeContains(number.trimmed()) + u" limit 2"_s;
    if (dm.openRecord(q, text) != 1) return 0;
    return int(q.intValue(u"id"));
}

bool confirmCharge(TDM_TWO& dm, Notifier& notifier, int customerId, const QString& amountText, int payStyle,
                   const std::function<void(int)>& printReceipt)
{
    // Ids of 0 or below mean no customer was found or chosen.
    if (customerId <= 0) {
        notifier.showmsg(u"没有用户!"_s);
        return false;
    }
    const AmountCheck a = checkAmount(amountText, true);
    if (!a.ok()) {
        notifier.showmsg(amountMessage(a.error));
        return false;
    }
    if (!confirmLargeAmount(dm, notifier, a.amount)) return false;
    if (payStyle < 0 || payStyle >= kPayStyleCount) payStyle = 0;
    if (!chargeCustomer(dm, notifier, customerId, a.amount, payStyle).ok()) return false;
    // The receipt is printed only after the top-up is recorded, and before the success message.
    if (printReceipt) printReceipt(customerId);
    notifier.showmsg(u"充值成功！"_s);
    return true;
}

} // namespace billing
