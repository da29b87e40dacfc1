/*
 * Tests the reading and writing of the startup files: base.cfg and tarnmonbase.cfg for general and
 * serial settings, install.cfg for keys, server profiles and database limits, and the encoded
 * login.dll. readStartupSettings gathers all of them from one directory into StartupSettings,
 * falling back to a default for each bad value and setting loginError when login.dll cannot be
 * read. chooseServerProfile derives ports, hosts and an API key from the server name. The writers
 * are checked by reading their output back, and the last test carries the values into a TDM_TWO
 * session through applyStartupSettings.
 */
#include "exchange/sheetfiles.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on with
    // whatever the file holds.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Whenever login.dll could not be read, every value derived from it stays empty and gisprepayment
// stays 0.
void expectNoLoginValues(const StartupSettings& s)
{
    EXPECT_FALSE(s.loginError.isEmpty());
    EXPECT_TRUE(s.ipaddr.isEmpty());
    EXPECT_TRUE(s.loginpassword.isEmpty());
    EXPECT_TRUE(s.gSupportUploadMiddleIPPORT.isEmpty());
    EXPECT_FALSE(s.profileChosen);
    EXPECT_TRUE(s.strport.isEmpty());
    EXPECT_TRUE(s.gnbiotdomain.isEmpty());
    EXPECT_EQ(s.gisprepayment, 0);
}

} // namespace

TEST(Settings, EmptyDirectoryGivesDefaults)
{
    QTemporaryDir dir;
    const StartupSettings s = readStartupSettings(dir.path());
    EXPECT_EQ(s.globalmaxreadcount, 50);
    EXPECT_EQ(s.gsystemtitle, u"远程抄表系统"_s);
    EXPECT_EQ(s.gprintcount, 1);
    EXPECT_EQ(s.fontSize, 10);
    EXPECT_EQ(s.gareadiscontent, 15);
    EXPECT_EQ(s.gtotalcolor, 16711680);
    EXPECT_EQ(s.directPrintIndex, 3);
    EXPECT_TRUE(s.gIsDirectSendCmd);
    EXPECT_FALSE(s.isImeSwitch);
    EXPECT_TRUE(s.detailDisplay);
    EXPECT_EQ(s.basePort, 3306);
    EXPECT_EQ(s.csvEncoding, u"GB18030"_s);
    EXPECT_EQ(s.largeChargeYuan, 10000);
    EXPECT_EQ(s.serial.mCommName, u"com1"_s);
    EXPECT_EQ(s.serial.mBaudRate, u"115200"_s);
    EXPECT_EQ(s.serial.mParity, u"None"_s);
    EXPECT_TRUE(s.install.warnings.isEmpty());
    expectNoLoginValues(s); // login.dll is missing
}

TEST(Settings, BaseCfgFromAWindowsWorkstation)
{
    QTemporaryDir dir;
    // base.cfg is encoded as GB18030, uses CRLF and mixed-case key names, and each value is still
    // found. The comma inside systemtitle is kept as part of the value.
    QStringEncoder gbk("GB18030");
    writeFile(dir.filePath(u"base.cfg"_s),
              gbk.encode(
                  u"[BaseRec]\r\nGLOBALMAXREADCOUNT=200\r\nsystemtitle=自来水公司, 抄表\r\nTotalColor=255\r\n"
                  "printcounts=2\r\nfontsize=12\r\nIsDirectSendCmd=0\r\nIsimeswitch=1\r\n"
                  "autosavepass=3\r\nDETAIL_DISPLAY=0\r\nistitlecompany=1\r\nlocationtype=2\r\n"
                  "CsvEncoding=UTF-8\r\n"_s));
    writeFile(
        dir.filePath(u"tarnmonbase.cfg"_s),
        "[baserec]\r\nCommName=ttyUSB0\r\nBaudRate=9600\r\nDataSize=_7\r\nStopBits=_2\r\nParity=Odd\r\n");
    const StartupSettings s = readStartupSettings(dir.path());
    EXPECT_EQ(s.globalmaxreadcount, 200);
    EXPECT_EQ(s.gsystemtitle, u"自来水公司, 抄表"_s);
    EXPECT_EQ(s.gtotalcolor, 255);
    // In that layout 255 is pure red, so it comes out as 0xFF0000 in RGB.
    EXPECT_EQ(tcolorToRgb(s.gtotalcolor), 0xFF0000); // stored colours are 0x00BBGGRR
    EXPECT_EQ(s.gprintcount, 2);
    EXPECT_EQ(s.fontSize, 12);
    EXPECT_FALSE(s.gIsDirectSendCmd);
    EXPECT_TRUE(s.isImeSwitch);
    EXPECT_EQ(s.autosavepass, 3);
    EXPECT_FALSE(s.detailDisplay);
    EXPECT_EQ(s.gistitlecompany, 1);
    EXPECT_EQ(s.glocationtype, 2);
    EXPECT_EQ(s.csvEncoding, u"UTF-8"_s);
    EXPECT_EQ(s.serial.mCommName, u"ttyUSB0"_s);
    EXPECT_EQ(s.serial.mDataSize, u"_7"_s);

    // A page size of 0 would never load a row.
    IniFile zero;
    // Invalid values are replaced by the defaults: 0 rows becomes 50, and a font size of -1
    // becomes 10.
    zero.parse(u"[baserec]\nglobalmaxreadcount=0\nFontSize=-1\n"_s);
    EXPECT_EQ(readBaseSettings(zero).globalmaxreadcount, 50);
    EXPECT_EQ(readBaseSettings(zero).fontSize, 10);
}

TEST(Settings, LoginDllAndServerProfiles)
{
    QTemporaryDir dir;
    const InstallSettings install;
    const QString login = dir.filePath(u"login.dll"_s);

    // Unknown server: profile E whatever nbiotdomain/nbiotdir say.
    ASSERT_TRUE(writeLoginDll(login, u"10.1.2.3"_s, u"tarn_client"_s, u"p@ss;w=rd"_s, install));
    {
        IniFile f(login);
        // These nbiotdomain and nbiotdir values are ignored: under profile E both are derived from
        // the server address and port, as the checks below show.
        f.setValue(u"loginrec"_s, u"nbiotdomain"_s, u"other.example"_s);
        f.setValue(u"loginrec"_s, u"nbiotdir"_s, u":1/x"_s);
        f.setBool(u"baserec"_s, u"IsSupportSyncBalanceDate"_s, true);
        ASSERT_TRUE(f.save());
    }
    // The password holds ';' and '=', characters that matter to the INI syntax, yet it reads back
    // unchanged.
    StartupSettings s = readStartupSettings(dir.path());
    EXPECT_TRUE(s.loginError.isEmpty());
    EXPECT_EQ(s.ipaddr, u"10.1.2.3"_s);
    EXPECT_EQ(s.loginuser, u"tarn_client"_s);
    EXPECT_EQ(s.loginpassword, u"p@ss;w=rd"_s);
    EXPECT_TRUE(s.gIsSupportSyncBalanceDate);
    // No relay is named in the program: without one configured there is none.
    EXPECT_TRUE(s.gSupportUploadMiddleIPPORT.isEmpty());
    // An unknown server gives profile E: port 3308, the server itself as AEP host on port 8091,
    // and the fourth API key.
    EXPECT_EQ(s.profile, u'E');
    EXPECT_EQ(s.strport, u"3308"_s);
    EXPECT_EQ(s.AepHost, u"10.1.2.3"_s);
    EXPECT_EQ(s.AepPort, u"8091"_s);
    EXPECT_EQ(s.apiKey, install.apiKeys[3]);
    EXPECT_EQ(s.gnbiotdomain, u"10.1.2.3"_s);
    EXPECT_EQ(s.gnbiotdir, u":8091/KZ_01"_s);
    // A readable login.dll sets gisprepayment to 1; expectNoLoginValues expects 0 when the file
    // cannot be read.
    EXPECT_EQ(s.gisprepayment, 1);
    // Nothing in the file is readable as such.
    QFile raw(login);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("10.1.2.3"));
    EXPECT_FALSE(bytes.contains("p@ss"));

    struct Case
    {
        const char16_t* server;
        QChar profile;
        const char16_t* port;
        const char16_t* aepHost;
        const char16_t* aepPort;
        int apiKey;
    };
    // Hosts match exactly and case-sensitively, so NB1 in capitals falls through to E, and an
    // empty name gives E too. API key indexes run A 0, B and C 1, D 2, E 3. In every profile
    // gnbiotdir is ':' plus the AEP port plus /KZ_01, for example ":8109/KZ_01" under B.
    const Case cases[] = {
        {u"192.0.2.11", u'A', u"3306", u"aep1.example-water.cn", u"8091", 0},
        {u"nb1.example-water.cn", u'A', u"3306", u"aep1.example-water.cn", u"8091", 0},
        {u"192.0.2.21", u'B', u"3308", u"192.0.2.21", u"8109", 1},
        {u"nb3.example-water.cn", u'C', u"3308", u"192.0.2.31", u"8109", 1},
        {u"192.0.2.42", u'D', u"3308", u"nb4.example-water.cn", u"8091", 2},
        {u"NB1.example-water.cn", u'E', u"3308", u"NB1.example-water.cn", u"8091", 3}, // case-sensitive
        {u"", u'E', u"3308", u"", u"8091", 3},
    };
    for (const Case& c : cases) {
        const ServerProfile p = chooseServerProfile(QString::fromUtf16(c.server), install);
        EXPECT_EQ(p.name, c.profile) << QString::fromUtf16(c.server).toStdString();
        EXPECT_EQ(p.strport, QString::fromUtf16(c.port));
        EXPECT_EQ(p.AepHost, QString::fromUtf16(c.aepHost));
        EXPECT_EQ(p.AepPort, QString::fromUtf16(c.aepPort));
        EXPECT_EQ(p.gnbiotdomain, p.AepHost);
        EXPECT_EQ(p.gnbiotdir, u":"_s + p.AepPort + u"/KZ_01"_s);
        EXPECT_EQ(p.apiKey, install.apiKeys[c.apiKey]);
        EXPECT_EQ(p.apiKey.size(), 36);
        EXPECT_TRUE(p.apiKey.startsWith(u"api-key:"_s));
    }
}

TEST(Settings, MissingOrCorruptLoginDll)
{
    const InstallSettings install;
    // good is "x" put through cryptstr with the install login key and then through maskhex with
    // the install mask. It is a field that decodes, so the last case can hold valid A3 and A1 and
    // fail only on A2.
    const QString good = maskhex(cryptstr(u"x"_s, install.loginKey, true, {}), install.mask);
    struct Case
    {
        const char* name;
        QByteArray content;
        const char16_t* mentions;
    };
    // Each case expects loginError to name the field that failed; an empty file names A3.
    const Case cases[] = {
        {"empty file", "", u"A3"},
        {"empty A3", "[loginrec]\r\nA3=\r\n", u"A3"},
        {"A3 not hex", "[loginrec]\r\nA3=not hex\r\n", u"A3"},
        {"A2 not hex", "[loginrec]\r\nA3=" + good.toLatin1() + "\r\nA1=" + good.toLatin1() + "\r\nA2=ZZ\r\n",
         u"A2"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"login.dll"_s), c.content);
        const StartupSettings s = readStartupSettings(dir.path());
        SCOPED_TRACE(c.name);
        expectNoLoginValues(s);
        EXPECT_TRUE(s.loginError.contains(QString::fromUtf16(c.mentions)));
        EXPECT_EQ(s.globalmaxreadcount, 50); // the rest still read
    }
}

TEST(Settings, InstallCfgOverridesAndRejects)
{
    QTemporaryDir dir;
    // Five values here are invalid: an empty PasswordKey, the MaskTable 0102, a port containing
    // the letter o, the Filler ABCDEFG, and a read timeout of 0. Each falls back to its default
    // with one warning, while LoginKey, LongReadTimeoutS and the trimmed CaFile are taken as
    // given.
    writeFile(dir.filePath(u"install.cfg"_s),
              "[cipher]\r\nLoginKey=abc1234\r\nPasswordKey=\r\nMaskTable=0102\r\n"
              "[profileA]\r\nHosts=db.example.org, 198.51.100.7\r\nAepHost=relay.example.org\r\n"
              "[profileE]\r\nMysqlPort=33o6\r\n[nfc]\r\nFiller=ABCDEFG\r\n"
              "[apikeys]\r\nKey1=api-key:AAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
              "[database]\r\nReadTimeoutS=0\r\nLongReadTimeoutS=900\r\nCaFile= ca/db.pem \r\n");
    const InstallSettings s = readInstallSettings(dir.path());
    const InstallSettings def;
    EXPECT_EQ(s.loginKey, u"abc1234"_s);
    EXPECT_EQ(s.passwordKey, def.passwordKey);
    EXPECT_EQ(s.mask, def.mask);
    EXPECT_EQ(s.profileEMysqlPort, u"3308"_s);
    EXPECT_EQ(s.nfcFiller, def.nfcFiller);
    EXPECT_EQ(s.dbReadTimeoutS, def.dbReadTimeoutS);
    EXPECT_EQ(def.dbReadTimeoutS, 30);
    EXPECT_EQ(s.dbLongReadTimeoutS, 900);
    EXPECT_EQ(s.dbCaFile, u"ca/db.pem"_s);
    EXPECT_EQ(s.warnings.size(), 5); // PasswordKey, MaskTable, MysqlPort, Filler, ReadTimeoutS
    // No warning quotes the LoginKey value.
    for (const QString& w : s.warnings)
        EXPECT_FALSE(w.contains(u"abc1234"_s));
    // The second host of the comma-separated Hosts list, with its space trimmed, selects profile
    // A. The profile then takes its AEP host from the file and its API key from Key1.
    const ServerProfile p = chooseServerProfile(u"198.51.100.7"_s, s);
    EXPECT_EQ(p.name, u'A');
    EXPECT_EQ(p.AepHost, u"relay.example.org"_s);
    EXPECT_EQ(p.apiKey, u"api-key:AAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s);

    // The keys of install.cfg are the ones login.dll is written and read with.
    ASSERT_TRUE(writeLoginDll(dir.filePath(u"login.dll"_s), u"db.example.org"_s, u"u"_s, u"pw"_s, s));
    const StartupSettings st = readStartupSettings(dir.path());
    EXPECT_EQ(st.ipaddr, u"db.example.org"_s);
    EXPECT_EQ(st.profile, u'A');
    // Read with the default keys, the same file does not give back the host, so a file must be
    // read with the same keys it was written with.
    const LoginDll withDefaults = readLoginDll(dir.filePath(u"login.dll"_s), def);
    EXPECT_NE(withDefaults.ipaddr, u"db.example.org"_s);

    // A template written from the defaults reads back as the defaults.
    IniFile t;
    // Writing the defaults and reading them back gives no warnings, so every default passes the
    // reader's own checks.
    writeInstallSettings(t, def);
    const InstallSettings back = readInstallSettings(t);
    EXPECT_TRUE(back.warnings.isEmpty());
    EXPECT_EQ(back.mask, def.mask);
    EXPECT_EQ(back.profileC.hosts, def.profileC.hosts);
    EXPECT_EQ(back.apiKeys, def.apiKeys);

    // Both files hold secrets: whatever the file's permissions were, they
    // are written readable by their owner only.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther;
    const QString cfg = dir.filePath(u"install.cfg"_s);
    ASSERT_TRUE(QFile::setPermissions(cfg, QFile::permissions(cfg) | QFile::ReadOther | QFile::ReadGroup));
    // The save clears the group and other bits added just before, and the file can still be read
    // with its key.
    ASSERT_TRUE(saveInstallSettings(cfg, s));
    EXPECT_EQ(QFile::permissions(cfg) & others, QFile::Permissions());
    EXPECT_EQ(readInstallSettings(dir.path()).loginKey, u"abc1234"_s);
    const QString dll = dir.filePath(u"login.dll"_s);
    ASSERT_TRUE(QFile::setPermissions(dll, QFile::permissions(dll) | QFile::ReadOther | QFile::ReadGroup));
    ASSERT_TRUE(writeLoginDll(dll, u"db.example.org"_s, u"u"_s, u"pw2"_s, s));
    EXPECT_EQ(QFile::permissions(dll) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(dll) & QFile::ReadOwner);

    // Characters the cipher cannot carry are refused instead of stored changed.
    QString error;
    // A password outside what the cipher can carry is refused with an error text, and no file is
    // left behind.
    EXPECT_FALSE(writeLoginDll(dir.filePath(u"x.dll"_s), u"h"_s, u"u"_s, u"密码"_s, def, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(u"x.dll"_s)));
}

TEST(Settings, SectionListsAndCaptions)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"base.cfg"_s),
              u"[exmeterreason]\r\nz=表坏了\r\na=换新表, 旧表停走\r\n[fixOriginals]\r\n1=初装读数错误\r\n"_s
                  .toUtf8());
    writeFile(dir.filePath(u"other.cfg"_s), "[exmeterreason]\r\nk=v\r\n");
    // Section names match regardless of case, and values come back in file order, not sorted by
    // key. The third argument reads a file other than base.cfg.
    EXPECT_EQ(readcfgsection(dir.path(), u"EXMETERREASON"_s),
              (QStringList{u"表坏了"_s, u"换新表, 旧表停走"_s}));
    EXPECT_EQ(readcfgsection(dir.path(), u"exmeterreason"_s, u"other.cfg"_s), QStringList{u"v"_s});
    EXPECT_TRUE(readcfgsection(dir.path(), u"none"_s).isEmpty());

    // Without captiondisplay.cfg the map is empty. In the file, a key with an empty value is left
    // out, so only Label1 is returned.
    EXPECT_TRUE(loadCaptions(dir.path(), u"TFrmPriceMode"_s).isEmpty()); // no file
    writeFile(dir.filePath(u"captiondisplay.cfg"_s),
              u"[TFrmPriceMode]\r\nLabel1=一阶水价\r\nLabel2=\r\n"_s.toUtf8());
    const auto captions = loadCaptions(dir.path(), u"tfrmpricemode"_s);
    EXPECT_EQ(captions.size(), 1);
    EXPECT_EQ(captions.value(u"Label1"_s), u"一阶水价"_s);
}

TEST(Settings, MakeLoginTool)
{
    const QString tool = testenv::binaryDir() + u"/bin/tarn-makelogin"_s;
    if (!QFile::exists(tool)) GTEST_SKIP() << "tarn-makelogin not built";
    QTemporaryDir dir;
    const QString out = dir.filePath(u"login.dll"_s);
    // run writes input to the tool's standard input, closes it and waits, then returns the exit
    // code together with standard error.
    auto run = [&tool](const QStringList& args, const QByteArray& input) {
        QProcess p;
        p.start(tool, args);
        p.waitForStarted();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished();
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    // The password comes from standard input, never from the command line.
    auto [code, err] = run({out, u"db.internal"_s, u"client"_s}, "secret pw\n");
    EXPECT_EQ(code, 0) << err.toStdString();
    StartupSettings s = readStartupSettings(dir.path());
    EXPECT_EQ(s.ipaddr, u"db.internal"_s);
    EXPECT_EQ(s.loginuser, u"client"_s);
    EXPECT_EQ(s.loginpassword, u"secret pw"_s);
    // The written login.dll gets no group or other permissions.
    EXPECT_EQ(QFileInfo(out).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // Or from a file (first line, a Windows line end dropped).
    const QString pwFile = dir.filePath(u"pw"_s);
    writeFile(pwFile, "from file\r\nsecond line\n");
    // Only the first line of the password file is used, with its CR removed, so "from file" is
    // what gets stored.
    std::tie(code, err) = run({u"--password-file"_s, pwFile, out, u"db2"_s, u"client"_s}, {});
    EXPECT_EQ(code, 0) << err.toStdString();
    s = readStartupSettings(dir.path());
    EXPECT_EQ(s.loginpassword, u"from file"_s);

    // The old form with the password as an argument is refused, and the
    // refusal does not repeat what was given.
    std::tie(code, err) = run({out, u"db3"_s, u"client"_s, u"pw-on-the-command-line"_s}, "x\n");
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(err.contains(u"pw-on-the-command-line"_s)) << err.toStdString();
    EXPECT_EQ(readStartupSettings(dir.path()).ipaddr, u"db2"_s);
    // An empty line on standard input is an empty password and gives exit code 1, while giving
    // only the output path gives 2, like the refused argument above. The refused run left ipaddr
    // at db2.
    std::tie(code, err) = run({out, u"db3"_s, u"client"_s}, "\n");
    EXPECT_EQ(code, 1); // empty password
    std::tie(code, err) = run({out}, {});
    EXPECT_EQ(code, 2);
}

TEST(Settings, KeysWrittenReadBackAndTheSessionStartsFromTheDefaults)
{
    BaseSettings b;
    b.globalmaxreadcount = 77;
    b.gsystemtitle = u"水务, 抄表"_s;
    b.fontSize = 14;
    b.gIsDirectSendCmd = false;
    b.detailDisplay = false;
    b.csvEncoding = u"UTF-8"_s;
    IniFile ini;
    // Only the fields set above differ from the defaults; gprintcount was never set and reads back
    // as its default.
    writeBaseSettings(ini, b);
    const BaseSettings back = readBaseSettings(ini);
    EXPECT_EQ(back.globalmaxreadcount, 77);
    EXPECT_EQ(back.gsystemtitle, b.gsystemtitle);
    EXPECT_EQ(back.fontSize, 14);
    EXPECT_FALSE(back.gIsDirectSendCmd);
    EXPECT_FALSE(back.detailDisplay);
    EXPECT_EQ(back.csvEncoding, u"UTF-8"_s);
    EXPECT_EQ(back.gprintcount, kBaseDefaults.gprintcount);

    // A fresh session holds the files' defaults before any file is read.
    QTemporaryDir dir;
    // TDM_TWO starts with the values of kBaseDefaults, kSerialDefaults and kInstallDefaults before
    // anything is read from dir.
    TDM_TWO dm(dir.path());
    EXPECT_EQ(dm.globalmaxreadcount, kBaseDefaults.globalmaxreadcount);
    EXPECT_EQ(dm.gsystemtitle, kBaseDefaults.gsystemtitle);
    EXPECT_EQ(dm.gfontsize, kBaseDefaults.fontSize);
    EXPECT_EQ(dm.mParity, kSerialDefaults.mParity);
    EXPECT_EQ(dm.gnfcfiller, kInstallDefaults.nfcFiller);
    EXPECT_EQ(dm.glargechargeyuan, 10000);
    EXPECT_TRUE(dm.gdetaildisplay);
    EXPECT_EQ(exchange::csvEncoding(dm), exchange::CsvEncoding::Gb18030);

    // The file's values reach the session once; the detail switch is written back.
    writeFile(dir.filePath(u"base.cfg"_s),
              "[baserec]\r\nDETAIL_DISPLAY=0\r\nCsvEncoding=utf8\r\nLargeChargeYuan=5000\r\n");
    // applyStartupSettings copies the read values into the session, and "utf8" in the file selects
    // CsvEncoding::Utf8.
    session::applyStartupSettings(dm, readStartupSettings(dir.path()));
    EXPECT_FALSE(dm.gdetaildisplay);
    EXPECT_EQ(dm.glargechargeyuan, 5000);
    EXPECT_EQ(exchange::csvEncoding(dm), exchange::CsvEncoding::Utf8);
    // setDetailDisplay changes the session and also writes the switch to base.cfg, which a fresh
    // read then sees.
    session::setDetailDisplay(dm, true);
    EXPECT_TRUE(dm.gdetaildisplay);
    EXPECT_TRUE(readStartupSettings(dir.path()).detailDisplay);
    EXPECT_EQ(readStartupSettings(dir.path()).csvEncoding, u"utf8"_s); // the rest of the file kept
}
