// The parameters window's settings file: what "确定" writes into base.cfg,
// what the window shows for missing keys, and the about text.
#include "admin/params.h"
#include "shell/inifile.h"
#include "shell/settings.h"
#include "support/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds the path of base.cfg inside the temporary directory; readParams and saveParams take only
// the directory, so this is how the test reaches the file they read and write.
QString baseCfg(const QTemporaryDir& dir)
{
    return QDir(dir.path()).filePath(u"base.cfg"_s);
}

// Writes the bytes as given, with no text conversion, so the CRLF line ends and the UTF-8 Chinese
// text reach the file unchanged. An ASSERT inside a void helper returns only from the helper, so a
// failed open shows up again later as failed checks on the content.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The temporary directory has no base.cfg, so every field must come from the window's defaults,
// except the server, which is the address passed to readParams.
TEST(ParamSettings, MissingKeysShowTheWindowsDefaults)
{
    QTemporaryDir dir;
    // The second argument fills the server field when the file gives none; the later test passes "
    // " here and expects the file's port to survive.
    const admin::ParamForm f = admin::readParams(dir.path(), u"10.0.0.5"_s);
    EXPECT_EQ(f.server, u"10.0.0.5"_s);
    EXPECT_EQ(f.port, u"3306"_s);
    EXPECT_EQ(f.maxReadCount, u"50"_s);
    EXPECT_EQ(f.fontSize, 12);
    EXPECT_EQ(f.areaBits, 15);
    EXPECT_EQ(f.printCount, 1);
    EXPECT_TRUE(f.directSend);
    EXPECT_FALSE(f.imeSwitch);
    // TotalColor 0xFF0000 is a Windows colour: blue.
    EXPECT_EQ(f.totalColorRgb, 0x0000FF);
}

// Fills base.cfg, reads it into the form, changes the form, saves it, then checks three things
// agree: the file itself, what readBaseSettings makes of it, and a second readParams.
TEST(ParamSettings, OkWritesWhatTheFormHolds)
{
    QTemporaryDir dir;
    // Twelve entries: "10" and "11" must come after "9", as the file has them.
    QByteArray text = "[baserec]\r\nsystemtitle=水务\r\nFontSize=9\r\n[exmeterreason]\r\n";
    for (int i = 0; i < 12; ++i) text += QByteArray::number(i) + "=原因" + QByteArray::number(i) + "\r\n";
    writeFile(baseCfg(dir), text);
    admin::ParamForm f = admin::readParams(dir.path(), u"db.example"_s);
    EXPECT_EQ(f.fontSize, 9);
    ASSERT_EQ(f.exchangeReasons.size(), 12);
    EXPECT_EQ(f.exchangeReasons[10], u"原因10"_s);

    f.server = u"  db2.example "_s;
    f.port = u"33o6"_s;          // not a number: 3306
    f.maxReadCount = u"lots"_s;  // not a number: 50
    f.areaBits = 0;              // every box unticked
    // 0x123456 is written to TotalColor as 0x563412, with the first and third bytes swapped, the
    // same swap that turns the default 0xFF0000 into 0x0000FF.
    f.totalColorRgb = 0x123456;
    f.exchangeReasons = {u"换表"_s, u"坏表"_s};
    f.fixReasons = {u"调整"_s};
    f.imeSwitch = true;
    RecordingNotifier n;
    // The save succeeds and the notifier gets exactly one message, the notice that the program
    // must restart for the settings to take effect.
    ASSERT_TRUE(admin::saveParams(nullptr, n, dir.path(), f));
    EXPECT_EQ(n.messages, QStringList{u"生效要重启程序!"_s});

    // The file is read back through IniFile, not readParams, so these checks see the keys as
    // written.
    const IniFile ini(baseCfg(dir));
    EXPECT_EQ(ini.value(u"baserec"_s, u"ipaddr"_s), u"db2.example"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"port"_s), u"3306"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"globalmaxreadcount"_s), u"50"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"areadiscontent"_s), u"0"_s);
    EXPECT_EQ(ini.intValue(u"baserec"_s, u"TotalColor"_s, 0), 0x563412);
    EXPECT_TRUE(ini.boolValue(u"baserec"_s, u"Isimeswitch"_s, false));
    // systemtitle is not in the form but survives the save: keys the form does not carry are kept
    // in base.cfg.
    EXPECT_EQ(ini.value(u"baserec"_s, u"systemtitle"_s), u"水务"_s);
    // The section held twelve keys before and holds only 0 and 1 after, so the reason list
    // replaces the section rather than merging into it.
    EXPECT_EQ(ini.keys(u"exmeterreason"_s), (QStringList{u"0"_s, u"1"_s}));
    EXPECT_EQ(readcfgsection(dir.path(), u"exmeterreason"_s), (QStringList{u"换表"_s, u"坏表"_s}));
    // The form's fixReasons are saved to the fixOriginals section.
    EXPECT_EQ(readcfgsection(dir.path(), u"fixOriginals"_s), QStringList{u"调整"_s});
    // What the start-up then reads.
    const BaseSettings s = readBaseSettings(ini);
    // The start-up reader takes the written 0 as gareadiscontent, with no default in its place.
    EXPECT_EQ(s.gareadiscontent, 0);
    EXPECT_EQ(tcolorToRgb(s.gtotalcolor), 0x123456);
    // And the window shows it back the same.
    const admin::ParamForm again = admin::readParams(dir.path(), u"x"_s);
    EXPECT_EQ(again.totalColorRgb, 0x123456);
    EXPECT_EQ(again.areaBits, 0);
}

// " " counts as an empty server, so the save is refused with a message and the file keeps port
// 3307 rather than the form's 1.
TEST(ParamSettings, AnEmptyServerSavesNothing)
{
    QTemporaryDir dir;
    writeFile(baseCfg(dir), "[baserec]\r\nport=3307\r\n");
    admin::ParamForm f = admin::readParams(dir.path(), u" "_s);
    f.port = u"1"_s;
    RecordingNotifier n;
    EXPECT_FALSE(admin::saveParams(nullptr, n, dir.path(), f));
    EXPECT_EQ(n.messages, QStringList{u"服务器地址不能为空，设置未保存！"_s});
    EXPECT_EQ(IniFile(baseCfg(dir)).value(u"baserec"_s, u"port"_s), u"3307"_s);
}

// rgbToTcolor swaps the red and blue bytes, and tcolorToRgb undoes it, so the round trip returns
// the input.
TEST(ParamSettings, ColourConvertsBothWays)
{
    EXPECT_EQ(rgbToTcolor(0xFF0000), 0x0000FF);
    EXPECT_EQ(tcolorToRgb(rgbToTcolor(0xA6CAF0)), 0xA6CAF0);
}

TEST(About, CaptionAndVersion)
{
    EXPECT_EQ(admin::aboutCaption(), u"关于:NB水表"_s);
    EXPECT_TRUE(admin::aboutVersionText().startsWith(u"Remote Meter reading "_s));
    // Three dots means the version text ends in a four-part version.
    EXPECT_EQ(admin::aboutVersionText().count(u'.'), 3);
    // Missing parts are padded with 0, parts beyond the fourth are dropped, and an empty string
    // gives 0.0.0.0.
    EXPECT_EQ(admin::fourPartVersion(u"0.1"_s), u"0.1.0.0"_s);
    EXPECT_EQ(admin::fourPartVersion(u"2.3.4.5.6"_s), u"2.3.4.5"_s);
    EXPECT_EQ(admin::fourPartVersion(u""_s), u"0.0.0.0"_s);
}

} // namespace
