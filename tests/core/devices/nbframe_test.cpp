/*
 * Checks the builders and parsers behind device commands without any network: command and account
 * frames against fixed byte vectors and their hex text, and rewriting the address inside typed
 * frame text. It also covers choosing a request family by identifier length, the AEP, platform and
 * LWM2M request parts and answer rules, typed input parsing, and the channel flag and batch
 * messages per command action. BuildCommandFrame is given a fixed date, so the picture frames come
 * out the same whenever the tests run.
 */
#include "devices/devicecommands.h"
#include "devices/nbchannel.h"
#include "devices/nbframe.h"
#include "devtest.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Renders bytes as upper-case hex pairs separated by spaces, the form the expected vectors are
// written in.
QString spaced(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

constexpr quint64 kAddr = 0x40000065; // low nibble 5

// One input set for BuildCommandFrame with its expected spaced text; an empty expected string
// means no frame is built.
struct FrameCase
{
    const char* what;
    quint64 address;
    int cmd, value, param1, param2;
    const char* expected;
};

} // namespace

TEST(NbFrame, CommandFramesMatchTheVectors)
{
    // The valve cases (code 8) show the days value is sent only together with a nonzero parameter,
    // so param1 0 with param2 5 equals a plain close. A negative reading with code 2 is encoded as
    // two's complement, while code 150 refuses a negative value or param2. Code 99 and code 4
    // build nothing.
    const FrameCase cases[] = {
        {"valve close", kAddr, 8, 0, 0, 0, "68 65 10 04 00 87 01 00 00 77 16"},
        {"valve open", kAddr, 8, 2, 0, 0, "68 65 10 04 00 87 01 00 02 75 16"},
        {"cancel automatic closing", kAddr, 8, 134, 0, 0, "68 65 10 04 00 87 01 00 86 F1 16"},
        {"valve with parameter and days", kAddr, 8, 0, 165, 1, "68 65 10 06 00 87 03 00 00 A5 01 CF 16"},
        {"valve with parameter, no days", kAddr, 8, 2, 105, -1, "68 65 10 05 00 87 02 00 02 69 0B 16"},
        {"days without a parameter are not sent", kAddr, 8, 0, 0, 5, "68 65 10 04 00 87 01 00 00 77 16"},
        {"read now", kAddr, 16, 0, 0, 0, "68 65 10 03 00 48 00 00 B7 16"},
        {"read now, no device resolved yet", 0, 16, 0, 0, 0, "68 60 10 03 00 48 00 00 B7 16"},
        {"relative base reading", kAddr, 2, 1000, 1, 0, "68 65 10 08 00 8B 05 00 00 E8 03 00 00 84 16"},
        {"closing count", kAddr, 64, 8000000, 0, 0,
         "68 65 10 0C 00 A0 09 00 00 00 12 7A 00 00 00 00 00 CA 16"},
        {"absolute reading", kAddr, 150, 12345, 0, 678,
         "68 65 10 0B 00 96 08 00 39 30 00 00 A6 02 00 00 50 16"},
        {"initialise", kAddr, 151, 0, 0, 0, "68 65 10 07 00 97 04 00 A0 A0 A0 A0 E4 16"},
        {"picture today", kAddr, 152, 0, 0, 0, "68 65 10 06 00 98 03 00 18 01 1F 2C 16"},
        {"picture a day back", kAddr, 152, 1, 0, 0, "68 65 10 06 00 98 03 00 18 01 1E 2D 16"},
        {"negative reading is two's complement", kAddr, 2, -1, 0, 0,
         "68 65 10 08 00 8B 05 00 00 FF FF FF FF 73 16"},
        {"negative absolute reading has no frame", kAddr, 150, -1, 0, 0, ""},
        {"negative absolute sub-reading has no frame", kAddr, 150, 5, 0, -1, ""},
        {"unknown code has no frame", kAddr, 99, 0, 0, 0, ""},
        {"radio frequencies go through the queue only", kAddr, 4, 0, 0, 0, ""},
    };
    // A fixed date keeps the code 152 frames stable; a value of 1 asks for the day before.
    const QDate today(2024, 1, 31);
    for (const FrameCase& c : cases) {
        const QByteArray f = BuildCommandFrame(c.address, c.cmd, c.value, c.param1, c.param2, today);
        EXPECT_EQ(spaced(f), QString::fromLatin1(c.expected)) << c.what;
        // Every result, empty ones included, stays within kMaxFrameBytes.
        EXPECT_LE(f.size(), kMaxFrameBytes) << c.what;
    }
}

TEST(NbFrame, HexTextIsUpperCaseWithoutSeparators)
{
    // FrameToHex writes two upper-case digits per byte with no separator, so three bytes give six
    // characters.
    EXPECT_EQ(FrameToHex(BuildCommandFrame(0xAB, 16, 0, 0, 0)), u"686B100300480000B716"_s);
    EXPECT_EQ(FrameToHex(QByteArray::fromHex("0a0bff")), u"0A0BFF"_s);
}

TEST(NbFrame, AccountFramesMatchTheVectors)
{
    // The total frame is built from a default AccountFrameData with only lastPaymentId and
    // sumchargeFen set. The prices frame below adds the step table, fees and dates to the same
    // object.
    AccountFrameData d;
    d.lastPaymentId = 77;
    d.sumchargeFen = 123456;
    EXPECT_EQ(spaced(*BuildAccountFrame(kAddr, kFrameAccountTotal, d)),
              u"68 65 10 0C 00 A8 09 00 05 40 E2 01 00 4D 00 00 00 D9 16"_s);

    d.validStep = 3;
    const qint64 tons[4] = {10, 20, 30, 0}, rates[4] = {350, 420, 560, 0};
    std::copy(tons, tons + 4, d.tonStep);
    std::copy(rates, rates + 4, d.rateStep);
    d.settlePeriod = 1;
    d.otherMoneyFen = 1200;
    d.minimumFeeFen = 550;
    // Dates are given as yyyyMMdd text.
    d.balanceDate = u"20240115"_s;
    d.startStyle = 1;
    d.startTon = 0;
    d.startDate = u"20240101"_s;
    const auto ab = BuildAccountFrame(kAddr, kFrameAccountPrices, d);
    ASSERT_TRUE(ab);
    EXPECT_EQ(spaced(*ab),
              u"68 65 10 30 00 AB 2D 00 0F 03 0A 00 14 00 1E 00 00 00 5E 01 A4 01 30 02 00 00 33 26 02 B0 "
              u"04 0F 01 18 05 4D 00 00 00 40 E2 01 00 01 00 00 00 00 01 01 18 00 00 DC 16"_s);
}

// settleModeCode maps periods 0 to 6 onto 0, 3, 1, 1, 4, 2, 0, so period 4 gives 4. Here
// minimumFeeFen = 1 adds 16 to the settlement byte, giving 4 + 16 = 20.
TEST(NbFrame, SettlementByteMapsPeriodsAndMoneyFlags)
{
    const int expected[] = {0, 3, 1, 1, 4, 2, 0};
    for (int p = 0; p <= 6; ++p)
        EXPECT_EQ(settleModeCode(p), expected[p]) << p;

    AccountFrameData d;
    d.settlePeriod = 4;
    d.minimumFeeFen = 1;
    const auto f = BuildAccountFrame(0, kFrameAccountPrices, d);
    ASSERT_TRUE(f);
    // The data bytes start at offset 8 of the frame.
    EXPECT_EQ(quint8(f->at(8 + 18)), 4 + 16 * 1); // data byte 18 is the settlement byte
}

// Each case puts one out-of-range value into a default AccountFrameData. The build must then fail,
// and why must name that field as the builder reports it; the minimum fee, for example, is
// reported as reserve3. The limits are 16 bits unsigned for the fees and step values, dates from
// 2000 on, and 32 bits for the top-up total.
TEST(NbFrame, AccountFrameRefusesValuesThatDoNotFit)
{
    struct Case
    {
        const char* what;
        // set changes one field; field is the name expected back in why.
        std::function<void(AccountFrameData&)> set;
        const char* field;
    };
    const Case cases[] = {
        {"other fee of 655.36 yuan spills into the minimum fee",
         [](AccountFrameData& d) { d.otherMoneyFen = 65536; }, "other_money"},
        {"minimum fee of 655.36 yuan", [](AccountFrameData& d) { d.minimumFeeFen = 65536; }, "reserve3"},
        {"negative other fee", [](AccountFrameData& d) { d.otherMoneyFen = -1; }, "other_money"},
        {"step tons above 16 bits", [](AccountFrameData& d) { d.tonStep[2] = 70000; }, "ton_step3"},
        {"step price above 16 bits", [](AccountFrameData& d) { d.rateStep[0] = 65536; }, "rate_step1"},
        {"settlement date before 2000", [](AccountFrameData& d) { d.balanceDate = u"19991231"_s; },
         "balancedate"},
        {"top-up total beyond 32 bits", [](AccountFrameData& d) { d.sumchargeFen = qint64(1) << 32; },
         "sumcharge"},
    };
    for (const Case& c : cases) {
        AccountFrameData d;
        c.set(d);
        QString why;
        EXPECT_FALSE(BuildAccountFrame(kAddr, kFrameAccountPrices, d, &why)) << c.what;
        EXPECT_EQ(why, QString::fromLatin1(c.field)) << c.what;
    }
    AccountFrameData d;
    d.otherMoneyFen = 65535;
    d.minimumFeeFen = 65535;
    // 65535 in both fee fields still builds, so the 16-bit limit is inclusive.
    EXPECT_TRUE(BuildAccountFrame(kAddr, kFrameAccountPrices, d)) << "655.35 yuan still fits";
}

// The address digits of typed frame text are replaced low byte first: 0x1234567890AB is written as
// AB 90 78 56 34 12. An address of 0 zeroes those digits and keeps the rest of the text as it was.
TEST(NbFrame, RewriteFrameAddress)
{
    const QString typed = u"68031800CC00CC000000000000FF16"_s;
    EXPECT_EQ(RewriteFrameAddress(typed, 0x1234567890ABull), u"680B18AB907856341200000000FF16"_s);
    // An IMEI-like address (2^56 or more) keeps the first six digits.
    EXPECT_EQ(RewriteFrameAddress(typed, 0x861234567890123ull), u"68031823018967452361080000FF16"_s);
    EXPECT_EQ(RewriteFrameAddress(typed, 0), u"6803180000000000000000"_s + typed.mid(22));
    // Text that is not hex, such as "68G3", gives an empty result.
    EXPECT_TRUE(RewriteFrameAddress(u"68G3"_s, 5).isEmpty());
}

// nbFamilyOf goes only by length: 0 gives None, 1–11 Lwm2m, 12–24 None, 25–33 Aep, and 34 or more
// Platform. The pairs 11/12, 24/25 and 33/34 pin each edge.
TEST(NbRequests, FamilyByIdentifierLength)
{
    const struct
    {
        int length;
        NbFamily family;
    } cases[] = {{0, NbFamily::None},     {1, NbFamily::Lwm2m}, {11, NbFamily::Lwm2m},
                 {12, NbFamily::None},    {15, NbFamily::None}, {24, NbFamily::None},
                 {25, NbFamily::Aep},     {33, NbFamily::Aep},  {34, NbFamily::Platform},
                 {36, NbFamily::Platform}};
    for (const auto& c : cases)
        EXPECT_EQ(nbFamilyOf(QString(c.length, u'a')), c.family) << c.length;
}

// Bodies are compared as exact bytes, so member order and the absence of white space matter.
// aepRequest picks path, CMDID and body per version as in the channel test, and version 1 shares
// the command form with 7 there.
TEST(NbRequests, BodiesKeepMemberOrderWithoutWhiteSpace)
{
    const QString hex = u"686510030048000B716"_s;
    EXPECT_EQ(
        platformBody(u"dev-1"_s, hex),
        R"({"deviceId":"dev-1","command":{"serviceId":"Msg","method":"SEND_MSG","paras":{"sendMsg":"686510030048000B716"}}})");
    const struct
    {
        int version;
        const char* path;
        const char* cmdId;
        const char* body;
    } aep[] = {
        {0, "/wmaepservice_np/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"H"},"deviceId":"D","operator":"b","ttl":"345600"})"},
        {217, "/wmaepservice_np/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"H"},"deviceId":"D","operator":"b","ttl":"345600"})"},
        {216, "/wmaepservice_np_imei/NbiotAEPRecvPost", "21",
         R"({"content":{"dataType":"2","isReturn":"2","payload":"H"},"deviceId":"D","operator":"b","ttl":"345600"})"},
        {142, "/wmaepservice_np_mqtt/NbiotAEPRecvPost", "20",
         R"({"content":{"dataType":"2","isReturn":"2","payload":{"CMD":"H"}},"deviceId":"D","operator":"b","ttl":"345600"})"},
        {1, "/wmaepservice/NbiotAEPRecvPost", "20",
         R"({"command":{"serviceId":"Msg","method":"SEND_MSG","paras":{"sendMsg":"H"}},"deviceId":"D","operator":"b","ttl":"345600"})"},
    };
    for (const auto& c : aep) {
        const AepRequest r = aepRequest(c.version, u"D"_s, u"H"_s);
        EXPECT_EQ(r.path, QString::fromLatin1(c.path)) << c.version;
        EXPECT_EQ(r.cmdId, QByteArray(c.cmdId)) << c.version;
        EXPECT_EQ(r.body, QByteArray(c.body)) << c.version;
    }
    EXPECT_EQ(lwm2mBody(u"H"_s), R"({"data":[{"res_id":"5750","val":"H"}]})");
    // Identifiers come from the database: quotes in them stay inside the string.
    EXPECT_EQ(platformBody(u"a\"b"_s, u"H"_s).left(20), R"({"deviceId":"a\"b",")");
}

// expired_time lies ten days after now: 2024-03-01 08:30:05 becomes 2024-03-11T08:30:05, with no
// zone. lwm2mKey keeps everything after the first colon, so "api-key:Tq3L:xW8" keeps its inner
// colon, and text without a colon yields an empty key.
TEST(NbRequests, Lwm2mQueryAndKey)
{
    const QDateTime now(QDate(2024, 3, 1), QTime(8, 30, 5));
    EXPECT_EQ(
        lwm2mPathAndQuery(0x0861234567890123ull, now),
        u"/nbiot/offline?imei=861234567890123&expired_time=2024-03-11T08:30:05&obj_id=3341&obj_inst_id=0&mode=2"_s);
    EXPECT_EQ(lwm2mKey(u"api-key:Tq3L:xW8"_s), QByteArray("Tq3L:xW8"));
    EXPECT_EQ(lwm2mKey(u"no colon"_s), QByteArray());
}

// An AEP answer succeeds only as Base64 text decoding to a JSON object whose code is the integer
// 0; white space around the JSON and a trailing CR LF are tolerated. A string "0", 0.0, an array,
// a missing code, non-Base64 text and empty input all fail. An LWM2M answer with errno needs the
// integer 0 there, and one without errno is judged by its text.
TEST(NbRequests, AnswerRules)
{
    const struct
    {
        QByteArray answer;
        bool ok;
    } aep[] = {
        {QByteArray(R"({"code":0})").toBase64(), true},
        {QByteArray(R"(  {"msg":"ok","code":0} )").toBase64() + "\r\n", true},
        {QByteArray(R"({"code":"0"})").toBase64(), false},
        {QByteArray(R"({"code":0.0})").toBase64(), false},
        {QByteArray(R"({"code":1})").toBase64(), false},
        {QByteArray(R"({})").toBase64(), false},
        {QByteArray(R"([0])").toBase64(), false},
        {QByteArray("not json").toBase64(), false},
        {QByteArray(R"({"code":0})"), false}, // not Base64
        {QByteArray("@@@@"), false},
        {QByteArray(), false},
    };
    for (const auto& c : aep)
        EXPECT_EQ(aepAnswerSucceeded(c.answer), c.ok) << c.answer.constData();
    const struct
    {
        QByteArray answer;
        bool ok;
    } lwm2m[] = {
        {R"({"errno":0,"error":"succ"})", true},
        {R"({"errno":1,"error":"auth failed"})", false},
        // "unsuccessful" holds "succ": a JSON answer is judged by its errno.
        {R"({"errno":10,"error":"unsuccessful"})", false},
        {R"({"errno":"0","error":"succ"})", false},
        {R"({"errno":0.0,"error":"succ"})", false},
        {R"({"errno":0})", true},
        // Without errno the body keeps the old rule.
        {R"({"error":"succ"})", true},
        {"succ", true},
        {"failed", false},
    };
    for (const auto& c : lwm2m)
        EXPECT_EQ(lwm2mAnswerSucceeded(c.answer), c.ok) << c.answer.constData();
    // Empty text, CR LF, a space, a colon and a non-ASCII letter each make an identifier fail
    // isPlainIdentifier.
    EXPECT_TRUE(isPlainIdentifier(u"c4ca4238a0b923820dcc509a6f75849b"_s));
    for (const QString& bad : {u""_s, u"abc\r\nX-Evil: 1"_s, u"abc def"_s, u"a:b"_s, u"ab\u00e9"_s})
        EXPECT_FALSE(isPlainIdentifier(bad)) << bad.toStdString();
}

// parseWaitTime takes whole numbers from 1800 up, with surrounding spaces trimmed. 1799,
// fractions, negatives, text, empty input and a value too large all give no result.
// parseClosingCount takes non-negative integers without exponent form. parseReading reads empty
// input as 0 and accepts negatives but not fractions.
TEST(CommandInput, TypedValues)
{
    EXPECT_EQ(parseWaitTime(u"1800"_s), 1800);
    EXPECT_EQ(parseWaitTime(u" 3600 "_s), 3600);
    for (const QString& bad : {u"1799"_s, u"abc"_s, u""_s, u"1800.5"_s, u"-1800"_s, u"99999999999"_s})
        EXPECT_FALSE(parseWaitTime(bad)) << bad.toStdString();

    EXPECT_EQ(parseClosingCount(u"8000000"_s), 8000000);
    EXPECT_EQ(parseClosingCount(u"0"_s), 0);
    EXPECT_FALSE(parseClosingCount(u"-5"_s));
    EXPECT_FALSE(parseClosingCount(u"8e6"_s));

    EXPECT_EQ(parseReading(u""_s), 0);
    EXPECT_EQ(parseReading(u"-12"_s), -12);
    EXPECT_FALSE(parseReading(u"1.5"_s));
}

// channelFlagAfter gives the flag after an action from the flag before it. ActValveOpen and
// ActSetWaitTime clear it, ActValveOpenNB and ActSyscMoney set it, and ActClearOriginal keeps
// whatever it was. An unknown action name yields nullptr.
TEST(CommandActions, ChannelFlagRule)
{
    const auto* open = findCommandAction(u"ActValveOpen");
    const auto* openNb = findCommandAction(u"ActValveOpenNB");
    const auto* wait = findCommandAction(u"ActSetWaitTime");
    const auto* init = findCommandAction(u"ActClearOriginal");
    const auto* money = findCommandAction(u"ActSyscMoney");
    ASSERT_TRUE(open && openNb && wait && init && money);
    EXPECT_FALSE(channelFlagAfter(*open, true));
    EXPECT_TRUE(channelFlagAfter(*openNb, false));
    EXPECT_FALSE(channelFlagAfter(*wait, true));
    EXPECT_TRUE(channelFlagAfter(*init, true));
    EXPECT_FALSE(channelFlagAfter(*init, false));
    EXPECT_TRUE(channelFlagAfter(*money, false));
    EXPECT_EQ(findCommandAction(u"ActNoSuch"), nullptr);
}

// With one row, open reports success or failure with the row's name. Edit reports a plain sent
// text on success unless the plan is nb, and money reports failure without a name. With several
// rows, a full success for open gives one line for all selected users and none for wait. Partial
// results give counts followed by the failed names, and BatchResult{3, 1, 1, true, {}} reports 1
// succeeded, 0 failed and 2 cancelled.
TEST(CommandActions, Messages)
{
    const auto& open = *findCommandAction(u"ActValveOpen");
    const auto& edit = *findCommandAction(u"ActEditOriginal");
    const auto& money = *findCommandAction(u"ActSyscMoney");
    const auto& wait = *findCommandAction(u"ActSetWaitTime");
    BatchPlan one;
    one.rows = {CommandRow{5, u"张三"_s}};
    BatchResult ok{1, 1, 1, false, {}};
    BatchResult failed{1, 1, 0, false, {BatchFailure{0, 5, u"张三"_s}}};
    EXPECT_EQ(batchMessage(open, false, one, ok), u"发送命令成功:张三"_s);
    EXPECT_EQ(batchMessage(open, false, one, failed), u"发送命令失败:张三"_s);
    EXPECT_EQ(batchMessage(edit, false, one, ok), u"命令已发送!"_s);
    EXPECT_EQ(batchMessage(edit, false, one, failed), u"发送命令失败:张三"_s);
    // Setting nb on the plan makes the edit success message name the user.
    one.nb = true;
    EXPECT_EQ(batchMessage(edit, false, one, ok), u"发送命令成功:张三"_s);
    EXPECT_EQ(batchMessage(money, false, one, failed), u"命令发送失败!"_s);

    BatchPlan three;
    three.rows = {CommandRow{1, u"a"_s}, CommandRow{2, u"b"_s}, CommandRow{3, u"c"_s}};
    EXPECT_EQ(batchMessage(open, true, three, BatchResult{3, 3, 3, false, {}}),
              u"发送开阀门命令:所有选择的用户"_s);
    EXPECT_EQ(batchMessage(wait, true, three, BatchResult{3, 3, 3, false, {}}), QString());
    EXPECT_EQ(batchMessage(open, true, three, BatchResult{3, 3, 2, false, {BatchFailure{1, 2, u"b"_s}}}),
              u"发送开阀门命令:成功 2 户，失败 1 户\n发送命令失败:b"_s);
    EXPECT_EQ(batchMessage(wait, true, three, BatchResult{3, 1, 1, true, {}}),
              u"等待时间:成功 1 户，失败 0 户，已取消 2 户"_s);
}
