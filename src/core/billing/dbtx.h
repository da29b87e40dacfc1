#pragma once
// Several statements that must succeed or fail together, on one connection
// of the session's pool. What is not committed is rolled back, and a
// connection left in an unknown state is closed rather than reused, so a
// half-done change never reaches another caller.
#include "db/pool.h"
#include "db/sql.h"

#include <QString>
#include <optional>
#include <utility>

class TDM_TWO;

namespace billing {

using TxArgs = QList<std::pair<QString, sql::Value>>;

// "SET @resval1 = …; CALL name(…); SELECT @resval1" for a procedure the
// client knows, its arguments placed in the order the procedure declares
// them (missing ones NULL). Empty for an unknown procedure or a parameter
// it does not declare.
QString procCallText(const QString& name, const TxArgs& args, std::optional<qint64> resvalIn = {});

class Transaction
{
public:
    explicit Transaction(TDM_TWO& dm);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Started and nothing has failed yet.
    bool ok() const { return m_ok; }
    // -2 when the server could not be reached, -1 after a failed statement, else 0.
    int failure() const { return m_failure; }

    // Rows matched, or -1 (failed, logged) / -2 (unreachable). After a failure
    // nothing more runs and the failure code comes back.
    qint64 exec(const QString& sqlText);
    // Rows of a query, or -1 / -2 as exec.
    int open(db::ResultSet& rs, const QString& sqlText);
    // A procedure of the client inside this transaction: its resval1, or -2
    // when the call failed. The procedure must leave an open transaction to
    // its caller (the account procedures do).
    int call(const QString& name, const TxArgs& args, std::optional<qint64> resvalIn = {});
    bool commit();
    void rollback();

private:
    qint64 fail(db::Status st, const QString& sqlText);
    TDM_TWO& m_dm;
    db::PooledConnection m_conn;
    bool m_ok = false;
    bool m_open = false;
    int m_failure = 0;
};

} // namespace billing
