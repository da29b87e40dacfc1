#pragma once
// A company of the records tests with the daily fixture, a session of an
// operator holding every permission, and loads through the record loader.
#include "core/records/dailyfixture.h"
#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"
#include "support/testdb.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace recordstest {

// The first cell of the first row, as root in the schema; "<none>" without a row.
inline QString scalar(const QString& schema, const QString& sqlText)
{
    db::Connection c;
    if (!c.open(testdb::rootParams(schema))) return QStringLiteral("<no connection>");
    db::ResultSet rs;
    if (c.exec(sqlText, &rs) != db::Status::Ok) return QStringLiteral("<error> ") + c.lastError();
    if (rs.rowCount() < 1) return QStringLiteral("<none>");
    return rs.isNull(0, 0) ? QStringLiteral("NULL") : rs.text(0, 0);
}

// A session of the company's operator with every permission.
inline std::unique_ptr<TDM_TWO> operatorSession(const QString& programDir, const QString& alias, int companyId)
{
    auto dm = std::make_unique<TDM_TWO>(programDir);
    testdb::connectSession(*dm, alias);
    dm->gcustominfostr = QStringLiteral("customer_info_check");
    dm->gcompanyid = companyId;
    dm->globaluserid = 1;
    dm->globalusername = QStringLiteral("测试员");
    dm->globalmaxreadcount = 50;
    dm->globalarryauths.fill(true);
    return dm;
}

// What a load delivered.
struct Loaded
{
    bool ended = false;
    bool ok = false;
    int rows = 0;
    QList<std::pair<int, int>> pages; // (rows before, rows after) of each page
};

// Loads through the record loader into `model` and waits for the end.
inline Loaded load(records::LogLoader& loader, shell::ColumnTableModel& model, const records::LogLoadRequest& req)
{
    Loaded out;
    QObject ctx;
    QObject::connect(&loader, &records::LogLoader::pageLoaded, &ctx,
                     [&out](int before, int rows) { out.pages.append({before, rows}); });
    QSignalSpy done(&loader, &records::LogLoader::finished);
    loader.start(req, &model);
    if (!done.wait(30000) && done.isEmpty()) return out;
    out.ended = true;
    out.ok = done.first().at(0).toBool();
    out.rows = done.first().at(1).toInt();
    return out;
}

// The texts of one column of every row.
inline QStringList column(const shell::ColumnTableModel& model, QStringView field)
{
    QStringList out;
    const int c = model.columnOfField(field);
    for (int r = 0; c >= 0 && r < model.rowCount(); ++r) out << model.text(r, c);
    return out;
}

} // namespace recordstest
