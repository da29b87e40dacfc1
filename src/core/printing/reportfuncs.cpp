/*
 * Implements the functions receipt templates call: the stepped water fee, amounts as Chinese
 * capital numerals and payment-type names. calcwaterrate converts meter units to tons by the
 * meter's rate, then charges each step's tons at that step's price. The yuan-text overloads parse
 * and round the text to fen first, and fall back to the text unchanged when it cannot be read.
 */
#include "printing/reportfuncs.h"

using namespace Qt::StringLiterals;

namespace printing {

qint64 calcwaterrate(const WaterRateArgs& a)
{
    // A zero or negative rate would divide by zero below, so it gives a fee of 0.
    if (a.rate <= 0)
        return 0;
    // Tons bought, truncated. Example: 2500 units at rate 100 give t = 25.
    const qint64 t = a.paymentTon / a.rate;
    const qint64* T = a.tonStep;
    const qint64* R = a.rateStep;
    // validStep caps how many steps apply, so with validStep 2 every ton above T[0] is charged at
    // R[1]. Example: validStep 2, T[0] = 10, R[0] = 300, R[1] = 500, t = 25: full1 = 10*300/100 =
    // 30, fee = 30 + 15*500/100 = 105.
    if (a.validStep == 1 || t <= T[0])
        return a.paymentTon * R[0] / a.rate / 100;
    const qint64 full1 = T[0] * R[0] / 100;
    if (a.validStep == 2 || t <= T[1])
        return full1 + (t - T[0]) * R[1] / 100;
    const qint64 full2 = full1 + (T[1] - T[0]) * R[1] / 100;
    if (a.validStep == 3 || t <= T[2])
        return full2 + (t - T[1]) * R[2] / 100;
    const qint64 full3 = full2 + (T[2] - T[1]) * R[2] / 100;
    if (a.validStep == 4 || t <= T[3])
        return full3 + (t - T[2]) * R[3] / 100;
    const qint64 full4 = full3 + (T[3] - T[2]) * R[3] / 100;
    return full4 + (t - T[3]) * R[4] / 100;
}

namespace {

const QString kDigits = u"零壹贰叁肆伍陆柒捌玖"_s;

QString fenDigits(qint64 fen) { return QString::number(fen); }

} // namespace

QString MoneyCn(QStringView yuanText)
{
    const auto m = billing::Money::parseRoundHalfEven(yuanText);
    return m ? billing::MoneyCn(*m) : yuanText.toString();
}

QString MoneyCn1(billing::Money amount)
{
    QString out;
    qint64 fen = amount.fen();
    if (fen < 0) {
        out = u"负"_s;
        fen = -fen;
    }
    // Each decimal digit of the fen amount indexes kDigits, so 1234 fen gives four numerals with
    // four blanks between them; the trailing blanks are trimmed. A negative amount gets "负"
    // directly before its first numeral.
    for (QChar c : fenDigits(fen)) {
        out += kDigits.at(c.unicode() - '0');
        out += u"    "_s;
    }
    return out.trimmed();
}

QString MoneyCn1(QStringView yuanText)
{
    const auto m = billing::Money::parseRoundHalfEven(yuanText);
    return m ? MoneyCn1(*m) : yuanText.toString();
}

QString GetPayStyle(qint64 value)
{
    static const QString names[] = {u"现金"_s, u"扫码"_s, u"微信"_s, u"其他"_s, u"其二"_s, u"补水"_s};
    // Codes 0 to 5 index names; anything else falls back to the same text as code 3.
    if (value < 0 || value > 5)
        return u"其他"_s;
    return names[value];
}

} // namespace printing
