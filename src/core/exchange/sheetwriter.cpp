/*
 * Picks one of two writers by file name. Names ending in .xls get an XlsWriter, which keeps the
 * whole book in memory until finish saves it through QSaveFile. Any other name gets a
 * libxlsxwriter workbook in constant-memory mode, which writes a hidden temporary file beside the
 * target and renames it over the target in finish. Callers add a sheet, write ascending rows and
 * then call finish. A writer dropped before finish leaves the target as it was, and the xlsx
 * writer also deletes its temporary file then. writeRow returns -1 when the whole row was written,
 * otherwise the column that failed, with 0 for a row past the format's limit.
 */
#include "exchange/sheetwriter.h"

#include "exchange/xlswriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

QString extensionOf(const QString& fileName)
{
    // The text after the last dot of the file's own name, upper-cased.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the file-name part is searched, so a dot in a folder name never counts: "/a.b/report"
    // and "report." both give an empty string, and "x.tar.csv" gives "CSV".
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

// Every cell stays in m_book until finish, so nothing reaches the disk before then; m_sheet is the
// index addSheet returned, and writeRow fills that sheet.
class XlsSheetWriter : public SheetWriter
{
public:
    explicit XlsSheetWriter(QString target) : m_target(std::move(target)) {}
    bool addSheet(const QString& name) override
    {
        m_sheet = m_book.addSheet(name.isEmpty() ? u"Sheet1"_s : name);
        return true;
    }
    int writeRow(int row, const QStringList& cells, bool textFormat) override
    {
        // A row past the BIFF8 limit is refused as a whole and reported as failing at column 0.
        if (row >= XlsWriter::kMaxRows) return 0;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // Empty texts write no cell at all, so blanks stay absent rather than becoming
            // empty-text cells.
            if (cells.at(c).isEmpty()) continue;
            if (!m_book.setText(m_sheet, row, int(c), cells.at(c), textFormat)) return int(c);
        }
        return -1;
    }
    bool finish(QString* detail) override
    {
        QSaveFile f(m_target);
        // A failure in open, write or commit leaves the old target in place, because only commit
        // replaces it.
        if (!f.open(QIODevice::WriteOnly) || !m_book.write(&f) || !f.commit()) {
            if (detail) *detail = f.errorString();
            return false;
        }
        return true;
    }
    int maxRows() const override { return XlsWriter::kMaxRows; }
    int maxColumns() const override { return XlsWriter::kMaxColumns; }

private:
    QString m_target;
    XlsWriter m_book;
    int m_sheet = -1;
};

// Streams rows through libxlsxwriter into m_temp; in constant-memory mode a row can no longer be
// changed once a later row is written, which is why rows must ascend.
class XlsxSheetWriter : public SheetWriter
{
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    XlsxSheetWriter(QString target, QString temp) : m_target(std::move(target)), m_temp(std::move(temp))
    {
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;
        opt.tmpdir = nullptr;
        // zip64 lets the package grow past the 4 GiB limit of plain zip, which a sheet of a
        // million rows can reach.
        opt.use_zip64 = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(m_temp).constData(), &opt);
        if (m_book) {
            // One shared "@" format is made only when the workbook exists; writeRow hands it to
            // each cell when textFormat is set.
            m_text = workbook_add_format(m_book);
            format_set_num_format_index(m_text, 49);  // "@"
        }
    }
    ~XlsxSheetWriter() override
    {
        if (m_book) {
            // Not finished: nothing of it may stay behind.
            lxw_workbook_free(m_book);
            QFile::remove(m_temp);
        }
    }
    bool valid() const { return m_book != nullptr; }
    bool addSheet(const QString& name) override
    {
        if (!m_book) return false;
        // Names are cut to 31 characters; an empty name passes null, so the library picks its own
        // default name.
        m_sheet = workbook_add_worksheet(m_book, name.isEmpty() ? nullptr : name.left(31).toUtf8().constData());
        return m_sheet != nullptr;
    }
    int writeRow(int row, const QStringList& cells, bool textFormat) override
    {
        // Without a sheet, or for a row past the limit, the row fails at column 0.
        if (!m_sheet) return 0;
        if (row >= kMaxRows) return 0;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString& v = cells.at(c);
            if (v.isEmpty()) continue;
            // A column past the limit fails only when it carries text; empty cells beyond it are
            // skipped above.
            if (c >= kMaxColumns) return int(c);
            m_utf8 = v.toUtf8();
            const lxw_error e = worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(c), m_utf8.constData(),
                                                       textFormat ? m_text : nullptr);
            if (e != LXW_NO_ERROR) return int(c);
        }
        return -1;
    }
    bool finish(QString* detail) override
    {
        if (!m_book) return false;
        const lxw_error e = workbook_close(m_book);
        // Cleared at once, because the workbook is closed whatever the result; the destructor must
        // not free it again.
        m_book = nullptr;
        if (e != LXW_NO_ERROR) {
            if (detail) *detail = QString::fromUtf8(lxw_strerror(e));
            QFile::remove(m_temp);
            return false;
        }
        // rename() replaces the target in one step on the same file system.
        if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
            // The temporary file is removed on every failure path, so no partial workbook stays
            // behind.
            if (detail) *detail = u"cannot replace %1"_s.arg(m_target);
            QFile::remove(m_temp);
            return false;
        }
        return true;
    }
    int maxRows() const override { return kMaxRows; }
    int maxColumns() const override { return kMaxColumns; }

private:
    QString m_target;
    QString m_temp;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_text = nullptr;
    QByteArray m_utf8;
};

} // namespace

// Both compare the upper-cased extension, so "data.Csv" and "DATA.CSV" match alike.
bool isCsvName(const QString& fileName) { return extensionOf(fileName) == u"CSV"_s; }
bool isXlsName(const QString& fileName) { return extensionOf(fileName) == u"XLS"_s; }

// Returns null with detail set when the temporary file or the workbook cannot be made.
std::unique_ptr<SheetWriter> SheetWriter::create(const QString& fileName, QString* detail)
{
    if (isXlsName(fileName)) return std::make_unique<XlsSheetWriter>(fileName);
    // A temporary name in the target's folder, so the final rename stays on one file system.
    const QFileInfo fi(fileName);
    // For "out.xlsx" the pattern is ".out.xlsx.XXXXXX"; QTemporaryFile replaces the X's with
    // characters that make the name unique.
    QTemporaryFile tmp(fi.absoluteDir().filePath(u".%1.XXXXXX"_s.arg(fi.fileName())));
    // The file only reserves a name: auto-remove is off so it survives close, and closing hands
    // the name to libxlsxwriter, which reopens and overwrites it.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        if (detail) *detail = tmp.errorString();
        return nullptr;
    }
    const QString temp = tmp.fileName();
    tmp.close();
    auto w = std::make_unique<XlsxSheetWriter>(fileName, temp);
    if (!w->valid()) {
        if (detail) *detail = u"cannot create workbook"_s;
        // The reserved name is removed again when the workbook cannot be made.
        QFile::remove(temp);
        return nullptr;
    }
    return w;
}

} // namespace exchange
