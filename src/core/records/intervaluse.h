#pragma once
// "间隔用水稽查": customers whose meter used at least T units in the P days
// up to day Q and nothing in the D days from Q (both windows hold Q, so the
// use on Q must be 0). Use here is raw meter units, stopped days included,
// as the inspection has always counted. The list loads page by page through
// the record loader, in customer id order.
#include "records/logmodes.h"

#include <QDate>
#include <QList>
#include <QString>

namespace records {

struct IntervalInput
{
    QDate queryDay;       // Q
    QString useDaysText;  // P "用水天数": 7 when no number; 2 or less is refused
    QString idleDaysText; // D "未用水天数": 3 when no number
    QString leastUseText; // T "最小累计圈数": 1 when no number
};
struct IntervalQuery
{
    QString refusal; // "提前日期必须大于三天"; empty when the query may run
    LogQuery query;
};
inline const QString kIntervalTooShort = QStringLiteral("提前日期必须大于三天");

IntervalQuery intervalQuery(const IntervalInput& in);
// "(id,id,…)" of the rows "导入主窗体" hands to the main list; empty for none.
QString importIdsText(const QList<qint64>& ids);

} // namespace records
