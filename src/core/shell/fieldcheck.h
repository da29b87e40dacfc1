#pragma once
// Why the text of a numeric field cannot be taken. The windows keep every
// keystroke and show the reason beside the field instead of dropping what
// does not fit, so "50.5" is never read as "505". An empty reason means the
// text is fine; an empty text is fine for these fields (they have defaults).
#include <QString>
#include <QStringView>

namespace shell {

// A whole number of at most `maxDigits` digits; with `allowSign` a leading
// minus is allowed.
QString wholeNumberReason(QStringView text, int maxDigits, bool allowSign = false);
// A decimal number with at most `maxDecimals` decimals and `maxIntDigits`
// digits before the point; with `allowSign` a leading minus is allowed.
QString decimalReason(QStringView text, int maxDecimals, int maxIntDigits, bool allowSign = false);

} // namespace shell
