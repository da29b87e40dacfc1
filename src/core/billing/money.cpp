/*
 * Converts between amount text and Money, which is held as whole fen. It offers a strict parse
 * that refuses more than two decimals, a rounding parse, input checks mapped to two sets of
 * operator messages, and formatting as decimal text or in Chinese capital numerals. Every parse
 * bounds the result to ±Money::kMaxFen. It also holds helpers for half-even rounding, byte-width
 * checks and stepping the trailing number of a payment number.
 */
#include "billing/money.h"

#include "shell/decimal.h"

using namespace Qt::StringLiterals;

namespace billing {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

using shell::Decimal;
using shell::Rounding;

// Fen of an exact amount with at most two decimals within the money columns.
std::optional<Money> fenOf(const std::optional<Decimal>& d)
{
    if (!d || d->scale > 2) return std::nullopt;
    // The scale is at most 2 at this point, so rescaling is exact and the rounding mode never
    // takes effect.
    const auto fen = d->rescaled(2, Rounding::HalfEven);
    if (!fen || fen->mantissa > Money::kMaxFen || fen->mantissa < -Money::kMaxFen) return std::nullopt;
    return Money::fromFen(fen->mantissa);
}

} // namespace

std::optional<Money> Money::parse(QStringView text)
{
    return fenOf(Decimal::parse(text));
}

std::optional<Money> Money::parseRoundHalfEven(QStringView text)
{
    // Extra decimals are rounded rather than refused: "1.005" gives 100.5 fen, which rounds to
    // 100, and "1.015" gives 101.5, which rounds to 102.
    const auto fen = Decimal::parseScaled(text, 2, Rounding::HalfEven);
    if (!fen || *fen > kMaxFen || *fen < -kMaxFen) return std::nullopt;
    return Money(*fen);
}

QString Money::toString() const
{
    return Decimal{m_fen, 2}.toString();
}

qint64 divRoundHalfEven(qint64 n, qint64 d)
{
    return shell::divideRounded(n, d, Rounding::HalfEven);
}

// Half-even on yuan: 250 fen gives 2, and 350 fen gives 4.
qint64 Money::roundedYuanHalfEven() const { return divRoundHalfEven(m_fen, 100); }

std::optional<qint64> debtProposal(QStringView balanceText)
{
    const auto b = Money::parseRoundHalfEven(balanceText);
    // Only a negative balance yields a proposal. A debt of -0.50 gives 50 fen, which rounds to 0
    // yuan, so no proposal is made.
    if (!b || !b->isNegative()) return std::nullopt;
    const qint64 y = (-*b).roundedYuanHalfEven();
    if (y <= 0) return std::nullopt;
    return y;
}

AmountCheck checkAmount(QStringView text, bool wholeYuan)
{
    AmountCheck r;
    if (text.trimmed().isEmpty()) {
        r.error = AmountError::Empty;
        return r;
    }
    const auto d = Decimal::parse(text);
    if (!d) {
        // A number too long for any amount: too large, or too many decimals.
        if (!Decimal::isNumberText(text)) r.error = AmountError::NotANumber;
        else if (const QStringView t = text.trimmed(); t.contains(u'.') && t.size() - t.indexOf(u'.') - 1 > 2)
            r.error = AmountError::TooManyDecimals;
        else r.error = AmountError::TooLarge;
        return r;
    }
    if (d->scale > 2) {
        r.error = AmountError::TooManyDecimals;
        return r;
    }
    const auto parsed = fenOf(d);
    if (!parsed) {
        r.error = AmountError::TooLarge;
        return r;
    }
    const Money m = *parsed;
    // The checks run in order, so zero is reported before negative and both before the whole-yuan
    // rule.
    if (m.isZero()) r.error = AmountError::Zero;
    else if (m.isNegative()) r.error = AmountError::Negative;
    else if (wholeYuan && m.fen() % 100 != 0) r.error = AmountError::NotWhole;
    else r.amount = m;
    return r;
}

QString amountMessage(AmountError e)
{
    switch (e) {
    case AmountError::None: return {};
    case AmountError::Empty: return u"请输入金额！"_s;
    case AmountError::NotANumber: return u"金额不是有效的数字！"_s;
    case AmountError::TooManyDecimals: return u"金额最多保留两位小数！"_s;
    case AmountError::NotWhole: return u"金额必须是整数元！"_s;
    case AmountError::Zero: return u"金额必须大于0！"_s;
    case AmountError::Negative: return u"金额不能为负数！"_s;
    case AmountError::TooLarge: return u"金额超出范围！"_s;
    }
    return {};
}

QString amountFieldReason(QStringView text, bool wholeYuan)
{
    switch (checkAmount(text, wholeYuan).error) {
    case AmountError::None: return {};
    case AmountError::Empty: return u"请输入金额"_s;
    case AmountError::NotANumber:
    case AmountError::TooManyDecimals:
        // With wholeYuan set, decimal and non-numeric input share the whole-yuan wording.
        return wholeYuan ? u"金额须为整数元"_s : u"金额须为数字，最多两位小数"_s;
    case AmountError::NotWhole: return u"金额须为整数元"_s;
    case AmountError::Zero: return u"金额须大于0"_s;
    case AmountError::Negative: return u"金额不能为负数"_s;
    case AmountError::TooLarge: return u"金额超出范围"_s;
    }
    return {};
}

bool fitsUnsigned(qint64 value, int bytes)
{
    if (value < 0) return false;
    if (bytes >= 8) return true;
    // A width of 0 bytes admits only 0. Two bytes admit 0 through 65535.
    return value < (qint64(1) << (8 * bytes));
}

QString nextPaymentNumber(const QString& last)
{
    QString s = last.trimmed();
    qsizetype start = s.size();
    while (start > 0 && isAsciiDigit(s[start - 1])) --start;
    if (start == s.size()) return s;
    qsizetype i = s.size() - 1;
    // Counts like an odometer: "A199" becomes "A200", and "A99" becomes "A00" and then "A100"
    // after the insertion below.
    for (; i >= start; --i) {
        if (s[i] == u'9') {
            s[i] = u'0';
        } else {
            s[i] = QChar(s[i].unicode() + 1);
            return s;
        }
    }
    s.insert(start, u'1'); // every digit carried: the run grows by one
    return s;
}

namespace {
const QString kCnDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kCnUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟万");
} // namespace

QString MoneyCn(Money amount)
{
    QString out;
    qint64 fen = amount.fen();
    if (fen < 0) {
        out = QStringLiteral("负");
        fen = -fen;
    }
    const QString digits = QString::number(fen);
    // kCnUnits holds 15 units, lowest first. Longer digit strings fall back to the plain decimal
    // text, and each digit takes the unit at its distance from the end.
    if (digits.size() > kCnUnits.size()) return amount.toString();
    QString s;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        s += kCnDigits.at(digits.at(i).unicode() - '0');
        s += kCnUnits.at(digits.size() - 1 - i);
    }
    // Zeros before the small units shrink to a bare zero digit, and a zero in the fen place
    // becomes the closing character.
    for (const auto& z :
         {QStringLiteral("零仟"), QStringLiteral("零佰"), QStringLiteral("零拾"), QStringLiteral("零角")})
        s.replace(z, QStringLiteral("零"));
    s.replace(QStringLiteral("零分"), QStringLiteral("整"));
    // Replace works on non-overlapping matches, so two passes collapse runs of up to four zero
    // digits into one.
    s.replace(QStringLiteral("零零"), QStringLiteral("零"));
    s.replace(QStringLiteral("零零"), QStringLiteral("零"));
    s.replace(QStringLiteral("零亿"), QStringLiteral("亿"));
    s.replace(QStringLiteral("零万"), QStringLiteral("万"));
    s.replace(QStringLiteral("零元"), QStringLiteral("元"));
    // An amount of 0 leaves only the closing character, so it is spelled out in full here.
    if (s == QStringLiteral("整")) return out + QStringLiteral("零元整");
    s.replace(QStringLiteral("亿万"), QStringLiteral("亿零"));
    s.replace(QStringLiteral("零整"), QStringLiteral("整"));
    return out + s;
}

} // namespace billing
