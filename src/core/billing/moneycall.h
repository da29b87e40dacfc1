#pragma once
// The one way a change of money or rights reaches the database.
//
// Every such change is one call of a procedure that is idempotent by its work
// number (schema::Procedure::idempotent): the client makes the work number
// once per operator request and sends the same call again, unchanged, until
// it has the procedure's answer. A repeat after a lost connection (the server
// may have finished the first call whatever became of the socket) returns the
// row the first call wrote; a repeat after a deadlock or a lock-wait time-out
// (the server rolled the call back) simply does the work. So the answer is
// certain, and "unknown" is left only for a server that stays unreachable;
// that request is resolved later by looking its work number up.
//
// Later money code (refunds, deletions of payments, batch top-ups,
// settlement corrections) calls its procedure through callMoneyProc with a
// work number made once per request (schema::workno) and maps the outcome:
//   Answered -> the procedure's result code (> 0 done, else its refusal);
//   Failed   -> nothing was done (a statement error, or lock conflicts that
//               did not clear: moneyFailureMessage says which);
//   Unknown  -> Str::OutcomeUnknown; keep the work number to look it up.
#include "db/proccall.h"

#include <QString>
#include <optional>

class TDM_TWO;

namespace billing {

struct MoneyCallPolicy
{
    int attempts = 5;       // calls in all, the first included
    int firstDelayMs = 250; // wait before the first repeat, doubled for each further one
    int maxDelayMs = 2000;
};

struct MoneyCall
{
    enum class Outcome {
        Answered, // the procedure ran and answered: `result` is its resval1
        Failed,   // certainly not done
        Unknown,  // the server stayed unreachable after a call that may have run
    };
    Outcome outcome = Outcome::Failed;
    int result = 0;           // resval1 when Answered, else schema::kProcCallFailed
    int attempts = 0;         // calls sent
    unsigned errorNumber = 0; // the last failure's error number
    QString error;            // the last failure, for the log

    bool answered() const { return outcome == Outcome::Answered; }
    bool done() const { return answered() && result > 0; }
    bool unknown() const { return outcome == Outcome::Unknown; }
};

// Calls `name` (a procedure marked idempotent, with a non-empty work number
// among `args`) until the outcome is certain or the policy's attempts are
// spent. A lost connection is followed by a fresh one (idle pooled
// connections are dropped with it: they died with the same server). Waits
// between attempts on the calling thread. Failures are logged.
MoneyCall callMoneyProc(TDM_TWO& dm, const QString& name, const db::ProcArgs& args,
                        std::optional<qint64> resvalIn = {}, const MoneyCallPolicy& policy = {});

// The operator's text for a call that was not answered: the outcome-unknown
// text, "数据库繁忙，请稍后再试！" after lock conflicts, else the database error.
QString moneyFailureMessage(const MoneyCall& call);

} // namespace billing
