#pragma once
// The parameter frame of NB meters: what the meter configuration window
// composes (reading and upload schedule, valve maintenance, heartbeat, a new
// server address, reporting flags, pass-through bytes), the frame built from
// it, the frame read back into the fields (the local default), and the
// configuration the server last stored for a meter.
//
// Frame: 0x68 0x03 0x18, eight address bytes (the last eight hexadecimal
// digits of the address as a little-endian 32-bit number, then the digits
// before them likewise), a 16-bit section length S, the sections, a check
// byte (NOT of the 8-bit sum of the S section bytes) and 0x16. A section is
// code, n, 0x00 and n data bytes. This envelope is not the command frame's:
// a parameter frame may be up to 256 bytes long.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class TDM_TWO;
class IniFile;

namespace devices {

inline constexpr int kMaxParamFrameBytes = 256;
// The stored configuration holds four of each; the meters take no more.
inline constexpr int kMaxReadLines = 4;
inline constexpr int kMaxValveEntries = 4;
// Pass-through bytes taken from the command box.
inline constexpr int kMaxPassBytes = 200;
inline constexpr char16_t kDefaultParamAddress[] = u"CC00CC00";

// Section codes.
inline constexpr quint8 kSecInitData = 0x8B;
inline constexpr quint8 kSecPress = 0x94;
inline constexpr quint8 kSecReadCfg = 0x86;
inline constexpr quint8 kSecValveFix = 0x8A;
inline constexpr quint8 kSecSwitch = 0x87;
inline constexpr quint8 kSecHeartbeat = 0x80;
inline constexpr quint8 kSecNewIp = 0x82;
inline constexpr quint8 kSecPass = 0x99;
inline constexpr quint8 kSecFlags = 0x9D;
inline constexpr quint8 kSecAccepted = 0x89;

struct ValveFixEntry
{
    int day = 1;
    int hour = 2;
    int minute = 0;
    bool operator==(const ValveFixEntry&) const = default;
};

// The window's fields as text and choices; the defaults are the window's.
struct NbParamSettings
{
    QString address = QString::fromUtf16(kDefaultParamAddress);

    bool initData = false; // RBInitData, section 0x8B
    QString rate = QStringLiteral("1");
    QString offset = QStringLiteral("0");
    QString alarmFlow = QStringLiteral("3");
    QString testReading = QStringLiteral("0");

    bool pressParam = false; // RBPressParam, section 0x94
    // temperature offset, pressure offset, high alarm, low alarm, closing
    // pressure, alarm difference, alarm interval (minutes)
    std::array<QString, 7> press = {QStringLiteral("0"),      QStringLiteral("0"),
                                    QStringLiteral("600000"), QStringLiteral("100000"),
                                    QStringLiteral("600000"), QStringLiteral("100000"),
                                    QStringLiteral("10")};

    bool readCfg = false; // RBReadCfg, section 0x86
    int readStyle = 5;    // "间隔", "小时", "日", "间隔2", "间隔3", "间隔4"
    int readTime = 10;    // BCD
    int uploadStyle = 1;  // "实时", "历史"
    QList<int> readLines; // "上报时段:", BCD each

    bool valveFix = false; // RBValveFixCfg, section 0x8A
    QList<ValveFixEntry> valveEntries;

    bool switchOn = false; // RBSwitch, section 0x87 (only a loaded default ticks it)
    int switchChoice = 0;  // index of kSwitchChoices

    bool heartbeatOn = false; // RBWaterTime, section 0x80
    QString heartbeat = QStringLiteral("0");

    bool newIpOn = false; // RBNewIp, section 0x82
    QString newIp;

    bool pass = false; // ChkPass, section 0x99: the bytes of passText
    QString passText;  // the command box text

    bool alertUp = false; // ChkAlertUp
    bool alertAbnormal = false;
    bool alertOverLimitClose = false;
    bool alertMagnetic = false; // "磁攻击上报": shown, but has no bit
    bool reverseStyle = false;  // ChkReverseStyle
    int reverseIndex = 0;       // "反转计量", "反转不计量", "反转正计量"
};

// The choices of section 0x87 as a loaded default names them; the frame
// carries 1 for "摆动", 2 for "开阀" and 0 for every other.
QStringList switchChoices();
QStringList readStyleChoices();
QStringList uploadStyleChoices();
QStringList reverseStyleChoices();

// The frame for `s`, or no value with the operator's reason in `why`
// (an address that is not hexadecimal, a BCD value outside 0..99, more than
// four list lines or valve entries, an address part outside 0..255, pass-
// through text that is not hexadecimal, a frame longer than 256 bytes).
std::optional<QByteArray> buildParamFrame(const NbParamSettings& s, QString* why = nullptr);

// Reads a frame (hexadecimal text, commas allowed) back into `s`: each
// section the loader knows ticks its box and restores its fields, in order,
// until a section it does not restore (0x99, 0x9D and unknown codes end the
// walk). False, `s` unchanged, when the envelope is not a sound frame: first
// byte 0x68, second at most 15, 4 to 14 address bytes, the text long enough,
// the closing 0x16 and check byte right, and at least one section byte.
bool loadParamFrame(const QString& hexText, NbParamSettings& s);

// The default frame of base.cfg ("baserec"/"nbiotcfg").
QString readDefaultParamFrame(const IniFile& baseCfg);
void writeDefaultParamFrame(IniFile& baseCfg, const QString& hexText);

// What the server last learned about the customer's meter (tarn.watermeter_cfg),
// put into `s`: address, new address, heartbeat, reading configuration,
// valve maintenance list, rate, offset, test reading and alarm flow. Boxes are
// not ticked. 1 when a row was found, 0 none, below 0 the query failed.
int loadStoredParamConfig(TDM_TWO& dm, int customerId, NbParamSettings& s);

} // namespace devices
