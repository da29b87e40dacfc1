#pragma once
// Settlement: the client's side of closing a period. The database prices
// and writes the records (PERIOD_BALANCE_ADD registers a run, a one-off
// event performs it); the client chooses kind and period, guards against
// settling twice, registers the run and its event, settles single customers
// now, corrects the latest record and initialises settlement dates.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TDM_TWO;
class Notifier;

namespace billing {

// The kinds a company offers, index + 1 = kind: prepaid 1..5 ("月月抄" …
// "年抄"), post-paid 1..3.
QStringList settleKindTexts(bool prepaid);

// What the settlement dialog's controls say.
struct SettleChoice
{
    bool all = false;     // "所有"
    int kind = 1;         // 1..5 unless `all`
    bool current = true;  // "当前数结算": settle with the latest readings, today
    QDate pickerDate;     // the period picker
};

// What is registered: kind 0 with an empty period for "所有"; the date the
// periods come from (today with current readings).
struct SettleRequest
{
    int kind = 0;
    QString period;
    QDate date;
    bool current = true;
};
SettleRequest settleRequest(const SettleChoice& choice, const QDate& today);

// The guards before anything is written: a future picker date is refused
// ("结算周期设置不对"); a settlement of today's period already made asks
// "今天已经结算，确定还要再结算吗？"; a later period of the kind refuses; the
// same period asks the accumulate question, else "确定要进行周期结算吗？".
// For "所有" every offered kind is checked with its own period. False to stop.
bool settleGuards(TDM_TWO& dm, Notifier& notifier, const SettleChoice& choice, bool prepaid, const QDate& today);

// Codes of registerSettlement beside the procedure's own (-1, -6) and -2.
inline constexpr int kSchedulerOff = -10;
inline constexpr int kEventFailed = -11;

// Worker side: the event scheduler must be on; PERIOD_BALANCE_ADD, then the
// run's own one-off event in the company schema ("event_balance_" + run id),
// ten seconds on. A run whose event cannot be created is withdrawn. The run
// id, or below 0.
int registerSettlement(TDM_TWO& dm, const SettleRequest& request);
// The snapshot taken before a run: the bound customers from the operator's
// customer view, with the columns chosen for the customer export.
QString snapshotStatement(const TDM_TWO& dm);
// Worker side of "导出结算": the snapshot to `fileName` (none when empty) on
// a connection of its own, then registerSettlement. A snapshot that cannot
// be written registers nothing (-1).
int snapshotAndRegister(TDM_TWO& dm, const SettleRequest& request, const QString& fileName);
// file name + "结算方案设置成功！,10秒后将自动执行！" or the failure text.
QString settleOutcomeMessage(const QString& fileName, int code);

// ---- settling customers now

// One customer: "结算选择用户成功:" / "结算选择用户失败:" + caption.
bool balanceCustomer(TDM_TWO& dm, Notifier& notifier, int customerId, const QString& caption);
struct TickedCustomer
{
    int id = 0;
    QString caption;
};
// Ticked customers from the first; stops at the first failure with
// "结算选择用户失败:" + caption and the count settled; else
// "结算完成所有选择的用户". The number settled.
int balanceTicked(TDM_TWO& dm, Notifier& notifier, const QList<TickedCustomer>& customers);

// ---- correcting the latest settlement

struct LastBilling
{
    int id = 0;
    QString chargeId, logic, name, address, period, monthStartTon, ton, otherMoney;
};
// The record of the customer's last settled period; nullopt with "没有数据！"
// (no record) or "网络连接或数据库查询异常！" (query failed) shown.
std::optional<LastBilling> loadLastBilling(TDM_TWO& dm, Notifier& notifier, int customerId);
// Checks the three new values (empty keeps; readings non-negative numbers
// with up to two decimals, other money an amount), the administrator rule
// ("权限不够！"), calls UPDATE_CUSTOMER_LASTBILLING; "保存失败！" or "保存成功！".
bool saveLastBilling(TDM_TWO& dm, Notifier& notifier, const LastBilling& record, const QString& monthStartTon,
                     const QString& ton, const QString& otherMoney);

// ---- company-wide switches

// "确定要全公司更新为后付费吗?" / "…预付费吗?", then the update; "更新完成" or "更新失败".
bool setCompanyPaymentType(TDM_TWO& dm, Notifier& notifier, bool prepaid);
// A valid yyyy-MM-dd or "日期格式不正确！"; then initbalancedate with the date
// bound. Silent on success, "初始化结算日期失败！" on failure.
bool initBalanceDate(TDM_TWO& dm, Notifier& notifier, const QString& text);

} // namespace billing
