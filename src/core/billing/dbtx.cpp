/*
 * Builds CALL text for procedures known to the schema and runs a group of statements on one pooled
 * connection between START TRANSACTION and COMMIT. The constructor takes the connection and opens
 * the transaction. exec, open and call each return at once when m_ok is false, and send any status
 * other than Ok to fail. fail logs the statement, latches m_failure, and either rolls back or
 * discards the connection. commit hands the connection back to the pool, and rollback, which the
 * destructor also runs, undoes whatever is still open.
 */
#include "billing/dbtx.h"

#include "shell/dmtwo.h"
#include "shell/schema.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace billing {

QString procCallText(const QString& name, const TxArgs& args, std::optional<qint64> resvalIn)
{
    // Every argument name must be a declared parameter, compared case-insensitively, or the result
    // is empty. Values follow the declared order, and unmatched parameters become NULL. Example:
    // params (a, resval1, b), args {b}, resvalIn 7 gives "SET @resval1 = 7; CALL
    // `p`(NULL,@resval1,<b's SQL>); SELECT @resval1 AS resval1".
    const schema::Procedure* proc = schema::procedure(name);
    if (!proc) return {};
    for (const auto& a : args)
        if (!proc->params.contains(a.first, Qt::CaseInsensitive)) return {};
    QStringList values;
    for (const QString& param : proc->params) {
        // This comparison is case-sensitive, unlike the argument matching.
        if (proc->hasResval && param == u"resval1") {
            values << u"@resval1"_s;
            continue;
        }
        QString v = u"NULL"_s;
        for (const auto& a : args) {
            if (a.first.compare(param, Qt::CaseInsensitive) == 0) {
                v = a.second.toSql();
                break;
            }
        }
        values << v;
    }
    QString text;
    if (proc->hasResval)
        text = u"SET @resval1 = "_s + (resvalIn ? QString::number(*resvalIn) : u"NULL"_s) + u"; "_s;
    text += u"CALL `"_s + proc->name + u"`("_s + values.join(u',') + u")"_s;
    if (proc->hasResval) text += u"; SELECT @resval1 AS resval1"_s;
    return text;
}

Transaction::Transaction(TDM_TWO& dm) : m_dm(dm)
{
    m_conn = dm.getconnection();
    // With no connection, m_ok stays false and m_failure is -2, so every later call returns
    // without touching a connection.
    if (!m_conn) {
        m_failure = -2;
        return;
    }
    const db::Status st = m_conn->exec(u"START TRANSACTION"_s);
    if (st != db::Status::Ok) {
        fail(st, u"START TRANSACTION"_s);
        return;
    }
    m_ok = m_open = true;
}

Transaction::~Transaction() { rollback(); }

qint64 Transaction::fail(db::Status st, const QString& sqlText)
{
    m_ok = false;
    // Unreachable maps to -2 and every other status to -1; only -1 is logged with the connection's
    // last error.
    m_failure = st == db::Status::Unreachable ? -2 : -1;
    if (m_conn) {
        if (m_failure == -1) m_dm.mylog(2, sqlText + u" "_s + m_conn->lastError());
        // A statement failed inside the transaction: roll it back here so the
        // connection goes back clean, or close it when that is not sure.
        if (m_open && m_failure == -1 && m_conn->exec(u"ROLLBACK"_s) == db::Status::Ok) {
            m_open = false;
        } else {
            m_conn.discard();
            m_open = false;
        }
    }
    return m_failure;
}

qint64 Transaction::exec(const QString& sqlText)
{
    // m_failure is 0 with m_ok false only after commit or rollback, and -1 is returned then.
    if (!m_ok) return m_failure ? m_failure : -1;
    qint64 affected = 0;
    const db::Status st = m_conn->exec(sqlText, nullptr, &affected);
    if (st != db::Status::Ok) return fail(st, sqlText);
    return affected;
}

int Transaction::open(db::ResultSet& rs, const QString& sqlText)
{
    if (!m_ok) return m_failure ? m_failure : -1;
    const db::Status st = m_conn->exec(sqlText, &rs);
    if (st != db::Status::Ok) return int(fail(st, sqlText));
    return rs.rowCount();
}

int Transaction::call(const QString& name, const TxArgs& args, std::optional<qint64> resvalIn)
{
    // Unlike exec and open, every failure here is reported as -2.
    if (!m_ok) return -2;
    const QString text = procCallText(name, args, resvalIn);
    if (text.isEmpty()) {
        m_dm.mylog(2, u"unknown procedure or parameter: "_s + name);
        fail(db::Status::Failed, name);
        return -2;
    }
    std::vector<db::ResultSet> sets;
    const db::Status st = m_conn->execAll(text, &sets);
    if (st != db::Status::Ok) {
        fail(st, name);
        return -2;
    }
    // Not null, because procCallText would have returned empty for an unknown name.
    const schema::Procedure* proc = schema::procedure(name);
    if (!proc->hasResval) return 1;
    // A missing or NULL resval1 gives -2 but does not call fail, so the transaction stays usable.
    if (sets.empty() || sets.back().rowCount() < 1 || sets.back().isNull(0, 0)) return -2;
    // The value is read with default -2 and then narrowed to int.
    return int(sets.back().toInt64(0, 0, -2));
}

bool Transaction::commit()
{
    if (!m_ok) return false;
    const db::Status st = m_conn->exec(u"COMMIT"_s);
    if (st != db::Status::Ok) {
        fail(st, u"COMMIT"_s);
        return false;
    }
    m_open = false;
    m_ok = false;
    // Released rather than discarded, because COMMIT succeeded and nothing is pending on the
    // connection.
    m_conn.release();
    return true;
}

void Transaction::rollback()
{
    // The steps are safe to repeat: after commit, or after a first rollback, m_open is false and
    // the connection is already gone.
    if (m_open && m_conn) {
        if (m_conn->exec(u"ROLLBACK"_s) != db::Status::Ok) m_conn.discard();
    }
    m_open = false;
    m_ok = false;
    if (m_conn) m_conn.release();
}

} // namespace billing
