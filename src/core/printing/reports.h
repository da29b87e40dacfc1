#pragma once
// What each report of the print window reads and shows: the template file,
// the SQL of its three datasets, the named text objects, and the checks that
// come before. The window, the top-up dialog and the record windows all go
// through here, so a report looks the same whoever prints it.
#include "printing/catalogue.h"
#include "printing/template.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TDM_TWO;

namespace printing {

// How a report was asked for.
enum class Route {
    Window,   // "打印预览" of the print window (setup)
    Designer, // "打印设计" (design)
    Caller,   // another window prints with its own SQL (directprintex)
};

// The print window's state, which lives as long as the window.
struct PrintState
{
    Layout layout = Layout::Public;
    int customerId = 0; // 0: none selected
    int areaId = 0;     // 0: none
    QDate startDate, endDate;
    bool withoutMakeup = false; // "不含补水"
    int receiptCounter = 1;
};

// Start defaults of the date panel: yesterday minus one month to tomorrow;
// companies 8 and 45 start report 0 today.
void defaultRange(int companyId, const QDate& today, QDate* start, QDate* end);
// The date panel's end for entry `index` (the start is shared): today for
// "小区按日汇总", tomorrow for the records.
QDate defaultEndDate(int index, const QDate& today);
// Dates as they go into SQL and into the date objects.
QString sqlDate(const QDate& d);

struct DatasetQuery
{
    QString name; // "ADOMaster", "ADOOther", "ADODetail"
    QString sql;
};

struct ReportJob
{
    enum Status { Ready, Refused, Nothing };
    Status status = Nothing;
    QString message;      // Refused: what the operator is told
    QString templateName; // plain file name in the program directory
    QList<DatasetQuery> queries;
    QMap<QString, QString> objects; // named text objects
    bool schemeMessageOnError = false; // reports 3 and 10
    bool countsReceipt = false;        // report 1 advances the receipt counter
    QString customerId;                // the "customerid" variable

    bool ready() const { return status == Ready; }
    QString sqlOf(const QString& dataset) const;
};

// What the caller hands over with directprintex: its SQL for the detail
// dataset and, for the summaries, the range dates ("YYYY-MM-DD").
struct CallerInput
{
    QString sql;
    QStringList params;
};

// Builds the job of report `index` for the operator of `dm`. Report 10 reads
// the customer's two newest top-ups first; a failing read gives Nothing.
ReportJob buildReport(TDM_TWO& dm, const PrintState& state, int index, Route route, const CallerInput& caller = {});

// The reprint of one top-up; Nothing when the top-up does not exist.
ReportJob buildSinglePayment(TDM_TWO& dm, int paymentId);
// The customer's statement of top-ups between two moments.
ReportJob buildCustomerCharge(TDM_TWO& dm, int customerId, const QDateTime& end, const QDateTime& start);

// The charge summaries' sample query the designer and the window use when no
// caller supplies one.
QString summarySampleSql();

struct LoadedReport
{
    bool ok = false;
    QString message; // shown to the operator when !ok
    ReportData data;
};

// Runs the job's queries on one connection of the session and collects the
// objects and variables. A failed query is logged; reports 3 and 10 then say
// "请添加和选择计价方式！".
LoadedReport loadReport(TDM_TWO& dm, const ReportJob& job);

// Loads the template and fills it; a missing file gives "<name>不存在!".
FilledReport fillReport(const QString& templateDir, const ReportJob& job, const ReportData& data);

} // namespace printing
