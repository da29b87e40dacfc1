// What the numeric fields accept and the reasons they give for the rest: a
// keystroke is never dropped, so every text has an answer.
#include "billing/money.h"
#include "shell/fieldcheck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Each row gives the text, the digit limit, whether a leading minus is allowed, and the expected
// reason, where an empty reason means the text is accepted. Blank or spaces-only text passes.
// "1234567890" has ten digits against a limit of 9, so it gets the digit-count reason. A minus is
// a format error unless the sign flag is set, and even then only in front of digits: "-" and "5-"
// still fail.
TEST(FieldCheck, WholeNumbersAndDecimals)
{
    struct Case
    {
        const char16_t* text;
        int maxDigits;
        bool sign;
        const char16_t* reason;
    } wholes[] = {
        {u"", 9, false, u""},         {u"  ", 9, false, u""},       {u"0", 9, false, u""},
        {u"123456789", 9, false, u""}, {u"1234567890", 9, false, u"最多9位数字"},
        {u"50.5", 9, false, u"须为整数"}, {u"12a", 9, false, u"须为整数"}, {u"-5", 9, false, u"须为整数"},
        {u"-5", 9, true, u""},        {u"-", 9, true, u"须为整数"},  {u"5-", 9, true, u"须为整数"},
    };
    for (const Case& c : wholes)
        EXPECT_EQ(shell::wholeNumberReason(QString::fromUtf16(c.text), c.maxDigits, c.sign), QString::fromUtf16(c.reason))
            << QString::fromUtf16(c.text).toStdString();

    // Every format failure shares this one reason text: too many decimals, a thousands comma, or a
    // lone "." all get it. "12." and ".5" are accepted.
    const QString twoDecimals = u"须为数字，最多2位小数"_s;
    struct Dec
    {
        const char16_t* text;
        bool sign;
        QString reason;
    } decimals[] = {
        {u"", false, {}},          {u"12", false, {}},           {u"12.5", false, {}},
        {u"12.", false, {}},       {u".5", false, {}},           {u"12.345", false, twoDecimals},
        {u"1,000", false, twoDecimals}, {u".", false, twoDecimals}, {u"-3.20", true, {}},
        {u"-3.20", false, twoDecimals}, {u"12345678901", false, u"数值超出范围"_s},
    };
    // Called with 2 decimals and a limit of 10, so the 11-digit "12345678901" gets the range
    // reason rather than the format reason.
    for (const Dec& c : decimals)
        EXPECT_EQ(shell::decimalReason(QString::fromUtf16(c.text), 2, 10, c.sign), c.reason)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(FieldCheck, TopUpAmountsAreWholeYuan)
{
    // With whole-yuan mode on, each kind of bad amount has its own reason. "-5" gets the negative
    // reason, not the whole-number one, so a sign is judged apart from the digits. Zero is refused
    // as not above 0, and empty text asks for an amount.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"50", u""},          {u"50.5", u"金额须为整数元"}, {u"50.", u"金额须为整数元"},
        {u"5o", u"金额须为整数元"}, {u"0", u"金额须大于0"},     {u"-5", u"金额不能为负数"},
        {u"", u"请输入金额"},      {u"99999999999999", u"金额超出范围"},
    };
    for (const auto& [text, reason] : cases)
        EXPECT_EQ(billing::amountFieldReason(QString::fromUtf16(text), true), QString::fromUtf16(reason))
            << QString::fromUtf16(text).toStdString();
    // Fields that take fen accept two decimals.
    EXPECT_EQ(billing::amountFieldReason(u"50.5"_s, false), QString());
    // In fen mode, "50.5" passes but a third decimal is refused with a reason of its own.
    EXPECT_EQ(billing::amountFieldReason(u"50.555"_s, false), u"金额须为数字，最多两位小数"_s);
}
