/*
 * Checks the billing money helpers against tables of input text and expected fen, all kept as
 * integers. The tables cover Money's exact parse and its two-decimal text, the parse that rounds
 * extra decimals half to even, and the matching integer division. They also cover the debt
 * proposal, operator amount checks with their error reasons, the unsigned field-width check, and
 * the increment of payment numbers. Every case streams its input on failure so the failing row can
 * be found.
 */
#include "billing/money.h"

#include <gtest/gtest.h>

using billing::AmountError;
using billing::Money;

TEST(Money, ParsesExactYuanTextWithoutFloatingPoint)
{
    struct Case { const char* in; qint64 fen; };
    // Accepted: an optional sign, surrounding spaces, leading zeros and one or two decimals; the
    // largest, 9999999999.99, is 999999999999 fen.
    const Case good[] = {
        {"12", 1200},       {"-7.2", -720},          {"1234.56", 123456}, {"0.29", 29},
        {" +3 ", 300},      {"0007.05", 705},        {"-0.01", -1},       {"9999999999.99", 999999999999LL},
    };
    for (const Case& c : good) {
        const auto m = Money::parse(QString::fromLatin1(c.in));
        ASSERT_TRUE(m) << c.in;
        EXPECT_EQ(m->fen(), c.fen) << c.in;
    }
    // Refused: no digit before or after the point, a third decimal, an exponent, a thousands
    // separator, hex, trailing letters, eleven integer digits and full-width digits.
    for (const char* bad : {"", "-", ".5", "1.", "12.345", "1e3", "1,000", "0x10", "12a", "10000000000",
                            "１２"}) {
        EXPECT_FALSE(Money::parse(QString::fromUtf8(bad))) << bad;
    }
    // Text always has two decimals and keeps the sign below one yuan, -5 fen giving -0.05.
    EXPECT_EQ(Money::fromFen(-720).toString(), QStringLiteral("-7.20"));
    EXPECT_EQ(Money::fromFen(5).toString(), QStringLiteral("0.05"));
    EXPECT_EQ(Money::fromFen(-5).toString(), QStringLiteral("-0.05"));
    EXPECT_EQ(Money::fromFen(0).toString(), QStringLiteral("0.00"));
}

TEST(Money, YuanToFenRoundsHalfToEven)
{
    struct Case { const char* in; qint64 fen; };
    // Only an exact tie at the third decimal goes to the even fen: 12.345 gives 1234 and 12.355
    // gives 1236, while 12.3451 is above the tie and gives 1235 and 12.34499999 is below it and
    // gives 1234; 0.015 gives 2 and 0.005 gives 0.
    const Case cases[] = {
        {"1234.56", 123456}, {"12.5", 1250},  {"12.345", 1234},   {"12.355", 1236}, {"12.3451", 1235},
        {"-12.345", -1234},  {"-12.355", -1236}, {"0.005", 0},    {"0.015", 2},     {"0.29", 29},
        {"12.34499999", 1234},
    };
    for (const Case& c : cases) {
        const auto m = Money::parseRoundHalfEven(QString::fromLatin1(c.in));
        ASSERT_TRUE(m) << c.in;
        EXPECT_EQ(m->fen(), c.fen) << c.in;
    }
    struct Div { qint64 n, d, q; };
    // The same rule on integers: 250/100 is 2.5 and gives 2, 350/100 is 3.5 and gives 4, negatives
    // mirror, and 251 is no tie and gives 3.
    for (const Div& c : {Div{250, 100, 2}, Div{350, 100, 4}, Div{-250, 100, -2}, Div{-350, 100, -4},
                         Div{251, 100, 3}, Div{-249, 100, -2}, Div{0, 100, 0}}) {
        EXPECT_EQ(billing::divRoundHalfEven(c.n, c.d), c.q) << c.n;
    }
}

TEST(Money, DebtProposalIsTheDebtRoundedHalfToEven)
{
    struct Case { const char* balance; std::optional<qint64> yuan; };
    // Only a negative balance proposes anything, its debt rounded half to even to whole yuan:
    // -12.50 gives 12, -13.50 gives 14, -12.51 gives 13, and -0.50 rounds to 0 and proposes
    // nothing.
    const Case cases[] = {
        {"-7.20", 7}, {"-12.50", 12}, {"-13.50", 14}, {"-1.50", 2}, {"-0.50", std::nullopt},
        {"-0.49", std::nullopt}, {"5.00", std::nullopt}, {"0.00", std::nullopt}, {"", std::nullopt},
        {"abc", std::nullopt}, {"-12.51", 13},
    };
    for (const Case& c : cases) EXPECT_EQ(billing::debtProposal(QString::fromLatin1(c.balance)), c.yuan) << c.balance;
}

TEST(Money, OperatorAmountsAreRefusedWithAReason)
{
    struct Case { const char* in; bool whole; AmountError e; };
    // The second field asks for whole yuan, so 12.5 is refused with it while 12.50 passes without
    // it; each refusal has a non-empty message and success has none.
    const Case cases[] = {
        {"", false, AmountError::Empty},          {"  ", false, AmountError::Empty},
        {"abc", false, AmountError::NotANumber},  {"1e3", false, AmountError::NotANumber},
        {"12.345", false, AmountError::TooManyDecimals},
        {"0", false, AmountError::Zero},          {"0.00", false, AmountError::Zero},
        {"-5", false, AmountError::Negative},     {"12345678901", false, AmountError::TooLarge},
        {"12.5", true, AmountError::NotWhole},    {"12.50", false, AmountError::None},
        {"100", true, AmountError::None},
    };
    for (const Case& c : cases) {
        const auto r = billing::checkAmount(QString::fromLatin1(c.in), c.whole);
        EXPECT_EQ(r.error, c.e) << c.in;
        EXPECT_EQ(r.ok(), c.e == AmountError::None);
        EXPECT_EQ(billing::amountMessage(r.error).isEmpty(), r.ok()) << c.in;
    }
    // Called with one argument, whole yuan is not asked for, and the parsed amount is kept in fen.
    EXPECT_EQ(billing::checkAmount(u"12.50").amount.fen(), 1250);
}

TEST(Money, FrameFieldsRefuseWhatWouldWrap)
{
    // The second argument is a width in bytes: two hold up to 65535, four up to 4294967295, and no
    // negative value fits.
    EXPECT_TRUE(billing::fitsUnsigned(65535, 2));
    EXPECT_FALSE(billing::fitsUnsigned(65536, 2));
    EXPECT_FALSE(billing::fitsUnsigned(-1, 4));
    EXPECT_TRUE(billing::fitsUnsigned(4294967295LL, 4));
    EXPECT_FALSE(billing::fitsUnsigned(4294967296LL, 4));
}

TEST(PaymentNumber, IncrementsTheTrailingDigitString)
{
    struct Case { const char* last; const char* next; };
    // The trimmed text's trailing digit run goes up by one, keeping its zero padding and widening
    // on a carry (A999 to A1000); text without trailing digits comes back trimmed and unchanged,
    // and a twenty-digit run still carries, so the run is not bounded by a 64-bit integer.
    const Case cases[] = {
        {"KH-0099", "KH-0100"}, {"A0099", "A0100"}, {"A999", "A1000"}, {"12", "13"}, {"KH-", "KH-"},
        {"", ""}, {"  ", ""}, {"20240000000099", "20240000000100"}, {"99999999999999999999", "100000000000000000000"},
        {" X-009 ", "X-010"}, {"0", "1"}, {"A1B9", "A1B10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(billing::nextPaymentNumber(QString::fromLatin1(c.last)), QString::fromLatin1(c.next)) << c.last;
    }
}
