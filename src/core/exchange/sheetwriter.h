#pragma once
// Writing workbook files: .xls (our own BIFF8 writer) or .xlsx (libxlsxwriter
// in constant-memory mode), chosen by the name as the exchange routines do.
// Every cell is written as a text cell. The target is replaced only when the
// whole file has been written, so a failed export never costs the old file.
#include <QString>
#include <QStringList>
#include <memory>

namespace exchange {

class SheetWriter
{
public:
    virtual ~SheetWriter() = default;
    // The first sheet is added by the caller too; name empty gives "Sheet1".
    virtual bool addSheet(const QString& name) = 0;
    // Writes one row of the current sheet; rows ascend from 0. textFormat gives
    // each cell the "@" number format. Returns the column that failed, or -1.
    virtual int writeRow(int row, const QStringList& cells, bool textFormat) = 0;
    // Closes the file and puts it in place; false (with detail) on failure.
    virtual bool finish(QString* detail) = 0;

    virtual int maxRows() const = 0;
    virtual int maxColumns() const = 0;

    // ".xls" in any case gives the older format, any other name .xlsx.
    static std::unique_ptr<SheetWriter> create(const QString& fileName, QString* detail);
};

bool isCsvName(const QString& fileName);
bool isXlsName(const QString& fileName);

} // namespace exchange
