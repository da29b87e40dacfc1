/*
 * Exact decimal arithmetic on a 64-bit mantissa with a decimal scale, using 128-bit intermediates
 * so products and aligned sums cannot overflow before the final range check. split checks a text's
 * form and cuts it into sign, integer digits and fraction digits. Both parse overloads build the
 * mantissa from those parts. The arithmetic aligns scales with pow10, rounds through roundQuotient
 * and passes every result through fromWide, which rejects values outside ±kMax. parseScaled chains
 * the rounding parse with rescaled.
 */
#include "shell/decimal.h"

#include <limits>

namespace shell {

namespace {

__extension__ using Int128 = __int128;

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A number text split into its parts, not interpreted yet.
struct Parts
{
    bool negative = false;
    // Leading zeros are stripped, so "000" leaves this empty while still counting as an integer
    // part.
    QStringView intDigits;  // without leading zeros
    QStringView fracDigits; // as written
};

std::optional<Parts> split(QStringView text, DecimalText form)
{
    const QStringView t = text.trimmed();
    Parts p;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        p.negative = t[i] == u'-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < t.size() && isAsciiDigit(t[i])) ++i;
    qsizetype lead = intStart;
    while (lead < i && t[lead] == u'0') ++lead;
    p.intDigits = t.sliced(lead, i - lead);
    const bool hasInt = i > intStart;
    bool hasFrac = false;
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < t.size() && isAsciiDigit(t[i])) ++i;
        hasFrac = i > fracStart;
        p.fracDigits = t.sliced(fracStart, i - fracStart);
        if (!hasFrac && form == DecimalText::Plain) return std::nullopt; // "1."
    }
    if (i != t.size()) return std::nullopt;
    // Plain rejects "1." and ".5". Loose accepts both but still needs at least one digit, so "."
    // and "-" fail in either form.
    if (form == DecimalText::Plain ? !hasInt : !(hasInt || hasFrac)) return std::nullopt; // ".5", "-", "."
    return p;
}

// Rounds the quotient of num / den (den ≠ 0) to an integer.
Int128 roundQuotient(Int128 num, Int128 den, Rounding mode)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // C++ division truncates, and after den is made positive the remainder carries num's sign.
    Int128 q = num / den;
    const Int128 r = num % den; // the sign of num
    if (r == 0 || mode == Rounding::TowardZero) return q;
    const Int128 twice = 2 * (r < 0 ? -r : r);
    // For 25/10, q is 2 and twice is 10, equal to den. HalfEven keeps the even 2, while
    // HalfAwayFromZero gives 3; for -25/10 it gives -3.
    const bool up = mode == Rounding::HalfAwayFromZero ? twice >= den : (twice > den || (twice == den && (q % 2) != 0));
    if (up) q += num < 0 ? -1 : 1;
    return q;
}

Int128 pow10(int n)
{
    Int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::optional<Decimal> fromWide(Int128 m, int scale)
{
    // The accepted range is symmetric, so the lowest qint64 never comes out and negating any
    // result stays in range.
    if (m > kMax || m < -kMax) return std::nullopt;
    return Decimal{qint64(m), scale};
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text, DecimalText form)
{
    const auto p = split(text, form);
    if (!p || p->fracDigits.size() > kMaxScale) return std::nullopt;
    Int128 m = 0;
    for (QStringView part : {p->intDigits, p->fracDigits}) {
        for (QChar c : part) {
            m = m * 10 + (c.unicode() - u'0');
            if (m > kMax) return std::nullopt;
        }
    }
    // "-1.50" gives mantissa -150 and scale 2. The sign is applied last to a magnitude already
    // checked against kMax.
    return Decimal{qint64(p->negative ? -m : m), int(p->fracDigits.size())};
}

std::optional<Decimal> Decimal::parse(QStringView text, int maxScale, Rounding mode, DecimalText form)
{
    const auto p = split(text, form);
    if (!p || maxScale < 0 || maxScale > kMaxScale) return std::nullopt;
    const qsizetype kept = std::min<qsizetype>(p->fracDigits.size(), maxScale);
    Int128 m = 0;
    for (QChar c : p->intDigits) {
        m = m * 10 + (c.unicode() - u'0');
        if (m > kMax) return std::nullopt;
    }
    for (QChar c : p->fracDigits.first(kept)) {
        m = m * 10 + (c.unicode() - u'0');
        if (m > kMax) return std::nullopt;
    }
    const QStringView rest = p->fracDigits.sliced(kept);
    if (!rest.isEmpty() && mode != Rounding::TowardZero) {
        // The first dropped digit decides; the ones after it only break a tie.
        const int first = rest[0].unicode() - u'0';
        bool tail = false;
        for (QChar c : rest.sliced(1))
            if (c != u'0') tail = true;
        // Rounding works on the magnitude, so ties go away from zero or to even the same way for
        // negative texts. "12.345" at 2 decimals half-even keeps 1234, while "12.3451" gives 1235.
        bool up = first > 5 || (first == 5 && (tail || mode == Rounding::HalfAwayFromZero));
        if (first == 5 && !tail && mode == Rounding::HalfEven) up = (m % 2) != 0;
        if (up && ++m > kMax) return std::nullopt;
    }
    return Decimal{qint64(p->negative ? -m : m), int(kept)};
}

std::optional<qint64> Decimal::parseScaled(QStringView text, int scale, Rounding mode, DecimalText form)
{
    const auto d = parse(text, scale, mode, form);
    if (!d) return std::nullopt;
    // The parse can return fewer decimals than asked, so rescaled widens it: "12.3" at scale 2
    // becomes 1230.
    const auto r = d->rescaled(scale, mode);
    if (!r) return std::nullopt;
    return r->mantissa;
}

bool Decimal::isNumberText(QStringView text, DecimalText form)
{
    return split(text, form).has_value();
}

std::optional<Decimal> Decimal::rescaled(int newScale, Rounding mode) const
{
    if (newScale < 0 || newScale > kMaxScale) return std::nullopt;
    // Widening multiplies exactly; narrowing rounds the value down to fewer decimals.
    if (newScale >= scale) return fromWide(Int128(mantissa) * pow10(newScale - scale), newScale);
    return fromWide(roundQuotient(mantissa, pow10(scale - newScale), mode), newScale);
}

Decimal Decimal::trimmed(int minScale) const
{
    Decimal r = *this;
    // A zero mantissa always ends at minScale. 1.500 with minScale 0 becomes 1.5.
    while (r.scale > minScale && r.mantissa % 10 == 0) {
        r.mantissa /= 10;
        --r.scale;
    }
    return r;
}

QString Decimal::toString() const
{
    // The magnitude is taken in unsigned arithmetic, so even the lowest qint64 has a magnitude.
    const quint64 mag = mantissa < 0 ? quint64(0) - quint64(mantissa) : quint64(mantissa);
    QString digits = QString::number(mag);
    if (scale > 0) {
        // Mantissa 5 at scale 3: "5" is padded to "0005", and the point is inserted to give
        // "0.005".
        if (digits.size() <= scale) digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, u'.');
    }
    if (mantissa < 0) digits.prepend(u'-');
    return digits;
}

std::optional<Decimal> Decimal::negated() const
{
    return fromWide(-Int128(mantissa), scale);
}

std::optional<Decimal> Decimal::add(Decimal a, Decimal b)
{
    const int s = std::max(a.scale, b.scale);
    // Both operands are brought to the larger scale: 1.5 + 0.25 is 150 + 25 = 175 at scale 2.
    return fromWide(Int128(a.mantissa) * pow10(s - a.scale) + Int128(b.mantissa) * pow10(s - b.scale), s);
}

std::optional<Decimal> Decimal::subtract(Decimal a, Decimal b)
{
    const auto nb = b.negated();
    if (!nb) return std::nullopt;
    return add(a, *nb);
}

std::optional<Decimal> Decimal::multiply(Decimal a, Decimal b, int maxScale, Rounding mode)
{
    if (maxScale < 0 || maxScale > kMaxScale) return std::nullopt;
    const Int128 m = Int128(a.mantissa) * b.mantissa; // |m| < 2^126
    // The scales can add up to 36, which is why the product is rounded down to maxScale when it
    // exceeds it.
    const int s = a.scale + b.scale;
    if (s <= maxScale) return fromWide(m, s);
    return fromWide(roundQuotient(m, pow10(s - maxScale), mode), maxScale);
}

std::optional<Decimal> Decimal::divide(Decimal a, Decimal b, int scale, Rounding mode)
{
    if (b.mantissa == 0 || scale < 0 || scale > kMaxScale) return std::nullopt;
    // a/b = (ma / mb) × 10^(sb - sa); to `scale` decimals: ma × 10^(scale + sb - sa) / mb.
    const int e = scale + b.scale - a.scale;
    if (e > 19) return std::nullopt; // ma × 10^e would leave 128 bits
    Int128 num = a.mantissa, den = b.mantissa;
    // A negative e scales the denominator instead; a.scale is at most 18, so e is at least -18.
    // Example: 1 / 3 at scale 2 gives e = 2, then 100 / 3 rounds to 33, which is 0.33.
    if (e >= 0)
        num *= pow10(e);
    else
        den *= pow10(-e);
    return fromWide(roundQuotient(num, den, mode), scale);
}

int Decimal::compare(Decimal a, Decimal b)
{
    const int s = std::max(a.scale, b.scale);
    const Int128 x = Int128(a.mantissa) * pow10(s - a.scale);
    const Int128 y = Int128(b.mantissa) * pow10(s - b.scale);
    // Both values are aligned exactly in 128 bits, so 1.50 and 1.5 compare equal.
    return x < y ? -1 : x > y ? 1 : 0;
}

qint64 divideRounded(qint64 n, qint64 d, Rounding mode)
{
    return qint64(roundQuotient(n, d, mode));
}

} // namespace shell
