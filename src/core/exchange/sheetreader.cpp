/*
 * Reads worksheet rows out of workbook files and hands each row to a callback as texts, one per
 * requested column, numbered from 1. Zip-based workbooks go through Workbook. It follows the
 * package relationships to the workbook part and its first sheet, then loads the cell styles (to
 * learn which number formats are dates) and the shared strings, and only then streams the sheet,
 * because the sheet's cells need both. Every part is parsed chunk by chunk through XmlPart, within
 * the byte caps in ReadLimits. Older binary workbooks go through FreeXL after a structure check,
 * and numberText, serialDateText and dateKindOfFormat turn raw numbers into the text the
 * spreadsheet shows.
 */
#include "exchange/sheetreader.h"

#include "exchange/xlscheck.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <cmath>
#include <freexl.h>
#include <vector>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace exchange {

namespace {

// The grid limits of the zip-based format. parseRef refuses references past them, readSheet
// refuses rows past kMaxRows, and both readers clamp the requested column count to kMaxColumns.
constexpr int kMaxColumns = 16384;
constexpr qint64 kMaxRows = 1048576;
// Caps the cellXfs entries so m_xfKinds stays bounded however large the styles part is.
constexpr int kMaxStyles = 1 << 20;

using Error = SheetRead::Error;

// Only error and detail are set; every other field keeps its default.
SheetRead fail(Error e, QString detail)
{
    SheetRead r;
    r.error = e;
    r.detail = std::move(detail);
    return r;
}

// Characters the file format writes as _xHHHH_ (control characters, and the
// underscore itself when it would otherwise look like such an escape).
QString unescapeOoxml(QString s)
{
    // Text without "_x" comes back untouched. Example "A_x000D_B": the match at 1 has "_" at 7 and
    // hex "000D", so the result is "A", a carriage return, then "B". An "_x" that lacks four hex
    // digits and a closing "_" is copied as it stands, and the search resumes two characters on.
    qsizetype i = s.indexOf(u"_x"_s);
    if (i < 0) return s;
    QString out;
    out.reserve(s.size());
    qsizetype from = 0;
    while (i >= 0) {
        if (i + 7 <= s.size() && s.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out.append(QStringView(s).mid(from, i - from));
                out.append(QChar(char16_t(code)));
                from = i + 7;
                i = s.indexOf(u"_x"_s, from);
                continue;
            }
        }
        i = s.indexOf(u"_x"_s, i + 2);
    }
    out.append(QStringView(s).mid(from));
    return out;
}

// The shared strings of a workbook in one buffer, to keep large tables small.
class StringPool
{
public:
    explicit StringPool(const ReadLimits& limits) : m_limits(limits) {}
    // Refuses rather than truncates: false once the total text would pass stringChars or `strings`
    // entries are already held. readStrings turns false into TooLarge.
    bool add(const QString& s)
    {
        if (m_text.size() + s.size() > m_limits.stringChars || qsizetype(m_offs.size()) > m_limits.strings)
            return false;
        m_text.append(s);
        // Only each entry's end offset is stored; with the leading 0 in m_offs, entry i spans
        // m_offs[i] to m_offs[i+1]. Example: adding "ab" then "c" gives "abc" and offsets {0,2,3},
        // so at(1) is "c".
        m_offs.push_back(quint32(m_text.size()));
        return true;
    }
    qsizetype size() const { return qsizetype(m_offs.size()) - 1; }
    // Has no bounds check: callers keep 0 <= i < size(), as cellText does before calling.
    QStringView at(qsizetype i) const
    {
        return QStringView(m_text).mid(m_offs[size_t(i)], m_offs[size_t(i) + 1] - m_offs[size_t(i)]);
    }

private:
    // Held by reference, so the ReadLimits must outlive the pool.
    const ReadLimits& m_limits;
    QString m_text;
    std::vector<quint32> m_offs{0};
};

// One part of the archive fed piece by piece through a streaming XML reader.
class XmlPart
{
public:
    // A part that cannot be opened leaves error set, so the first next() returns false and take()
    // reports the failure.
    XmlPart(zip_t* zip, zip_int64_t index, qint64 limit) : m_limit(limit)
    {
        m_file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!m_file) {
            error = Error::BadFormat;
            detail = QString::fromUtf8(zip_strerror(zip));
        }
        xml.setNamespaceProcessing(false);
    }
    ~XmlPart()
    {
        if (m_file) zip_fclose(m_file);
    }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // Next token; false at the end of the document or on an error (error set).
    bool next()
    {
        if (error != Error::None) return false;
        for (;;) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::Invalid) {
                // The reader starts with no data, so the first readNext() reports a premature end
                // and triggers the first feed(). Each later shortage pulls another chunk. Once the
                // entry is exhausted (m_eof), the same error means a truncated part and becomes
                // BadFormat.
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_eof) {
                    if (!feed()) return false;
                    continue;
                }
                error = Error::BadFormat;
                detail = xml.errorString();
                return false;
            }
            if (t == QXmlStreamReader::DTD) {  // never in these files; refuse entity games
                error = Error::BadFormat;
                detail = u"DTD in workbook part"_s;
                return false;
            }
            // A false return with error still None is the normal end of the part; callers tell the
            // two apart through error.
            if (t == QXmlStreamReader::EndDocument) return false;
            return true;
        }
    }

    // Local name of the current element, whatever prefix the writer used.
    QStringView name() const { return xml.name(); }

    QXmlStreamReader xml;
    Error error = Error::None;
    QString detail;

private:
    bool feed()
    {
        // The 256 KiB buffer is allocated on first use and reused; addData copies each chunk into
        // the reader.
        if (m_buf.isEmpty()) m_buf.resize(256 * 1024);
        const zip_int64_t n = zip_fread(m_file, m_buf.data(), zip_uint64_t(m_buf.size()));
        if (n < 0) {
            error = Error::BadFormat;
            detail = QString::fromUtf8(zip_file_strerror(m_file));
            return false;
        }
        if (n == 0) {
            m_eof = true;
            return true;
        }
        // Counts decompressed bytes, so the limit caps the part's expanded size. It is checked
        // before the chunk reaches the parser.
        m_total += n;
        if (m_total > m_limit) {
            error = Error::TooLarge;
            detail = u"workbook part too large"_s;
            return false;
        }
        xml.addData(QByteArray(m_buf.constData(), qsizetype(n)));
        return true;
    }

    zip_file_t* m_file = nullptr;
    QByteArray m_buf;
    qint64 m_total = 0;
    qint64 m_limit;
    bool m_eof = false;
};

// Returns the first attribute with that name. A missing attribute gives an empty view, which
// toInt() reads as 0 and no comparison here matches.
QStringView attr(const QXmlStreamAttributes& a, QStringView local)
{
    for (const auto& x : a) {
        if (x.name() == local) return x.value();
    }
    return {};
}

// Relationship targets are relative to the folder of the part that names them.
QString resolvePart(const QString& base, QStringView target)
{
    QString t = target.toString();
    t.replace(u'\\', u'/');
    QString path;
    // Example: base "xl/workbook.xml" with target "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml"; target "/xl/styles.xml" gives "xl/styles.xml".
    if (t.startsWith(u'/')) {
        path = t.mid(1);
    } else {
        const qsizetype slash = base.lastIndexOf(u'/');
        path = (slash >= 0 ? base.left(slash + 1) : QString()) + t;
    }
    path = QDir::cleanPath(path);
    while (path.startsWith(u"../"_s)) path.remove(0, 3);
    return path;
}

QString relsOf(const QString& part)
{
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A name without "/" gives
    // "_rels/<name>.rels", since left(0) is empty.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// One pass over one zip-based workbook. run() is the entry point and is meant to run once, since
// m_xfKinds and m_strings only grow. A failure is stored in m_result, and each step stops as soon
// as it is set.
class Workbook
{
public:
    Workbook(zip_t* zip, int columns, const RowCallback& onRow, const Control& control, const ReadLimits& limits)
        : m_zip(zip), m_columns(columns), m_onRow(onRow), m_control(control), m_limits(limits), m_strings(limits)
    {
    }

    SheetRead run()
    {
        // Used when the package relationships name no officeDocument part.
        QString workbook = u"xl/workbook.xml"_s;
        {
            QHash<QString, QString> types;
            const auto root = readRels(u"_rels/.rels"_s, u""_s, &types);
            if (!m_result.ok()) return m_result;
            for (auto it = types.cbegin(); it != types.cend(); ++it) {
                // Should several officeDocument relationships exist, the one visited last in hash
                // order wins.
                if (it.value().endsWith(u"/officeDocument"_s)) workbook = root.value(it.key());
            }
        }
        QString firstSheetId;
        if (!readWorkbook(workbook, &firstSheetId)) return m_result;
        QHash<QString, QString> types;
        const auto targets = readRels(relsOf(workbook), workbook, &types);
        if (!m_result.ok()) return m_result;
        QString sheet = targets.value(firstSheetId);
        QString strings, styles;
        for (auto it = types.cbegin(); it != types.cend(); ++it) {
            if (it.value().endsWith(u"/sharedStrings"_s)) strings = targets.value(it.key());
            if (it.value().endsWith(u"/styles"_s)) styles = targets.value(it.key());
        }
        // Fallback parts are looked for in the workbook part's folder, for example
        // "xl/worksheets/sheet1.xml".
        const QString dir = workbook.left(workbook.lastIndexOf(u'/') + 1);
        if (sheet.isEmpty()) sheet = dir + u"worksheets/sheet1.xml"_s;
        if (strings.isEmpty()) strings = dir + u"sharedStrings.xml"_s;
        if (styles.isEmpty()) styles = dir + u"styles.xml"_s;
        // Styles, then strings, then the sheet: cellText needs m_xfKinds and m_strings filled. A
        // missing styles or strings part is not an error.
        if (!readStyles(styles)) return m_result;
        if (!readStrings(strings)) return m_result;
        readSheet(sheet);
        return m_result;
    }

private:
    zip_int64_t locate(const QString& name) const
    {
        // The match ignores case; a negative index means the part is absent.
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    bool take(XmlPart& part)
    {
        // Copies the part's failure into m_result so run() can return it. The return value tells
        // whether the part read cleanly.
        if (part.error == Error::None) return true;
        m_result = fail(part.error, part.detail);
        return false;
    }

    // Relationship id to part path; types receives id to relationship type.
    QHash<QString, QString> readRels(const QString& rels, const QString& owner, QHash<QString, QString>* types)
    {
        QHash<QString, QString> out;
        const zip_int64_t idx = locate(rels);
        // A missing relationships part is not an error. The empty maps send run() to its default
        // paths.
        if (idx < 0) return out;
        XmlPart part(m_zip, idx, m_limits.otherXml);
        while (part.next()) {
            if (part.xml.isStartElement() && part.name() == u"Relationship") {
                const auto a = part.xml.attributes();
                if (attr(a, u"TargetMode") == u"External") continue;
                const QString id = attr(a, u"Id").toString();
                // A repeated id keeps the later entry, since QHash::insert replaces.
                out.insert(id, resolvePart(owner, attr(a, u"Target")));
                types->insert(id, attr(a, u"Type").toString());
            }
        }
        // After a failure the entries read so far are still returned; callers check m_result.ok()
        // before using them.
        take(part);
        return out;
    }

    bool readWorkbook(const QString& path, QString* firstSheet)
    {
        const zip_int64_t idx = locate(path);
        if (idx < 0) {
            // Without a workbook part there is no sheet to find, so this is BadFormat and run()
            // stops.
            m_result = fail(Error::BadFormat, u"no workbook part"_s);
            return false;
        }
        XmlPart part(m_zip, idx, m_limits.otherXml);
        while (part.next()) {
            if (!part.xml.isStartElement()) continue;
            if (part.name() == u"workbookPr") {
                const auto v = attr(part.xml.attributes(), u"date1904");
                // Read once here and passed to serialDateText for every date cell of the sheet.
                m_date1904 = v == u"1" || v == u"true";
            } else if (part.name() == u"sheet" && firstSheet->isEmpty()) {
                // The relationship id is the attribute "id" in the relationships namespace.
                for (const auto& x : part.xml.attributes()) {
                    if (x.name() == u"id" && x.qualifiedName() != u"id") *firstSheet = x.value().toString();
                }
                // Falls back to an unprefixed "id" when no prefixed one was found. The isEmpty()
                // guard above keeps the first sheet in document order.
                if (firstSheet->isEmpty()) *firstSheet = attr(part.xml.attributes(), u"id").toString();
            }
        }
        return take(part);
    }

    bool readStyles(const QString& path)
    {
        const zip_int64_t idx = locate(path);
        if (idx < 0) return true;  // no styles: numbers stay numbers
        XmlPart part(m_zip, idx, m_limits.otherXml);
        QHash<int, int> custom;  // format id to date kind
        bool inXfs = false;
        while (part.next()) {
            if (part.xml.isStartElement()) {
                const QStringView n = part.name();
                if (n == u"numFmt") {
                    const auto a = part.xml.attributes();
                    // Custom format codes are classified as they are read. An xf looks its format
                    // up at once, so only numFmt elements met before it count.
                    custom.insert(attr(a, u"numFmtId").toInt(), dateKindOfFormat(attr(a, u"formatCode")));
                } else if (n == u"cellXfs") {
                    // xf elements also appear outside cellXfs. Only those inside it are collected,
                    // in order, because a cell's "s" attribute indexes that list.
                    inXfs = true;
                } else if (n == u"xf" && inXfs) {
                    if (m_xfKinds.size() >= size_t(kMaxStyles)) {
                        m_result = fail(Error::TooLarge, u"too many cell styles"_s);
                        return false;
                    }
                    const int id = attr(part.xml.attributes(), u"numFmtId").toInt();
                    // A custom format with the same id takes precedence over the built-in kind.
                    m_xfKinds.push_back(char(custom.contains(id) ? custom.value(id) : builtinKind(id)));
                }
            } else if (part.xml.isEndElement() && part.name() == u"cellXfs") {
                inXfs = false;
            }
        }
        return take(part);
    }

    static int builtinKind(int id)
    {
        if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57
            || id == 58)
            return 1;
        if (id == 22) return 2;
        if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
            return 3;
        return 0;
    }

    bool readStrings(const QString& path)
    {
        const zip_int64_t idx = locate(path);
        // Without a strings part the pool stays empty, and any "s" cell then fails cellText's
        // index check.
        if (idx < 0) return true;
        XmlPart part(m_zip, idx, m_limits.stringsXml);
        int depthPh = 0;
        bool inSi = false, inT = false;
        QString cur;
        while (part.next()) {
            const auto& x = part.xml;
            if (x.isStartElement()) {
                const QStringView n = part.name();
                if (n == u"si") {
                    // Each si becomes one pool entry, in order, which is the index "s" cells use.
                    // Its t runs are joined, leaving out those inside rPh.
                    inSi = true;
                    cur.clear();
                } else if (n == u"rPh") {
                    ++depthPh;  // phonetic hints are not part of the text
                } else if (n == u"t" && inSi && depthPh == 0) {
                    inT = true;
                }
            } else if (x.isEndElement()) {
                const QStringView n = part.name();
                if (n == u"t") {
                    inT = false;
                } else if (n == u"rPh") {
                    --depthPh;
                } else if (n == u"si") {
                    inSi = false;
                    if (!m_strings.add(unescapeOoxml(cur))) {
                        m_result = fail(Error::TooLarge, u"shared strings table too large"_s);
                        return false;
                    }
                    // Cancellation is polled every 4096 entries, when the low twelve bits of the
                    // count are zero.
                    if ((m_strings.size() & 0xFFF) == 0 && m_control.cancelled()) {
                        m_result = fail(Error::Cancelled, {});
                        return false;
                    }
                }
            } else if (inT && x.isCharacters()) {
                cur.append(x.text());
            }
        }
        return take(part);
    }

    static bool parseRef(QStringView r, int* col, qint64* row)
    {
        int c = 0;
        qint64 rw = 0;
        qsizetype i = 0;
        for (; i < r.size(); ++i) {
            const char16_t u = r[i].unicode();
            const char16_t up = (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
            if (up < u'A' || up > u'Z') break;
            c = c * 26 + (up - u'A' + 1);
            if (c > kMaxColumns) return false;
        }
        if (i == 0) return false;
        for (; i < r.size(); ++i) {
            const char16_t u = r[i].unicode();
            if (u < u'0' || u > u'9') return false;
            rw = rw * 10 + (u - u'0');
            if (rw > kMaxRows) return false;
        }
        *col = c;
        *row = rw;
        return true;
    }

    QString cellText(QStringView type, int style, const QString& v, const QString& inl, bool* ok)
    {
        *ok = true;
        // A shared string index must be a whole number within the pool. Otherwise ok is cleared
        // and readSheet fails the read.
        if (type == u"s") {
            bool num = false;
            const qlonglong i = QStringView(v).trimmed().toLongLong(&num);
            if (!num || i < 0 || i >= m_strings.size()) {
                *ok = false;
                return {};
            }
            return m_strings.at(qsizetype(i)).toString();
        }
        if (type == u"inlineStr") return unescapeOoxml(inl);
        if (type == u"str" || type == u"e") return unescapeOoxml(v);
        if (type == u"b") return v.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
        // Date cells carry text; only the "T" between date and time becomes a space.
        if (type == u"d") {
            QString d = v;
            d.replace(u'T', u' ');
            return d;
        }
        // An empty value gives an empty cell. Text that does not parse as a number is passed
        // through as it is.
        if (v.isEmpty()) return {};
        bool num = false;
        const double d = v.toDouble(&num);
        if (!num) return v;
        // A style index outside m_xfKinds, or a non-date style, falls back to plain number text.
        if (style >= 0 && size_t(style) < m_xfKinds.size() && m_xfKinds[size_t(style)] != 0)
            return serialDateText(d, m_xfKinds[size_t(style)], m_date1904);
        return numberText(d);
    }

    void readSheet(const QString& path)
    {
        const zip_int64_t idx = locate(path);
        if (idx < 0) {
            m_result = fail(Error::BadFormat, u"no worksheet part"_s);
            return;
        }
        // The parse is a flag-driven state machine. Nothing outside sheetData is looked at, and
        // content after it is never read.
        XmlPart part(m_zip, idx, m_limits.sheetXml);
        qint64 lastRow = 0;
        qint64 row = 0;
        int col = 0;
        bool inData = false, inRow = false, inCell = false, keep = false;
        bool inV = false, inIs = false, inT = false;
        int depthPh = 0;
        QString type;
        int style = -1;
        QString v, inl;
        QStringList cells;
        // Every row starts as m_columns empty texts, so rows always have exactly that many
        // entries, whatever cells are present.
        const QStringList emptyRow(m_columns);

        auto emitRow = [&](qint64 r, const QStringList& c) -> bool {
            // Cancellation is polled when a row number's low eight bits are zero, that is every
            // 256 rows. A callback that returns false stops the read with m_result still
            // successful.
            if ((r & 0xFF) == 0 && m_control.cancelled()) {
                m_result = fail(Error::Cancelled, {});
                return false;
            }
            return m_onRow(r, c);
        };

        while (part.next()) {
            const auto& x = part.xml;
            if (x.isStartElement()) {
                const QStringView n = part.name();
                if (!inData) {
                    if (n == u"sheetData") inData = true;
                    continue;
                }
                if (n == u"c" && inRow) {
                    const auto a = x.attributes();
                    // A cell without "r" takes the column after the previous cell, so cells
                    // written in order need no references.
                    int c = col + 1;
                    const QStringView ref = attr(a, u"r");
                    if (!ref.isEmpty()) {
                        qint64 r = 0;
                        if (!parseRef(ref, &c, &r)) {
                            m_result = fail(Error::BadFormat, u"bad cell reference"_s);
                            return;
                        }
                    }
                    if (c > kMaxColumns) {
                        m_result = fail(Error::BadFormat, u"column out of range"_s);
                        return;
                    }
                    col = c;
                    inCell = true;
                    // Cells past m_columns are still tracked for position but their content is
                    // neither collected nor converted.
                    keep = col <= m_columns;
                    if (keep) {
                        type = attr(a, u"t").toString();
                        const QStringView s = attr(a, u"s");
                        style = s.isEmpty() ? -1 : s.toInt();
                        v.clear();
                        inl.clear();
                    }
                } else if (n == u"row") {
                    const QStringView r = attr(x.attributes(), u"r");
                    // A row without a usable "r" follows the previous row. Rows must strictly
                    // increase, so a repeated or backward number is BadFormat.
                    qint64 rn = lastRow + 1;
                    if (!r.isEmpty()) {
                        bool ok = false;
                        rn = r.toLongLong(&ok);
                        if (!ok) rn = lastRow + 1;
                    }
                    if (rn <= lastRow || rn > kMaxRows) {
                        m_result = fail(Error::BadFormat, u"row out of order or out of range"_s);
                        return;
                    }
                    // Skipped row numbers are sent as empty rows, so the callback sees consecutive
                    // numbers from 1. Example: a first row numbered 3 sends rows 1 and 2 empty
                    // first.
                    for (qint64 gap = lastRow + 1; gap < rn; ++gap) {
                        if (!emitRow(gap, emptyRow)) return;
                    }
                    row = rn;
                    inRow = true;
                    col = 0;
                    cells = emptyRow;
                } else if (inCell && keep) {
                    if (n == u"v") {
                        inV = true;
                    } else if (n == u"is") {
                        inIs = true;
                    } else if (n == u"rPh") {
                        ++depthPh;
                    } else if (n == u"t" && inIs && depthPh == 0) {
                        inT = true;
                    }
                }
            } else if (x.isEndElement()) {
                if (!inData) continue;
                const QStringView n = part.name();
                if (n == u"c") {
                    if (inCell && keep) {
                        bool ok = true;
                        QString text = cellText(type, style, v, inl, &ok);
                        if (!ok) {
                            m_result = fail(Error::BadFormat, u"shared string index out of range"_s);
                            return;
                        }
                        // col is at least 1 and, with keep, at most m_columns, so col - 1 is
                        // always a valid index into cells.
                        cells[col - 1] = std::move(text);
                    }
                    // Resets the per-cell flags and the phonetic depth so a malformed cell cannot
                    // leak state into the next one.
                    inCell = keep = inV = inIs = inT = false;
                    depthPh = 0;
                } else if (n == u"v") {
                    inV = false;
                } else if (n == u"t") {
                    inT = false;
                } else if (n == u"is") {
                    inIs = false;
                } else if (n == u"rPh") {
                    --depthPh;
                } else if (n == u"row") {
                    inRow = false;
                    lastRow = row;
                    if (!emitRow(row, cells)) return;
                } else if (n == u"sheetData") {
                    // Ends the read at the close of the data; take() below is reached only when
                    // the part ends or fails first.
                    return;
                }
            } else if (keep && x.isCharacters()) {
                if (inV)
                    v.append(x.text());
                else if (inT)
                    inl.append(x.text());
            }
        }
        take(part);
    }

    zip_t* m_zip;
    int m_columns;
    const RowCallback& m_onRow;
    const Control& m_control;
    const ReadLimits& m_limits;
    SheetRead m_result;
    bool m_date1904 = false;
    std::vector<char> m_xfKinds;
    StringPool m_strings;
};

SheetRead readZip(zip_t* zip, int columns, const RowCallback& onRow, const Control& control,
                  const ReadLimits& limits)
{
    // A negative column count becomes 0: rows are still sent, each with no texts.
    Workbook wb(zip, qBound(0, columns, kMaxColumns), onRow, control, limits);
    return wb.run();
}

QString zipError(int code)
{
    // Turns a libzip error code into its message through a temporary zip_error_t, which is
    // released before returning.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

} // namespace

SheetKind sniffSheet(QByteArrayView head)
{
    // An eight-byte signature selects the older binary format and a four-byte one the zip-based
    // format. Shorter or other heads are Unknown.
    if (head.size() >= 8 && head.first(8) == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return SheetKind::Xls;
    if (head.size() >= 4 && head.first(4) == QByteArrayView("PK\x03\x04", 4)) return SheetKind::Xlsx;
    return SheetKind::Unknown;
}

SheetRead readXlsxFile(const QString& path, int columns, const RowCallback& onRow, const Control& control,
                       const ReadLimits& limits)
{
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // Failures to open or read the file count as CannotOpen; any other libzip error means the file
    // is no valid archive.
    if (!zip) return fail(err == ZIP_ER_OPEN || err == ZIP_ER_READ ? Error::CannotOpen : Error::BadFormat, zipError(err));
    SheetRead r = readZip(zip, columns, onRow, control, limits);
    zip_discard(zip);
    return r;
}

SheetRead readXlsxData(QByteArrayView data, int columns, const RowCallback& onRow, const Control& control,
                       const ReadLimits& limits)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // The source does not free the buffer, so data must stay alive until the read returns.
    zip_source_t* src = zip_source_buffer_create(data.data(), zip_uint64_t(data.size()), 0, &ze);
    if (!src) {
        zip_error_fini(&ze);
        return fail(Error::BadFormat, u"cannot read buffer"_s);
    }
    zip_t* zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!zip) {
        const QString d = QString::fromUtf8(zip_error_strerror(&ze));
        // A failed open leaves the source with the caller, so it is freed here.
        zip_source_free(src);
        zip_error_fini(&ze);
        return fail(Error::BadFormat, d);
    }
    zip_error_fini(&ze);
    SheetRead r = readZip(zip, columns, onRow, control, limits);
    zip_discard(zip);
    return r;
}

SheetRead readXlsFile(const QString& path, int columns, const RowCallback& onRow, const Control& control)
{
    {
        // The whole file is read and its structure checked before FreeXL opens it. The bytes are
        // released at the end of this block, before FreeXL reopens the path.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return fail(Error::CannotOpen, f.errorString());
        // The format tops out near this; FreeXL holds the whole file in memory anyway.
        if (f.size() > (qint64(512) << 20)) return fail(Error::TooLarge, u"workbook file too large"_s);
        const QByteArray bytes = f.readAll();
        QString why;
        if (!xlsStructureSound(bytes, &why)) return fail(Error::BadFormat, why);
    }
    const void* h = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        if (h) freexl_close(h);
        return fail(rc == FREEXL_FILE_NOT_FOUND ? Error::CannotOpen : Error::BadFormat,
                    u"FreeXL error %1"_s.arg(rc));
    }
    // Closes the FreeXL handle on every return once opening succeeded.
    struct Closer
    {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    unsigned int info = 0;
    // A password-protected workbook is refused as BadFormat.
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(Error::BadFormat, u"workbook is password protected"_s);
    unsigned int sheets = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return fail(Error::BadFormat, u"no worksheet"_s);
    // Only the first worksheet is read.
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK) return fail(Error::BadFormat, u"no worksheet"_s);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
        return fail(Error::BadFormat, u"no sheet dimensions"_s);
    unsigned int datemode = 0;
    freexl_get_info(h, FREEXL_BIFF_DATEMODE, &datemode);
    const int want = qBound(0, columns, kMaxColumns);
    // Columns past the sheet's width stay empty, so each row still has `want` texts.
    const int have = qMin(want, int(cols));
    for (unsigned int r = 0; r < rows; ++r) {
        if ((r & 0xFF) == 0 && control.cancelled()) return fail(Error::Cancelled, {});
        QStringList cells(want);
        for (int c = 0; c < have; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read stays empty instead of failing the row.
            if (freexl_get_cell_value(h, r, static_cast<unsigned short>(c), &v) != FREEXL_OK) continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells[c] = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells[c] = numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // The date and time types are taken as the library's own text, without
                // serialDateText.
                if (v.value.text_value) cells[c] = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
        }
        // A callback that returns false ends the read with an empty, successful result.
        if (!onRow(qint64(r) + 1, cells)) return {};
    }
    return {};
}

SheetRead readSheetFile(const QString& path, int columns, const RowCallback& onRow, const Control& control)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(Error::CannotOpen, f.errorString());
    const QByteArray head = f.read(8);
    f.close();
    // A file with no bytes is reported as BadFormat before sniffing.
    if (head.isEmpty()) return fail(Error::BadFormat, u"empty file"_s);
    switch (sniffSheet(head)) {
    case SheetKind::Xls:
        return readXlsFile(path, columns, onRow, control);
    case SheetKind::Xlsx:
        // The zip path is read with the default ReadLimits.
        return readXlsxFile(path, columns, onRow, control);
    case SheetKind::Unknown:
        break;
    }
    return fail(Error::BadFormat, u"not a workbook file"_s);
}

QString numberText(double v)
{
    // Non-finite values give empty text; zero and negative zero both give "0".
    if (!std::isfinite(v)) return {};
    if (v == 0) return u"0"_s;
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e < 0) return s;
    // Whole numbers below 1e21 are shown in full, the way the spreadsheet does.
    const int exp = QStringView(s).mid(e + 1).toInt();
    QString mant = s.left(e);
    const bool neg = mant.startsWith(u'-');
    if (neg) mant.remove(0, 1);
    const qsizetype dot = mant.indexOf(u'.');
    const QString digits = dot < 0 ? mant : mant.left(dot) + mant.mid(dot + 1);
    const qsizetype intDigits = dot < 0 ? mant.size() : dot;
    const qsizetype fracDigits = digits.size() - intDigits;
    // Only whole numbers with exponents from 0 to 20 are expanded. Example: 1.5e20 prints as
    // "1.5e+20", giving digits "15", one fractional digit and exp 20, so "15" followed by 19
    // zeros. "1e+21" and negative exponents stay as printed.
    if (exp < 0 || exp >= 21 || fracDigits > exp) return s;
    QString out = digits + QString(exp - fracDigits, u'0');
    return neg ? u"-"_s + out : out;
}

QString serialDateText(double serial, int kind, bool date1904)
{
    // Serials that are negative, non-finite or past the last representable day stay plain numbers.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    // The time is rounded to whole seconds. A fraction rounding to 86400 seconds rolls into the
    // next day at 00:00:00.
    qint64 secs = std::llround((serial - double(days)) * 86400.0);
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // The 1900 system counts a 29 February 1900 that never was; serials before it are one day off.
    if (!date1904 && days < 61) base = QDate(1899, 12, 31);
    const QDate d = base.addDays(days);
    const QString time = u"%1:%2:%3"_s.arg(secs / 3600, 2, 10, QLatin1Char('0'))
                             .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(secs % 60, 2, 10, QLatin1Char('0'));
    if (kind == 3) return time;
    // Example in the 1900 system: serial 59 gives 1899-12-31 plus 59 days, 1900-02-28; 60 gives
    // the literal "1900-02-29"; 61 gives 1899-12-30 plus 61 days, 1900-03-01.
    const QString date = (!date1904 && days == 60) ? u"1900-02-29"_s : d.toString(u"yyyy-MM-dd"_s);
    // Kind 2 joins date and time with a space; any kind other than 2 or 3 gives the date only.
    return kind == 2 ? date + u' ' + time : date;
}

int dateKindOfFormat(QStringView code)
{
    bool y = false, m = false, d = false, h = false, s = false;
    // Examples: "yyyy-mm-dd" gives 1, "h:mm" gives 3, "yyyy-mm-dd hh:mm" gives 2, "[h]:mm" gives
    // 3, "0.00" gives 0.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        const char16_t u = c.toLower().unicode();
        if (c == u';') break;  // only the first section decides
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0) break;
            i = close;
            continue;
        }
        // The character after an escape, padding or repeat marker is literal, so it is skipped.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) break;
            const QString inner = code.mid(i + 1, close - i - 1).toString().toLower();
            // Elapsed-time brackets count as time. Any other bracketed part, such as a color or
            // condition, is ignored.
            if (inner == u"h"_s || inner == u"hh"_s || inner == u"m"_s || inner == u"mm"_s || inner == u"s"_s
                || inner == u"ss"_s)
                h = true;
            i = close;
            continue;
        }
        if (c == u'@') return 0;
        // The "m" of an AM/PM marker would otherwise count as a month.
        if (u == u'a' && (code.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0)) {
            i += 4;
            continue;
        }
        if (u == u'a' && (code.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0)) {
            i += 2;
            continue;
        }
        switch (u) {
        case u'y': y = true; break;
        case u'm': m = true; break;
        case u'd': d = true; break;
        case u'h': h = true; break;
        case u's': s = true; break;
        default: break;
        }
    }
    const bool time = h || s;
    // An "m" counts as a month only when no hour or second appears; otherwise it is read as
    // minutes, so "mm:ss" gives 3.
    const bool date = y || d || (m && !time);
    if (date && time) return 2;
    if (date) return 1;
    if (time) return 3;
    return 0;
}

} // namespace exchange
