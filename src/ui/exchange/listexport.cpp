/*
 * Offers the file name that a list's "导出" proposes, and runs the export of a list model. It
 * reports the result through the notifier.
 */
#include "exchange/listexport.h"

#include "exchange/filedialogs.h"
#include "exchange/sheetfiles.h"
#include "shell/columnmodel.h"
#include "shell/columnsheet.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace exchange::ui {

QString listExportName(const QString& programDir, const QString& stem, const QDate& day)
{
    // For example, programDir "/app" and stem "EXJZQ" give "/app/files/EXJZQ" followed by the
    // eight yyyyMMdd digits, with no extension.
    return QDir(programDir).filePath(u"files/"_s + stem + day.toString(u"yyyyMMdd"_s));
}

Outcome exportlist(QWidget* parent, const TDM_TWO& dm, Notifier& notifier, const shell::ColumnTableModel& model,
                   const QString& defaultName, const QString& success)
{
    const Outcome out = savelisttofile(parent, defaultName, shell::toSheetTable(model), csvEncoding(dm),
                                       [&notifier](const QString& question) { return notifier.ask(question); });
    // Failed outcomes with an empty message, like Cancelled ones, show nothing.
    if (out.ok())
        notifier.showmsg(u"保存到"_s + out.fileName + success);
    else if (out.status == Outcome::Status::Failed && !out.message.isEmpty())
        notifier.showmsg(out.message);
    return out;
}

} // namespace exchange::ui
