/*
 * Each validator trims the text, drops one leading minus when allowSign is set, checks the
 * characters before the length, and returns an empty string when the text may be taken.
 */
#include "shell/fieldcheck.h"

using namespace Qt::StringLiterals;

namespace shell {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString wholeNumberReason(QStringView text, int maxDigits, bool allowSign)
{
    QStringView t = text.trimmed();
    if (allowSign && t.startsWith(u'-')) t = t.mid(1);
    // A lone minus leaves nothing after the sign and is refused as not a whole number. A truly
    // empty text passes.
    if (t.isEmpty()) return text.trimmed().isEmpty() ? QString() : u"须为整数"_s;
    for (QChar c : t)
        if (!isDigit(c)) return u"须为整数"_s;
    // The minus is not counted, so with maxDigits 4 the text "-1234" passes and "12345" is
    // refused.
    if (t.size() > maxDigits) return u"最多%1位数字"_s.arg(maxDigits);
    return {};
}

QString decimalReason(QStringView text, int maxDecimals, int maxIntDigits, bool allowSign)
{
    QStringView t = text.trimmed();
    if (t.isEmpty()) return {};
    if (allowSign && t.startsWith(u'-')) t = t.mid(1);
    const qsizetype point = t.indexOf(u'.');
    const QStringView whole = point < 0 ? t : t.left(point);
    const QStringView decimals = point < 0 ? QStringView() : t.mid(point + 1);
    const QString notNumber = u"须为数字，最多%1位小数"_s.arg(maxDecimals);
    // A lone point or a lone minus has no digits. "5." and ".5" pass, because one side is enough.
    if (whole.isEmpty() && decimals.isEmpty()) return notNumber;
    for (QStringView part : {whole, decimals})
        for (QChar c : part)
            if (!isDigit(c)) return notNumber;
    if (decimals.size() > maxDecimals) return notNumber;
    if (whole.size() > maxIntDigits) return u"数值超出范围"_s;
    return {};
}

} // namespace shell
