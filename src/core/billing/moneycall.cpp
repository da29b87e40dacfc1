#include "billing/moneycall.h"

#include "shell/dmtwo.h"
#include "shell/schema.h"
#include "shell/strings.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace billing {

namespace {

// The request's work number as it stands in the call; empty when none.
QString worknoOf(const db::ProcArgs& args)
{
    for (const auto& a : args)
        if (a.first.startsWith(u"workno"_s, Qt::CaseInsensitive) && !a.second.isNull() &&
            a.second.toSql() != u"''"_s)
            return a.second.toSql();
    return {};
}

} // namespace

MoneyCall callMoneyProc(TDM_TWO& dm, const QString& name, const db::ProcArgs& args,
                        std::optional<qint64> resvalIn, const MoneyCallPolicy& policy)
{
    MoneyCall out;
    out.result = schema::kProcCallFailed;
    const db::ProcCall call = db::procCall(name, args, resvalIn);
    if (!call.isValid()) {
        out.error = call.error;
        dm.mylog(2, out.error);
        return out;
    }
    // Repeating a call is only safe when the procedure says so and the
    // request carries the number that makes the repeat recognisable.
    const QString workno = worknoOf(args);
    if (!call.proc->idempotent || workno.isEmpty()) {
        out.error = call.proc->name + u": not repeatable (no work number or not idempotent)"_s;
        dm.mylog(2, out.error);
        return out;
    }
    bool mayHaveRun = false; // a call was sent and its answer lost
    int delayMs = policy.firstDelayMs;
    for (int attempt = 1; attempt <= std::max(1, policy.attempts); ++attempt) {
        if (attempt > 1) {
            QThread::msleep(unsigned(delayMs));
            delayMs = std::min(delayMs * 2, policy.maxDelayMs);
        }
        out.attempts = attempt;
        dm.touchActivity();
        db::PooledConnection c = dm.getconnection();
        if (!c) {
            out.errorNumber = 0;
            out.error = u"cannot connect"_s;
            continue;
        }
        const db::ProcOutcome r = db::runProcCall(*c, call);
        dm.touchActivity();
        if (r.status == db::Status::Ok) {
            out.outcome = MoneyCall::Outcome::Answered;
            out.result = r.result;
            return out;
        }
        out.errorNumber = r.errorNumber;
        out.error = r.error;
        dm.mylog(2, u"%1 %2 attempt %3: %4"_s.arg(call.proc->name, workno).arg(attempt).arg(r.error));
        if (r.status == db::Status::Unreachable) {
            mayHaveRun = true;
            c.discard();
            // The other idle connections went with the same server.
            dm.pool().closeIdle();
            continue;
        }
        if (db::Connection::isLockConflict(r.errorNumber)) continue; // rolled back: send it again
        // A statement error: the procedure rolled back what it did. A repeat
        // would fail the same way; only an earlier lost call leaves doubt.
        out.outcome = mayHaveRun ? MoneyCall::Outcome::Unknown : MoneyCall::Outcome::Failed;
        return out;
    }
    out.outcome = mayHaveRun ? MoneyCall::Outcome::Unknown : MoneyCall::Outcome::Failed;
    return out;
}

QString moneyFailureMessage(const MoneyCall& call)
{
    if (call.unknown()) return Str::text(Str::OutcomeUnknown);
    if (db::Connection::isLockConflict(call.errorNumber)) return Str::text(Str::DbBusy);
    return Str::text(Str::DbError);
}

} // namespace billing
