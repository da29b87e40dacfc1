#include "shell/settings.h"

#include "shell/convert.h"
#include "shell/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString g_programDir;

const QString kCipher = u"cipher"_s;
const QString kProfileE = u"profileE"_s;
const QString kApiKeys = u"apikeys"_s;
const QString kUpload = u"upload"_s;
const QString kNfc = u"nfc"_s;
const QString kHttp = u"http"_s;
const QString kDatabase = u"database"_s;

QString profileSection(QChar name)
{
    return u"profile"_s + name;
}

bool isKeyText(const QString& k)
{
    if (k.isEmpty()) return false;
    for (QChar c : k)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
    return true;
}

bool isPortText(const QString& p)
{
    bool ok = false;
    const int n = p.toInt(&ok);
    return ok && n > 0 && n < 65536 && !p.startsWith(u'+') && !p.startsWith(u'0');
}

class InstallReader
{
public:
    InstallReader(const IniFile& ini, QStringList& warnings) : m_ini(ini), m_warnings(warnings) {}

    template <typename Valid>
    void text(const QString& section, const QString& key, QString& target, Valid valid)
    {
        if (!m_ini.hasKey(section, key)) return;
        const QString v = m_ini.value(section, key);
        if (valid(v))
            target = v;
        else
            warn(section, key);
    }
    void positive(const QString& section, const QString& key, int& target)
    {
        if (!m_ini.hasKey(section, key)) return;
        const int v = m_ini.intValue(section, key, 0);
        if (v > 0)
            target = v;
        else
            warn(section, key);
    }
    void hosts(const QString& section, const QString& key, QStringList& target)
    {
        if (!m_ini.hasKey(section, key)) return;
        target.clear();
        const QStringList parts = m_ini.value(section, key).split(u',');
        for (const QString& p : parts)
            if (!p.trimmed().isEmpty()) target.append(p.trimmed());
    }
    void mask(MaskTable& target)
    {
        if (!m_ini.hasKey(kCipher, u"MaskTable"_s)) return;
        bool ok = false;
        const QByteArray b = hextobytes(m_ini.value(kCipher, u"MaskTable"_s), &ok);
        if (!ok || b.size() != 8 || m_ini.value(kCipher, u"MaskTable"_s).size() != 16) {
            warn(kCipher, u"MaskTable"_s);
            return;
        }
        for (int i = 0; i < 8; ++i)
            target[i] = quint8(b[i]);
    }
    void warn(const QString& section, const QString& key)
    {
        // Never the value: some of these are keys.
        m_warnings.append(u"install.cfg [%1] %2: 设置无效，已使用默认值"_s.arg(section, key));
    }

private:
    const IniFile& m_ini;
    QStringList& m_warnings;
};

void readProfile(InstallReader& r, QChar name, ProfileHosts& p)
{
    const QString s = profileSection(name);
    r.hosts(s, u"Hosts"_s, p.hosts);
    r.text(s, u"AepHost"_s, p.aepHost, [](const QString&) { return true; });
    r.text(s, u"MysqlPort"_s, p.mysqlPort, isPortText);
    r.text(s, u"AepPort"_s, p.aepPort, isPortText);
}

void writeProfile(IniFile& ini, QChar name, const ProfileHosts& p)
{
    const QString s = profileSection(name);
    ini.setValue(s, u"Hosts"_s, p.hosts.join(u','));
    ini.setValue(s, u"AepHost"_s, p.aepHost);
    ini.setValue(s, u"MysqlPort"_s, p.mysqlPort);
    ini.setValue(s, u"AepPort"_s, p.aepPort);
}

// Deciphers one protected login.dll value; false when it is missing or not hexadecimal.
bool decipher(const IniFile& ini, const QString& key, const QString& cipherKey,
              const InstallSettings& install, QString& out)
{
    bool ok = false;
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
    const QString b = kBaseSection;
    s.globalmaxreadcount = ini.intValue(b, u"globalmaxreadcount"_s, s.globalmaxreadcount);
    if (s.globalmaxreadcount < 1) s.globalmaxreadcount = BaseSettings{}.globalmaxreadcount;
    s.glocationtype = ini.intValue(b, u"locationtype"_s, s.glocationtype);
    s.gareadiscontent = ini.intValue(b, u"areadiscontent"_s, s.gareadiscontent);
    s.gsystemtitle = ini.value(b, u"systemtitle"_s, s.gsystemtitle);
    s.gtotalcolor = ini.intValue(b, u"TotalColor"_s, s.gtotalcolor);
    s.gprintcount = ini.intValue(b, u"printcounts"_s, s.gprintcount);
    s.fontSize = ini.intValue(b, u"FontSize"_s, s.fontSize);
    if (s.fontSize < 1) s.fontSize = BaseSettings{}.fontSize;
    s.directPrintIndex = ini.intValue(b, u"DirectPrintIndex"_s, s.directPrintIndex);
    s.gistitlecompany = ini.intValue(b, u"istitlecompany"_s, s.gistitlecompany);
    s.gIsDirectSendCmd = ini.boolValue(b, u"IsDirectSendCmd"_s, s.gIsDirectSendCmd);
    s.isImeSwitch = ini.boolValue(b, u"Isimeswitch"_s, s.isImeSwitch);
    s.autosavepass = ini.intValue(b, u"autosavepass"_s, s.autosavepass);
    s.detailDisplay = ini.boolValue(b, u"DETAIL_DISPLAY"_s, s.detailDisplay);
    s.baseIpaddr = ini.value(b, u"ipaddr"_s, s.baseIpaddr);
    s.basePort = ini.intValue(b, u"port"_s, s.basePort);
    s.csvEncoding = ini.value(b, u"CsvEncoding"_s, s.csvEncoding);
    return s;
}

int tcolorToRgb(int tcolor)
{
    const unsigned c = unsigned(tcolor);
    return int(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

SerialSettings readSerialSettings(const IniFile& ini)
{
    SerialSettings s;
    const QString b = kBaseSection;
    s.mCommName = ini.value(b, u"CommName"_s, s.mCommName);
    s.mBaudRate = ini.value(b, u"BaudRate"_s, s.mBaudRate);
    s.mDataSize = ini.value(b, u"DataSize"_s, s.mDataSize);
    s.mStopBits = ini.value(b, u"StopBits"_s, s.mStopBits);
    s.mParity = ini.value(b, u"Parity"_s, s.mParity);
    return s;
}

void writeSerialSettings(IniFile& ini, const SerialSettings& s)
{
    const QString b = kBaseSection;
    ini.setValue(b, u"CommName"_s, s.mCommName);
    ini.setValue(b, u"BaudRate"_s, s.mBaudRate);
    ini.setValue(b, u"DataSize"_s, s.mDataSize);
    ini.setValue(b, u"StopBits"_s, s.mStopBits);
    ini.setValue(b, u"Parity"_s, s.mParity);
}

InstallSettings readInstallSettings(const IniFile& ini)
{
    InstallSettings s;
    InstallReader r(ini, s.warnings);
    r.text(kCipher, u"DefaultKey"_s, s.defaultKey, isKeyText);
    r.text(kCipher, u"LoginKey"_s, s.loginKey, isKeyText);
    r.text(kCipher, u"PasswordKey"_s, s.passwordKey, isKeyText);
    r.mask(s.mask);
    readProfile(r, u'A', s.profileA);
    readProfile(r, u'B', s.profileB);
    readProfile(r, u'C', s.profileC);
    readProfile(r, u'D', s.profileD);
    r.text(kProfileE, u"MysqlPort"_s, s.profileEMysqlPort, isPortText);
    r.text(kProfileE, u"AepPort"_s, s.profileEAepPort, isPortText);
    for (int i = 0; i < 4; ++i)
        r.text(kApiKeys, u"Key%1"_s.arg(i + 1), s.apiKeys[i], [](const QString& v) { return !v.isEmpty(); });
    r.text(kUpload, u"Host"_s, s.uploadHost, [](const QString& v) { return !v.isEmpty(); });
    r.positive(kUpload, u"Port"_s, s.uploadPort);
    r.text(kNfc, u"Filler"_s, s.nfcFiller, [](const QString& v) {
        return v.size() == 7 && v[0] >= u'A' && v[0] <= u'Z' && v.count(v[0]) == 7;
    });
    r.positive(kHttp, u"ConnectTimeoutMs"_s, s.httpConnectTimeoutMs);
    r.positive(kHttp, u"TimeoutMs"_s, s.httpTimeoutMs);
    s.caFile = ini.value(kHttp, u"CaFile"_s, s.caFile);
    r.positive(kDatabase, u"ReadTimeoutS"_s, s.dbReadTimeoutS);
    r.positive(kDatabase, u"LongReadTimeoutS"_s, s.dbLongReadTimeoutS);
    s.dbCaFile = ini.value(kDatabase, u"CaFile"_s, s.dbCaFile).trimmed();
    return s;
}

InstallSettings readInstallSettings(const QString& dir)
{
    return readInstallSettings(IniFile(QDir(dir).filePath(kInstallCfg)));
}

bool saveInstallSettings(const QString& path, const InstallSettings& s, QString* error)
{
    IniFile ini(path);
    writeInstallSettings(ini, s);
    // It holds the keys that protect login.dll and the platform api keys.
    if (ini.saveOwnerOnly(path)) return true;
    if (error) *error = ini.errorString();
    return false;
}

void writeInstallSettings(IniFile& ini, const InstallSettings& s)
{
    ini.setValue(kCipher, u"DefaultKey"_s, s.defaultKey);
    ini.setValue(kCipher, u"LoginKey"_s, s.loginKey);
    ini.setValue(kCipher, u"PasswordKey"_s, s.passwordKey);
    ini.setValue(
        kCipher, u"MaskTable"_s,
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s.mask.data()), 8).toHex().toUpper()));
    writeProfile(ini, u'A', s.profileA);
    writeProfile(ini, u'B', s.profileB);
    writeProfile(ini, u'C', s.profileC);
    writeProfile(ini, u'D', s.profileD);
    ini.setValue(kProfileE, u"MysqlPort"_s, s.profileEMysqlPort);
    ini.setValue(kProfileE, u"AepPort"_s, s.profileEAepPort);
    for (int i = 0; i < 4; ++i)
        ini.setValue(kApiKeys, u"Key%1"_s.arg(i + 1), s.apiKeys[i]);
    ini.setValue(kUpload, u"Host"_s, s.uploadHost);
    ini.setInt(kUpload, u"Port"_s, s.uploadPort);
    ini.setValue(kNfc, u"Filler"_s, s.nfcFiller);
    ini.setInt(kHttp, u"ConnectTimeoutMs"_s, s.httpConnectTimeoutMs);
    ini.setInt(kHttp, u"TimeoutMs"_s, s.httpTimeoutMs);
    ini.setValue(kHttp, u"CaFile"_s, s.caFile);
    ini.setInt(kDatabase, u"ReadTimeoutS"_s, s.dbReadTimeoutS);
    ini.setInt(kDatabase, u"LongReadTimeoutS"_s, s.dbLongReadTimeoutS);
    ini.setValue(kDatabase, u"CaFile"_s, s.dbCaFile);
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
        if (!row.hosts->hosts.contains(server, Qt::CaseSensitive)) continue;
        ServerProfile p;
        p.name = row.name;
        p.strport = row.hosts->mysqlPort;
        p.AepHost = row.hosts->aepHost.isEmpty() ? server : row.hosts->aepHost;
        p.AepPort = row.hosts->aepPort;
        p.apiKey = install.apiKeys[row.apiKey];
        p.gnbiotdomain = p.AepHost;
        p.gnbiotdir = u":"_s + p.AepPort + u"/KZ_01"_s;
        return p;
    }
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
    d.gSupportUploadMiddleIPPORT =
        ini.value(kBaseSection, u"SupportUploadMiddleIPPORT"_s,
                  install.uploadHost + u":"_s + QString::number(install.uploadPort));
    return d;
}

bool writeLoginDll(const QString& path, const QString& host, const QString& user, const QString& password,
                   const InstallSettings& install, QString* error)
{
    // The cipher carries code units 1..254 only; anything else would come back changed.
    for (const QString* v : {&host, &user, &password}) {
        for (QChar c : *v) {
            if (c.unicode() < 1 || c.unicode() > 254) {
                if (error) *error = u"login.dll 只能保存编码 1..254 的字符"_s;
                return false;
            }
        }
    }
    IniFile ini(path);
    if (QFileInfo::exists(path) && !ini.errorString().isEmpty()) {
        if (error) *error = ini.errorString();
        return false;
    }
    auto protect = [&install](const QString& text, const QString& key) {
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
    s.install = readInstallSettings(dir);
    static_cast<BaseSettings&>(s) = readBaseSettings(IniFile(d.filePath(kBaseCfg)));
    s.serial = readSerialSettings(IniFile(d.filePath(kSerialCfg)));

    const LoginDll login = readLoginDll(d.filePath(kLoginDll), s.install);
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
    s.gisprepayment = 1;
    return s;
}

QStringList readcfgsection(const QString& dir, const QString& section, const QString& fileName)
{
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
        if (!v.isEmpty()) out.insert(k, v);
    }
    return out;
}
