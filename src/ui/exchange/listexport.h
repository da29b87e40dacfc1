#pragma once
// "导出" of every list window: the list's shown columns and rows, written by
// the name the operator chooses (".csv" in the workstation's CsvEncoding,
// otherwise a workbook), then "保存到" + name + "成功!" or why it failed.
// A cancelled dialog, or a declined overwrite, says nothing.
#include "exchange/sheettypes.h"

#include <QDate>
#include <QString>

class QWidget;
class TDM_TWO;
class Notifier;

namespace shell {
class ColumnTableModel;
}

namespace exchange::ui {

// The name "导出" proposes: <programDir>/files/<stem><yyyyMMdd>.
QString listExportName(const QString& programDir, const QString& stem, const QDate& day);

// Writes the list; on success says "保存到" + the file + `success`.
Outcome exportlist(QWidget* parent, const TDM_TWO& dm, Notifier& notifier, const shell::ColumnTableModel& model,
                   const QString& defaultName, const QString& success = QStringLiteral("成功!"));

} // namespace exchange::ui
