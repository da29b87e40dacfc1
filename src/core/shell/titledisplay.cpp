/*
 * Reads and writes the operator's column layouts in the layout file and keeps the column chooser's
 * two boxes. The free functions work on an IniFile the caller supplies: chosenColumns keeps the
 * valid, unrepeated table indexes of [key], loadlistcolumns falls back to defaultLayout when [key]
 * has no entries, and loadcolumnwidths then lays stored widths over either result. TitleDisplay
 * calls these on an IniFile built from its path for each read, and for each write it reads the
 * file, changes one section and saves, keeping the last failure in m_error. TitleChooser moves
 * tags by row position between a left vector (columns left out) and a right vector (columns
 * shown); result() is the right vector, which saveChosen writes.
 */
#include "shell/titledisplay.h"

#include "shell/columnmodel.h"
#include "shell/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace shell {

namespace {

// The width section is the layout key with "width" appended, e.g. "keycustomer" gives
// "keycustomerwidth".
QString widthSection(const QString& key) { return key + QStringLiteral("width"); }

// A file that exists but cannot be read must not be replaced by our few lines.
bool readForUpdate(const QString& path, IniFile& ini, QString* error)
{
    // A missing file is not an error: the update starts from an empty IniFile bound to the path.
    if (!QFileInfo::exists(path)) {
        ini = IniFile(path);
        return true;
    }
    // On a failed load the caller gets false and returns before saving, so the unreadable file is
    // left as it is.
    if (ini.load(path)) return true;
    *error = ini.errorString();
    return false;
}

// Surrounding spaces are ignored (" 3 " gives 3); on failure *out keeps its old value.
bool parseIndex(const QString& text, int* out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) *out = v;
    return ok;
}

} // namespace

ColumnLayout defaultLayout(const ColumnTable& table)
{
    ColumnLayout l;
    l.tags = table.allTags();
    for (int t : l.tags) l.widths.push_back(table.at(t).width);
    return l;
}

// Only the entry names are counted, so a section of stale entries still counts as chosen.
bool hasChosenColumns(const IniFile& ini, const QString& key)
{
    return !key.isEmpty() && !ini.keys(key).isEmpty();
}

// The key text is ignored and only the value is parsed: entries "0=2", "1=7", "2=2" against a
// table without index 7 give {2}.
std::vector<int> chosenColumns(const IniFile& ini, const ColumnTable& table, const QString& key)
{
    std::vector<int> tags;
    if (key.isEmpty()) return tags;
    const QStringList keys = ini.keys(key);
    for (const QString& k : keys) {
        int idx = -1;
        if (!parseIndex(ini.value(key, k), &idx) || !table.isValidIndex(idx)) continue;
        // Widths are stored by index, so a column can stand in a list once only.
        if (std::find(tags.begin(), tags.end(), idx) != tags.end()) continue;
        tags.push_back(idx);
    }
    return tags;
}

ColumnLayout loadlistcolumns(const IniFile& ini, const ColumnTable& table, const QString& key)
{
    ColumnLayout l;
    // When [key] has entries that are all invalid, this branch is taken and the layout ends with
    // no columns.
    if (!hasChosenColumns(ini, key)) {
        l = defaultLayout(table);
    } else {
        l.tags = chosenColumns(ini, table, key);
        // Widths start from the table defaults, so a column with no stored width keeps its
        // default.
        for (int t : l.tags) l.widths.push_back(table.at(t).width);
    }
    // Widths the operator dragged hold for the full default layout too.
    loadcolumnwidths(ini, key, l);
    return l;
}

void loadcolumnwidths(const IniFile& ini, const QString& key, ColumnLayout& layout)
{
    if (key.isEmpty()) return;
    const QString sec = widthSection(key);
    if (!ini.hasSection(sec)) return;
    // Keeps widths parallel to tags, padding new places with 0 before stored widths are applied.
    layout.widths.resize(layout.tags.size(), 0);
    for (size_t i = 0; i < layout.tags.size(); ++i) {
        // Stored widths are looked up by tag, not by position; a missing entry (-1) or a
        // non-positive value leaves the current width.
        const int w = ini.intValue(sec, QString::number(layout.tags[i]), -1);
        if (w > 0) layout.widths[i] = w;
    }
}

void savecolumnwidths(IniFile& ini, const QString& key, const ColumnLayout& layout)
{
    if (key.isEmpty()) return;
    const QString sec = widthSection(key);
    // Erasing first drops the widths of columns no longer in the layout. The loop stops at the
    // shorter of tags and widths.
    ini.eraseSection(sec);
    for (size_t i = 0; i < layout.tags.size() && i < layout.widths.size(); ++i)
        ini.setInt(sec, QString::number(layout.tags[i]), layout.widths[i]);
}

void savechosencolumns(IniFile& ini, const QString& key, const std::vector<int>& tags)
{
    if (key.isEmpty()) return;
    // Erasing first matters when the list shrinks: five saved entries "0".."4" then two tags would
    // otherwise leave "2".."4" behind.
    ini.eraseSection(key);
    for (size_t i = 0; i < tags.size(); ++i) ini.setInt(key, QString::number(i), tags[i]);
}

QString selectfieldlist(const IniFile& ini, const ColumnTable& table, const QString& key, bool withTitles,
                        const QString& keyField, bool litreTitles)
{
    // "*" only when [key] has no entries at all; a section of stale entries goes on with no chosen
    // columns.
    if (!hasChosenColumns(ini, key)) return QStringLiteral("*");
    QStringList parts;
    if (!keyField.isEmpty()) parts << keyField;
    for (int t : chosenColumns(ini, table, key)) {
        const ColumnDef& def = table.at(t);
        QString item = def.fieldname.trimmed().toString();
        if (withTitles) {
            // Titles hold brackets and other characters that are not valid in a bare alias.
            QString title = def.titleFor(litreTitles);
            // A backquote inside a title is doubled so the alias stays quoted: a`b becomes `a``b`.
            title.replace(u'`', QStringLiteral("``"));
            item += QStringLiteral(" as `") + title + u'`';
        }
        parts << item;
    }
    return parts.join(u',');
}

// Tags follow table order, not the source's column order; the field name is trimmed before the
// lookup.
std::vector<int> setlistcolumnsbyfields(const ColumnTable& table, const RowSource& src)
{
    std::vector<int> tags;
    for (int i = 0; i < table.size(); ++i)
        if (src.columnIndex(table.at(i).fieldname.trimmed()) >= 0) tags.push_back(i);
    return tags;
}

std::vector<int> setlistcolumnsbyfields(const ColumnTable& table, const QStringList& fieldNames)
{
    std::vector<int> tags;
    for (int i = 0; i < table.size(); ++i) {
        const QStringView f = table.at(i).fieldname.trimmed();
        for (const QString& n : fieldNames) {
            // Both names are trimmed and compared case-insensitively; the break adds each table
            // entry at most once even if a name repeats.
            if (QStringView(n).trimmed().compare(f, Qt::CaseInsensitive) == 0) {
                tags.push_back(i);
                break;
            }
        }
    }
    return tags;
}

// Items 1, 2, 3, 9, 11 and 12 have their own keys; every other item uses the customer key. Item 11
// shares the customer columns but keeps a separate layout.
QString chooserKey(int item)
{
    switch (item) {
    case 1:
        return layoutkey::readingLog.toString();
    case 2:
        return layoutkey::paymentLog.toString();
    case 3:
        return layoutkey::hubMeters.toString();
    case 9:
        return layoutkey::manualExcept.toString();
    case 11:
        return layoutkey::customerExport.toString();
    case 12:
        return layoutkey::hubs.toString();
    default:
        return layoutkey::customer.toString();
    }
}

// Must agree with chooserKey item for item; item 3 pairs the hubMeters key with the meter columns.
const ColumnTable& chooserTable(int item)
{
    switch (item) {
    case 1:
        return readingLogColumns();
    case 2:
        return paymentLogColumns();
    case 3:
        return meterColumns();
    case 9:
        return manualExceptColumns();
    case 12:
        return hubColumns();
    default:
        return customerColumns(); // items 0 and 11
    }
}

// ---------------------------------------------------------------- file

TitleDisplay TitleDisplay::inDirectory(const QString& programDir)
{
    return TitleDisplay(QDir(programDir).filePath(titleDisplayFileName()));
}

ColumnLayout TitleDisplay::load(const ColumnTable& table, const QString& key) const
{
    return loadlistcolumns(IniFile(m_path), table, key);
}

std::vector<int> TitleDisplay::chosen(const ColumnTable& table, const QString& key) const
{
    return chosenColumns(IniFile(m_path), table, key);
}

QString TitleDisplay::selectFieldList(const ColumnTable& table, const QString& key, bool withTitles,
                                      const QString& keyField, bool litreTitles) const
{
    return selectfieldlist(IniFile(m_path), table, key, withTitles, keyField, litreTitles);
}

bool TitleDisplay::saveWidths(const QString& key, const ColumnLayout& layout)
{
    // An empty key writes nothing and counts as success.
    if (key.isEmpty()) return true;
    IniFile ini;
    // The whole file is read first so the other lists' sections survive the save.
    if (!readForUpdate(m_path, ini, &m_error)) return false;
    savecolumnwidths(ini, key, layout);
    if (!ini.save()) {
        m_error = ini.errorString();
        return false;
    }
    // Cleared on success so errorString() always reports the outcome of the latest save.
    m_error.clear();
    return true;
}

bool TitleDisplay::saveChosen(const QString& key, const std::vector<int>& tags)
{
    if (key.isEmpty()) return true;
    IniFile ini;
    if (!readForUpdate(m_path, ini, &m_error)) return false;
    savechosencolumns(ini, key, tags);
    if (!ini.save()) {
        m_error = ini.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

// ---------------------------------------------------------------- chooser

void TitleChooser::start(const ColumnTable& table, const std::vector<int>& chosen, bool litreTitles)
{
    // Only a pointer to the table is kept; title() reads it later, so the table must outlive the
    // chooser's use of it.
    m_table = &table;
    m_litres = litreTitles;
    m_left = table.allTags();
    m_right.clear();
    for (int t : chosen) {
        const auto it = std::find(m_left.begin(), m_left.end(), t);
        // Chosen tags not in the table, and repeats (already moved), are skipped: chosen {2, 0, 2}
        // over tags 0..3 gives right {2, 0}, left {1, 3}.
        if (it == m_left.end()) continue; // stale or repeated entry
        m_left.erase(it);
        m_right.push_back(t);
    }
}

QString TitleChooser::title(int tag) const
{
    // Empty before start() or for a tag the table does not hold.
    return m_table && m_table->isValidIndex(tag) ? m_table->at(tag).titleFor(m_litres) : QString();
}

namespace {

// Moves rows of `from` to the end of `to`, the last given row first.
bool moveRows(std::vector<int>& from, std::vector<int>& to, std::vector<int> rows)
{
    // Out-of-range rows are dropped and duplicates merged. Erasing from the highest row down keeps
    // the lower row numbers valid: from {a, b, c, d} with rows {1, 3}, `to` gains d then b and
    // `from` becomes {a, c}.
    std::erase_if(rows, [&](int r) { return r < 0 || r >= int(from.size()); });
    if (rows.empty()) return false;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        to.push_back(from[size_t(*it)]);
        from.erase(from.begin() + *it);
    }
    return true;
}

} // namespace

bool TitleChooser::moveRight(const std::vector<int>& leftRows) { return moveRows(m_left, m_right, leftRows); }

bool TitleChooser::moveLeft(const std::vector<int>& rightRows) { return moveRows(m_right, m_left, rightRows); }

void TitleChooser::moveAllRight()
{
    // The left box's current order is kept, appended after the shown columns.
    m_right.insert(m_right.end(), m_left.begin(), m_left.end());
    m_left.clear();
}

void TitleChooser::moveAllLeft()
{
    m_left.insert(m_left.end(), m_right.begin(), m_right.end());
    m_right.clear();
}

int TitleChooser::dragToRight(int leftRow, int beforeRightRow)
{
    // An invalid left row changes nothing and returns -1.
    if (leftRow < 0 || leftRow >= int(m_left.size())) return -1;
    const int tag = m_left[size_t(leftRow)];
    m_left.erase(m_left.begin() + leftRow);
    // A row equal to the right box's size is kept and appends the tag.
    if (beforeRightRow < 0 || beforeRightRow > int(m_right.size())) beforeRightRow = int(m_right.size());
    m_right.insert(m_right.begin() + beforeRightRow, tag);
    return beforeRightRow;
}

std::vector<int> TitleChooser::moveWithinRight(const std::vector<int>& rows, int targetRow)
{
    // Rows are cleaned as in moveRows, so bad or repeated rows are ignored.
    std::vector<int> sel = rows;
    std::erase_if(sel, [&](int r) { return r < 0 || r >= int(m_right.size()); });
    std::sort(sel.begin(), sel.end());
    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    if (sel.empty()) return {};

    std::vector<int> moved;
    std::vector<int> rest;
    for (int r = 0; r < int(m_right.size()); ++r)
        (std::binary_search(sel.begin(), sel.end(), r) ? moved : rest).push_back(m_right[size_t(r)]);
    // The first moved column takes the row under the pointer, as a list box's Move does.
    const int insertAt = targetRow < 0 ? int(rest.size()) : std::min(targetRow, int(rest.size()));
    rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
    m_right = std::move(rest);
    std::vector<int> out;
    for (size_t i = 0; i < moved.size(); ++i) out.push_back(insertAt + int(i));
    return out;
}

} // namespace shell
