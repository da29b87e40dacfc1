/*
 * Runs one QFileDialog for opening or saving, and builds the three "choose a name, then write"
 * operations on top of it. Filters arrive in the screens' form and are converted by qtFileFilter.
 * A cancelled dialog, or a declined overwrite, gives an empty name, and each writer turns that
 * into a Cancelled Outcome without writing anything.
 */
#include "exchange/filedialogs.h"

#include "exchange/messages.h"
#include "exchange/sheetfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace exchange::ui {

namespace {

// In save mode the dialog accepts names that do not exist yet; in open mode it accepts only an
// existing file.
QString runDialog(QWidget* parent, const QString& defaultName, const QString& filter, const QString& defaultExt,
                  bool save)
{
    QFileDialog dlg(parent);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question is ours, asked once, after the dialog.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The converted filter is split on ";;" into one entry per file type, skipping empty pieces.
    const QStringList filters = qtFileFilter(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dlg.setNameFilters(filters);
    QString suffix = defaultExt;
    // A leading dot is dropped, so ".csv" becomes "csv".
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dlg.setDefaultSuffix(suffix);
    // A name typed without extension takes the extension of the type chosen.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        const QString s = filterSuffix(f);
        if (!s.isEmpty()) dlg.setDefaultSuffix(s);
    });
    if (!defaultName.isEmpty()) {
        const QFileInfo fi(defaultName);
        // When saving, the proposed name's folder (for example programDir/files) is created first,
        // so the dialog can open in it.
        if (save && !fi.absoluteDir().exists()) QDir().mkpath(fi.absolutePath());
        dlg.setDirectory(fi.absolutePath());
        dlg.selectFile(fi.fileName());
    }
    // A rejected dialog, or one with no file, gives an empty string, which callers read as
    // cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

// A Cancelled outcome with no message, so callers such as exportlist show nothing.
Outcome declined()
{
    Outcome o;
    o.status = Outcome::Status::Cancelled;
    return o;
}

} // namespace

QString selectopenfile(QWidget* parent, const QString& defaultName, const QString& filter,
                       const QString& defaultExt)
{
    return runDialog(parent, defaultName, filter, defaultExt, false);
}

QString selectsavefile(QWidget* parent, const QString& defaultName, const QString& filter,
                       const QString& defaultExt, const AskOverwrite& ask)
{
    // An empty name from a cancelled dialog also goes through checkoverwrite; the one overwrite
    // question is asked there.
    return checkoverwrite(runDialog(parent, defaultName, filter, defaultExt, true), ask);
}

Outcome savelisttofile(QWidget* parent, const QString& defaultName, const SheetTable& list, CsvEncoding encoding,
                       const AskOverwrite& ask)
{
    const QString name = selectsavefile(parent, defaultName, msg::listExportFilter(), msg::defaultExt(), ask);
    if (name.isEmpty()) return declined();
    return writelistfile(name, list, encoding);
}

Outcome createtemplate(QWidget* parent, const QString& defaultName, const ColumnTable& columns,
                       const QString& notes, CsvEncoding encoding, const AskOverwrite& ask)
{
    const QString name = selectsavefile(parent, defaultName, msg::templateFilter(), msg::defaultExt(), ask);
    if (name.isEmpty()) return declined();
    return writetemplate(name, columns, notes, encoding);
}

Outcome createcsvsample(QWidget* parent, const QString& defaultName, const ColumnTable& columns,
                        const QString& notes, const QStringList& samples, CsvEncoding encoding,
                        const AskOverwrite& ask)
{
    const QString name = selectsavefile(parent, defaultName, msg::csvTemplateFilter(), msg::defaultExt(), ask);
    if (name.isEmpty()) return declined();
    return writecsvsample(name, columns, notes, samples, encoding);
}

} // namespace exchange::ui
