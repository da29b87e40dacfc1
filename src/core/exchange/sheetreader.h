#pragma once
// Reading the first worksheet of a workbook file, row by row, without holding
// the whole sheet in memory (.xlsx is streamed; .xls goes through FreeXL).
// The kind is told by the file's content, not its name, so a workbook saved
// under the other extension still reads.
#include "exchange/sheettypes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace exchange {

struct SheetRead
{
    enum class Error { None, CannotOpen, BadFormat, TooLarge, Cancelled };
    Error error = Error::None;
    QString detail;
    bool ok() const { return error == Error::None; }
};

// Called for every row from 1 on, in order; rows the file leaves out come as
// empty rows. cells holds columns 1..columns as untrimmed texts. Return false
// to stop reading.
using RowCallback = std::function<bool(qint64 row, const QStringList& cells)>;

// What one workbook may make us decompress and keep. The defaults are far
// above any real import file and stop zip bombs and forged counts.
struct ReadLimits
{
    qint64 sheetXml = qint64(1) << 30;
    qint64 stringsXml = qint64(512) << 20;
    qint64 otherXml = qint64(32) << 20;
    qsizetype stringChars = qsizetype(128) << 20;
    qsizetype strings = qsizetype(16) << 20;
};

enum class SheetKind { Unknown, Xls, Xlsx };
SheetKind sniffSheet(QByteArrayView head);

SheetRead readSheetFile(const QString& path, int columns, const RowCallback& onRow, const Control& control = {});
SheetRead readXlsxFile(const QString& path, int columns, const RowCallback& onRow, const Control& control = {},
                       const ReadLimits& limits = {});
SheetRead readXlsxData(QByteArrayView data, int columns, const RowCallback& onRow, const Control& control = {},
                       const ReadLimits& limits = {});
SheetRead readXlsFile(const QString& path, int columns, const RowCallback& onRow, const Control& control = {});

// Texts of numeric cells as the spreadsheet shows them in its general format:
// whole numbers in plain digits, others with up to 15 significant digits.
QString numberText(double v);
// A date serial as ISO text; kind 1 date, 2 date and time, 3 time of day.
QString serialDateText(double serial, int kind, bool date1904);
// 0 not a date, 1 date, 2 date and time, 3 time, for a number format code.
int dateKindOfFormat(QStringView code);

} // namespace exchange
