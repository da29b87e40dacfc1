#pragma once
// The JSON dataset file: UTF-8,
//   {"format":"tarn-dataset","version":1,
//    "columns":[{"name":"id","type":"string"},…],
//    "rows":[["1","张三",null],…]}
// with one row per line. Cells are texts as the server gives them (decimals
// keep every digit, times are ISO "yyyy-MM-dd hh:mm:ss"), NULL is null.
// Written while the query streams, so a large table never sits in memory.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Connection;
}

namespace exchange::json {

struct SaveResult
{
    bool ok = false;
    qint64 rows = 0;
    QString error; // why it failed, for the log
};
// Runs `sqlText` on `c` and writes its rows to `fileName` (replaced whole,
// or left as it was on failure).
SaveResult saveQueryToJson(db::Connection& c, const QString& sqlText, const QString& fileName);

struct Dataset
{
    QStringList columns;
    QList<QList<std::optional<QString>>> rows;
};
// Reads a dataset file back; nullopt when it is not one.
std::optional<Dataset> loadJson(const QString& fileName, QString* error = nullptr);

} // namespace exchange::json
