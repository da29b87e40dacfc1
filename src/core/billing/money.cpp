#include "billing/money.h"

using namespace Qt::StringLiterals;

namespace billing {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A decimal number split into its parts, without interpreting it yet.
struct Decimal
{
    bool negative = false;
    QStringView intDigits;  // without leading zeros
    QStringView fracDigits; // as written
};

std::optional<Decimal> scanDecimal(QStringView text)
{
    const QStringView t = text.trimmed();
    Decimal d;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        d.negative = t[i] == u'-';
        ++i;
    }
    const qsizetype intStart = i;
    while (i < t.size() && isAsciiDigit(t[i])) ++i;
    if (i == intStart) return std::nullopt; // ".5", "-", ""
    qsizetype lead = intStart;
    while (lead < i - 1 && t[lead] == u'0') ++lead;
    d.intDigits = t.sliced(lead, i - lead);
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fracStart = ++i;
        while (i < t.size() && isAsciiDigit(t[i])) ++i;
        if (i == fracStart) return std::nullopt; // "1."
        d.fracDigits = t.sliced(fracStart, i - fracStart);
    }
    if (i != t.size()) return std::nullopt;
    return d;
}

// Integer digits a money column holds: DECIMAL(12,2) keeps ten.
constexpr int kMaxIntDigits = 10;

qint64 digitsValue(QStringView digits)
{
    qint64 v = 0;
    for (QChar c : digits) v = v * 10 + (c.unicode() - u'0');
    return v;
}

} // namespace

std::optional<Money> Money::parse(QStringView text)
{
    const auto d = scanDecimal(text);
    if (!d || d->fracDigits.size() > 2 || d->intDigits.size() > kMaxIntDigits) return std::nullopt;
    qint64 fen = digitsValue(d->intDigits) * 100;
    if (!d->fracDigits.isEmpty()) {
        qint64 f = digitsValue(d->fracDigits);
        if (d->fracDigits.size() == 1) f *= 10;
        fen += f;
    }
    return Money(d->negative ? -fen : fen);
}

std::optional<Money> Money::parseRoundHalfEven(QStringView text)
{
    const auto d = scanDecimal(text);
    if (!d || d->intDigits.size() > kMaxIntDigits) return std::nullopt;
    const QStringView frac = d->fracDigits;
    qint64 fen = digitsValue(d->intDigits) * 100;
    if (!frac.isEmpty()) fen += (frac[0].unicode() - u'0') * 10;
    if (frac.size() > 1) fen += frac[1].unicode() - u'0';
    if (frac.size() > 2) {
        // The digits beyond the fen decide: above half rounds up, exactly half
        // rounds to the even fen, below half is dropped.
        const QStringView rest = frac.sliced(2);
        const int first = rest[0].unicode() - u'0';
        bool tail = false;
        for (QChar c : rest.sliced(1))
            if (c != u'0') tail = true;
        if (first > 5 || (first == 5 && tail) || (first == 5 && !tail && (fen % 2) != 0)) ++fen;
    }
    if (fen > kMaxFen) return std::nullopt;
    return Money(d->negative ? -fen : fen);
}

QString Money::toString() const
{
    const qint64 a = m_fen < 0 ? -m_fen : m_fen;
    QString s = QString::number(a / 100) + u'.' + QString::number(a % 100).rightJustified(2, u'0');
    if (m_fen < 0) s.prepend(u'-');
    return s;
}

qint64 divRoundHalfEven(qint64 n, qint64 d)
{
    qint64 q = n / d;
    const qint64 r2 = 2 * (n % d); // same sign as n
    if (r2 > d || (r2 == d && (q % 2) != 0)) ++q;
    else if (r2 < -d || (r2 == -d && (q % 2) != 0)) --q;
    return q;
}

qint64 Money::roundedYuanHalfEven() const { return divRoundHalfEven(m_fen, 100); }

std::optional<qint64> debtProposal(QStringView balanceText)
{
    const auto b = Money::parseRoundHalfEven(balanceText);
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
    const auto d = scanDecimal(text);
    if (!d) {
        r.error = AmountError::NotANumber;
        return r;
    }
    if (d->fracDigits.size() > 2) {
        r.error = AmountError::TooManyDecimals;
        return r;
    }
    if (d->intDigits.size() > kMaxIntDigits) {
        r.error = AmountError::TooLarge;
        return r;
    }
    const Money m = *Money::parse(text);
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

bool fitsUnsigned(qint64 value, int bytes)
{
    if (value < 0) return false;
    if (bytes >= 8) return true;
    return value < (qint64(1) << (8 * bytes));
}

QString nextPaymentNumber(const QString& last)
{
    QString s = last.trimmed();
    qsizetype start = s.size();
    while (start > 0 && isAsciiDigit(s[start - 1])) --start;
    if (start == s.size()) return s;
    qsizetype i = s.size() - 1;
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

} // namespace billing
