/*
 * Turns decimal reading texts into exact thousandths and builds the summary-panel texts; customer
 * sums are shown unchanged in litre mode and rounded to whole tons otherwise.
 */
#include "mainwindow/loadsummary.h"

#include "shell/decimal.h"
#include "shell/session.h"

using namespace Qt::StringLiterals;

namespace mainwindow {

bool parseMilli(QStringView text, qint64* out)
{
    const auto v = shell::Decimal::parseScaled(text, 3, shell::Rounding::HalfAwayFromZero, shell::DecimalText::Loose);
    if (v) *out = *v;
    return v.has_value();
}

qint64 wholeUnits(qint64 milli)
{
    return shell::divideRounded(milli, 1000, shell::Rounding::HalfAwayFromZero);
}

QString customerSummary(const QString& lead, qint64 rows, qint64 currentMilli, qint64 totalMilli, bool litres)
{
    // A litre is a thousandth of a ton: the litre figures are the sums themselves.
    if (litres) return session::summaryText(lead, rows, currentMilli, totalMilli, true);
    // Each sum is rounded on its own, half away from zero: 2500 thousandths shows as 3 tons and
    // -2500 as -3.
    return session::summaryText(lead, rows, wholeUnits(currentMilli), wholeUnits(totalMilli), false);
}

QString meterSummary(const QString& lead, qint64 rows)
{
    return lead + u"：%1水表"_s.arg(rows);
}

} // namespace mainwindow
