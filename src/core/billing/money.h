#pragma once
// Money as an exact integer count of fen (1/100 yuan). Amounts enter from
// decimal text (fields the operator types, DECIMAL columns read as text) and
// leave as decimal text, both through the core `shell::Decimal`; no amount
// ever passes through a binary floating point number, where 0.29 * 100 is
// 28.999… and a truncation loses a fen.
#include <QString>
#include <QStringView>
#include <optional>

namespace billing {

class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromFen(qint64 fen) { return Money(fen); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * 100); }

    // Exact yuan text: optional sign, digits, optionally "." and one or two
    // digits ("12", "-7.2", "1234.56", "+3"). Blanks around are ignored.
    // Anything else (empty, "1e3", "1.", ".5", "12.345", "1,000", digits
    // beyond what fits the DECIMAL(12,2) money columns) gives no value.
    static std::optional<Money> parse(QStringView text);
    // Yuan text with any number of decimals, rounded to whole fen half to
    // even ("12.345" -> 1234 fen, "12.355" -> 1236 fen). This is the rounding
    // of yuan -> fen for device frames.
    static std::optional<Money> parseRoundHalfEven(QStringView text);

    constexpr qint64 fen() const { return m_fen; }
    // "1234.56", "-7.20", "0.00": what a DECIMAL(…,2) column holds and shows.
    QString toString() const;
    // Whole yuan, the fen rounded half to even (12.50 -> 12, 13.50 -> 14).
    qint64 roundedYuanHalfEven() const;

    constexpr bool isZero() const { return m_fen == 0; }
    constexpr bool isNegative() const { return m_fen < 0; }
    constexpr Money operator-() const { return Money(-m_fen); }
    constexpr Money operator+(Money o) const { return Money(m_fen + o.m_fen); }
    constexpr Money operator-(Money o) const { return Money(m_fen - o.m_fen); }
    constexpr auto operator<=>(const Money&) const = default;

    // Largest amount the money columns hold (DECIMAL(12,2)).
    static constexpr qint64 kMaxFen = 999999999999LL;

private:
    constexpr explicit Money(qint64 fen) : m_fen(fen) {}
    qint64 m_fen = 0;
};

// Division rounded half to even (d > 0): the rounding the device frames and
// the debt proposal use.
qint64 divRoundHalfEven(qint64 n, qint64 d);

// The whole-yuan amount proposed for a customer in debt: the debt rounded half
// to even, when that is above 0 (balance -7.20 -> 7, -12.50 -> 12, -13.50 -> 14,
// -0.50 -> none). No proposal for a balance of 0 or more, or unreadable text.
std::optional<qint64> debtProposal(QStringView balanceText);

// Why an amount typed by the operator cannot be sent as money.
enum class AmountError { None, Empty, NotANumber, TooManyDecimals, NotWhole, Zero, Negative, TooLarge };
struct AmountCheck
{
    AmountError error = AmountError::None;
    Money amount;
    bool ok() const { return error == AmountError::None; }
};
// A top-up or refund amount: a positive number of yuan with at most two
// decimals. `wholeYuan` refuses decimals altogether (the top-up dialog).
AmountCheck checkAmount(QStringView text, bool wholeYuan = false);
// The operator's message for a refused amount ("" for None).
QString amountMessage(AmountError e);
// The short reason shown beside an amount field while its text cannot be
// sent ("金额须为整数元" for "50.5" in a whole-yuan field); empty when it can.
QString amountFieldReason(QStringView text, bool wholeYuan);

// Amounts in fen that a device frame field of `bytes` bytes can carry
// unsigned; false when the value would wrap.
bool fitsUnsigned(qint64 value, int bytes);

// The payment number after `last`: the trailing run of decimal digits is
// incremented as a digit string of any length, keeping its zero padding and
// growing by one digit on a carry ("A0099" -> "A0100", "A999" -> "A1000",
// "20240000000099" -> "20240000000100"). Without trailing digits the number
// itself ("KH-" -> "KH-"); an empty (trimmed) number gives "".
QString nextPaymentNumber(const QString& last);

// The amount in Chinese capital numerals with units, as receipts and the
// large top-up question name it ("壹仟贰佰叁拾肆元伍角整"). Amounts whose fen
// take more than 16 digits have no units left; they come back as plain text.
QString MoneyCn(Money amount);

} // namespace billing
