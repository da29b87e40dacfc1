/*
 * Builds the statements of a stored-procedure call from the schema's declared parameters and runs
 * them in order on one connection, so the session variable @resval1 set before the CALL is the one
 * read after it.
 */
#include "db/proccall.h"

#include "shell/schema.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace db {

namespace {

// Compared case-sensitively with the declared parameter name, unlike the caller's argument names.
const QString kResval = u"resval1"_s;

} // namespace

ProcCall procCall(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn)
{
    ProcCall c;
    c.proc = schema::procedure(name);
    if (!c.proc) {
        c.error = u"unknown procedure "_s + name;
        return c;
    }
    for (const auto& a : args) {
        if (!c.proc->params.contains(a.first, Qt::CaseInsensitive)) {
            c.error = u"procedure %1 has no parameter %2"_s.arg(c.proc->name, a.first);
            return c;
        }
    }
    QStringList values;
    for (const QString& param : c.proc->params) {
        // The result parameter always gets the session variable, even when the caller passed an
        // argument by that name.
        if (c.proc->hasResval && param == kResval) {
            values << u"@resval1"_s;
            continue;
        }
        QString v = u"NULL"_s;
        for (const auto& a : args) {
            // The first argument matching the name wins; e.g. for a procedure p with parameters
            // (a, resval1, b) and args {b: 5}, this gives CALL `p`(NULL,@resval1,5).
            if (a.first.compare(param, Qt::CaseInsensitive) == 0) {
                v = a.second.toSql();
                break;
            }
        }
        values << v;
    }
    c.call = u"CALL `"_s + c.proc->name + u"`("_s + values.join(u',') + u")"_s;
    if (c.proc->hasResval) {
        c.setResval = u"SET @resval1 = "_s + (resvalIn ? QString::number(*resvalIn) : u"NULL"_s);
        c.readResval = u"SELECT @resval1 AS resval1"_s;
    }
    return c;
}

ProcOutcome runProcCall(Connection& c, const ProcCall& call, std::vector<ResultSet>* resultSets)
{
    ProcOutcome out;
    auto failed = [&](Status st, const QString& why) {
        out.status = st;
        out.error = why;
        out.errorNumber = c.lastErrno();
        return out;
    };
    if (!call.isValid()) return failed(Status::Failed, call.error);
    Status st = Status::Ok;
    if (!call.setResval.isEmpty() && (st = c.exec(call.setResval)) != Status::Ok) return failed(st, c.lastError());
    std::vector<ResultSet> sets;
    // execAll reads every result set, so the connection is ready for the SELECT of resval1.
    if ((st = c.execAll(call.call, &sets)) != Status::Ok) return failed(st, c.lastError());
    if (resultSets)
        for (ResultSet& s : sets) resultSets->push_back(std::move(s));
    if (call.readResval.isEmpty()) {
        out.result = 1;
        return out;
    }
    ResultSet rs;
    if ((st = c.exec(call.readResval, &rs)) != Status::Ok) return failed(st, c.lastError());
    if (rs.rowCount() < 1 || rs.isNull(0, 0)) {
        // The statements ran, so the connection's error number does not apply and is cleared.
        failed(Status::Failed, u"no result"_s);
        out.errorNumber = 0;
        return out;
    }
    out.result = int(rs.toInt64(0, 0, 0));
    return out;
}

} // namespace db
