/*
 * Holds one pooled connection from construction until commit or rollback. m_ok gates every
 * statement, and m_open records whether the server still has a transaction to end. Every failure
 * goes through fail(), which logs the statement, rolls back or discards the connection, and stores
 * the failure code, so later exec, open and call return that code without running anything. The
 * destructor calls rollback(), so a transaction that was never committed is undone before its
 * connection leaves. resolveCommit turns an Unknown commit into Committed or Failed through a
 * lookup the caller supplies.
 */
#include "db/transaction.h"

#include "shell/dmtwo.h"
#include "shell/schema.h"

using namespace Qt::StringLiterals;

namespace db {

Transaction::Transaction(TDM_TWO& dm) : m_dm(dm)
{
    // With no connection, m_ok stays false and m_failure is kUnreachable, so every later call
    // returns that code at once.
    m_conn = dm.getconnection();
    if (!m_conn) {
        m_failure = TDM_TWO::kUnreachable;
        return;
    }
    const db::Status st = m_conn->exec(u"START TRANSACTION"_s);
    if (st != db::Status::Ok) {
        fail(st, u"START TRANSACTION"_s, m_conn->lastError());
        return;
    }
    m_ok = m_open = true;
}

Transaction::~Transaction() { rollback(); }

qint64 Transaction::fail(db::Status st, const QString& statement, const QString& error)
{
    m_ok = false;
    // Any status other than Unreachable counts as kFailed. Only kFailed with a statement text is
    // logged.
    m_failure = st == db::Status::Unreachable ? TDM_TWO::kUnreachable : TDM_TWO::kFailed;
    if (m_conn) {
        if (m_failure == TDM_TWO::kFailed && !statement.isEmpty()) m_dm.logFailedStatement(statement, error);
        // A statement failed inside the transaction: roll it back here so the
        // connection goes back clean, or close it when that is not sure.
        if (m_open && m_failure == TDM_TWO::kFailed && m_conn->exec(u"ROLLBACK"_s) == db::Status::Ok) {
            m_open = false;
        } else {
            // Reached when the server was unreachable, when no transaction was open, or when
            // ROLLBACK itself failed; the connection is discarded instead of being returned for
            // reuse.
            m_conn.discard();
            m_open = false;
        }
    }
    return m_failure;
}

qint64 Transaction::exec(const QString& sqlText)
{
    // After a successful commit or rollback, m_failure is still 0, so kFailed is returned instead.
    if (!m_ok) return m_failure ? m_failure : TDM_TWO::kFailed;
    qint64 affected = 0;
    const db::Status st = m_conn->exec(sqlText, nullptr, &affected);
    if (st != db::Status::Ok) return fail(st, sqlText, m_conn->lastError());
    return affected;
}

int Transaction::open(db::ResultSet& rs, const QString& sqlText)
{
    if (!m_ok) return m_failure ? m_failure : TDM_TWO::kFailed;
    const db::Status st = m_conn->exec(sqlText, &rs);
    if (st != db::Status::Ok) return int(fail(st, sqlText, m_conn->lastError()));
    return rs.rowCount();
}

int Transaction::call(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn)
{
    // call always reports kProcCallFailed, never kFailed or kUnreachable.
    if (!m_ok) return schema::kProcCallFailed;
    const ProcCall pc = procCall(name, args, resvalIn);
    if (!pc.isValid()) {
        fail(db::Status::Failed, name, pc.error);
        return schema::kProcCallFailed;
    }
    if (!pc.proc->joinsTransaction) {
        fail(db::Status::Failed, pc.proc->name, u"commits on its own and cannot join a transaction"_s);
        return schema::kProcCallFailed;
    }
    const ProcOutcome r = runProcCall(*m_conn, pc);
    if (r.status != db::Status::Ok) {
        fail(r.status, pc.call, r.error);
        return schema::kProcCallFailed;
    }
    return r.result;
}

Transaction::CommitResult Transaction::commit()
{
    if (!m_ok) return CommitResult::Failed;
    const db::Status st = m_conn->exec(u"COMMIT"_s);
    if (st != db::Status::Ok) {
        const bool lost = st == db::Status::Unreachable;
        fail(st, u"COMMIT"_s, m_conn->lastError());
        // Whether the server received the commit before the connection went
        // cannot be told from here.
        return lost ? CommitResult::Unknown : CommitResult::Failed;
    }
    // Clearing both flags before the release means the destructor's rollback() sends nothing.
    m_open = false;
    m_ok = false;
    m_conn.release();
    return CommitResult::Committed;
}

Transaction::CommitResult resolveCommit(Transaction::CommitResult r, const std::function<int()>& isApplied)
{
    // For example, when isApplied returns -2 (lookup failed), the result stays Unknown.
    if (r != Transaction::CommitResult::Unknown || !isApplied) return r;
    const int applied = isApplied();
    if (applied > 0) return Transaction::CommitResult::Committed;
    if (applied == 0) return Transaction::CommitResult::Failed;
    return r;
}

void Transaction::rollback()
{
    if (m_open && m_conn) {
        // When ROLLBACK fails, the connection is discarded rather than released still holding the
        // half-done work.
        if (m_conn->exec(u"ROLLBACK"_s) != db::Status::Ok) m_conn.discard();
    }
    m_open = false;
    m_ok = false;
    if (m_conn) m_conn.release();
}

} // namespace db
