/*
 * Reads import files into rows and writes lists, query results and import templates as CSV or
 * workbook files, choosing the format from the file name. Reading goes through csv::Reader or
 * readSheetFile, matches header titles to the ColumnTable, and collects rows in a local list that
 * reaches the caller's list only on success. Writing goes through writeCsv, which wraps a
 * csv::Writer in a QSaveFile, or through writeBook over a SheetWriter. Long loops poll control for
 * cancellation every 256 rows and report progress every kProgressEvery rows.
 */
#include "exchange/sheetfiles.h"

#include "exchange/csv.h"
#include "exchange/messages.h"
#include "exchange/sheetreader.h"
#include "exchange/sheetwriter.h"
#include "shell/dmtwo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace exchange {

CsvEncoding csvEncoding(const TDM_TWO& dm)
{
    return csvEncodingFromName(dm.gcsvencoding);
}

namespace {

constexpr qint64 kProgressEvery = 1000;

// Trimming as the spreadsheet path always did it: control characters and blanks.
QString trimmed(const QString& s)
{
    // Every UTF-16 unit at or below 0x20 counts as blank, so spaces, tabs and CRs around the text
    // all go. The string is returned unchanged when there is nothing to cut.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// For each table column, the position of the first header field whose text is
// its title, or -1. A field takes the first table column with its title, even
// when that column is already taken, so of two equal titles the first wins.
QList<int> matchHeader(const QStringList& header, const ColumnTable& columns)
{
    // With titles A, B and header B, A, A the result is pos [1, 0], and the second A in the header
    // is ignored. With titles A, A and header A, A the result is [0, -1], since both header fields
    // stop at the first column.
    QList<int> pos(columns.size(), -1);
    for (qsizetype i = 0; i < header.size(); ++i) {
        for (qsizetype j = 0; j < columns.size(); ++j) {
            if (columns.at(j).title == header.at(i)) {
                if (pos[j] < 0) pos[j] = int(i);
                break;
            }
        }
    }
    return pos;
}

Outcome failed(const QString& fileName, QString message, QString detail = {})
{
    Outcome o;
    o.status = Outcome::Status::Failed;
    o.fileName = fileName;
    o.message = std::move(message);
    o.detail = std::move(detail);
    return o;
}

Outcome cancelled(const QString& fileName)
{
    Outcome o;
    o.status = Outcome::Status::Cancelled;
    o.fileName = fileName;
    return o;
}

Outcome fromSheetRead(const QString& fileName, const SheetRead& r)
{
    switch (r.error) {
    case SheetRead::Error::None:
        break;
    case SheetRead::Error::CannotOpen:
        return failed(fileName, msg::cannotOpen(), r.detail);
    case SheetRead::Error::BadFormat:
        return failed(fileName, msg::badSpreadsheet(), r.detail);
    case SheetRead::Error::TooLarge:
        return failed(fileName, msg::tooLarge(), r.detail);
    case SheetRead::Error::Cancelled:
        return cancelled(fileName);
    }
    // For Error::None this is a plain Outcome with the file name; the caller fills in the row
    // count.
    Outcome o;
    o.fileName = fileName;
    return o;
}

QStringList titlesOf(const ColumnTable& columns)
{
    QStringList t;
    t.reserve(columns.size());
    for (const auto& c : columns) t << c.title;
    return t;
}

QString notesBlock(const QString& notes)
{
    QString n = notes;
    // Each ';' in notes starts a new line: "a;b" gives the heading, CR LF, a, CR LF, b.
    n.replace(u';', u"\r\n"_s);
    return msg::notesHeading() + u"\r\n"_s + n;
}

// Writes a CSV through a save file: the target is replaced only when complete.
template <class Body>
Outcome writeCsv(const QString& fileName, CsvEncoding encoding, Body&& body)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return failed(fileName, msg::cannotWrite(), f.errorString());
    csv::Writer w(&f, encoding);
    // A failure in the body, such as a cancellation, discards the partial file. flush must come
    // before commit so the buffered tail reaches the file.
    Outcome o = body(w);
    if (!o.ok()) {
        f.cancelWriting();
        o.fileName = fileName;
        return o;
    }
    if (!w.flush() || !f.commit()) return failed(fileName, msg::cannotWrite(), f.errorString());
    o.fileName = fileName;
    return o;
}

} // namespace

Outcome loadfiletolist(const QString& fileName, const ColumnTable& columns, int keyColumn,
                       QList<QStringList>& rows, const Control& control)
{
    // Numbering continues after the rows already in the list.
    return loadfiletolist(fileName, columns, keyColumn, int(rows.size()), rows, control);
}

Outcome loadfiletolist(const QString& fileName, const ColumnTable& columns, int keyColumn, int firstIndex,
                       QList<QStringList>& rows, const Control& control)
{
    const qsizetype n = columns.size();
    // When the first column's field is index, its cell is overwritten with a running number: with
    // firstIndex 5, the third row read gets 7.
    const bool indexCaption = n > 0 && columns.first().field == u"index"_s;
    QList<QStringList> got;
    auto finishRow = [&](QStringList& row) {
        if (indexCaption) row[0] = QString::number(qint64(firstIndex) + got.size());
        got.append(std::move(row));
        if (got.size() % kProgressEvery == 0) control.report(got.size());
    };

    // On the CSV path the first record is the header, matched by exact title without trimming.
    // Header fields with no column are dropped, and columns with no field stay empty.
    if (isCsvName(fileName)) {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) return failed(fileName, msg::cannotOpen(), f.errorString());
        csv::Reader rd(&f);
        if (!rd.prepare()) return failed(fileName, msg::cannotOpen(), f.errorString());
        QStringList fields;
        if (rd.next(fields)) {
            const QList<int> pos = matchHeader(fields, columns);
            while (rd.next(fields)) {
                // got.size() is 0 on the first row, so cancellation is checked before any row is
                // kept.
                if (got.size() % 256 == 0 && control.cancelled()) return cancelled(fileName);
                QStringList row(n);
                for (qsizetype j = 0; j < n; ++j) {
                    const int p = pos.at(j);
                    if (p >= 0 && p < fields.size()) row[j] = fields.at(p);
                }
                finishRow(row);
            }
        }
        // next() returns false both at the end and on an error, so failed() tells the two apart.
        // On failure the rows read so far are dropped.
        if (rd.failed())
            return failed(fileName, rd.tooLargeFile() ? msg::tooLarge() : msg::cannotOpen(), f.errorString());
    } else {
        // On the workbook path the key column counts from 1 and is at least 1. width is the larger
        // of the column count and the key column, covering every cell index this callback uses.
        const int key = qMax(1, keyColumn);
        const int width = int(qMax<qsizetype>(n, key));
        QList<int> pos(n, -1);
        const SheetRead r = readSheetFile(
            fileName, width,
            [&](qint64 rowNo, const QStringList& cells) {
                // Sheet row 1 is the header. Its first n cells are trimmed and matched, so every
                // pos entry is below n and within the width requested.
                if (rowNo == 1) {
                    QStringList header;
                    for (qsizetype i = 0; i < n; ++i) header << trimmed(cells.at(i));
                    pos = matchHeader(header, columns);
                    return true;
                }
                // A row whose key cell is blank after trimming returns false to readSheetFile and
                // adds no row.
                if (trimmed(cells.at(key - 1)).isEmpty()) return false;
                QStringList row(n);
                for (qsizetype j = 0; j < n; ++j) {
                    const int p = pos.at(j);
                    if (p >= 0) row[j] = trimmed(cells.at(p));
                }
                finishRow(row);
                return true;
            },
            control);
        if (!r.ok()) return fromSheetRead(fileName, r);
    }
    Outcome o;
    o.fileName = fileName;
    o.rows = got.size();
    control.report(got.size());
    // The caller's list grows only here, after the whole file has been read.
    rows.append(std::move(got));
    return o;
}

Outcome loadcsvcolumns(const QString& fileName, SheetTable& table, const Control& control)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return failed(fileName, msg::cannotOpen(), f.errorString());
    csv::Reader rd(&f);
    if (!rd.prepare()) return failed(fileName, msg::cannotOpen(), f.errorString());
    SheetTable t;
    QStringList fields;
    if (rd.next(fields)) {
        for (const QString& h : fields) {
            // Headers stop at the first empty one. A column's width is 30 per character, so a
            // two-character header gets 60.
            if (h.isEmpty()) break;
            t.headers << h;
            t.widths << int(30 * h.size());
        }
        const qsizetype n = t.headers.size();
        while (rd.next(fields)) {
            if (t.rows.size() % 256 == 0 && control.cancelled()) return cancelled(fileName);
            QStringList row(n);
            // Each row is cut or padded to the header count.
            for (qsizetype i = 0; i < n && i < fields.size(); ++i) row[i] = fields.at(i);
            t.rows.append(std::move(row));
            if (t.rows.size() % kProgressEvery == 0) control.report(t.rows.size());
        }
    }
    if (rd.failed())
        return failed(fileName, rd.tooLargeFile() ? msg::tooLarge() : msg::cannotOpen(), f.errorString());
    // table is replaced only when the whole file was read without failure.
    table = std::move(t);
    Outcome o;
    o.fileName = fileName;
    o.rows = table.rows.size();
    return o;
}

Outcome savelisttocsv(const QString& fileName, const SheetTable& list, CsvEncoding encoding,
                      const Control& control)
{
    return writeCsv(fileName, encoding, [&](csv::Writer& w) {
        // The header has no trailing comma, while every data row written by writeRecord has one.
        w.writeLine(list.headers);
        Outcome o;
        for (const QStringList& row : list.rows) {
            if (o.rows % 256 == 0 && control.cancelled()) return cancelled(fileName);
            w.writeRecord(row);
            ++o.rows;
        }
        return o;
    });
}

namespace {

// Rows to a workbook; header in row 1 and data from row 2. failAt receives the
// data row and column of a cell that could not be written.
template <class NextRow>
Outcome writeBook(const QString& fileName, const QStringList& header, NextRow&& next, const Control& control)
{
    QString detail;
    auto w = SheetWriter::create(fileName, &detail);
    if (!w || !w->addSheet(QString())) return failed(fileName, msg::cannotWrite(), detail);
    // The header goes in sheet row 0, and data row n goes in sheet row n + 1.
    int bad = w->writeRow(0, header, false);
    if (bad >= 0) return failed(fileName, msg::badCell(0, bad));
    QStringList cells;
    qint64 n = 0;
    while (next(cells)) {
        if (n % 256 == 0 && control.cancelled()) return cancelled(fileName);
        const qint64 row = n + 1;
        // Once row reaches maxRows(), nothing more is written: bad is set to 0 and the job fails
        // with a cell message for that data row.
        bad = row < w->maxRows() ? w->writeRow(int(row), cells, true) : 0;
        if (bad >= 0) return failed(fileName, msg::badCell(n, bad));
        ++n;
        if (n % kProgressEvery == 0) control.report(n);
    }
    if (!w->finish(&detail)) return failed(fileName, msg::cannotWrite(), detail);
    Outcome o;
    o.fileName = fileName;
    o.rows = n;
    return o;
}

} // namespace

Outcome savelisttoexcel(const QString& fileName, const SheetTable& list, const Control& control)
{
    qsizetype i = 0;
    return writeBook(
        fileName, list.headers,
        [&](QStringList& cells) {
            // i persists across calls, walking the rows in order.
            if (i >= list.rows.size()) return false;
            cells = list.rows.at(i++);
            return true;
        },
        control);
}

Outcome writelistfile(const QString& fileName, const SheetTable& list, CsvEncoding encoding,
                      const Control& control)
{
    Outcome o = isCsvName(fileName) ? savelisttocsv(fileName, list, encoding, control)
                                    : savelisttoexcel(fileName, list, control);
    // The completion message is added only on success; failures keep the message they came with.
    if (o.ok()) o.message = fileName + msg::exportDoneSuffix();
    return o;
}

QStringList queryheaders(const QStringList& names, const ColumnTable& columns)
{
    QStringList out;
    out.reserve(names.size());
    for (const QString& name : names) {
        QString title = name;
        for (const auto& c : columns) {
            // The column's field is compared, trimmed, with the result's name, and the first match
            // wins; unmatched names stay as they are. For example, field " id " with title 编号
            // heads column id as 编号.
            if (c.field.trimmed() == name) {
                title = c.title;
                break;
            }
        }
        out << title;
    }
    return out;
}

Outcome savequerytocsv(const QString& fileName, RowSource& rows, const ColumnTable& columns,
                       CsvEncoding encoding, const Control& control)
{
    return writeCsv(fileName, encoding, [&](csv::Writer& w) {
        w.writeLine(queryheaders(rows.columnNames(), columns));
        Outcome o;
        QStringList cells;
        while (rows.next(cells)) {
            if (o.rows % 256 == 0 && control.cancelled()) return cancelled(fileName);
            w.writeRecord(cells);
            ++o.rows;
            if (o.rows % kProgressEvery == 0) control.report(o.rows);
        }
        // A write that failed during the loop is reported here, before writeCsv tries to flush and
        // commit.
        if (!w.ok()) return failed(fileName, msg::cannotWrite());
        return o;
    });
}

Outcome savequerytoexcel(const QString& fileName, RowSource& rows, const ColumnTable& columns,
                         const Control& control)
{
    return writeBook(
        fileName, queryheaders(rows.columnNames(), columns), [&](QStringList& cells) { return rows.next(cells); },
        control);
}

Outcome writetemplate(const QString& fileName, const ColumnTable& columns, const QString& notes,
                      CsvEncoding encoding)
{
    if (isCsvName(fileName)) {
        Outcome o = writeCsv(fileName, encoding, [&](csv::Writer& w) {
            w.writeLine(titlesOf(columns));
            if (!notes.isEmpty()) w.writeRaw(notesBlock(notes));
            return Outcome{};
        });
        // Any CSV failure, including one when opening, is reported with the template message.
        o.message = o.ok() ? msg::templateDone(fileName) : msg::templateFailed();
        return o;
    }
    QString detail;
    auto w = SheetWriter::create(fileName, &detail);
    // ok short-circuits every later step once one fails. writeRow returns a negative value when
    // the whole row was written.
    bool ok = w && w->addSheet(msg::templateSheet()) && w->writeRow(0, titlesOf(columns), false) < 0;
    if (ok && !notes.isEmpty()) {
        ok = w->addSheet(msg::notesSheet());
        const QStringList lines = notes.split(u';');
        // Notes go one per row from row 0 of a second sheet: "a;b" puts a in row 0 and b in row 1.
        for (qsizetype i = 0; ok && i < lines.size(); ++i) ok = w->writeRow(int(i), {lines.at(i)}, false) < 0;
    }
    ok = ok && w->finish(&detail);
    if (!ok) return failed(fileName, msg::templateFailed(), detail);
    Outcome o;
    o.fileName = fileName;
    o.message = msg::templateDone(fileName);
    return o;
}

Outcome writecsvsample(const QString& fileName, const ColumnTable& columns, const QString& notes,
                       const QStringList& samples, CsvEncoding encoding)
{
    Outcome o = writeCsv(fileName, encoding, [&](csv::Writer& w) {
        w.writeLine(titlesOf(columns));
        QStringList line(columns.size());
        // The sample line always has one field per column. Samples are cut to 64 characters, extra
        // samples are dropped, and missing ones stay empty.
        for (qsizetype i = 0; i < line.size() && i < samples.size(); ++i) line[i] = samples.at(i).left(64);
        w.writeLine(line);
        if (!notes.isEmpty()) w.writeRaw(notesBlock(notes));
        return Outcome{};
    });
    if (o.ok()) o.message = msg::sampleDone(fileName);
    return o;
}

QString checkoverwrite(const QString& chosen, const AskOverwrite& ask)
{
    if (chosen.isEmpty()) return {};
    // An existing file is used only when ask is set and returns true. Otherwise, as for an empty
    // choice, an empty string is returned.
    if (QFileInfo::exists(chosen) && !(ask && ask(msg::overwriteQuestion()))) return {};
    return chosen;
}

QString qtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Entries are read in pairs of description and patterns, and a description with nothing after
    // it is dropped. For example, "CSV文件(*.csv)|*.CSV;*.csv" becomes "CSV文件(*.csv) (*.CSV *.csv)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList pats = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (auto& p : pats) p = p.trimmed();
        out << parts.at(i) + u" ("_s + pats.join(u' ') + u')';
    }
    return out.join(u";;"_s);
}

QString filterSuffix(const QString& qtFilterEntry)
{
    // The last parentheses hold the patterns added by qtFileFilter. The first pattern whose suffix
    // has no wildcard gives the result, lowercased: "*.CSV" gives csv, while "*.*" is skipped.
    const qsizetype open = qtFilterEntry.lastIndexOf(u'(');
    const qsizetype close = qtFilterEntry.lastIndexOf(u')');
    if (open < 0 || close < open) return {};
    const QStringList pats = qtFilterEntry.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& p : pats) {
        const qsizetype dot = p.lastIndexOf(u'.');
        if (dot >= 0 && !p.mid(dot + 1).contains(u'*')) return p.mid(dot + 1).toLower();
    }
    return {};
}

} // namespace exchange
