#pragma once
// The one way the client calls a stored procedure: arguments by parameter
// name, placed in the order the procedure declares them (schema::procedures(),
// checked against the server by a database test), sent as single statements
// on one connection, and the INOUT result read back.
#include "db/connection.h"
#include "db/sql.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace schema {
struct Procedure;
}

namespace db {

// Arguments by parameter name (case-insensitive); a parameter left out is NULL.
using ProcArgs = QList<std::pair<QString, sql::Value>>;

// The statements of one call. Multiple statements per query are switched off
// on every connection, so they go one by one on the same connection:
// "SET @resval1 = …", "CALL `name`(…)", "SELECT @resval1 AS resval1".
struct ProcCall
{
    const schema::Procedure* proc = nullptr;
    QString setResval;  // empty for a procedure without resval1
    QString call;
    QString readResval; // empty for a procedure without resval1
    QString error;      // why no call could be built (unknown procedure or parameter)

    bool isValid() const { return proc && error.isEmpty(); }
};

ProcCall procCall(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn = {});

// Runs a built call on `c`, reading every result set the CALL returns (the
// procedure's own selects go to `resultSets`). Gives resval1, 1 for a
// procedure without one; Status says whether the statements ran. A call that
// ran but left resval1 NULL is Failed.
struct ProcOutcome
{
    Status status = Status::Ok;
    int result = 0;
    QString error;            // what failed, for the log
    unsigned errorNumber = 0; // the server's or client library's error number of a failed statement
};
ProcOutcome runProcCall(Connection& c, const ProcCall& call, std::vector<ResultSet>* resultSets = nullptr);

} // namespace db
