#pragma once
// Helpers shared by the exchange tests: temporary files and the independent
// spreadsheet readers and writers (python3-openpyxl, python3-xlrd).
#include "exchange/sheettypes.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace exchangetest {

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline exchange::ColumnTable table(std::initializer_list<std::pair<const char*, const char*>> cols)
{
    exchange::ColumnTable t;
    for (const auto& [field, title] : cols) t.append({QString::fromUtf8(field), QString::fromUtf8(title), 1});
    return t;
}

// Runs a snippet under the system python3, where the Debian packages live; its
// standard output is returned, or nothing with the error text when it fails.
inline QByteArray python(const QString& script, const QStringList& args, QString* error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}

// Sheets of a workbook as read by an independent reader: [[name, [[cells...]...]]...],
// every cell as the reader's text and whether it is a text cell.
inline QJsonArray readWithPython(const QString& path, QString* error)
{
    static const QString script = QStringLiteral(R"(
import sys, json
path = sys.argv[1]
out = []
if path.lower().endswith('.xls'):
    import xlrd
    book = xlrd.open_workbook(path)
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            rows.append([[str(c.value), c.ctype == xlrd.XL_CELL_TEXT or c.ctype == xlrd.XL_CELL_EMPTY] for c in sh.row(r)])
        out.append([sh.name, rows])
else:
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    for sh in book.worksheets:
        rows = []
        for row in sh.iter_rows():
            rows.append([["" if c.value is None else str(c.value), c.value is None or isinstance(c.value, str)] for c in row])
        out.append([sh.title, rows])
sys.stdout.write(json.dumps(out))
)");
    const QByteArray out = python(script, {path}, error);
    return QJsonDocument::fromJson(out).array();
}

} // namespace exchangetest
