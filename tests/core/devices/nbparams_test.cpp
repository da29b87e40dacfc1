/*
 * Checks how a parameter frame is built, stored and loaded. buildParamFrame turns an
 * NbParamSettings into a frame, or refuses and writes a reason. writeDefaultParamFrame and
 * readDefaultParamFrame keep a frame's hex text in an ini file, and loadParamFrame turns that text
 * back into settings. The tests compare whole frames in spaced hex, walk the section layout, match
 * each refusal's reason, and send a frame through the ini file and back. Every case starts from a
 * default NbParamSettings, so only the fields its lambda sets differ from the default frame.
 */
#include "devices/nbparams.h"
#include "devtest.h"
#include "shell/inifile.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// Uppercase hex with one space between bytes, the same form the expected vectors use, so a
// mismatch shows up byte by byte in the failure output.
QString spaced(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// Puts both outcomes into one string, so one comparison checks either. On success it is the spaced
// frame; on refusal it is "refused: " followed by the reason the builder wrote into why.
QString built(const NbParamSettings& s)
{
    QString why;
    const auto f = buildParamFrame(s, &why);
    return f ? spaced(*f) : u"refused: "_s + why;
}

// Gives unspaced uppercase hex, the text form passed to the ini file and the loader. It
// dereferences the builder's result directly, so it is only called with settings that build.
QString hexOf(const NbParamSettings& s)
{
    return QString::fromLatin1(buildParamFrame(s)->toHex().toUpper());
}

// One table row: a label printed on failure, a lambda that changes fresh default settings, and the
// expected text. In the vectors test that text is a whole spaced frame; in the refusal test it is
// a fragment of the refusal reason.
struct ParamCase
{
    const char* what;
    std::function<void(NbParamSettings&)> set;
    const char* expected;
};

} // namespace

TEST(NbParams, FramesMatchTheVectors)
{
    const ParamCase cases[] = {
        {"no section, long address", [](NbParamSettings& s) { s.address = u"1234567890AB"_s; },
         "68 03 18 AB 90 78 56 34 12 00 00 00 00 FF 16"},
        {"no section, default address", [](NbParamSettings&) {},
         "68 03 18 00 CC 00 CC 00 00 00 00 00 00 FF 16"},
        {"new address above 200",
         [](NbParamSettings& s) {
             s.newIpOn = true;
             s.newIp = u"203.0.113.7"_s;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0A 00 82 07 00 CB 00 71 07 33 16 01 E9 16"},
        {"new address 192.168.1.1",
         [](NbParamSettings& s) {
             s.newIpOn = true;
             s.newIp = u"192.168.1.1"_s;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0A 00 82 07 00 C0 A8 01 01 33 16 00 C3 16"},
        {"heartbeat and reverse style",
         [](NbParamSettings& s) {
             s.heartbeatOn = true;
             s.heartbeat = u"60"_s;
             s.reverseStyle = true;
             s.reverseIndex = 2;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0C 00 80 04 00 3C 00 00 00 9D 02 00 FF 04 9D 16"},
        {"reading configuration",
         [](NbParamSettings& s) {
             s.readCfg = true;
             s.readLines = {1, 0, 1, 0};
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0B 00 86 08 00 05 10 01 04 01 00 01 00 55 16"},
        {"BCD time 25 and line 12",
         [](NbParamSettings& s) {
             s.readCfg = true;
             s.readTime = 25;
             s.uploadStyle = 0;
             s.readLines = {12};
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 08 00 86 05 00 05 25 00 01 12 37 16"},
        {"valve maintenance",
         [](NbParamSettings& s) {
             s.valveFix = true;
             s.valveEntries = {{1, 2, 0}, {28, 59, 30}};
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0A 00 8A 07 00 02 01 02 00 28 59 30 B8 16"},
        {"alert flags without reverse style",
         [](NbParamSettings& s) {
             s.alertUp = true;
             s.alertAbnormal = true;
             s.alertOverLimitClose = true;
             s.alertMagnetic = true;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 05 00 9D 02 00 13 FF 4E 16"},
        {"init data with a rate that is not a number and a bad offset",
         [](NbParamSettings& s) {
             // Neither the non-numeric rate nor the bad offset is refused: the frame is still
             // built, unlike a rate of 300 in the refusal test.
             s.initData = true;
             s.rate = u"x"_s;
             s.offset = u"abc"_s;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 10 00 8B 0D 00 80 00 00 00 80 03 00 00 00 00 00 00 00 64 16"},
        {"switch: only swing and open have codes",
         [](NbParamSettings& s) {
             s.switchOn = true;
             // A choice outside the two coded ones still gives a switch section, not a refusal.
             s.switchChoice = 4;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 04 00 87 01 00 00 77 16"},
        {"pass-through with commas",
         [](NbParamSettings& s) {
             s.pass = true;
             s.passText = u"01,02,FF"_s;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 06 00 99 03 00 01 02 FF 61 16"},
        {"address part that is not a number gives 0",
         [](NbParamSettings& s) {
             s.newIpOn = true;
             s.newIp = u"10.x.0.1"_s;
         },
         "68 03 18 00 CC 00 CC 00 00 00 00 0A 00 82 07 00 0A 00 00 01 33 16 00 22 16"},
    };
    for (const ParamCase& c : cases) {
        // Fresh defaults for each case keep one case's fields from leaking into the next.
        NbParamSettings s;
        c.set(s);
        EXPECT_EQ(built(s), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(NbParams, SectionsKeepTheirOrderAndLengths)
{
    NbParamSettings s;
    // Turns on every section at once, so the walk below sees each section code in its fixed place.
    s.initData = s.pressParam = s.readCfg = s.valveFix = s.switchOn = s.heartbeatOn = s.newIpOn = s.pass =
        s.alertUp = true;
    s.newIp = u"1.2.3.4"_s;
    s.passText = u"AA"_s;
    const QByteArray f = *buildParamFrame(s);
    // S, the byte count of all sections, is stored low byte first at offsets 11 and 12.
    const int S = quint8(f[11]) | (quint8(f[12]) << 8);
    // Thirteen bytes come before the sections and two after them. With the lengths expected below,
    // S = 61 data bytes + 9 × 3 = 88, so the frame is 103 bytes.
    ASSERT_EQ(f.size(), 15 + S);
    QList<int> codes, lengths;
    // Each section is a code byte, a length byte, one more byte, then length data bytes, so the
    // next one starts 3 + length further on. A wrong length byte would throw the walk off and the
    // code list would not match.
    for (int pos = 13; pos < 13 + S; pos += 3 + quint8(f[pos + 1])) {
        codes << quint8(f[pos]);
        lengths << quint8(f[pos + 1]);
    }
    EXPECT_EQ(codes, (QList<int>{0x8B, 0x94, 0x86, 0x8A, 0x87, 0x80, 0x82, 0x99, 0x9D}));
    EXPECT_EQ(lengths, (QList<int>{13, 28, 4, 1, 1, 4, 7, 1, 2}));
}

TEST(NbParams, RefusesWhatTheMeterCannotTake)
{
    // The expected texts are fragments of the refusal reason and are matched with contains, not
    // equality.
    const ParamCase cases[] = {
        {"five reading lines",
         [](NbParamSettings& s) {
             s.readCfg = true;
             // Four reading lines are the most accepted; the vectors test builds four.
             s.readLines = {1, 1, 1, 1, 1};
         },
         "上报时段最多4行"},
        {"five valve entries",
         [](NbParamSettings& s) {
             s.valveFix = true;
             // Five default-constructed entries: the count alone is refused, whatever the values.
             s.valveEntries = QList<ValveFixEntry>(5);
         },
         "阀门维护最多4条"},
        {"BCD above 99",
         [](NbParamSettings& s) {
             s.readCfg = true;
             // The reading time is written as two BCD digits, so 25 is accepted and 100 is
             // refused.
             s.readTime = 100;
         },
         "抄表时间超出范围"},
        {"negative BCD",
         [](NbParamSettings& s) {
             s.valveFix = true;
             s.valveEntries = {{-1, 0, 0}};
         },
         "日超出范围"},
        {"address part above 255",
         [](NbParamSettings& s) {
             s.newIpOn = true;
             s.newIp = u"256.1.1.1"_s;
         },
         "IP地址不正确"},
        {"pass-through not hexadecimal",
         [](NbParamSettings& s) {
             s.pass = true;
             s.passText = u"0G"_s;
         },
         "透传内容必须是十六进制"},
        {"pass-through odd digit",
         [](NbParamSettings& s) {
             s.pass = true;
             // An odd number of digits gets the same reason as a non-hexadecimal digit.
             s.passText = u"ABC"_s;
         },
         "透传内容必须是十六进制"},
        {"address not hexadecimal", [](NbParamSettings& s) { s.address = u"CC00XX00"_s; }, "水表地址"},
        {"address of 17 digits", [](NbParamSettings& s) { s.address = u"11111111111111111"_s; }, "水表地址"},
        {"rate above a byte",
         [](NbParamSettings& s) {
             s.initData = true;
             s.rate = u"300"_s;
         },
         "倍率"},
        {"frame above 256 bytes",
         [](NbParamSettings& s) {
             s.initData = s.pressParam = s.pass = true;
             // 400 digits make 200 bytes. Worked: 15 + (3 + 13) + (3 + 28) + (3 + 200) = 265,
             // above the 256-byte limit.
             s.passText = QString(400, u'A');
         },
         "超过256字节"},
    };
    for (const ParamCase& c : cases) {
        NbParamSettings s;
        c.set(s);
        // fromUtf8 is needed because the fragments are not Latin-1, and the full built text is
        // printed on failure.
        EXPECT_TRUE(built(s).contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << built(s).toStdString();
    }
    // 200 pass-through bytes are taken and the rest left: the frame still fits.
    NbParamSettings s;
    s.pass = true;
    // 500 digits would make 250 bytes; only 200 are kept, so 15 + 3 + 200 = 218 stays within 256.
    s.passText = QString(500, u'A');
    EXPECT_EQ(buildParamFrame(s)->size(), 15 + 3 + 200);
}

TEST(NbParams, DefaultRoundTripRestoresTheLoaderSections)
{
    NbParamSettings sent;
    sent.initData = true;
    sent.rate = u"10"_s;
    sent.offset = u"-25"_s;
    sent.alarmFlow = u"9"_s; // not restored
    sent.readCfg = true;
    sent.readStyle = 2;
    sent.readTime = 25;
    sent.uploadStyle = 0;
    sent.readLines = {12, 3};
    sent.valveFix = true;
    sent.valveEntries = {{5, 6, 7}};
    sent.heartbeatOn = true;
    sent.heartbeat = u"1440"_s;
    sent.newIpOn = true;
    sent.newIp = u"203.0.113.7"_s;

    // The frame text is saved to a real file and read back through a fresh IniFile, so the check
    // covers the text stored on disk, not only in memory.
    QTemporaryDir dir;
    IniFile ini;
    writeDefaultParamFrame(ini, hexOf(sent));
    ASSERT_TRUE(ini.saveAs(dir.filePath(u"base.cfg"_s)));
    const QString text = readDefaultParamFrame(IniFile(dir.filePath(u"base.cfg"_s)));
    EXPECT_EQ(text, hexOf(sent));

    NbParamSettings got;
    // Besides filling the fields, the loader turns on the flag of each section it restored.
    ASSERT_TRUE(loadParamFrame(text, got));
    EXPECT_TRUE(got.initData && got.readCfg && got.valveFix && got.heartbeatOn && got.newIpOn);
    EXPECT_EQ(got.rate, u"10"_s);
    EXPECT_EQ(got.offset, u"-25"_s);
    // The loaded alarm flow is "3", not the "9" that was sent, which is why the sent value is
    // copied back before the rebuild.
    EXPECT_EQ(got.alarmFlow, u"3"_s);
    EXPECT_EQ(got.readStyle, 2);
    EXPECT_EQ(got.readTime, 25);
    EXPECT_EQ(got.uploadStyle, 0);
    EXPECT_EQ(got.readLines, (QList<int>{12, 3}));
    EXPECT_EQ(got.valveEntries, (QList<ValveFixEntry>{{5, 6, 7}}));
    EXPECT_EQ(got.heartbeat, u"1440"_s);
    EXPECT_EQ(got.newIp, u"203.0.113.7"_s);
    // Built again, the restored fields give the same frame (the alarm flow is not restored).
    got.alarmFlow = sent.alarmFlow;
    EXPECT_EQ(hexOf(got), hexOf(sent));
}

TEST(NbParams, LoaderRefusesBadDefaultsAndStopsAtUnrestoredSections)
{
    // A marker value: a refused text must leave heartbeat at "7" and heartbeatOn off. This shows
    // the loader writes nothing until it has accepted the whole text.
    NbParamSettings marked;
    marked.heartbeat = u"7"_s;
    NbParamSettings one;
    one.heartbeatOn = true;
    one.heartbeat = u"60"_s;
    const QByteArray good = *buildParamFrame(one);
    // Copies the good frame, changes one byte and returns it as hex, so each refused case differs
    // from an accepted frame at exactly one spot.
    auto changed = [&](int pos, int value) {
        QByteArray b = good;
        b[pos] = char(value);
        return QString::fromLatin1(b.toHex());
    };
    const struct
    {
        const char* what;
        QString text;
    } refused[] = {
        {"bad check byte", changed(int(good.size()) - 2, quint8(good[good.size() - 2]) ^ 1)},
        {"closing byte", changed(int(good.size()) - 1, 0x17)},
        {"wrong first byte", changed(0, 0x69)},
        {"second byte above 15", changed(1, 0x10)},
        {"three address bytes", changed(2, 0x13)},
        {"S = 0", QString::fromLatin1(buildParamFrame(NbParamSettings())->toHex())},
        {"too short", QString::fromLatin1(good.left(good.size() - 1).toHex())},
        {"not hexadecimal", u"68ZZ"_s},
    };
    for (const auto& c : refused) {
        NbParamSettings s = marked;
        EXPECT_FALSE(loadParamFrame(c.text, s)) << c.what;
        EXPECT_EQ(s.heartbeat, u"7"_s) << c.what;
        EXPECT_FALSE(s.heartbeatOn) << c.what;
    }
    // The unchanged text loads, so each case above fails only because of its one change.
    ASSERT_TRUE(loadParamFrame(QString::fromLatin1(good.toHex()), marked));

    // A first section 0x99 or 0x9D restores nothing; after a known section it ends the walk there.
    NbParamSettings passFirst;
    passFirst.pass = true;
    passFirst.passText = u"0102"_s;
    NbParamSettings onlyFlags;
    onlyFlags.reverseStyle = true;
    // A frame holding only a pass-through section or only flags still loads, but changes nothing.
    for (const NbParamSettings& frame : {passFirst, onlyFlags}) {
        NbParamSettings s;
        s.heartbeat = u"7"_s;
        EXPECT_TRUE(loadParamFrame(hexOf(frame), s));
        EXPECT_FALSE(s.pass || s.reverseStyle || s.heartbeatOn);
        EXPECT_EQ(s.heartbeat, u"7"_s);
    }
    // Sections are laid out with 0x80 before 0x9D, so the heartbeat section comes first and is
    // restored, and the walk then stops at the flags. flagsFirst leaves heartbeat empty, its frame
    // loads as "0" over the marker's "7", and alertUp stays off.
    NbParamSettings flagsFirst;
    flagsFirst.alertUp = true;
    flagsFirst.heartbeatOn = true;
    NbParamSettings s = marked;
    EXPECT_TRUE(loadParamFrame(hexOf(flagsFirst), s));
    EXPECT_TRUE(s.heartbeatOn);
    EXPECT_EQ(s.heartbeat, u"0"_s);
    EXPECT_FALSE(s.alertUp);
}
