/*
 * Builds and parses the NB parameter frame, and fills its settings from the server's stored
 * configuration. buildParamFrame turns each ticked group of NbParamSettings into one section,
 * joins the sections and wraps them in the address envelope. It stops with a reason text at the
 * first field that does not fit. loadParamFrame checks the envelope, then walks the sections back
 * into a copy of the settings. readCfgFromBytes and valveFixFromBytes serve both the loader and
 * loadStoredParamConfig, so changing either layout changes both readers.
 */
#include "devices/nbparams.h"

#include "db/sql.h"
#include "shell/convert.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/settings.h"

using namespace Qt::StringLiterals;

namespace devices {

namespace {

// Sent in place of a 32-bit field whose text is not a decimal integer, least significant byte
// first like every 32-bit value here.
constexpr quint32 kNotAnInteger = 0x80000000u;

void appendU32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Inverse of appendU32; the caller must make sure bytes pos to pos + 3 exist in b.
quint32 u32At(const QByteArray& b, int pos)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[pos + i]);
    return v;
}

// Surrounding spaces are ignored; empty text, a fraction or a value outside the int range gives no
// value.
std::optional<qint32> int32Text(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// The meters have always taken a field that is not a number as the value
// meaning "not set": it is sent, not refused.
quint32 int32OrMarker(const QString& text)
{
    const auto v = int32Text(text);
    return v ? quint32(*v) : kNotAnInteger;
}

// Refuses anything outside the two decimal digits one byte holds before appending through
// inttobcd; the message names the field.
bool bcdByte(QByteArray& out, int v, const QString& what, QString* why)
{
    if (v < 0 || v > 99) {
        if (why) *why = u"%1超出范围(0-99): %2"_s.arg(what).arg(v);
        return false;
    }
    out.append(char(inttobcd(v)));
    return true;
}

// The data starts three bytes after the code, which is where loadParamFrame looks for it. The
// length byte keeps only the low eight bits, so data must stay below 256 bytes; pass-through, the
// largest, is capped at 200.
void section(QByteArray& out, quint8 code, const QByteArray& data)
{
    out.append(char(code));
    out.append(char(quint8(data.size())));
    out.append('\0');
    out.append(data);
}

bool isHexText(const QString& t)
{
    for (const QChar c : t)
        if (hexDigit(c) < 0) return false;
    return true;
}

bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

bool readCfgFromBytes(const QByteArray& d, int n, NbParamSettings& s)
{
    if (n < 4) return false;
    const int count = bcdtoint(quint8(d[3]));
    if (4 + count > n) return false;
    s.readStyle = quint8(d[0]);
    s.readTime = bcdtoint(quint8(d[1]));
    s.uploadStyle = quint8(d[2]);
    s.readLines.clear();
    for (int i = 0; i < count; ++i)
        s.readLines << bcdtoint(quint8(d[4 + i]));
    return true;
}

// The count is a plain binary byte, and each entry is three BCD bytes (day, hour, minute); count 4
// needs n of at least 13.
bool valveFixFromBytes(const QByteArray& d, int n, NbParamSettings& s)
{
    if (n < 1) return false;
    const int count = quint8(d[0]);
    if (1 + 3 * count > n) return false;
    s.valveEntries.clear();
    for (int i = 0; i < count; ++i)
        s.valveEntries << ValveFixEntry{bcdtoint(quint8(d[1 + 3 * i])), bcdtoint(quint8(d[2 + 3 * i])),
                                        bcdtoint(quint8(d[3 + 3 * i]))};
    return true;
}

} // namespace

QStringList switchChoices()
{
    return {u"关阀"_s, u"摆动"_s, u"开阀"_s, u"启动防拆"_s, u"关闭防拆"_s, u"解除拆解状态"_s};
}

QStringList readStyleChoices()
{
    return {u"间隔"_s, u"小时"_s, u"日"_s, u"间隔2"_s, u"间隔3"_s, u"间隔4"_s};
}

QStringList uploadStyleChoices()
{
    return {u"实时"_s, u"历史"_s};
}

QStringList reverseStyleChoices()
{
    return {u"反转计量"_s, u"反转不计量"_s, u"反转正计量"_s};
}

std::optional<QByteArray> buildParamFrame(const NbParamSettings& s, QString* why)
{
    // --- address: the last eight digits, then the ones before them
    const QString addr = s.address.trimmed();
    if (addr.isEmpty() || addr.size() > 16 || !isHexText(addr)) {
        fail(why, u"水表地址不是十六进制数字(最多16位): "_s + addr);
        return std::nullopt;
    }
    // E.g. 1234567890AB gives low 0x567890AB and high 0x1234, sent as AB 90 78 56 34 12 00 00; the
    // default CC00CC00 leaves high at 0.
    const quint32 low = quint32(addr.right(8).toULongLong(nullptr, 16));
    const quint32 high = addr.size() > 8 ? quint32(addr.left(addr.size() - 8).toULongLong(nullptr, 16)) : 0;

    QByteArray sections;
    if (s.initData) {
        QByteArray d;
        bool ok = false;
        const int rate = s.rate.trimmed().toInt(&ok);
        // Rate text that is not a number is sent as 128, not refused; only a number outside one
        // byte is refused.
        if (ok && (rate < 0 || rate > 255)) {
            fail(why, u"倍率超出范围(0-255): "_s + s.rate);
            return std::nullopt;
        }
        d.append(char(ok ? quint8(rate) : quint8(128)));
        appendU32(d, int32OrMarker(s.offset));
        appendU32(d, int32OrMarker(s.alarmFlow));
        appendU32(d, int32OrMarker(s.testReading));
        section(sections, kSecInitData, d);
    }
    if (s.pressParam) {
        QByteArray d;
        // All seven press fields are sent, so this section always has 28 data bytes.
        for (const QString& t : s.press)
            appendU32(d, int32OrMarker(t));
        section(sections, kSecPress, d);
    }
    if (s.readCfg) {
        if (s.readLines.size() > kMaxReadLines) {
            fail(why, u"上报时段最多%1行"_s.arg(kMaxReadLines));
            return std::nullopt;
        }
        if (s.readStyle < 0 || s.readStyle > 255 || s.uploadStyle < 0 || s.uploadStyle > 255) {
            fail(why, u"抄表方式或上报方式不正确"_s);
            return std::nullopt;
        }
        QByteArray d;
        d.append(char(quint8(s.readStyle)));
        if (!bcdByte(d, s.readTime, u"抄表时间"_s, why)) return std::nullopt;
        d.append(char(quint8(s.uploadStyle)));
        bcdByte(d, int(s.readLines.size()), u"上报时段行数"_s, why);
        for (int line : s.readLines)
            if (!bcdByte(d, line, u"上报时段"_s, why)) return std::nullopt;
        section(sections, kSecReadCfg, d);
    }
    if (s.valveFix) {
        if (s.valveEntries.size() > kMaxValveEntries) {
            fail(why, u"阀门维护最多%1条"_s.arg(kMaxValveEntries));
            return std::nullopt;
        }
        QByteArray d;
        d.append(char(quint8(s.valveEntries.size())));
        for (const ValveFixEntry& e : s.valveEntries) {
            if (!bcdByte(d, e.day, u"日"_s, why) || !bcdByte(d, e.hour, u"时"_s, why) ||
                !bcdByte(d, e.minute, u"分"_s, why))
                return std::nullopt;
        }
        section(sections, kSecValveFix, d);
    }
    if (s.switchOn) {
        // Only choices 1 and 2 have their own code; every other index sends 0.
        const int v = s.switchChoice == 1 ? 1 : s.switchChoice == 2 ? 2 : 0;
        section(sections, kSecSwitch, QByteArray(1, char(v)));
    }
    if (s.heartbeatOn) {
        QByteArray d;
        const auto v = int32Text(s.heartbeat);
        // Heartbeat text that is not a number sends 0, not the not-set marker.
        appendU32(d, v ? quint32(*v) : 0u);
        section(sections, kSecHeartbeat, d);
    }
    if (s.newIpOn) {
        // Missing parts are padded with 0 and a part that is not a number becomes 0, e.g. "10.0.5"
        // sends 10 0 5 0; only more than four parts or a part outside 0..255 is refused.
        const QStringList parts = s.newIp.trimmed().split(u'.');
        if (parts.size() > 4) {
            fail(why, u"IP地址不正确: "_s + s.newIp);
            return std::nullopt;
        }
        QByteArray d;
        int first = 0;
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const int v = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
            const int part = ok ? v : 0;
            if (part < 0 || part > 255) {
                fail(why, u"IP地址不正确: "_s + s.newIp);
                return std::nullopt;
            }
            if (i == 0) first = part;
            d.append(char(quint8(part)));
        }
        // 33 16 read little-endian is 0x1633 = 5683.
        d.append(char(0x33));
        d.append(char(0x16)); // port 5683
        // The byte after the port is 1 when the first address part is above 200, otherwise 0.
        d.append(char(first > 200 ? 1 : 0));
        section(sections, kSecNewIp, d);
    }
    if (s.pass) {
        QString t = s.passText.trimmed();
        // An odd digit count is refused; digits beyond 2 × kMaxPassBytes are dropped silently.
        t.remove(u',');
        if (!isHexText(t) || t.size() % 2 != 0) {
            fail(why, u"透传内容必须是十六进制数字(可用逗号分隔)"_s);
            return std::nullopt;
        }
        const QByteArray bytes = hextobytes(t.left(2 * kMaxPassBytes));
        if (bytes.isEmpty()) {
            fail(why, u"透传内容为空"_s);
            return std::nullopt;
        }
        section(sections, kSecPass, bytes);
    }
    if (s.alertUp || s.reverseStyle) {
        QByteArray d;
        int b1 = 0xFF;
        // Without the alert box the byte is 0xFF; with it, 0x02 plus 0x01 for abnormal and 0x10
        // for over-limit closing, e.g. both give 0x13.
        if (s.alertUp) b1 = 0x02 + (s.alertAbnormal ? 0x01 : 0) + (s.alertOverLimitClose ? 0x10 : 0);
        if (s.reverseStyle && (s.reverseIndex < 0 || s.reverseIndex > 2)) {
            fail(why, u"反转计量方式不正确"_s);
            return std::nullopt;
        }
        // Reverse index 0, 1, 2 sends 0, 2, 4.
        const int b2 = s.reverseStyle ? 2 * s.reverseIndex : 0xFF;
        d.append(char(quint8(b1)));
        d.append(char(quint8(b2)));
        section(sections, kSecFlags, d);
    }

    // 15 envelope bytes: three header, eight address, two length, check and end.
    const int size = 15 + int(sections.size());
    if (size > kMaxParamFrameBytes) {
        fail(why, u"命令长度%1字节，超过%2字节"_s.arg(size).arg(kMaxParamFrameBytes));
        return std::nullopt;
    }
    QByteArray f;
    f.append(char(0x68));
    f.append(char(0x03));
    f.append(char(0x18));
    appendU32(f, low);
    appendU32(f, high);
    f.append(char(sections.size() & 0xFF));
    f.append(char((sections.size() >> 8) & 0xFF));
    f.append(sections);
    // The check covers the section bytes only; loadParamFrame recomputes it over the same range.
    f.append(char(quint8(~sumbytes(sections, 0, int(sections.size()) - 1))));
    f.append(char(0x16));
    return f;
}

bool loadParamFrame(const QString& hexText, NbParamSettings& out)
{
    QString t = hexText.trimmed();
    t.remove(u',');
    if (!isHexText(t)) return false;
    const QByteArray b = hextobytes(t);
    const int len = int(b.size());
    // The address length is the low four bits of the third byte, so the builder's 0x18 gives 8,
    // but any length from 4 to 14 is accepted.
    if (len < 3 || quint8(b[0]) != 0x68 || quint8(b[1]) > 15) return false;
    const int h = quint8(b[2]) & 0x0F;
    if (h < 4 || h > 14) return false;
    if (len < 5 + h) return false;
    // With h = 8: length in bytes 11 and 12, sections from 13, check at 13 + S and 0x16 at 14 + S,
    // hence len ≥ h + S + 7.
    const int S = quint8(b[3 + h]) | (quint8(b[4 + h]) << 8);
    if (S <= 0 || len < h + S + 7) return false;
    if (quint8(b[h + S + 6]) != 0x16) return false;
    const int first = 5 + h, end = first + S;
    if (quint8(b[h + S + 5]) != quint8(~sumbytes(b, first, end - 1))) return false;

    // The copy lets a bad envelope leave out unchanged; once it passes, sections restored before
    // the walk stops are kept and true is returned.
    NbParamSettings s = out;
    int pos = first;
    while (pos + 3 <= end) {
        const quint8 code = quint8(b[pos]);
        const int n = quint8(b[pos + 1]);
        if (n == 0 || n > 100 || pos + 3 + n > end) break;
        const QByteArray d = b.mid(pos + 3, n);
        bool known = true;
        switch (code) {
        case kSecHeartbeat:
            if (n < 4) {
                known = false;
                break;
            }
            s.heartbeat = QString::number(u32At(d, 0));
            s.heartbeatOn = true;
            break;
        case kSecNewIp:
            if (n < 4) {
                known = false;
                break;
            }
            s.newIp =
                u"%1.%2.%3.%4"_s.arg(quint8(d[0])).arg(quint8(d[1])).arg(quint8(d[2])).arg(quint8(d[3]));
            s.newIpOn = true;
            break;
        case kSecReadCfg:
            known = readCfgFromBytes(d, n, s);
            if (known) s.readCfg = true;
            break;
        case kSecSwitch:
            s.switchChoice = quint8(d[0]) < switchChoices().size() ? quint8(d[0]) : 0;
            s.switchOn = true;
            break;
        case kSecAccepted:
            break;
        case kSecValveFix:
            known = valveFixFromBytes(d, n, s);
            if (known) s.valveFix = true;
            break;
        case kSecInitData:
            // Only rate and offset are restored; alarm flow and test reading keep their previous
            // text.
            if (n < 5) {
                known = false;
                break;
            }
            s.rate = QString::number(quint8(d[0]));
            s.offset = QString::number(qint32(u32At(d, 1)));
            s.initData = true;
            break;
        default:
            known = false;
        }
        if (!known) break;
        pos += 3 + n;
    }
    out = s;
    return true;
}

QString readDefaultParamFrame(const IniFile& baseCfg)
{
    return baseCfg.value(QString(kBaseSection), u"nbiotcfg"_s);
}

void writeDefaultParamFrame(IniFile& baseCfg, const QString& hexText)
{
    baseCfg.setValue(QString(kBaseSection), u"nbiotcfg"_s, hexText);
}

int loadStoredParamConfig(TDM_TWO& dm, int customerId, NbParamSettings& s)
{
    Query q;
    const int n = dm.openRecord(
        q, sql::format(u"select customer.watermeter_logic,tarn.watermeter_cfg.* from customer inner join "
                       u"tarn.watermeter_cfg on (customer.watermeter_mac = tarn.watermeter_cfg.mac_addr) "
                       u"where customer.id = ?",
                       {customerId}));
    if (n <= 0) return n;
    s.address = q.value(u"watermeter_logic").trimmed();
    // The server keeps the address it was told with its port; the window
    // shows the dotted address alone (the frame always carries port 5683).
    s.newIp = q.value(u"ipaddr").section(u':', 0, 0).trimmed();
    if (!q.isNull(u"heartinterval")) s.heartbeat = q.value(u"heartinterval");
    const QString read = q.value(u"readmetercfg").trimmed();
    // At most 16 digits, eight bytes: four header bytes and four lines (26 digits below is a count
    // and four valve entries). A failed parse on the copy t leaves s as it was.
    if (!read.isEmpty() && read.size() <= 16 && isHexText(read)) {
        const QByteArray d = hextobytes(read);
        NbParamSettings t = s;
        if (readCfgFromBytes(d, int(d.size()), t)) s = t;
    }
    const QString valve = q.value(u"valvefixcfg").trimmed();
    if (!valve.isEmpty() && valve.size() <= 26 && isHexText(valve)) {
        const QByteArray d = hextobytes(valve);
        NbParamSettings t = s;
        if (valveFixFromBytes(d, int(d.size()), t)) s = t;
    }
    if (!q.isNull(u"rate")) s.rate = q.value(u"rate");
    if (!q.isNull(u"offset")) s.offset = q.value(u"offset");
    if (!q.isNull(u"TestThreshold")) s.testReading = q.value(u"TestThreshold");
    if (!q.isNull(u"flowuplimit")) s.alarmFlow = q.value(u"flowuplimit");
    return 1;
}

} // namespace devices
