#pragma once
// Several statements that must succeed or fail together, on one connection
// of the session's pool. What is not committed is rolled back, and a
// connection left in an unknown state is closed rather than reused, so a
// half-done change never reaches another caller.
#include "db/pool.h"
#include "db/proccall.h"

#include <QString>
#include <functional>
#include <optional>

class TDM_TWO;

namespace db {

class Transaction
{
public:
    explicit Transaction(TDM_TWO& dm);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Started and nothing has failed yet.
    bool ok() const { return m_ok; }
    // TDM_TWO::kUnreachable when the server could not be reached,
    // TDM_TWO::kFailed after a failed statement, else 0.
    int failure() const { return m_failure; }

    // Rows matched, or kFailed (logged) / kUnreachable. After a failure
    // nothing more runs and the failure code comes back.
    qint64 exec(const QString& sqlText);
    // Rows of a query, or the failure codes as exec.
    int open(db::ResultSet& rs, const QString& sqlText);
    // A procedure of the client inside this transaction: its resval1, or
    // schema::kProcCallFailed when the call failed. Only procedures that join
    // the caller's transaction (schema::Procedure::joinsTransaction) are
    // called: one that starts and commits its own would commit the work done
    // so far here with it. Any other is refused, logged, and fails the
    // transaction.
    int call(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn = {});
    // Committed; Failed: the server refused the commit (or something before
    // it failed), nothing of the transaction is kept; Unknown: the connection
    // broke while the commit was on its way, so the work may or may not be
    // in the database. A caller resolves Unknown by looking the rows up
    // before it tells the operator anything.
    enum class CommitResult { Committed, Failed, Unknown };
    CommitResult commit();
    void rollback();

private:
    // Ends the transaction after a failure; a failed statement is logged
    // (its loggable form) with the server's error.
    qint64 fail(db::Status st, const QString& statement, const QString& error = {});
    TDM_TWO& m_dm;
    db::PooledConnection m_conn;
    bool m_ok = false;
    bool m_open = false;
    int m_failure = 0;
};

// A commit's result once an Unknown one has been looked up: `isApplied`
// (run only for Unknown, on a fresh connection) says whether the
// transaction's work is in the database: 1 yes, 0 no, below 0 it could not
// be read (openRecord's codes), which leaves it Unknown.
Transaction::CommitResult resolveCommit(Transaction::CommitResult r, const std::function<int()>& isApplied);

} // namespace db
