#pragma once
// The running summary of the main window's lists: exact reading sums of the
// customer list (thousandths of a ton) and the texts of the summary panels.
#include <QString>
#include <QStringView>

namespace mainwindow {

// A decimal text as thousandths, exactly (digits beyond the third decimal are
// rounded half away from zero). False for an empty text or one that is no number.
// Other fixed units (ten-thousandths) come from shell::Decimal::parseScaled.
bool parseMilli(QStringView text, qint64* out);
// The whole units of a thousandths sum, rounded half away from zero.
qint64 wholeUnits(qint64 milli);

// Running totals of the customer list. Readings are summed exactly as
// thousandths of a ton (a litre is a thousandth of a ton).
struct LoadTotals
{
    qint64 rows = 0;         // rows listed: the load's, plus those listed before an appending load
    qint64 tonMilli = 0;     // Σ ton
    qint64 lastTonMilli = 0; // Σ last_ton
    qint64 currentMilli() const { return tonMilli - lastTonMilli; }
};

// lead + "：%d用户,本周期用水:%d吨,累计用水:%d吨" (litres: 升, figures in litres).
QString customerSummary(const QString& lead, qint64 rows, qint64 currentMilli, qint64 totalMilli, bool litres);
// lead + "：%d水表".
QString meterSummary(const QString& lead, qint64 rows);
inline const QString kLoadingLead = QStringLiteral("加载中");
inline const QString kTotalLead = QStringLiteral("合计");
// Shown when an operator action would disturb a running load.
inline const QString kLoadingRefuse = QStringLiteral("加载中，请稍后刷新!");

} // namespace mainwindow
