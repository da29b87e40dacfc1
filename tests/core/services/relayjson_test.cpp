// The bytes the relays get and the way their answers are read: the upload
// bodies of every action, the SMS and account bodies as the relay decodes
// them, Base64 lines and the raw member text of answers.
#include "support/nbdouble.h"
#include "services/messaging.h"
#include "services/relayjson.h"
#include "services/relays.h"
#include "services/uploads.h"

#include <gtest/gtest.h>

using namespace services;
using namespace Qt::StringLiterals;

// base64Lines breaks Base64 into lines of at most 76 characters joined by CRLF, with no break at
// the end. fromBase64Lines reverses it.
TEST(RelayJson, Base64BreaksLinesAfter76Characters)
{
    EXPECT_EQ(base64Lines(""), "");
    EXPECT_EQ(base64Lines("张三"), "5byg5LiJ");
    // 57 bytes encode to exactly 76 characters, so the output is one line with nothing after it.
    EXPECT_EQ(base64Lines(QByteArray(57, 'a')).size(), 76); // exactly one line, no break after it
    // 20 CJK characters are 60 bytes, 80 characters of Base64.
    const QByteArray name = QString(20, QChar(u'水')).toUtf8();
    const QByteArray lines = base64Lines(name);
    // Each 水 is 3 bytes in UTF-8, so 20 of them make 60 bytes and 80 characters. That is 76, then
    // CRLF, then 4, for 82 bytes in all.
    EXPECT_EQ(lines.size(), 82);
    EXPECT_EQ(lines.mid(76, 2), "\r\n");
    EXPECT_EQ(fromBase64Lines(lines), name);
}

TEST(RelayJson, MembersAreReadAsTheirRawText)
{
    const struct
    {
        const char* answer;
        const char* member;
        const char* raw; // nullptr: member absent
    } cases[] = {
        {R"({"result":0,"fee":2,"sid":"S2"})", "result", "0"},
        {R"({"result":0,"fee":2,"sid":"S2"})", "sid", R"("S2")"},
        {R"({"result":"0"})", "result", R"("0")"},
        {R"({"result":-0})", "result", "-0"},
        {R"({"result":0.0})", "result", "0.0"},
        {" \r\n{ \"a\" : [1, {\"b\":\"}\"}] , \"sid\" : \"S\\\"2\" }\n", "sid", R"("S\"2")"},
        {" { \"a\" : [1, {\"b\":\"}\"}] , \"sid\" : \"x\" }", "a", R"([1, {"b":"}"}])"},
        {R"({"r\u0065sult":0})", "result", "0"},
        {R"({"fee":1})", "result", nullptr},
    };
    for (const auto& c : cases) {
        // Braces and quotes inside strings must not end a member early, as the cases with "}" and
        // \" show.
        const auto m = rawMembers(c.answer);
        ASSERT_TRUE(m.has_value()) << c.answer;
        if (c.raw)
            EXPECT_EQ(m->value(QString::fromLatin1(c.member)), QByteArray(c.raw)) << c.answer;
        else
            EXPECT_FALSE(m->contains(QString::fromLatin1(c.member))) << c.answer;
    }
    // Text that is not a single complete object yields no value: plain words, an array, a number,
    // empty input, a missing closing brace, trailing text, or HTML.
    for (const char* notObject : {"OK", "[1,2]", "0", "", "{\"a\":1", "{\"a\":1}x", "<html>"})
        EXPECT_FALSE(rawMembers(notObject).has_value()) << notObject;
}

TEST(RelayJson, LoggedAnswersStayOnOneLineAndAreCut)
{
    // CR and LF become the two-character escapes, so one answer stays on one log line.
    EXPECT_EQ(loggableAnswer("a\r\nb"), u"a\\r\\nb"_s);
    const QString cut = loggableAnswer(QByteArray(10000, 'x'));
    // Only the first 4096 characters are kept, followed by the total byte count.
    EXPECT_TRUE(cut.startsWith(QString(4096, u'x') + u" …(10000 bytes)"_s));
}

// Each action has a path and a body. The keys appear in template order, then id as a string and
// aliasname last, and DeptId appears only in ActJHUpUser and ActJHNBWatermeter.
TEST(Uploads, BodiesOfTheSevenActions)
{
    const struct
    {
        const char16_t* action;
        const char* path;
        const char* body;
    } cases[] = {
        {u"Actuploadmiddle", "/wmdtservice/WMDTInfo", R"({"op":"0","optype":"3","id":"123","aliasname":"tarn_demo"})"},
        {u"Actuploadmiddle2", "/wmdtservice/WMDTInfoDT2",
         R"({"op":"0","optype":"3","id":"123","aliasname":"tarn_demo"})"},
        {u"ActJHMeterReadingRecord", "/wmjhservice/WMJHInfo",
         R"({"op":"0","optype":"3","id":"123","aliasname":"tarn_demo"})"},
        {u"ActJHUpUser", "/wmjhservice/WMJHInfo",
         R"({"op":"1","optype":"3","DeptId":"D-7","id":"123","aliasname":"tarn_demo"})"},
        {u"ActJHNBWatermeter", "/wmjhservice/WMJHInfo",
         R"({"op":"2","optype":"3","DeptId":"D-7","id":"123","aliasname":"tarn_demo"})"},
        {u"ActJHUserWatermeter", "/wmjhservice/WMJHInfo",
         R"({"op":"3","optype":"3","id":"123","aliasname":"tarn_demo"})"},
        {u"ActJHMeterDWater", "/wmjhservice/WMJHInfo",
         R"({"op":"4","optype":"3","uploaddate":"","id":"123","aliasname":"tarn_demo"})"},
    };
    // The table must list every action, so a newly added action makes this fail until it is listed
    // here.
    ASSERT_EQ(uploadActions().size(), std::size(cases));
    for (const auto& c : cases) {
        const UploadAction* a = findUploadAction(QStringView(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->path.toString(), QString::fromLatin1(c.path));
        // Every action is given the same department D-7, which only two of them use.
        EXPECT_EQ(uploadBody(uploadTemplate(*a, u"D-7"_s), 123, u"tarn_demo"_s), QByteArray(c.body));
    }
}

// id and aliasname already in the template are replaced and moved to the end. The input order id,
// op, aliasname, optype comes out as op, optype, id, aliasname.
TEST(Uploads, IdAndSchemaAlwaysCloseTheBody)
{
    nlohmann::ordered_json t;
    t["id"] = "9";
    t["op"] = "0";
    t["aliasname"] = "x";
    t["optype"] = "3";
    EXPECT_EQ(uploadBody(t, 5, u"tarn_a"_s), R"({"op":"0","optype":"3","id":"5","aliasname":"tarn_a"})");
    // Text the JSON must carry exactly: quotes, backslashes, CJK, emoji.
    const QString dept = u"东湖\"水务\\部门😀"_s;
    const QByteArray body = uploadBody(uploadTemplate(*findUploadAction(u"ActJHUpUser"), dept), 1, u"tarn_a"_s);
    // Only the quote and the backslash are escaped; CJK and the emoji stay raw UTF-8.
    EXPECT_EQ(body, QByteArray(R"({"op":"1","optype":"3","DeptId":")") + "东湖\\\"水务\\\\部门😀" +
                        R"(","id":"1","aliasname":"tarn_a"})");
}

TEST(Messaging, SmsBodiesAsTheRelayDecodesThem)
{
    // The name and the signature are sent as Base64, as base64Lines gives them. The phone numbers
    // go in an array, and the charge id and balance stay plain text.
    EXPECT_EQ(smsBody(u"13800138000"_s, u"张三"_s, u"A0001"_s, u"12.50"_s, u"水务公司"_s),
              R"({"SendStyle":"2","PhoneNo":["13800138000"],"Parameter0":["5byg5LiJ","A0001","12.50","5rC05Yqh5YWs5Y+4"]})");

    const struct
    {
        QString name, signature, balance;
    } cases[] = {
        {u"李四"_s, u"【东湖水务】"_s, u"-3.00"_s},
        {QString(20, QChar(u'水')), u"【东湖水务】"_s, u"0"_s},
        {u"O'Brien \"Jr\" \\ 😀"_s, QString(), u"1234.56"_s},
    };
    for (const auto& c : cases) {
        const QByteArray body = smsBody(u"13800138000"_s, c.name, u"C-1"_s, c.balance, c.signature);
        // A 20-character name gives 82 characters of Base64, and its CRLF must appear in the JSON
        // string as the escapes \r\n.
        if (c.name.size() == 20) {
            EXPECT_TRUE(body.contains("\\r\\n")) << "the line break lies inside the string";
        }
        // Decoding through nbdouble must give back every field unchanged, including an empty
        // signature.
        const nbdouble::SmsRequest r = nbdouble::decodeSms(body);
        ASSERT_TRUE(r.ok) << body.constData();
        EXPECT_EQ(r.phones, QList<QByteArray>{"13800138000"});
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.chargeId, u"C-1"_s);
        EXPECT_EQ(r.balance, c.balance);
        EXPECT_EQ(r.signature, c.signature);
    }
    EXPECT_EQ(accountBody(123, u"demo"_s), R"({"id":"123","companyalias":"demo"})");
}

TEST(Relays, UrlsNeedAnAddressThatNamesOnlyAHost)
{
    RelayConfig c;
    // A default RelayConfig has no address, and no URL is built without one.
    EXPECT_TRUE(uploadUrl(c, u"/wmdtservice/WMDTInfo").isEmpty());
    c.uploadAddress = u"10.0.0.5:8109"_s;
    EXPECT_EQ(uploadUrl(c, u"/wmdtservice/WMDTInfo"), u"http://10.0.0.5:8109/wmdtservice/WMDTInfo"_s);
    // An address with a path or query, user information, or a fragment names more than a host and
    // port, so it is refused.
    for (const QString& bad : {u"evil.example/x?"_s, u"user@host:1"_s, u"host:1#"_s})
    {
        c.uploadAddress = bad;
        EXPECT_TRUE(uploadUrl(c, u"/wmdtservice/WMDTInfo").isEmpty()) << bad.toStdString();
    }
    EXPECT_TRUE(relayUrl(QString(), kSmsPath).isEmpty());
    // The trailing slash of the base is not doubled when the path is added.
    EXPECT_EQ(relayUrl(u"https://sms.example:8443/"_s, kSmsPath),
              u"https://sms.example:8443/tarn_android_connect/smssendapp.php"_s);
    // ftp is refused; http and https addresses are accepted.
    EXPECT_TRUE(relayUrl(u"ftp://sms.example"_s, kSmsPath).isEmpty());
}
