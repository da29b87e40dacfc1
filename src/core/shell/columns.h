#pragma once
// Column tables: for every list and file format, which database field each
// column shows, its title, type, default width and code kind. A table's order
// is the column order of the list and of the file; a column carries its table
// index (its "tag") wherever it goes, so hidden or reordered columns still find
// their definition.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <vector>

namespace shell {

// Field type codes as the column tables store them.
enum class FieldType : quint8 {
    Text = 1,
    Integer = 3,
    Boolean = 5,
    Real = 6,
    Date = 9,
    DateTime = 11,
    HexInt64 = 25, // 64-bit number written as hexadecimal text
};

// Code kinds above this value are ids that the screen resolves itself
// (101 area, 102 block, 103 price scheme).
inline constexpr int kCodeKindLast = 10;
inline constexpr int kAreaIdKind = 101;
inline constexpr int kBlockIdKind = 102;
inline constexpr int kPriceSchemeIdKind = 103;

struct ColumnDef
{
    QStringView fieldname;  // "index" = running number; "XXXXX"… = filled by no source
    QStringView title;      // title in ton mode
    QStringView litreTitle; // title when the company counts in litres; empty = same
    FieldType type = FieldType::Text;
    int width = 150;
    int contentindex = 0;   // 0 plain; 1..10 code texts; 101..103 ids resolved by the screen
    bool reading = false;   // a reading in meter units (scaled by the unit display)
    // A quantity the statement already gives in tons (divided by the rate):
    // shown in litres, times 1000, when the list shows litres.
    bool tons = false;

    QString titleFor(bool litres) const
    {
        return (litres && !litreTitle.isEmpty() ? litreTitle : title).toString();
    }
    bool isIndex() const { return fieldname == u"index"; }
    bool isCoded() const { return contentindex > 0; }
};

struct ColumnTable
{
    QStringView name; // for messages and tests
    std::span<const ColumnDef> columns;

    int size() const { return int(columns.size()); }
    int highest() const { return size() - 1; }
    bool isValidIndex(int i) const { return i >= 0 && i < size(); }
    const ColumnDef& at(int i) const { return columns[size_t(i)]; }
    // Index of the first entry showing the field (trimmed, case-insensitive), or -1.
    int indexOf(QStringView field) const;
    // All indexes in table order: the default layout.
    std::vector<int> allTags() const;
};

// ---- code texts

// Text of a small code: kinds 1..10. Values outside a kind's list show its
// fallback text; an unknown kind gives an empty text.
QString getcodetext(int kind, qint64 value);
// The same without allocating (the text lives as long as the program).
QStringView codetextView(int kind, qint64 value);
// The value whose code text equals `text` (trimmed), or -1.
int getcodevalue(int kind, QStringView text);
// The texts of a kind in value order (for combo boxes); empty for an unknown kind.
QStringList codetexts(int kind);

// ---- the tables of the main window and the lists built on it

const ColumnTable& customerColumns();    // customer list, related devices, export choice (49)
const ColumnTable& meterColumns();       // hub and collector meter lists (8)
const ColumnTable& hubColumns();         // hub list (25)
const ColumnTable& dayColumns();         // detail page "日统计" (8)
const ColumnTable& readingLogColumns();  // detail page "日明细" (10)
const ColumnTable& meterChangeColumns(); // result window "日志" (8)
const ColumnTable& areaColumns();        // areas (9)
const ColumnTable& blockColumns();       // blocks (5)
const ColumnTable& paymentLogColumns();  // top-up records (15)
const ColumnTable& manualExceptColumns(); // recorded reading exceptions (20)
// Records: the log window's modes and the abnormal meter search.
const ColumnTable& noDataColumns();        // meters without readings (10)
const ColumnTable& noticeColumns();        // balance notices (10)
const ColumnTable& manualReadingColumns(); // hand-entered readings per meter (5)
const ColumnTable& daySumLimitColumns();   // use over the price group's daily limit (6)
const ColumnTable& returnedMeterColumns(); // returned meters (20)
const ColumnTable& abnormalMeterColumns(); // abnormal meters found by search (9)
const ColumnTable& warehouseColumns();     // the meter warehouse (4)
// Usage statistics.
const ColumnTable& dayTotalColumns();       // use per day (4)
const ColumnTable& statsMeterColumns();     // use per meter (5)
const ColumnTable& statsAreaColumns();      // use per area or block (4)
const ColumnTable& customerMonthColumns();  // a customer's months (7)
const ColumnTable& reportingShareColumns(); // share of reporting customers (4)
const ColumnTable& purchaseTotalColumns();  // purchase totals (4)
const ColumnTable& intervalUseColumns();    // interval use inspection (9)

// Every table above, for checks that hold for all of them.
std::vector<const ColumnTable*> allColumnTables();

} // namespace shell
