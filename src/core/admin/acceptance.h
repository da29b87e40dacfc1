#pragma once
// Acceptance ("验收") of an area or block with its customers, and of chosen
// customers, and withdrawing it ("取消验收"). The marks and the baseline
// reset are written by the database procedures BUILDING_CHECK and
// CUSTOMER_CHECK (the balance is a money column), one transaction each, so
// an area or block is never left marked without its customers. Dates go to
// the database as ISO texts whatever the workstation's display format.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <atomic>
#include <functional>

class TDM_TWO;
class Notifier;

namespace admin {

inline constexpr char16_t kNoCheckman[] = u"请输入验收人";
inline constexpr char16_t kAcceptDone[] = u"验收完成!";
inline constexpr char16_t kWithdrawDone[] = u"取消验收完成!";
inline constexpr char16_t kAcceptFailed[] = u"验收失败：";
inline constexpr char16_t kWithdrawFailed[] = u"取消验收失败：";
inline constexpr char16_t kAskAccept[] = u"确定要验收选择用户？";
inline constexpr char16_t kAskWithdraw[] = u"确定要取消验收选择用户？";
inline constexpr char16_t kNoAcceptRight[] = u"没有验收权限！";
inline constexpr char16_t kRecalcHint[] = u"以当前数做初始数统计";

// What the acceptance dialog gives: who, on which day, and whether the
// baseline is reset to the meters' current readings.
struct AcceptInput
{
    QString checkman; // trimmed before use; must not be empty
    QDate date;
    QTime time = QTime::currentTime(); // the moment's time of day on the chosen date
    bool recalc = false;
};

// "yyyy-MM-dd hh:mm:ss", whatever the locale.
QString isoDateTime(const QDate& date, const QTime& time);

// ---- an area or a block

struct NodeAcceptResult
{
    int code = 0;          // BUILDING_CHECK's result (1 done, 0 nothing changed, -7 not allowed, ...)
    qint64 accepted = 0;   // customers accepted
    qint64 notReset = 0;   // of them, without a reset for want of a device row
    bool done() const { return code > 0; }
};

// Accepts block houseId (> 0) or else area buildingId with its customers.
NodeAcceptResult acceptNode(TDM_TWO& dm, qint64 buildingId, qint64 houseId, const AcceptInput& in);
// What the operator is told after an area or block acceptance; empty when
// there is nothing to say (every customer was reset, or no reset was asked).
QString nodeAcceptMessage(const NodeAcceptResult& r);

// ---- chosen customers

struct CustomerRow
{
    qint64 id = 0;
    QString caption; // the customer's name as the list shows it
};

struct WalkResult
{
    bool accept = true;
    bool multi = false;
    int done = 0;          // rows done, from the first
    int notReset = 0;      // accepted without the reset asked for (no device row)
    int failedIndex = -1;  // the row that failed; -1 none
    int failedCode = 0;    // its result code
    bool cancelled = false;
    QStringList doneCaptions;
    QString failedCaption;
};

// Accepts (`accept`) or withdraws the acceptance of the rows in order, one
// procedure call each on one connection, stopping at the first failure or
// when `cancel` is set. `progress(done, total)` after every row. Safe on a
// worker thread (touches only the session's pool and log).
WalkResult walkCustomers(TDM_TWO& dm, const QList<CustomerRow>& rows, bool accept, bool multi,
                         const AcceptInput& in, const std::atomic_bool* cancel = nullptr,
                         const std::function<void(int, int)>& progress = {});
// The message of a walk: multi-select mode lists the names done, each
// followed by ",", then "验收完成!" (or "取消验收完成!"); single mode the name
// and the same ending; a failure adds a line "验收失败：" + name.
QString walkMessage(const WalkResult& r);

} // namespace admin
