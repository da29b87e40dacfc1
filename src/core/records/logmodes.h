#pragma once
// The modes of the log window "TFrmLogCommon": one table entry per mode
// (`currentitem`) holding everything the window needs to show it — title,
// default period, column table and layout key, the statements run when the
// window shows and on "查找", how the period enters them, the total row, the
// row data and whether sorting is allowed. The window has no knowledge of any
// mode beyond its entry.
//
// Other subsystems add their modes with addLogMode() (for instance from their
// install<Subsystem>Commands), giving the entry and the statement builders in
// their own folder:
//
//     records::LogMode m;
//     m.item = 2;
//     m.action = u"ActChargeLog";
//     m.title = u"充值日志";
//     m.defaultPeriod = records::yearStartToTomorrow;
//     m.columns = shell::paymentLogColumns;
//     m.layoutKey = shell::layoutkey::paymentLog;
//     m.chooserItem = 2;
//     m.needsCustomer = true;
//     m.onShow = chargeLogOnShow;           // LogQuery(const LogQueryInput&)
//     m.find = chargeLogFind;
//     m.totalField = u"change_money";
//     m.dataField = u"id";
//     m.sortable = false;
//     records::addLogMode(std::move(m));
//
// and open it with RecordsWindows::openLog(2, customerId) (src/ui/records).
#include "records/period.h"
#include "shell/columns.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace records {

// ---------------------------------------------------------------- inputs

// Mode 4's choice of how long meters have been silent.
enum class NoDataSpan : quint8 {
    Month, // "本月无数据": since the first day of the month
    Week,  // "本周无数据": since Monday
    Day,   // "本日无数据": since midnight
    Days,  // "N天无数据": the last N × 24 hours
};
struct NoDataChoice
{
    NoDataSpan span = NoDataSpan::Days;
    QString daysText = QStringLiteral("7"); // N as typed; 2 when it is no number
};
// The moment before which a meter's last reading counts as missing.
QDateTime noDataCut(const NoDataChoice& choice, const QDateTime& now);

// What a statement builder gets from the window.
struct LogQueryInput
{
    DayPeriod period;       // the two date pickers
    NoDataChoice noData;    // mode 4's choice panel
    qint64 customerId = 0;  // the customer the window was opened for (0: none)
    QString customerView;   // the session's customer view (a checked name)
    int companyId = 0;
    QDateTime now;          // the clock (tests fix it)
};

// One statement, read once in one pass (pages are cut from it as it streams).
struct LogQuery
{
    QString sql;     // empty: nothing to load
    QString orderBy; // appended as " order by …" (program text only); empty when `sql` orders itself
    bool isEmpty() const { return sql.isEmpty(); }
};
using LogQueryBuilder = std::function<LogQuery(const LogQueryInput&)>;

// ---------------------------------------------------------------- the table

enum class PeriodInput : quint8 {
    Dates,        // "开始日期：" and "结束日期："
    NoDataChoice, // "本月无数据", "本周无数据", "本日无数据", "N天无数据" and the day count
};

// Texts are literals (they live as long as the program), as in the column tables.
struct LogMode
{
    int item = 0;                 // currentitem
    QStringView action;           // the opening command ("ActWatermeterLog")
    QStringView title;            // window title
    PeriodInput input = PeriodInput::Dates;
    DayPeriod (*defaultPeriod)(const QDate& today) = todayToTomorrow;
    const shell::ColumnTable& (*columns)() = nullptr;
    QStringView layoutKey;        // titledisplay.cfg section; empty: the default layout
    int chooserItem = -1;         // "标题设置" item of the column chooser; -1: disabled
    bool columnsByFields = false; // only the table's entries whose field the statement has
    bool needsCustomer = false;   // opened for the selected customer ("未选择用户" without one)
    LogQueryBuilder onShow;       // run when the window shows; empty: nothing is loaded
    LogQueryBuilder find;         // "查找"
    QStringView totalField;       // the money column of the total row "合计:"; empty: no total row
    QStringView dataField;        // field whose integer is each row's data; empty: none
    bool sortable = true;         // header clicks sort
};

// The entry of a mode; null when no subsystem gave one.
const LogMode* findLogMode(int item);
// Adds a mode, or replaces the entry of the same item. Call on the
// user-interface thread before the window shows the mode.
void addLogMode(LogMode mode);
// The items in the table, ascending.
QList<int> logModeItems();

// ---------------------------------------------------------------- mode 1: where readings are

// Reports move to the archive nightly once they are 744 hours old, so up to
// a day past the cut a report may still be in the recent store.
enum class ReadingStore : quint8 { Current, Both, Archive };
QDateTime readingCut(const QDateTime& now); // now − 744 hours
ReadingStore readingStore(const DayPeriod& period, const QDateTime& now);
// The reading history of a customer over the period, newest first.
LogQuery readingHistoryQuery(qint64 customerId, const DayPeriod& period, const QDateTime& now);

// The modes built here.
inline constexpr int kReadingLogItem = 1;
inline constexpr int kNoDataItem = 4;
inline constexpr int kNoticeItem = 6;
inline constexpr int kManualReadingItem = 8;
inline constexpr int kDaySumLimitItem = 13;
inline constexpr int kReturnedMeterItem = 14;

} // namespace records
