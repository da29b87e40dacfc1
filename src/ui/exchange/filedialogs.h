#pragma once
// File dialogs of the exchange commands. They only ask for the file name; the
// reading and writing is done by the core routines, and what the operator is
// told comes back in the Outcome for the caller to pass to the notifier.
#include "exchange/sheettypes.h"

class QWidget;

namespace exchange::ui {

// The chosen file name, or empty when the dialog was cancelled. filter is in
// the screens' form "desc|*.a;*.b|..."; defaultExt like ".csv".
QString selectopenfile(QWidget* parent, const QString& defaultName, const QString& filter,
                       const QString& defaultExt);
// As above for saving; an existing file is replaced only when ask (the
// "该文件已经存在，要覆盖吗？" question) answers Yes, else the name is empty.
QString selectsavefile(QWidget* parent, const QString& defaultName, const QString& filter,
                       const QString& defaultExt, const AskOverwrite& ask);

// "保存结果": asks for a name with the list-export filter and writes the list by
// the name's extension. Cancelled (no message) when no name was chosen; on
// success fileName is the name and message "<name> 导出数据完成!".
Outcome savelisttofile(QWidget* parent, const QString& defaultName, const SheetTable& list, CsvEncoding encoding,
                       const AskOverwrite& ask);
// An empty import template, CSV or workbook by the chosen name.
Outcome createtemplate(QWidget* parent, const QString& defaultName, const ColumnTable& columns,
                       const QString& notes, CsvEncoding encoding, const AskOverwrite& ask);
// A CSV template with one line of sample values.
Outcome createcsvsample(QWidget* parent, const QString& defaultName, const ColumnTable& columns,
                        const QString& notes, const QStringList& samples, CsvEncoding encoding,
                        const AskOverwrite& ask);

} // namespace exchange::ui
