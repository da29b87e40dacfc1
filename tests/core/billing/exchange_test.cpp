// The exchange dialogs' rules: reasons, readings and money as the operator
// types them, and the pick list of reasons in base.cfg.
#include "billing/meterexchange.h"
#include "shell/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using billing::ReasonChoice;

namespace {

// checkReadings returns an empty string when the reason and both readings pass, and only then
// fills out with the chosen reason and the readings as integers; a refusal returns one of two
// texts, one for the reason and one for the readings.
TEST(ExchangeDialogs, ReadingsAndReasonAreCheckedBeforeAnythingIsSent)
{
    // The first field is the custom flag the loop reads: false takes the third field as the
    // reason, true takes the second.
    const ReasonChoice picked{false, {}, u"表坏"_s, false};
    // Padding on a typed reason is trimmed: the reason the loop expects for it has no spaces.
    const ReasonChoice typed{true, u"  冻裂  "_s, u"表坏"_s, false};
    struct Case
    {
        ReasonChoice reason;
        QString oldR, newR;
        const char* error;
        qint64 o, n;
    };
    // Readings are trimmed and may be zero; blank, negative, fractional, non-digit and
    // sixteen-digit readings are refused, as is a typed reason of only spaces or a picked reason
    // that is empty.
    const Case cases[] = {
        {picked, u"120"_s, u"7"_s, "", 120, 7},
        {typed, u" 5 "_s, u"5"_s, "", 5, 5},
        {picked, u"0"_s, u"0"_s, "", 0, 0},
        {ReasonChoice{true, u"   "_s, u"表坏"_s, false}, u"1"_s, u"2"_s, "请填写原因！", 0, 0},
        {ReasonChoice{false, u"x"_s, {}, false}, u"1"_s, u"2"_s, "请填写原因！", 0, 0},
        {picked, u""_s, u"2"_s, "请填正确的新表旧表基表数！", 0, 0},
        {picked, u"1"_s, u"-2"_s, "请填正确的新表旧表基表数！", 0, 0},
        {picked, u"1.5"_s, u"2"_s, "请填正确的新表旧表基表数！", 0, 0},
        {picked, u"abc"_s, u"2"_s, "请填正确的新表旧表基表数！", 0, 0},
        {picked, u"1234567890123456"_s, u"2"_s, "请填正确的新表旧表基表数！", 0, 0},
    };
    for (const Case& c : cases) {
        billing::Readings out;
        EXPECT_EQ(billing::checkReadings({c.reason, c.oldR, c.newR}, &out), QString::fromUtf8(c.error))
            << c.oldR.toStdString() << "/" << c.newR.toStdString();
        // An empty expected error marks success; out is compared only then, so nothing is expected
        // of it after a refusal.
        if (*c.error == 0) {
            EXPECT_EQ(out.oldReading, c.o);
            EXPECT_EQ(out.newReading, c.n);
            EXPECT_EQ(out.reason, c.reason.custom ? u"冻裂"_s : u"表坏"_s);
        }
    }
}

// checkMoneyInput turns the money text into exact fen, 12.5 giving 1250 and 0.29 giving 29, and
// refuses negatives, three decimals, exponents, blanks and trailing letters; the tons text never
// refuses, and blank, non-numeric or fractional tons all come out as 0.
TEST(ExchangeDialogs, MoneyIsExactFenAndZeroIsAllowed)
{
    const ReasonChoice picked{false, {}, u"表坏"_s, false};
    struct Case
    {
        QString money, tons;
        const char* error;
        qint64 fen, t;
    };
    const Case cases[] = {
        {u"12.5"_s, u"3"_s, "", 1250, 3},
        {u"0.29"_s, u""_s, "", 29, 0},
        {u"0"_s, u"x"_s, "", 0, 0},
        {u" 7 "_s, u"1.5"_s, "", 700, 0},
        {u"-1"_s, u"0"_s, "请填正确的新表金额", 0, 0},
        {u"1.234"_s, u"0"_s, "请填正确的新表金额", 0, 0},
        {u"1e3"_s, u"0"_s, "请填正确的新表金额", 0, 0},
        {u""_s, u"0"_s, "请填正确的新表金额", 0, 0},
        {u"12a"_s, u"0"_s, "请填正确的新表金额", 0, 0},
    };
    for (const Case& c : cases) {
        billing::MoneyValues out;
        EXPECT_EQ(billing::checkMoneyInput({picked, c.money, c.tons}, &out), QString::fromUtf8(c.error))
            << c.money.toStdString();
        if (*c.error == 0) {
            EXPECT_EQ(out.money.fen(), c.fen) << c.money.toStdString();
            EXPECT_EQ(out.tons, c.t);
        }
    }
    // The reason is checked here too, and a null out pointer is accepted when the call refuses.
    EXPECT_EQ(billing::checkMoneyInput({ReasonChoice{true, {}, {}, false}, u"1"_s, u"0"_s}, nullptr),
              u"请填写原因！"_s);
}

// Keys of the exmeterreason section come back in file order, and a new reason goes one key past
// the highest key in use rather than under the entry count, so the hand entry at 12 is kept.
TEST(ExchangeDialogs, ReasonListKeepsFileOrderPastTenAndNeverOverwritesAnEntry)
{
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath(u"base.cfg"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = "[other]\nx=1\n[exmeterreason]\n";
    // Keys 0 to 10 take the list past ten, where ordering keys as text would put 10 before 2.
    for (int i = 0; i < 11; ++i)
        text += QByteArray::number(i) + "=原因" + QByteArray::number(i) + "\n";
    // An entry added by hand under the number the count gives next.
    text += "12=手工\n";
    f.write(text);
    f.close();

    QStringList want;
    for (int i = 0; i < 11; ++i)
        want << u"原因%1"_s.arg(i);
    want << u"手工"_s;
    EXPECT_EQ(billing::exchangeReasons(dir.path()), want);

    // The added text is stored trimmed, and the second add lands one key after the first, at 14.
    ASSERT_TRUE(billing::addExchangeReason(dir.path(), u"  新原因 "_s));
    ASSERT_TRUE(billing::addExchangeReason(dir.path(), u"再一个"_s));
    want << u"新原因"_s << u"再一个"_s;
    EXPECT_EQ(billing::exchangeReasons(dir.path()), want);
    const IniFile ini(QDir(dir.path()).filePath(u"base.cfg"_s));
    EXPECT_EQ(ini.value(u"exmeterreason"_s, u"12"_s), u"手工"_s);
    EXPECT_EQ(ini.value(u"exmeterreason"_s, u"13"_s), u"新原因"_s);
    EXPECT_EQ(ini.value(u"exmeterreason"_s, u"14"_s), u"再一个"_s);
    // Other sections of the file survive the rewrites.
    EXPECT_EQ(ini.value(u"other"_s, u"x"_s), u"1"_s);
    // A reason of only spaces is refused.
    EXPECT_FALSE(billing::addExchangeReason(dir.path(), u"  "_s));
}

} // namespace
