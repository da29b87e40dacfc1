/*
 * Reads what templates need: a dataset of text values from a database result, the page setup from
 * a "page" meta tag, and the template file with the shared style sheet beside it. The page content
 * is a ';'-separated list whose items apply in order, so later items override earlier ones, and
 * any unknown or invalid item fails the whole setup. Template::load only opens plain file names
 * inside the given directory.
 */
#include "printing/template.h"

#include "db/resultset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace printing {

int Dataset::columnIndex(QStringView name) const
{
    // Case-insensitive, returning the first matching column; -1 when none matches.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (QStringView(columns.at(i)).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Dataset Dataset::fromResultSet(const db::ResultSet& rs)
{
    Dataset d;
    d.columns = rs.columnNames();
    d.rows.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList row;
        row.reserve(rs.columnCount());
        // Every cell becomes text, so datasets hold no typed values.
        for (int c = 0; c < rs.columnCount(); ++c)
            row << rs.text(r, c);
        d.rows << row;
    }
    return d;
}

QStringList datasetNames() { return {u"ADOMaster"_s, u"ADOOther"_s, u"ADODetail"_s}; }

// ---------------------------------------------------------------- page setup

std::optional<PageSetup> parsePageSetup(const QString& html, QString* error)
{
    PageSetup p;
    static const QRegularExpression meta(
        uR"(<meta\s+name\s*=\s*["']page["']\s+content\s*=\s*["']([^"']*)["'])"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = meta.match(html);
    // No page meta tag gives the default setup, not an error.
    if (!m.hasMatch())
        return p;
    static const QRegularExpression custom(uR"(^(\d+(?:\.\d+)?)\s*x\s*(\d+(?:\.\d+)?)\s*mm$)"_s);
    static const QRegularExpression margins(uR"(^margins?((?:\s+\d+(?:\.\d+)?(?:mm)?)+)$)"_s);
    struct Named { const char16_t* name; double w, h; };
    static const Named named[] = {{u"A3", 297, 420}, {u"A4", 210, 297}, {u"A5", 148, 210},
                                  {u"B5", 176, 250}, {u"Letter", 215.9, 279.4}};
    const QStringList parts = m.captured(1).split(u';', Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        // Items are lower-cased, so "A4", "Landscape" and "10x20MM" all match.
        const QString item = raw.trimmed().toLower();
        if (item.isEmpty())
            continue;
        bool known = false;
        for (const Named& n : named) {
            if (item == QString::fromUtf16(n.name).toLower()) {
                p.sizeName = QString::fromUtf16(n.name);
                p.widthMm = n.w;
                p.heightMm = n.h;
                known = true;
            }
        }
        if (known)
            continue;
        if (const auto c = custom.match(item); c.hasMatch()) {
            // A custom size has no name; both sides must be above zero.
            p.sizeName.clear();
            p.widthMm = c.captured(1).toDouble();
            p.heightMm = c.captured(2).toDouble();
            if (p.widthMm <= 0 || p.heightMm <= 0) {
                if (error)
                    *error = u"页面尺寸无效: "_s + raw.trimmed();
                return std::nullopt;
            }
        } else if (item == u"landscape"_s) {
            p.landscape = true;
        } else if (item == u"portrait"_s) {
            p.landscape = false;
        } else if (item == u"page-numbers"_s) {
            p.pageNumbers = true;
        } else if (const auto g = margins.match(item); g.hasMatch()) {
            QString vals = g.captured(1);
            vals.remove(u"mm"_s);
            const QStringList v = vals.split(u' ', Qt::SkipEmptyParts);
            QList<double> d;
            for (const QString& s : v)
                d << s.toDouble();
            // Stored left, top, right, bottom. "margins 10 20" gives left 20, top 10, right 20,
            // bottom 10; "margins 1 2 3 4" gives left 4, top 1, right 2, bottom 3. Three values
            // are rejected.
            if (d.size() == 1)
                d = {d[0], d[0], d[0], d[0]};
            else if (d.size() == 2)
                d = {d[1], d[0], d[1], d[0]}; // vertical horizontal, as in CSS
            else if (d.size() == 4)
                d = {d[3], d[0], d[1], d[2]}; // top right bottom left, as in CSS
            else {
                if (error)
                    *error = u"页边距无法识别: "_s + raw.trimmed();
                return std::nullopt;
            }
            p.marginLeftMm = d[0];
            p.marginTopMm = d[1];
            p.marginRightMm = d[2];
            p.marginBottomMm = d[3];
        } else {
            if (error)
                *error = u"页面设置无法识别: "_s + raw.trimmed();
            return std::nullopt;
        }
    }
    return p;
}

// ------------------------------------------------------------------ loading

bool isPlainTemplateName(const QString& fileName)
{
    // Rejects empty names, path separators of either kind, "." and "..", so the name cannot leave
    // the directory.
    return !fileName.isEmpty() && !fileName.contains(u'/') && !fileName.contains(u'\\') && fileName != u".."_s
           && fileName != u"."_s;
}

QString loadSharedStyleSheet(const QString& dir)
{
    // A missing directory or unreadable style sheet just gives no shared style.
    if (dir.isEmpty()) return {};
    QFile f(QDir(dir).filePath(sharedStyleSheetName()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

std::optional<Template> Template::load(const QString& dir, const QString& fileName, QString* error)
{
    const QString missing = fileName + u"不存在!"_s;
    // Only plain names: a catalogue entry or a caller must not reach files
    // outside the template directory.
    if (!isPlainTemplateName(fileName) || dir.isEmpty()) {
        if (error)
            *error = missing;
        return std::nullopt;
    }
    QFile f(QDir(dir).filePath(fileName));
    // isFile rejects a directory that has the template's name.
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = missing;
        return std::nullopt;
    }
    return Template(QString::fromUtf8(f.readAll()), loadSharedStyleSheet(dir));
}

} // namespace printing
