#pragma once
// A root connection to one schema, for fixture data and reading results back
// (the shared test server unless other parameters are given). Failures are
// reported to the running test.
#include "db/connection.h"
#include "support/testdb.h"

#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

class RootDb
{
public:
    explicit RootDb(const QString& schema, const db::ConnParams& params = testdb::rootParams())
    {
        db::ConnParams p = params;
        p.database = schema;
        m_ok = m_c.open(p);
        if (m_ok)
            testdb::allowScripts(m_c);
        else
            ADD_FAILURE() << m_c.lastError().toStdString();
    }
    bool ok() const { return m_ok; }
    // Runs a script of one or more statements.
    bool exec(const QString& text)
    {
        const bool ok = m_ok && m_c.exec(text) == db::Status::Ok;
        if (!ok) ADD_FAILURE() << m_c.lastError().toStdString() << "\n" << text.toStdString();
        return ok;
    }
    // First cell of the first row as text; "<none>" for no row, "NULL" for NULL, "<error>" on failure.
    QString scalar(const QString& text)
    {
        const db::ResultSet rs = rows(text);
        if (!rs.isValid()) return QStringLiteral("<error>");
        if (rs.rowCount() < 1) return QStringLiteral("<none>");
        return rs.isNull(0, 0) ? QStringLiteral("NULL") : rs.text(0, 0);
    }
    db::ResultSet rows(const QString& text)
    {
        db::ResultSet rs;
        if (!m_ok || m_c.exec(text, &rs) != db::Status::Ok)
            ADD_FAILURE() << m_c.lastError().toStdString() << "\n" << text.toStdString();
        return rs;
    }

private:
    db::Connection m_c;
    bool m_ok = false;
};

} // namespace testsupport
