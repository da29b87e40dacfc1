#pragma once
// The abnormal meter searches of "异常水表" (TFrmQryExcept): read-only
// statements over the daily consumption rows and the session's customer
// view. Nothing is stored; the window lists the rows.
//
// Periods are whole days: the daily rows' date column takes the days from
// start to end, so a search over D + 1 days averages over D + 1 days.
#include "records/logmodes.h"
#include "records/period.h"

#include <QList>
#include <QString>

class TDM_TWO;

namespace records {

enum class AbnormalSearch : quint8 {
    NoUse,          // 未用水
    OpenValveNoUse, // 开阀未用水
    ReadingDrop,    // 新读数低于上次读数
    AverageOver,    // 日平均用水超过 N 吨
};

inline const QString kLeakPeriodTooShort = QStringLiteral("请输入日期差大于或等于7天");
inline constexpr int kAverageDefault = 2; // tons a day when the field is empty
inline constexpr int kLeakDefault = 10;   // tons a day when the field is no number
inline constexpr int kLeakLeastDays = 7;

struct AbnormalRequest
{
    AbnormalSearch search = AbnormalSearch::ReadingDrop;
    DayPeriod period;
    QString amountText;           // N as typed
    QString customerView;         // the session's customer view (a checked name)
    int companyId = 0;
    QList<int> flowLimitCompanies; // companies whose average search also checks each meter's flow limit
};

// The statement of "查找".
LogQuery abnormalQuery(const AbnormalRequest& request);

// "漏水查找": meters that used more than N tons (times their multiplier) on
// every day of the period, the least day above 80 % of the most. Periods
// under seven days are refused with `refusal`.
struct LeakQuery
{
    LogQuery query;
    QString refusal;
};
LeakQuery leakQuery(const DayPeriod& period, const QString& amountText);

// Companies whose average search also checks the meter's flow limit: the
// ids the workstation's "FlowLimitCompanies" lists (separated by commas; 1
// when base.cfg does not say).
QList<int> flowLimitCompanies(const TDM_TWO& dm);

} // namespace records
