#pragma once
// Typed readers and writers of the local settings files in the program
// directory, the installation settings, and the choice of the server profile.
// Every default is stated once, in the member initialisers below; each file's
// keys and sections are stated once, in its descriptor table
// (settings.cpp, shell/settingkeys.h), which reading and writing both follow.
// The session's fields start from these defaults (kBaseDefaults and friends).
#include "shell/cipher.h"

#include <QLatin1String>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>

class IniFile;

// File names, all in the program directory.
inline constexpr QLatin1String kBaseCfg("base.cfg");
inline constexpr QLatin1String kSerialCfg("tarnmonbase.cfg");
inline constexpr QLatin1String kLoginDll("login.dll");
inline constexpr QLatin1String kCaptionCfg("captiondisplay.cfg");
inline constexpr QLatin1String kInstallCfg("install.cfg");
inline constexpr QLatin1String kBaseSection("baserec");
// The one base.cfg key written while the program runs (the detail pages).
inline constexpr char16_t kDetailDisplayKey[] = u"DETAIL_DISPLAY";
inline constexpr QLatin1String kLoginSection("loginrec");

// Directory of the executable, where every settings file lives. Tests and
// tools may point it elsewhere.
QString programDir();
void setProgramDir(const QString& dir);
// programDir() + "/" + fileName
QString programFile(const QString& fileName);

// base.cfg [baserec]
struct BaseSettings
{
    int globalmaxreadcount = 50; // rows per list page; at least 1
    int glocationtype = 0;       // locate-by: 0 payment number, 1 address, 2 mobile
    int gareadiscontent = 15;    // bit set of what the area tree shows
    QString gsystemtitle = QString::fromUtf8("远程抄表系统");
    int gtotalcolor = 0xFF0000; // stored as a Windows colour (0x00BBGGRR): blue
    int gprintcount = 1;        // receipt copies
    int fontSize = 10;          // point size of list windows; at least 1
    int directPrintIndex = 3;   // receipt layout for direct printing
    int gistitlecompany = 0;    // caption = title + "__" + company name
    bool gIsDirectSendCmd = true;
    bool isImeSwitch = false;
    int autosavepass = 0;                            // odd: remember user; > 2: remember password too
    bool detailDisplay = true;                       // "DETAIL_DISPLAY"
    QString baseIpaddr;                              // "ipaddr": shown by the parameters form only
    int basePort = 3306;                             // "port": likewise
    QString csvEncoding = QStringLiteral("GB18030"); // "CsvEncoding": code page of written CSV files
    // "FlowLimitCompanies": ids (comma-separated) of the companies whose
    // average-use search also checks each meter's flow limit
    QString flowLimitCompanies = QStringLiteral("1");
    int largeChargeYuan = 10000; // "LargeChargeYuan": a top-up above this asks for confirmation
};
BaseSettings readBaseSettings(const IniFile& ini);
// Sets every key of the struct (other content of the file is kept).
void writeBaseSettings(IniFile& ini, const BaseSettings& s);
inline const BaseSettings kBaseDefaults;

// 0x00BBGGRR (the stored colour) to 0x00RRGGBB.
int tcolorToRgb(int tcolor);
// 0x00RRGGBB to 0x00BBGGRR, the form the colour is stored in.
int rgbToTcolor(int rgb);

// tarnmonbase.cfg [baserec]: the card writer's serial port, as text.
struct SerialSettings
{
    QString mCommName = QStringLiteral("com1");
    QString mBaudRate = QStringLiteral("115200");
    QString mDataSize = QStringLiteral("_8");
    QString mStopBits = QStringLiteral("_1");
    QString mParity = QStringLiteral("None");
};
SerialSettings readSerialSettings(const IniFile& ini);
// Sets the five keys (other content of the file is kept).
void writeSerialSettings(IniFile& ini, const SerialSettings& s);
inline const SerialSettings kSerialDefaults;

// One row of the server-profile table: which servers it matches and what it gives.
struct ProfileHosts
{
    QStringList hosts; // exact, case-sensitive server texts
    QString aepHost;   // relay host; empty means the database server itself
    QString mysqlPort;
    QString aepPort;
};

// install.cfg: values that belong to the installation rather than the
// workstation. They are the same on every workstation of a supplier and are
// not changed by this program.
struct InstallSettings
{
    QString defaultKey = QStringLiteral("qwmtzk");  // cipher key used when none is given
    QString loginKey = QStringLiteral("tarn7k2");   // login.dll A1 and A3
    QString passwordKey = QStringLiteral("mxbrlq"); // login.dll A2
    MaskTable mask = {0x5A, 0x3C, 0x96, 0xE1, 0x0F, 0x7B, 0x24, 0xD8};

    ProfileHosts profileA{{QStringLiteral("192.0.2.11"), QStringLiteral("nb1.example-water.cn")},
                          QStringLiteral("aep1.example-water.cn"),
                          QStringLiteral("3306"),
                          QStringLiteral("8091")};
    ProfileHosts profileB{{QStringLiteral("192.0.2.21")}, {}, QStringLiteral("3308"), QStringLiteral("8109")};
    ProfileHosts profileC{
        {QStringLiteral("192.0.2.31"), QStringLiteral("192.0.2.32"), QStringLiteral("nb3.example-water.cn")},
        QStringLiteral("192.0.2.31"),
        QStringLiteral("3308"),
        QStringLiteral("8109")};
    ProfileHosts profileD{
        {QStringLiteral("192.0.2.41"), QStringLiteral("192.0.2.42"), QStringLiteral("nb4.example-water.cn")},
        QStringLiteral("nb4.example-water.cn"),
        QStringLiteral("3308"),
        QStringLiteral("8091")};
    // Any other server: the relay and the NB middle service run on the database server.
    QString profileEMysqlPort = QStringLiteral("3308");
    QString profileEAepPort = QStringLiteral("8091");
    // "api-key:" + 28-character token; A uses 1, B and C 2, D 3, any other server 4.
    std::array<QString, 4> apiKeys = {QStringLiteral("api-key:Tq3LxW8vRk2NcY7pHs5JdF0gBz4M"),
                                      QStringLiteral("api-key:Gm6VhQ1tXa9KwE3rLp8CnU2yZs5D"),
                                      QStringLiteral("api-key:Rb4NjT7eWq0HvM5kSx2AfY8uLc3P"),
                                      QStringLiteral("api-key:Hd9FsK2pZw6BtQ4mXe1VrJ7nGa0C")};

    // [upload]: the upload relay's host and port (login.dll may name another
    // with SupportUploadMiddleIPPORT); no host: the uploads are refused.
    QString uploadHost;
    int uploadPort = 8109;
    // [sms] and [messaging]: scheme, host and port of the SMS relay and of the
    // messaging relay; empty: the reminders are refused.
    QString smsBaseUrl;
    QString messagingBaseUrl;
    QString nfcFiller = QStringLiteral("FFFFFFF"); // card-key part of the NFC vendor number without a key
    // [nfc] ReadRequestAddress: the address writers and card meters take in
    // place of a meter's on a read request (12 hexadecimal digits).
    QString cardReadAddress = QStringLiteral("FFFFFFFFFFFF");
    // [card]: how long a card write waits for the writer's answer, how long
    // the busy notice shows, and the Bluetooth writer's idle time.
    int cardWriteTimeoutMs = 15000;
    int cardBusyNoticeMs = 14800;
    int cardBluetoothTimeoutMs = 300000;
    int httpConnectTimeoutMs = 10000;
    int httpTimeoutMs = 30000;
    QString caFile; // extra CA certificates (PEM); empty: system store only

    // [database]: read time-outs of interactive statements and of long runs
    // (settlement, exports, large lists), and the CA certificate (PEM) that
    // the database server's certificate must verify against; with a CA file
    // the connection uses TLS, without one it does not.
    int dbReadTimeoutS = 30;
    int dbLongReadTimeoutS = 600;
    QString dbCaFile;

    QStringList warnings; // entries of install.cfg that were unusable and replaced by defaults
};
InstallSettings readInstallSettings(const IniFile& ini);
InstallSettings readInstallSettings(const QString& dir);
// Writes every value (used to produce a template install.cfg).
void writeInstallSettings(IniFile& ini, const InstallSettings& s);
// Writes every value into the file at `path` (other content kept), readable
// by its owner only.
bool saveInstallSettings(const QString& path, const InstallSettings& s, QString* error = nullptr);
inline const InstallSettings kInstallDefaults;

struct ServerProfile
{
    QChar name;      // 'A'..'E'
    QString strport; // MySQL port
    QString AepHost;
    QString AepPort;
    QString apiKey;
    QString gnbiotdomain;
    QString gnbiotdir; // ":" + port + "/KZ_01"
};
// The first profile whose host list holds `server` exactly; E for any other.
ServerProfile chooseServerProfile(const QString& server, const InstallSettings& install);

// login.dll: [loginrec] A3 server, A1 user, A2 password, each cryptstr +
// maskhex; [baserec] switches.
struct LoginDll
{
    bool valid = false;
    QString error; // why it could not be read (no secret in it)
    QString ipaddr;
    QString loginuser;
    QString loginpassword;
    bool gIsSupportSyncBalanceDate = false;
    QString gSupportUploadMiddleIPPORT;
};
LoginDll readLoginDll(const QString& path, const InstallSettings& install);
// Writes the three protected values, keeping anything else in an existing
// file, which becomes readable by its owner only.
bool writeLoginDll(const QString& path, const QString& host, const QString& user, const QString& password,
                   const InstallSettings& install, QString* error = nullptr);

// Everything the start-up reads, under the session's field names.
struct StartupSettings : BaseSettings
{
    InstallSettings install;
    SerialSettings serial;

    // login.dll; unset when loginError is not empty
    QString ipaddr;
    QString loginuser;
    QString loginpassword;
    bool gIsSupportSyncBalanceDate = false;
    QString gSupportUploadMiddleIPPORT;
    QString loginError; // to show to the operator; empty when login.dll was read

    // server profile; unset when login.dll could not be read
    bool profileChosen = false;
    QChar profile;
    QString strport;
    QString AepHost;
    QString AepPort;
    QString apiKey;
    QString gnbiotdomain;
    QString gnbiotdir;
    int gisprepayment = 0; // 1 once the profile is chosen
};
StartupSettings readStartupSettings(const QString& programDir);

// Values of every key of `section` in file order; the file is base.cfg unless
// `fileName` (a name in the program directory) is given.
QStringList readcfgsection(const QString& dir, const QString& section, const QString& fileName = QString());

// captiondisplay.cfg: label name -> caption for one form; names as written in
// the file (match them case-insensitively), empty captions left out. Empty
// when the file or the section is absent.
QMap<QString, QString> loadCaptions(const QString& dir, const QString& formName);
