#pragma once
// Exact decimal numbers: a 64-bit mantissa and a count of decimals, the way a
// DECIMAL column holds them. Money, tons, sums of readings and the templates'
// arithmetic all go through this one type, so a text is read, rounded and
// written the same way everywhere and never passes through a binary floating
// point number (where 0.29 * 100 is 28.999…).
#include <QString>
#include <QStringView>
#include <optional>

namespace shell {

// How digits beyond the wanted decimals are dropped.
enum class Rounding : quint8 {
    HalfEven,         // to the nearest, a tie to the even digit (money to fen, device frames, templates)
    HalfAwayFromZero, // to the nearest, a tie away from zero (reading sums and displays)
    TowardZero,       // the extra digits are cut off
};

// Texts a parse accepts, blanks around always ignored.
enum class DecimalText : quint8 {
    Plain, // [+-]digits[.digits]: what a DECIMAL column gives and what an amount is typed as
    Loose, // also ".5" and "5." (template literals, list cells, reading sums)
};

struct Decimal
{
    qint64 mantissa = 0; // the value is mantissa × 10^-scale
    int scale = 0;       // 0 … kMaxScale

    static constexpr int kMaxScale = 18;

    // The value of an ASCII decimal text, exactly as written ("1.50" keeps
    // two decimals). No value for a text that is no number, or one with more
    // digits than 64 bits hold.
    static std::optional<Decimal> parse(QStringView text, DecimalText form = DecimalText::Plain);
    // The value rounded to at most `maxScale` decimals; any number of digits
    // may follow (only the integer part must fit).
    static std::optional<Decimal> parse(QStringView text, int maxScale, Rounding mode,
                                        DecimalText form = DecimalText::Plain);
    // The value as an integer count of 10^-scale units ("12.345" at scale 2
    // half-even is 1234). The convenient form for fen and thousandths.
    static std::optional<qint64> parseScaled(QStringView text, int scale, Rounding mode,
                                             DecimalText form = DecimalText::Plain);
    // Whether the text has the form of a number, whatever its size.
    static bool isNumberText(QStringView text, DecimalText form = DecimalText::Plain);

    // The same value with `newScale` decimals: widened exactly, or rounded.
    // No value when the result does not fit.
    std::optional<Decimal> rescaled(int newScale, Rounding mode) const;
    // Trailing zeros removed down to `minScale` decimals.
    Decimal trimmed(int minScale = 0) const;

    // "-12.50": every decimal of the scale, a leading "-" below zero, "0" before the point.
    QString toString() const;

    bool isZero() const { return mantissa == 0; }
    bool isNegative() const { return mantissa < 0; }

    // Exact arithmetic; no value on overflow.
    std::optional<Decimal> negated() const;
    static std::optional<Decimal> add(Decimal a, Decimal b);
    static std::optional<Decimal> subtract(Decimal a, Decimal b);
    // The product, rounded to `maxScale` decimals when it has more.
    static std::optional<Decimal> multiply(Decimal a, Decimal b, int maxScale, Rounding mode);
    // a / b to `scale` decimals; no value for b = 0.
    static std::optional<Decimal> divide(Decimal a, Decimal b, int scale, Rounding mode);
    // -1, 0 or 1, exact for any two values.
    static int compare(Decimal a, Decimal b);
};

// n / d rounded to an integer (d ≠ 0).
qint64 divideRounded(qint64 n, qint64 d, Rounding mode);

} // namespace shell
