#pragma once
// The statements over the top-up records (payment_log): the condition of the
// charge records' query dialog, its detail query, the six group summaries
// and the sewage-fee list and summary. The charge records window and the
// report centre's summaries both read through here, so a printed summary
// always shows what the window lists for the same choices.
#include <QDate>
#include <QString>

namespace billing {

// The choices of the query dialog ("查询条件").
struct ChargeFilter
{
    int areaId = -1;     // -1: "所有"
    int operatorId = -1; // -1: "所有"; 99999 stands for "weixin"
    QDate start, end;    // whole days, both included
    int payStyle = -1;   // -1: "所有"; else the payment type 0..5
    bool withoutMakeup = false; // "不统计补水", with "所有" payment types only
};

// The groupings of "报表选项", in their order.
enum class ChargeGrouping { Area = 0, PriceGroup, Operator, Day, PayStyle, Customer };
inline constexpr int kChargeGroupingCount = 6;

// " where b.id > 0 and …" (customer a, payment_log b).
QString chargeCondition(const ChargeFilter& f);
// The group summary: the grouping's head, the condition, its grouping.
QString chargeGroupSql(ChargeGrouping g, const ChargeFilter& f);
// The detail query of the records.
QString chargeDetailSql(const ChargeFilter& f);
// "废水汇总": the summary per price group with the sewage fee.
QString sewageSummarySql(const ChargeFilter& f);
// "污水费用": the sewage fee of every top-up between two moments.
QString sewageFeeSql(const QDateTime& from, const QDateTime& to);

} // namespace billing
