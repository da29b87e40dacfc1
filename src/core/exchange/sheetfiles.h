#pragma once
// The file exchange routines behind every import, "保存结果", "导出" and
// template command: reading a CSV or workbook file into rows by matching its
// header titles, writing rows or result sets to CSV or workbook files, and
// writing empty import templates. They work on plain rows and report through
// an Outcome (the operator's message included) instead of opening dialogs, so
// they run the same on the user-interface thread and on worker threads.
#include "exchange/sheettypes.h"

class TDM_TWO;

namespace exchange {

// The code page this workstation writes CSV files in: base.cfg "CsvEncoding"
// as the session read it at start-up. Every CSV export passes it on.
CsvEncoding csvEncoding(const TDM_TWO& dm);

// Appends the rows of a CSV (by its name's extension) or workbook file to rows,
// one text per table column, the table's first column being the row caption.
// CSV: every line after the header is a row. Workbook: the header is looked for
// in the first (table size) columns only, and reading stops at the first row
// whose cell in keyColumn (counted from 1) is empty. When the table's first
// field is "index" the caption is the row's position in rows, counted from 0.
// Nothing is appended unless the whole file was read.
Outcome loadfiletolist(const QString& fileName, const ColumnTable& columns, int keyColumn,
                       QList<QStringList>& rows, const Control& control = {});
// The same with the caption position of the first row given (for worker jobs
// whose rows are appended to the list later).
Outcome loadfiletolist(const QString& fileName, const ColumnTable& columns, int keyColumn, int firstIndex,
                       QList<QStringList>& rows, const Control& control = {});

// Rebuilds table from a CSV of any layout: the header fields up to the first
// empty one become the columns (30 pixels wide per character), every further
// line a row of at most that many texts.
Outcome loadcsvcolumns(const QString& fileName, SheetTable& table, const Control& control = {});

// Writes list's captions as the header and its rows, each value followed by a comma.
Outcome savelisttocsv(const QString& fileName, const SheetTable& list,
                      CsvEncoding encoding = CsvEncoding::Gb18030, const Control& control = {});
// Writes list to a workbook: captions in row 1, rows from row 2, all cells text.
Outcome savelisttoexcel(const QString& fileName, const SheetTable& list, const Control& control = {});
// The name rule of "保存结果": ".csv" (any case) gives CSV, anything else a
// workbook. On success the message is the name followed by " 导出数据完成!".
Outcome writelistfile(const QString& fileName, const SheetTable& list, CsvEncoding encoding,
                      const Control& control = {});

// Header texts for result columns: the title of the first table entry whose
// field (trimmed) is the column's name, else the name itself.
QStringList queryheaders(const QStringList& names, const ColumnTable& columns);
Outcome savequerytocsv(const QString& fileName, RowSource& rows, const ColumnTable& columns,
                       CsvEncoding encoding = CsvEncoding::Gb18030, const Control& control = {});
// Writes a result set to a workbook (".xls" the older format, else .xlsx). A
// cell that cannot be written stops the export with "第%d行%d列出现数据不正常"
// and leaves no file.
Outcome savequerytoexcel(const QString& fileName, RowSource& rows, const ColumnTable& columns,
                         const Control& control = {});

// An empty import template: the titles, and the notes (";" separates them)
// after "说明:" in a CSV or on a second sheet "导入说明" in a workbook.
Outcome writetemplate(const QString& fileName, const ColumnTable& columns, const QString& notes,
                      CsvEncoding encoding = CsvEncoding::Gb18030);
// A CSV template with one line of sample values after the titles.
Outcome writecsvsample(const QString& fileName, const ColumnTable& columns, const QString& notes,
                       const QStringList& samples, CsvEncoding encoding = CsvEncoding::Gb18030);

// What the save dialog returns once the operator has chosen: the name, or empty
// when the file exists and the operator declines to replace it. The old file is
// not removed here; the writers replace it only once the new one is complete.
QString checkoverwrite(const QString& chosen, const AskOverwrite& ask);

// "desc|*.a;*.b|..." as the screens give filters, in the file dialog's form
// "desc (*.a *.b);;...".
QString qtFileFilter(const QString& filter);
// The first extension of one dialog filter entry, lower case, without the dot.
QString filterSuffix(const QString& qtFilterEntry);

} // namespace exchange
