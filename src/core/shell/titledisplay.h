#pragma once
// The operator's column layouts, kept per workstation in "titledisplay.cfg":
// section [K] lists the shown columns in display order ("0=2", "1=0", …; read
// in file order, the key text is not interpreted) and [K + "width"] holds the
// widths by table index ("2=180"). A missing file or an empty section means
// every column of the table in table order.
#include "shell/columns.h"

#include <QString>
#include <QStringList>
#include <vector>

class IniFile;

namespace shell {

class RowSource;

// Layout keys of the lists.
namespace layoutkey {
inline constexpr QStringView customer = u"keycustomer";
inline constexpr QStringView customerExport = u"keycustomerexport";
inline constexpr QStringView hubMeters = u"keywatermetermain";
inline constexpr QStringView collectorMeters = u"keymaincollector";
inline constexpr QStringView hubs = u"keyjzqlistlog";
inline constexpr QStringView readingLog = u"keywatermeterlog";
inline constexpr QStringView paymentLog = u"keypaymentlog";
inline constexpr QStringView manualExcept = u"keymanualexceptlog";
inline constexpr QStringView meterChange = u"keymeterchangelog";
// Records (no chooser item: default layout and saved widths only).
inline constexpr QStringView noData = u"keyexceptmeterlog";
inline constexpr QStringView notice = u"keyexceptcmdlog";
inline constexpr QStringView daySumLimit = u"keydaysumlimitlog";
inline constexpr QStringView returnedMeter = u"keyreturnmeterlog";
inline constexpr QStringView abnormalMeter = u"keyqryexceptlog";
inline constexpr QStringView intervalUse = u"keyintervaluseqry";
} // namespace layoutkey

inline QString titleDisplayFileName() { return QStringLiteral("titledisplay.cfg"); }

// Columns of a list: table indexes (tags) in display order and their widths.
struct ColumnLayout
{
    std::vector<int> tags;
    std::vector<int> widths; // parallel to tags, pixels

    int size() const { return int(tags.size()); }
    bool operator==(const ColumnLayout&) const = default;
};

// Every column of the table in table order with its default width.
ColumnLayout defaultLayout(const ColumnTable& table);

// The entries of [key] in file order whose index is valid for the table;
// a repeated index counts once. Empty when there is no key or no entry.
std::vector<int> chosenColumns(const IniFile& ini, const ColumnTable& table, const QString& key);
// Whether [key] has any entry at all (valid or not).
bool hasChosenColumns(const IniFile& ini, const QString& key);

// The list's columns: the valid entries of [key], or every column of the
// table when the key is empty or [key] has no entries; widths from
// [key + "width"] where given. A section whose entries are all stale gives no columns.
ColumnLayout loadlistcolumns(const IniFile& ini, const ColumnTable& table, const QString& key);
// Sets each column's width from [key + "width"], keeping it where no valid entry exists.
void loadcolumnwidths(const IniFile& ini, const QString& key, ColumnLayout& layout);
// Replaces [key + "width"] by one "tag=width" entry per column. Nothing without a key.
void savecolumnwidths(IniFile& ini, const QString& key, const ColumnLayout& layout);
// Replaces [key] by the tags in order as "0", "1", …; an empty list leaves the
// section empty, which means the default layout.
void savechosencolumns(IniFile& ini, const QString& key, const std::vector<int>& tags);

// SQL select list of the layout: "*" without a key or chosen columns;
// otherwise the key field (when given) then each chosen field, with
// titles as quoted aliases ("charge_id as `缴费编号`").
QString selectfieldlist(const IniFile& ini, const ColumnTable& table, const QString& key, bool withTitles,
                        const QString& keyField, bool litreTitles = false);

// Tags of the table entries whose field the source has, in table order.
std::vector<int> setlistcolumnsbyfields(const ColumnTable& table, const RowSource& src);
std::vector<int> setlistcolumnsbyfields(const ColumnTable& table, const QStringList& fieldNames);

// The column chooser's items: layout key and column table; unknown items behave as 0.
QString chooserKey(int item);
const ColumnTable& chooserTable(int item);

// The layout file in the program directory. Every read loads the file anew,
// every write reads, changes and saves it, so windows sharing it never undo
// each other's changes.
class TitleDisplay
{
public:
    explicit TitleDisplay(QString path) : m_path(std::move(path)) {}
    static TitleDisplay inDirectory(const QString& programDir);
    QString path() const { return m_path; }

    ColumnLayout load(const ColumnTable& table, const QString& key) const;
    std::vector<int> chosen(const ColumnTable& table, const QString& key) const;
    QString selectFieldList(const ColumnTable& table, const QString& key, bool withTitles, const QString& keyField,
                            bool litreTitles = false) const;
    // False when the file cannot be written (the reason in errorString()).
    bool saveWidths(const QString& key, const ColumnLayout& layout);
    bool saveChosen(const QString& key, const std::vector<int>& tags);
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

// The chooser's two boxes: the columns left out (in table order at the start)
// and the columns shown (in display order). The window maps its list rows to
// these operations one to one.
class TitleChooser
{
public:
    // Left: every column in table order; then each chosen index moves to the end of the right.
    void start(const ColumnTable& table, const std::vector<int>& chosen, bool litreTitles = false);

    const std::vector<int>& left() const { return m_left; }
    const std::vector<int>& right() const { return m_right; }
    QString title(int tag) const;

    // Selected rows move, the last selected first, to the end of the other
    // box. False (nothing moves) when no row is given.
    bool moveRight(const std::vector<int>& leftRows);
    bool moveLeft(const std::vector<int>& rightRows);
    void moveAllRight();
    void moveAllLeft();
    // A left row dragged into the right box lands before `beforeRightRow`
    // (at the end when it is out of range). Returns the new right row.
    int dragToRight(int leftRow, int beforeRightRow);
    // Right rows dragged onto `targetRow`: kept in their order, the first of
    // them ends at that row (at the end when it is negative or past the last).
    // Returns their new rows.
    std::vector<int> moveWithinRight(const std::vector<int>& rows, int targetRow);

    // The right box's tags in order: what "确定" writes.
    std::vector<int> result() const { return m_right; }

private:
    const ColumnTable* m_table = nullptr;
    bool m_litres = false;
    std::vector<int> m_left, m_right;
};

} // namespace shell
