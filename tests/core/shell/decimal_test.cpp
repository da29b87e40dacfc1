/*
 * Checks shell::Decimal, a 64-bit mantissa paired with a decimal scale. The tests cover parsing
 * text exactly as written in Plain or Loose form, rounding text or values to a target scale under
 * each Rounding mode, and arithmetic and comparison that are exact or return no value. Parsing,
 * rescaling and divideRounded are held to the same tie rules, so a change to one rounding path
 * should be checked against all three tables.
 */
#include "shell/decimal.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using shell::Decimal;
using shell::DecimalText;
using shell::Rounding;

namespace {

// Formats a parse result for failure messages and includes its scale, since 7.2 and 7.20 print
// differently.
std::string show(const std::optional<Decimal>& d)
{
    return d ? d->toString().toStdString() + " (scale " + std::to_string(d->scale) + ")" : "none";
}

} // namespace

TEST(Decimal, ParsesExactlyAsWritten)
{
    struct Case
    {
        const char* text;
        DecimalText form;
        std::optional<qint64> mantissa;
        int scale;
        const char* shown; // toString of the parsed value
    };
    // The scale keeps trailing zeros as written, so -7.20 gives mantissa -720 at scale 2, while
    // leading zeros, a plus sign and the sign of zero are dropped. The mantissa may reach qint64
    // max with either sign. Eighteen fractional digits parse but nineteen do not, and only Loose
    // accepts a bare leading or trailing point.
    const Case cases[] = {
        {"12", DecimalText::Plain, 12, 0, "12"},
        {"-7.20", DecimalText::Plain, -720, 2, "-7.20"},
        {" +3 ", DecimalText::Plain, 3, 0, "3"},
        {"0007.05", DecimalText::Plain, 705, 2, "7.05"},
        {"-0.001", DecimalText::Plain, -1, 3, "-0.001"},
        {"-0", DecimalText::Plain, 0, 0, "0"},
        {"9223372036854775807", DecimalText::Plain, std::numeric_limits<qint64>::max(), 0, "9223372036854775807"},
        {"-922337203685477580.7", DecimalText::Plain, -std::numeric_limits<qint64>::max(), 1, "-922337203685477580.7"},
        {"0.000000000000000001", DecimalText::Plain, 1, 18, "0.000000000000000001"},
        {".5", DecimalText::Loose, 5, 1, "0.5"},
        {"5.", DecimalText::Loose, 5, 0, "5"},
        {"-.25", DecimalText::Loose, -25, 2, "-0.25"},
        // Not numbers, or too large for 64 bits.
        {"", DecimalText::Loose, std::nullopt, 0, ""},
        {"-", DecimalText::Loose, std::nullopt, 0, ""},
        {".", DecimalText::Loose, std::nullopt, 0, ""},
        {".5", DecimalText::Plain, std::nullopt, 0, ""},
        {"5.", DecimalText::Plain, std::nullopt, 0, ""},
        {"1.2.3", DecimalText::Loose, std::nullopt, 0, ""},
        {"1e3", DecimalText::Loose, std::nullopt, 0, ""},
        {"1,000", DecimalText::Loose, std::nullopt, 0, ""},
        {"0x10", DecimalText::Loose, std::nullopt, 0, ""},
        {"--1", DecimalText::Loose, std::nullopt, 0, ""},
        {"1 2", DecimalText::Loose, std::nullopt, 0, ""},
        {"12a", DecimalText::Loose, std::nullopt, 0, ""},
        {"１２", DecimalText::Loose, std::nullopt, 0, ""}, // full-width digits
        {"9223372036854775808", DecimalText::Plain, std::nullopt, 0, ""},
        {"0.0000000000000000001", DecimalText::Plain, std::nullopt, 0, ""},
        {"12345678901234567890.5", DecimalText::Plain, std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        const auto d = Decimal::parse(QString::fromUtf8(c.text), c.form);
        ASSERT_EQ(d.has_value(), c.mantissa.has_value()) << c.text << " -> " << show(d);
        if (!d) continue;
        EXPECT_EQ(d->mantissa, *c.mantissa) << c.text;
        EXPECT_EQ(d->scale, c.scale) << c.text;
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.shown)) << c.text;
    }
    // The form of a number, whatever its size.
    EXPECT_TRUE(Decimal::isNumberText(u"123456789012345678901234567890.5"));
    EXPECT_FALSE(Decimal::isNumberText(u"12.5x"));
}

TEST(Decimal, RoundsByTheNamedRule)
{
    struct Case
    {
        const char* text;
        int scale;
        Rounding mode;
        std::optional<qint64> scaled; // the value in 10^-scale units
    };
    // Ties are decided from the text's digits, not a binary value. 12.345 to two places drops a 5
    // with nothing after it, so HalfEven keeps the even 4 and gives 1234, while 12.355 goes up to
    // the even 6.
    const Case cases[] = {
        // Ties: to even, away from zero, or cut off.
        {"12.345", 2, Rounding::HalfEven, 1234},
        {"12.355", 2, Rounding::HalfEven, 1236},
        {"-12.345", 2, Rounding::HalfEven, -1234},
        {"-12.355", 2, Rounding::HalfEven, -1236},
        {"12.345", 2, Rounding::HalfAwayFromZero, 1235},
        {"-12.345", 2, Rounding::HalfAwayFromZero, -1235},
        {"12.349", 2, Rounding::TowardZero, 1234},
        {"-12.349", 2, Rounding::TowardZero, -1234},
        // Digits after the first dropped one break a tie.
        {"12.3451", 2, Rounding::HalfEven, 1235},
        {"12.34499999999999999999999", 2, Rounding::HalfEven, 1234},
        {"0.005", 2, Rounding::HalfEven, 0},
        {"0.015", 2, Rounding::HalfEven, 2},
        // Fewer decimals than wanted are widened exactly.
        {"7", 3, Rounding::HalfEven, 7000},
        {".5", 3, Rounding::HalfEven, 500},
        {"1.0005", 3, Rounding::HalfAwayFromZero, 1001},
        {"1.0005", 4, Rounding::HalfAwayFromZero, 10005},
        // A carry into a new digit, and a value that no longer fits.
        {"9.995", 2, Rounding::HalfAwayFromZero, 1000},
        {"92233720368547758.07", 2, Rounding::HalfEven, std::numeric_limits<qint64>::max()},
        {"92233720368547758.075", 2, Rounding::HalfAwayFromZero, std::nullopt},
        {"922337203685477580.8", 2, Rounding::HalfEven, std::nullopt},
        {"abc", 2, Rounding::HalfEven, std::nullopt},
    };
    // Every row is read in Loose form, so .5 is accepted here. Text that is not a number gives
    // nullopt, as does a result beyond qint64, such as 92233720368547758.075 rounded away from
    // zero past the maximum.
    for (const Case& c : cases) {
        const auto v = Decimal::parseScaled(QString::fromLatin1(c.text), c.scale, c.mode, DecimalText::Loose);
        EXPECT_EQ(v, c.scaled) << c.text << " to " << c.scale;
    }

    // Rescaling a value rounds the same way as parsing its text does.
    struct Rescale
    {
        Decimal in;
        int scale;
        Rounding mode;
        std::optional<Decimal> out;
    };
    // HalfEven sends 2.50 to 2 and 3.50 to 4, while -2.51 goes to -3 because it is past the tie.
    // Widening 5 to scale 3 multiplies the mantissa by 1000. Widening qint64 max, or asking for
    // more than kMaxScale, yields nullopt.
    const Rescale rescales[] = {
        {{250, 2}, 0, Rounding::HalfEven, Decimal{2, 0}},
        {{350, 2}, 0, Rounding::HalfEven, Decimal{4, 0}},
        {{-250, 2}, 0, Rounding::HalfEven, Decimal{-2, 0}},
        {{-251, 2}, 0, Rounding::HalfEven, Decimal{-3, 0}},
        {{-250, 2}, 0, Rounding::HalfAwayFromZero, Decimal{-3, 0}},
        {{5, 0}, 3, Rounding::HalfEven, Decimal{5000, 3}},
        {{std::numeric_limits<qint64>::max(), 0}, 1, Rounding::HalfEven, std::nullopt},
        {{1, 0}, Decimal::kMaxScale + 1, Rounding::HalfEven, std::nullopt},
    };
    for (const Rescale& r : rescales) {
        const auto got = r.in.rescaled(r.scale, r.mode);
        ASSERT_EQ(got.has_value(), r.out.has_value()) << r.in.toString().toStdString();
        if (got) {
            EXPECT_EQ(got->mantissa, r.out->mantissa) << r.in.toString().toStdString();
            EXPECT_EQ(got->scale, r.out->scale);
        }
    }
    // The sign may sit on either operand: 350 / -100 is a -3.5 tie, which HalfAwayFromZero takes
    // to -4.
    EXPECT_EQ(shell::divideRounded(-350, 100, Rounding::HalfEven), -4);
    EXPECT_EQ(shell::divideRounded(-349, 100, Rounding::HalfAwayFromZero), -3);
    EXPECT_EQ(shell::divideRounded(350, -100, Rounding::HalfAwayFromZero), -4);
}

TEST(Decimal, ArithmeticIsExactOrRefused)
{
    // The lambda dereferences the parse result, so it suits only texts known to parse.
    const auto d = [](const char* t) { return *Decimal::parse(QString::fromLatin1(t), DecimalText::Loose); };
    EXPECT_EQ(Decimal::add(d("0.1"), d("0.2"))->toString(), u"0.3"_s);
    EXPECT_EQ(Decimal::subtract(d("1"), d("0.01"))->toString(), u"0.99"_s);
    // A product keeps the sum of its operand scales when that fits the given limit, so 0.29 times
    // 100 is 29.00 at scale 2. 1.0000005 has scale 7 and is rounded to 6, where the tie goes to
    // the even 1.000000.
    EXPECT_EQ(Decimal::multiply(d("0.29"), d("100"), 6, Rounding::HalfEven)->toString(), u"29.00"_s);
    EXPECT_EQ(Decimal::multiply(d("1.0000005"), d("1"), 6, Rounding::HalfEven)->toString(), u"1.000000"_s);
    // Division rounds the quotient to the given scale. A zero divisor gives no value, as do
    // overflow in add or multiply and negating qint64 min.
    EXPECT_EQ(Decimal::divide(d("1"), d("3"), 6, Rounding::HalfEven)->toString(), u"0.333333"_s);
    EXPECT_EQ(Decimal::divide(d("-2"), d("3"), 2, Rounding::HalfEven)->toString(), u"-0.67"_s);
    EXPECT_EQ(Decimal::divide(d("0.0000000000000025"), d("1000"), 0, Rounding::HalfEven)->toString(), u"0"_s);
    EXPECT_FALSE(Decimal::divide(d("1"), d("0"), 6, Rounding::HalfEven));
    EXPECT_FALSE(Decimal::add(d("9223372036854775807"), d("1")));
    EXPECT_FALSE(Decimal::multiply(d("9223372036854775807"), d("2"), 0, Rounding::HalfEven));
    EXPECT_FALSE((Decimal{std::numeric_limits<qint64>::min(), 0}.negated()));
    // trimmed drops trailing zeros, but never below the scale it is given.
    EXPECT_EQ(d("12.500").trimmed().toString(), u"12.5"_s);
    EXPECT_EQ(d("12.500").trimmed(2).toString(), u"12.50"_s);

    // Comparison ignores scale, so 2.50 equals 2.5.
    EXPECT_EQ(Decimal::compare(d("2.50"), d("2.5")), 0);
    EXPECT_EQ(Decimal::compare(d("-3"), d("2.999")), -1);
    // Exact even where a common scale would not fit 64 bits.
    EXPECT_EQ(Decimal::compare(d("9223372036854775807"), d("0.000000000000000001")), 1);
}
