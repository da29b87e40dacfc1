/*
 * Turns database cell texts into what list cells show and sort by. Dates are parsed into fields
 * and written back zero-padded. Numbers are read exactly through Decimal before Qt's own parsers
 * are tried. Meter readings are divided by their rate into tons or litres. The parsed date fields
 * feed both the display and the wallSeconds comparisons, and no function keeps state between
 * calls.
 */
#include "shell/cellformat.h"

#include "shell/decimal.h"

#include <cmath>

namespace shell {

QStringView trimCell(QStringView t)
{
    // Trims only when an end is blank, so the common untrimmed cell returns the same view without
    // building a new one.
    return !t.isEmpty() && (t.front().isSpace() || t.back().isSpace()) ? t.trimmed() : t;
}

// ---------------------------------------------------------------- dates

namespace {

// Reads n decimal digits starting at pos, and the caller must already have checked that pos + n is
// within t. On a non-digit it clears *ok and returns 0, but it never sets *ok to true, so a caller
// can chain several reads and test once.
int digits(QStringView t, qsizetype pos, int n, bool* ok)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = t[pos + i];
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(int y, int m, int d)
{
    // Counts years from March so that a leap day falls at the end of the year. For 1970-01-01 the
    // year becomes 1969, era 4, year of era 369 and day of year 306, giving 135080 days into the
    // era and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// Writes v in decimal, left-padded with zeros to width (7 at width 2 gives "07"). A longer number
// is written in full, never cut.
void appendDigits(QString& out, int v, int width)
{
    char16_t d[10];
    int n = 0;
    do {
        d[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 10);
    for (int i = n; i < width; ++i) out.append(u'0');
    while (n > 0) out.append(QChar(d[--n]));
}

} // namespace

bool parseDbDateTime(QStringView t, DbDateTime* out)
{
    t = trimCell(t);
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return false;
    bool ok = true;
    DbDateTime r;
    r.y = digits(t, 0, 4, &ok);
    r.mo = digits(t, 5, 2, &ok);
    r.d = digits(t, 8, 2, &ok);
    if (!ok) return false;
    if (t.size() > 10) {
        // A time needs 'T' or a blank after the date and at least "hh:mm". Seconds are read only
        // when 19 or more characters are present, and anything after them is not read.
        if ((t[10] != u' ' && t[10] != u'T') || t.size() < 16 || t[13] != u':') return false;
        r.h = digits(t, 11, 2, &ok);
        r.mi = digits(t, 14, 2, &ok);
        if (t.size() >= 19) {
            if (t[16] != u':') return false;
            r.s = digits(t, 17, 2, &ok);
        }
        if (!ok) return false;
        r.hasTime = true;
    }
    *out = r;
    return true;
}

qint64 wallSeconds(const DbDateTime& t)
{
    return daysFromCivil(t.y, t.mo, t.d) * 86400 + t.h * 3600 + t.mi * 60 + t.s;
}

qint64 wallSeconds(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return daysFromCivil(d.year(), d.month(), d.day()) * 86400 + tm.msecsSinceStartOfDay() / 1000;
}

void appendDbDate(QString& out, const DbDateTime& t, FieldType type)
{
    appendDigits(out, t.y, 4);
    out.append(u'-');
    appendDigits(out, t.mo, 2);
    out.append(u'-');
    appendDigits(out, t.d, 2);
    if (type == FieldType::DateTime) {
        out.append(u' ');
        appendDigits(out, t.h, 2);
        out.append(u':');
        appendDigits(out, t.mi, 2);
        out.append(u':');
        appendDigits(out, t.s, 2);
    }
}

QString formatDbDate(QStringView text, FieldType type)
{
    DbDateTime t;
    if (!parseDbDateTime(text, &t)) return text.toString();
    if (t.isZero()) return {};
    QString out;
    appendDbDate(out, t, type);
    return out;
}

qint64 dateSortKey(QStringView t)
{
    // An empty cell keys to -1, below any date. All digits are joined and padded with zeros to 14,
    // so "2024-03-05" gives 20240305000000, the same key as that day's midnight.
    if (t.isEmpty()) return -1;
    qint64 v = 0;
    int n = 0;
    for (QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            v = v * 10 + (c.unicode() - u'0');
            ++n;
        }
    }
    while (n < 14) {
        v *= 10;
        ++n;
    }
    return v;
}

// ---------------------------------------------------------------- numbers

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

int decimalsForRate(qint64 rate)
{
    int d = 0;
    qint64 p = 1;
    // Picks the smallest power of ten that is at least the rate, capped at 6 places. Rate 100
    // gives 2, rate 50 also 2, and rate 1000 gives 3.
    while (p < rate && d < 6) {
        p *= 10;
        ++d;
    }
    return d;
}

} // namespace

bool parseCellInt(QStringView t, qint64* v)
{
    t = trimCell(t);
    // Decimal texts, by far the most common cells, exactly.
    if (const auto d = Decimal::parse(t, DecimalText::Loose)) {
        // Rounds to scale 0 half away from zero, so "2.5" gives 3 and "-2.5" gives -3. When the
        // rescale fails, the text falls through to the other parsers.
        if (const auto r = d->rescaled(0, Rounding::HalfAwayFromZero)) {
            *v = r->mantissa;
            return true;
        }
    }
    bool ok = false;
    const qulonglong u = t.toULongLong(&ok); // 64-bit addresses above the signed range
    if (ok) {
        *v = qint64(u);
        return true;
    }
    const double d = t.toDouble(&ok); // "1e3"
    // The bound keeps llround inside the qint64 range, and infinities or NaN make the text count
    // as no number.
    if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18) {
        *v = std::llround(d);
        return true;
    }
    return false;
}

bool parseCellReal(QStringView t, double* v)
{
    t = trimCell(t);
    if (const auto d = Decimal::parse(t, DecimalText::Loose)) {
        // Both operands are exact below 2^53, so the quotient is correctly rounded.
        if (d->mantissa > -(qint64(1) << 53) && d->mantissa < (qint64(1) << 53)) {
            *v = double(d->mantissa) / kPow10[d->scale];
            return true;
        }
    }
    bool ok = false;
    *v = t.toDouble(&ok);
    return ok && std::isfinite(*v);
}

// ---------------------------------------------------------------- readings

QString formatReading(qint64 value, qint64 rate, UnitDisplay units)
{
    if (rate <= 0) rate = 100;
    std::optional<Decimal> shown;
    switch (units) {
    case UnitDisplay::AsStored:
    case UnitDisplay::LitresOfTons:
        return QString::number(value);
    case UnitDisplay::Litres: // value × 1000 / rate: a litre is a thousandth of a ton
        // For example, value 12345 at rate 100 gives 123450 litres, and the same value in tons
        // gives 123.45 with two places.
        shown = Decimal::divide({value, 0}, {rate, 3}, 0, Rounding::HalfAwayFromZero);
        break;
    case UnitDisplay::Tons:
        shown = Decimal::divide({value, 0}, {rate, 0}, decimalsForRate(rate), Rounding::HalfAwayFromZero);
        break;
    }
    return shown ? shown->toString() : QString::number(value);
}

bool tonsToLitres(QStringView tons, qint64* litres)
{
    const auto d = Decimal::parse(trimCell(tons), DecimalText::Loose);
    // Rescaling to three decimals makes the mantissa a count of thousandths of a ton, that is
    // litres: "1.2345" gives 1235 and "1.5" gives 1500.
    const auto l = d ? d->rescaled(3, Rounding::HalfAwayFromZero) : std::nullopt;
    if (!l) return false;
    *litres = l->mantissa;
    return true;
}

} // namespace shell
