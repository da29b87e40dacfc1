/*
 * Reads and writes the workstation's settings files through the descriptor tables defined here:
 * base and serial settings, install settings with validation warnings, and the protected login
 * values in login.dll. readStartupSettings combines them in a fixed order. install.cfg comes
 * first, because its cipher keys and mask are needed to decipher login.dll, then the base and
 * serial files, then the login values. The server name from login.dll then selects a server
 * profile. The program directory is either set explicitly or taken from the running application.
 */
#include "shell/settings.h"

#include "shell/convert.h"
#include "shell/inifile.h"
#include "shell/settingkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Set by setProgramDir. While it is empty, programDir falls back to the application's directory
// or, with no application object, to the current directory.
QString g_programDir;

// Reads a field of a settings struct through a descriptor.
#define SETTING(S, member) +[](S& v) -> decltype(auto) { return (v.member); }

using settings::Check;

// Each row is the only place a base file key is named. The field's initialiser in BaseSettings is
// its default, and Positive rows keep that default for zero, negative or non-numeric values.
const settings::Key<BaseSettings> kBaseKeys[] = {
    {u"baserec", u"globalmaxreadcount", SETTING(BaseSettings, globalmaxreadcount), Check::Positive},
    {u"baserec", u"locationtype", SETTING(BaseSettings, glocationtype)},
    {u"baserec", u"areadiscontent", SETTING(BaseSettings, gareadiscontent)},
    {u"baserec", u"systemtitle", SETTING(BaseSettings, gsystemtitle)},
    {u"baserec", u"TotalColor", SETTING(BaseSettings, gtotalcolor)},
    {u"baserec", u"printcounts", SETTING(BaseSettings, gprintcount)},
    {u"baserec", u"FontSize", SETTING(BaseSettings, fontSize), Check::Positive},
    {u"baserec", u"DirectPrintIndex", SETTING(BaseSettings, directPrintIndex)},
    {u"baserec", u"istitlecompany", SETTING(BaseSettings, gistitlecompany)},
    {u"baserec", u"IsDirectSendCmd", SETTING(BaseSettings, gIsDirectSendCmd)},
    {u"baserec", u"Isimeswitch", SETTING(BaseSettings, isImeSwitch)},
    {u"baserec", u"autosavepass", SETTING(BaseSettings, autosavepass)},
    {u"baserec", kDetailDisplayKey, SETTING(BaseSettings, detailDisplay)},
    {u"baserec", u"ipaddr", SETTING(BaseSettings, baseIpaddr)},
    {u"baserec", u"port", SETTING(BaseSettings, basePort)},
    {u"baserec", u"CsvEncoding", SETTING(BaseSettings, csvEncoding)},
    {u"baserec", u"FlowLimitCompanies", SETTING(BaseSettings, flowLimitCompanies)},
    {u"baserec", u"LargeChargeYuan", SETTING(BaseSettings, largeChargeYuan), Check::Positive},
};

const settings::Key<SerialSettings> kSerialKeys[] = {
    {u"baserec", u"CommName", SETTING(SerialSettings, mCommName)},
    {u"baserec", u"BaudRate", SETTING(SerialSettings, mBaudRate)},
    {u"baserec", u"DataSize", SETTING(SerialSettings, mDataSize)},
    {u"baserec", u"StopBits", SETTING(SerialSettings, mStopBits)},
    {u"baserec", u"Parity", SETTING(SerialSettings, mParity)},
};

// The section name is built by joining the adjacent literals, so letter u"A" gives section
// profileA. Each profile contributes its host list, platform host and both ports.
#define PROFILE_KEYS(letter, member)                                                                 \
    {u"profile" letter, u"Hosts", SETTING(InstallSettings, member.hosts)},                           \
        {u"profile" letter, u"AepHost", SETTING(InstallSettings, member.aepHost)},                   \
        {u"profile" letter, u"MysqlPort", SETTING(InstallSettings, member.mysqlPort), Check::Port},  \
        {u"profile" letter, u"AepPort", SETTING(InstallSettings, member.aepPort), Check::Port}

// Profile E has no host list or platform host because chooseServerProfile uses it for any server
// that no other profile lists, with the server itself as platform host.
const settings::Key<InstallSettings> kInstallKeys[] = {
    {u"cipher", u"DefaultKey", SETTING(InstallSettings, defaultKey), Check::KeyText},
    {u"cipher", u"LoginKey", SETTING(InstallSettings, loginKey), Check::KeyText},
    {u"cipher", u"PasswordKey", SETTING(InstallSettings, passwordKey), Check::KeyText},
    {u"cipher", u"MaskTable", SETTING(InstallSettings, mask)},
    PROFILE_KEYS(u"A", profileA),
    PROFILE_KEYS(u"B", profileB),
    PROFILE_KEYS(u"C", profileC),
    PROFILE_KEYS(u"D", profileD),
    {u"profileE", u"MysqlPort", SETTING(InstallSettings, profileEMysqlPort), Check::Port},
    {u"profileE", u"AepPort", SETTING(InstallSettings, profileEAepPort), Check::Port},
    {u"apikeys", u"Key1", SETTING(InstallSettings, apiKeys[0]), Check::NotEmpty},
    {u"apikeys", u"Key2", SETTING(InstallSettings, apiKeys[1]), Check::NotEmpty},
    {u"apikeys", u"Key3", SETTING(InstallSettings, apiKeys[2]), Check::NotEmpty},
    {u"apikeys", u"Key4", SETTING(InstallSettings, apiKeys[3]), Check::NotEmpty},
    {u"upload", u"Host", SETTING(InstallSettings, uploadHost)},
    {u"upload", u"Port", SETTING(InstallSettings, uploadPort), Check::Positive},
    {u"nfc", u"Filler", SETTING(InstallSettings, nfcFiller), Check::Filler},
    {u"nfc", u"ReadRequestAddress", SETTING(InstallSettings, cardReadAddress), Check::NotEmpty},
    {u"card", u"WriteTimeoutMs", SETTING(InstallSettings, cardWriteTimeoutMs), Check::Positive},
    {u"card", u"BusyNoticeMs", SETTING(InstallSettings, cardBusyNoticeMs), Check::Positive},
    {u"card", u"BluetoothTimeoutMs", SETTING(InstallSettings, cardBluetoothTimeoutMs), Check::Positive},
    {u"http", u"ConnectTimeoutMs", SETTING(InstallSettings, httpConnectTimeoutMs), Check::Positive},
    {u"http", u"TimeoutMs", SETTING(InstallSettings, httpTimeoutMs), Check::Positive},
    {u"http", u"CaFile", SETTING(InstallSettings, caFile)},
    {u"database", u"ReadTimeoutS", SETTING(InstallSettings, dbReadTimeoutS), Check::Positive},
    {u"database", u"LongReadTimeoutS", SETTING(InstallSettings, dbLongReadTimeoutS), Check::Positive},
    {u"database", u"CaFile", SETTING(InstallSettings, dbCaFile)},
    {u"sms", u"BaseUrl", SETTING(InstallSettings, smsBaseUrl)},
    {u"messaging", u"BaseUrl", SETTING(InstallSettings, messagingBaseUrl)},
};

#undef PROFILE_KEYS
#undef SETTING

// Deciphers one protected login.dll value; false when it is missing or not hexadecimal.
bool decipher(const IniFile& ini, const QString& key, const QString& cipherKey,
              const InstallSettings& install, QString& out)
{
    bool ok = false;
    // This reverses writeLoginDll's protection: the mask is removed from the hexadecimal text
    // first, then the result is deciphered with the given key and the default key. A failure at
    // the unmasking step leaves out unchanged.
    const QString crypted = unmaskhex(ini.value(kLoginSection, key), install.mask, &ok);
    if (!ok) return false;
    out = cryptstr(crypted, cipherKey, false, install.defaultKey, &ok);
    return ok;
}

} // namespace

QString programDir()
{
    if (!g_programDir.isEmpty()) return g_programDir;
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramDir(const QString& dir)
{
    g_programDir = dir;
}

QString programFile(const QString& fileName)
{
    return QDir(programDir()).filePath(fileName);
}

BaseSettings readBaseSettings(const IniFile& ini)
{
    BaseSettings s;
    // No warnings are collected for this file; an unusable value just keeps the default.
    settings::readKeys<BaseSettings>(ini, kBaseKeys, s);
    return s;
}

void writeBaseSettings(IniFile& ini, const BaseSettings& s)
{
    settings::writeKeys<BaseSettings>(ini, kBaseKeys, s);
}

int tcolorToRgb(int tcolor)
{
    const unsigned c = unsigned(tcolor);
    // Swaps the lowest and third bytes, keeps the middle one and drops the top byte. Example:
    // 0x12345678 gives 0x785634.
    return int(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

int rgbToTcolor(int rgb)
{
    // The same swap of the outer bytes; the top byte is dropped both ways.
    return tcolorToRgb(rgb);
}

SerialSettings readSerialSettings(const IniFile& ini)
{
    SerialSettings s;
    settings::readKeys<SerialSettings>(ini, kSerialKeys, s);
    return s;
}

void writeSerialSettings(IniFile& ini, const SerialSettings& s)
{
    settings::writeKeys<SerialSettings>(ini, kSerialKeys, s);
}

InstallSettings readInstallSettings(const IniFile& ini)
{
    InstallSettings s;
    // Unlike the base and serial files, install.cfg rejects are reported in s.warnings, named by
    // file, section and key.
    settings::readKeys<InstallSettings>(ini, kInstallKeys, s, &s.warnings, kInstallCfg);
    // applyStartupSettings treats an empty name as no CA file and resolves any other name against
    // the program directory, so stray blanks must not survive.
    s.dbCaFile = s.dbCaFile.trimmed();
    return s;
}

InstallSettings readInstallSettings(const QString& dir)
{
    return readInstallSettings(IniFile(QDir(dir).filePath(kInstallCfg)));
}

bool saveInstallSettings(const QString& path, const InstallSettings& s, QString* error)
{
    // Opening the existing file first lets writeKeys keep its other content; only the table's keys
    // are rewritten.
    IniFile ini(path);
    writeInstallSettings(ini, s);
    // It holds the keys that protect login.dll and the platform api keys.
    if (ini.saveOwnerOnly(path)) return true;
    if (error) *error = ini.errorString();
    return false;
}

void writeInstallSettings(IniFile& ini, const InstallSettings& s)
{
    settings::writeKeys<InstallSettings>(ini, kInstallKeys, s);
}

ServerProfile chooseServerProfile(const QString& server, const InstallSettings& install)
{
    struct Row
    {
        QChar name;
        const ProfileHosts* hosts;
        int apiKey;
    };
    const Row rows[] = {{u'A', &install.profileA, 0},
                        {u'B', &install.profileB, 1},
                        {u'C', &install.profileC, 1},
                        {u'D', &install.profileD, 2}};
    for (const Row& row : rows) {
        // Rows are tried in order A to D, and the first host list with an exact, case-sensitive
        // match wins. B and C share the second API key.
        if (!row.hosts->hosts.contains(server, Qt::CaseSensitive)) continue;
        ServerProfile p;
        p.name = row.name;
        p.strport = row.hosts->mysqlPort;
        // Example: server h listed under B, with an empty platform host and platform port 8080,
        // gives AepHost h, gnbiotdomain h and gnbiotdir ":8080/KZ_01".
        p.AepHost = row.hosts->aepHost.isEmpty() ? server : row.hosts->aepHost;
        p.AepPort = row.hosts->aepPort;
        p.apiKey = install.apiKeys[row.apiKey];
        p.gnbiotdomain = p.AepHost;
        p.gnbiotdir = u":"_s + p.AepPort + u"/KZ_01"_s;
        return p;
    }
    // Any server that no profile lists falls to E, which uses its own ports, the fourth API key
    // and the server as platform host.
    ServerProfile p;
    p.name = u'E';
    p.strport = install.profileEMysqlPort;
    p.AepHost = server;
    p.AepPort = install.profileEAepPort;
    p.apiKey = install.apiKeys[3];
    p.gnbiotdomain = server;
    p.gnbiotdir = u":"_s + p.AepPort + u"/KZ_01"_s;
    return p;
}

LoginDll readLoginDll(const QString& path, const InstallSettings& install)
{
    LoginDll d;
    if (!QFileInfo::exists(path)) {
        d.error = u"找不到 login.dll，无法读取数据库连接设置！"_s;
        return d;
    }
    IniFile ini;
    if (!ini.load(path)) {
        d.error = u"login.dll 无法读取：%1"_s.arg(ini.errorString());
        return d;
    }
    QString server, user, password;
    const struct
    {
        const char16_t* key;
        const QString& cipherKey;
        QString* out;
    } values[] = {{u"A3", install.loginKey, &server},
                  {u"A1", install.loginKey, &user},
                  {u"A2", install.passwordKey, &password}};
    // The values are read in the order server, user, password. The first that fails stops the read
    // and names its key, so a partly read LoginDll is never marked valid.
    for (const auto& v : values) {
        if (!decipher(ini, QString::fromUtf16(v.key), v.cipherKey, install, *v.out)) {
            d.error =
                u"login.dll 已损坏（%1 无效），无法读取数据库连接设置！"_s.arg(QString::fromUtf16(v.key));
            return d;
        }
    }
    d.valid = true;
    d.ipaddr = server;
    d.loginuser = user;
    d.loginpassword = password;
    d.gIsSupportSyncBalanceDate = ini.boolValue(kBaseSection, u"IsSupportSyncBalanceDate"_s, false);
    // login.dll's own entry wins. Without one, install.cfg's upload host and port are joined as
    // host:port, or the value is left empty when no host is set.
    d.gSupportUploadMiddleIPPORT =
        ini.value(kBaseSection, u"SupportUploadMiddleIPPORT"_s,
                  install.uploadHost.isEmpty() ? QString()
                                               : install.uploadHost + u":"_s + QString::number(install.uploadPort))
            .trimmed();
    return d;
}

bool writeLoginDll(const QString& path, const QString& host, const QString& user, const QString& password,
                   const InstallSettings& install, QString* error)
{
    // The cipher carries code units 1..254 only; anything else would come back changed.
    for (const QString* v : {&host, &user, &password}) {
        // All three values are checked before anything is written, so a rejected value leaves the
        // file as it was.
        for (QChar c : *v) {
            if (c.unicode() < 1 || c.unicode() > 254) {
                if (error) *error = u"login.dll 只能保存编码 1..254 的字符"_s;
                return false;
            }
        }
    }
    IniFile ini(path);
    // If an existing file could not be read, saving would replace it with only these three keys,
    // so the save stops with the read error instead.
    if (QFileInfo::exists(path) && !ini.errorString().isEmpty()) {
        if (error) *error = ini.errorString();
        return false;
    }
    auto protect = [&install](const QString& text, const QString& key) {
        // This is the inverse of decipher: it enciphers with the given key and the default key,
        // then masks the hexadecimal text.
        return maskhex(cryptstr(text, key, true, install.defaultKey), install.mask);
    };
    ini.setValue(kLoginSection, u"A3"_s, protect(host, install.loginKey));
    ini.setValue(kLoginSection, u"A1"_s, protect(user, install.loginKey));
    ini.setValue(kLoginSection, u"A2"_s, protect(password, install.passwordKey));
    // The cipher keys are the same on every workstation, so the file itself
    // must not be readable by other users of the machine.
    if (!ini.saveOwnerOnly(path)) {
        if (error) *error = ini.errorString();
        return false;
    }
    return true;
}

StartupSettings readStartupSettings(const QString& dir)
{
    StartupSettings s;
    const QDir d(dir);
    // install.cfg must be read first, because its keys and mask decipher login.dll below.
    s.install = readInstallSettings(dir);
    // This assigns only the BaseSettings part of s, leaving the install, serial and login fields
    // alone.
    static_cast<BaseSettings&>(s) = readBaseSettings(IniFile(d.filePath(kBaseCfg)));
    s.serial = readSerialSettings(IniFile(d.filePath(kSerialCfg)));

    const LoginDll login = readLoginDll(d.filePath(kLoginDll), s.install);
    // On failure profileChosen stays false, which makes applyStartupSettings keep the session's
    // profile fields.
    if (!login.valid) {
        s.loginError = login.error;
        return s;
    }
    s.ipaddr = login.ipaddr;
    s.loginuser = login.loginuser;
    s.loginpassword = login.loginpassword;
    s.gIsSupportSyncBalanceDate = login.gIsSupportSyncBalanceDate;
    s.gSupportUploadMiddleIPPORT = login.gSupportUploadMiddleIPPORT;

    const ServerProfile p = chooseServerProfile(s.ipaddr, s.install);
    s.profileChosen = true;
    s.profile = p.name;
    s.strport = p.strport;
    s.AepHost = p.AepHost;
    s.AepPort = p.AepPort;
    s.apiKey = p.apiKey;
    s.gnbiotdomain = p.gnbiotdomain;
    s.gnbiotdir = p.gnbiotdir;
    // Every session starts as prepaid; loadcompanyinfo turns prepaid mode off when the company row
    // says otherwise.
    s.gisprepayment = 1;
    return s;
}

QStringList readcfgsection(const QString& dir, const QString& section, const QString& fileName)
{
    // An empty file name means the base file. The values come back in the order ini.keys gives
    // them, without their keys.
    const IniFile ini(QDir(dir).filePath(fileName.isEmpty() ? QString(kBaseCfg) : fileName));
    QStringList out;
    const QStringList keys = ini.keys(section);
    for (const QString& k : keys)
        out.append(ini.value(section, k));
    return out;
}

QMap<QString, QString> loadCaptions(const QString& dir, const QString& formName)
{
    QMap<QString, QString> out;
    const IniFile ini(QDir(dir).filePath(kCaptionCfg));
    const QStringList keys = ini.keys(formName);
    for (const QString& k : keys) {
        const QString v = ini.value(formName, k);
        // Empty captions are left out, so callers find no entry for them.
        if (!v.isEmpty()) out.insert(k, v);
    }
    return out;
}
