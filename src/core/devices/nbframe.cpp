/*
 * Builds the byte frames sent to NB meters and rewrites the address in a hex frame. Command and
 * account values are laid out as little-endian fields. wrapFrame then adds the start byte, address
 * nibble, length, frame code, checksum and end byte. FrameToHex turns the result into the
 * uppercase hex text the channel posts. An empty array or nullopt means the frame could not be
 * built.
 */
#include "devices/nbframe.h"

#include "shell/convert.h"

using namespace Qt::StringLiterals;

namespace devices {

namespace {

void appendU16(QByteArray& b, quint16 v)
{
    // Little-endian order: 0x1234 is written as 34 12.
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void appendU32(QByteArray& b, quint32 v)
{
    // Little-endian order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void appendByte(QByteArray& b, int v)
{
    b.append(char(quint8(v)));
}

bool fits(qint64 v, int bytes)
{
    // The value must be non-negative and below 2^(8·bytes). For example, fits(255,1) is true and
    // fits(256,1) is false. Eight bytes or more skips the shift, which would otherwise overflow.
    return v >= 0 && (bytes >= 8 || v < (qint64(1) << (8 * bytes)));
}

// "YYYYMMDD" as day, month, year - 2000. An empty date (none stored) is
// written as three zero bytes.
bool appendDate(QByteArray& b, const QString& yyyymmdd)
{
    const QString t = yyyymmdd.trimmed();
    if (t.isEmpty()) {
        b.append(3, '\0');
        return true;
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || t.size() != 8) return false;
    const int year = n / 10000, month = n / 100 % 100, day = n % 100;
    // Years from 2000 to 2255 keep year - 2000 within one byte.
    if (year < 2000 || year > 2255 || month > 12 || day > 31) return false;
    appendByte(b, day);
    appendByte(b, month);
    appendByte(b, year - 2000);
    return true;
}

} // namespace

quint8 frameCodeFor(int cmd)
{
    switch (cmd) {
    case CmdBaseReading:
        return 0x8B;
    case CmdValve:
        return 0x87;
    case CmdReadNow:
        return 0x48;
    case CmdInterval:
        return 0xA0;
    case CmdAbsolute:
        return 0x96;
    case CmdInitModule:
        return 0x97;
    case CmdPicture:
        return 0x98;
    default:
        // A code of 0 tells BuildCommandFrame that the command has no frame.
        return 0;
    }
}

QByteArray wrapFrame(quint64 address, quint8 frameCode, const QByteArray& data)
{
    const int d = int(data.size());
    // A frame is 10 bytes of framing plus the data; one that would exceed kMaxFrameBytes is
    // refused as empty.
    if (10 + d > kMaxFrameBytes) return {};
    QByteArray f;
    f.reserve(10 + d);
    appendByte(f, 0x68);
    // Only the low nibble of the address is carried. An address ending in 0x5 gives 0x65.
    appendByte(f, 0x60 | int(address & 0x0F));
    appendByte(f, 0x10);
    // The length counts the code, data-length and zero bytes plus the data. Nine data bytes give
    // 0C 00 and a frame of 19 bytes.
    appendU16(f, quint16(3 + d));
    appendByte(f, frameCode);
    appendByte(f, d);
    appendByte(f, 0x00);
    f.append(data);
    // The checksum is the bitwise inverse of sumbytes over the range given, followed by the end
    // byte 0x16.
    appendByte(f, quint8(~sumbytes(f, 5, 7 + d)));
    appendByte(f, 0x16);
    return f;
}

QByteArray BuildCommandFrame(quint64 address, int cmd, qint32 value, qint32 param1, qint32 param2,
                             const QDate& today)
{
    const quint8 code = frameCodeFor(cmd);
    if (code == 0) return {};
    QByteArray data;
    switch (cmd) {
    case CmdBaseReading:
        appendByte(data, 0);
        appendU32(data, quint32(value));
        break;
    case CmdValve:
        appendByte(data, value);
        // The valve's second byte is sent only when param1 is non-zero, and a third only when
        // param2 is also non-negative.
        if (param1 != 0) {
            appendByte(data, param1);
            if (param2 >= 0) appendByte(data, param2);
        }
        break;
    case CmdReadNow:
        // Read-now has no data, so its frame is the bare 10 bytes.
        break;
    case CmdInterval:
        appendByte(data, 0);
        appendU32(data, quint32(value));
        appendU32(data, 0);
        break;
    case CmdAbsolute:
        // Readings are never negative; -1 would be written as FF FF FF FF.
        if (value < 0 || param2 < 0) return {};
        appendU32(data, quint32(value));
        appendU32(data, quint32(param2));
        break;
    case CmdInitModule:
        data = QByteArray(4, char(0xA0));
        break;
    case CmdPicture: {
        // The picture request names the day `value` days before `today`, as two-digit year, month
        // and day.
        const QDate d = today.addDays(-qint64(value));
        appendByte(data, d.year() % 100);
        appendByte(data, d.month());
        appendByte(data, d.day());
        break;
    }
    }
    return wrapFrame(address, code, data);
}

int settleModeCode(int settlePeriod)
{
    // Unknown settle periods map to 0.
    switch (settlePeriod) {
    case 1:
        return 3;
    case 2:
    case 3:
        return 1;
    case 4:
        return 4;
    case 5:
        return 2;
    default:
        return 0;
    }
}

std::optional<QByteArray> BuildAccountFrame(quint64 address, quint8 frameCode, const AccountFrameData& d,
                                            QString* why)
{
    auto refuse = [why](const QString& field) -> std::optional<QByteArray> {
        if (why) *why = field;
        return std::nullopt;
    };
    if (!fits(d.lastPaymentId, 4)) return refuse(u"payment id"_s);
    // The total must also fit a signed 32-bit value, not just four bytes.
    if (!fits(d.sumchargeFen, 4) || d.sumchargeFen > 0x7FFFFFFF) return refuse(u"sumcharge"_s);
    QByteArray data;
    if (frameCode == kFrameAccountTotal) {
        // The top-up total frame is 05, the total and the payment id: 9 data bytes.
        appendByte(data, 0x05);
        appendU32(data, quint32(d.sumchargeFen));
        appendU32(data, quint32(d.lastPaymentId));
        return wrapFrame(address, frameCode, data);
    }
    // Any code other than the two account frames is refused with "frame code".
    if (frameCode != kFrameAccountPrices) return refuse(u"frame code"_s);

    if (!fits(d.validStep, 1)) return refuse(u"valid_step"_s);
    appendByte(data, 0x0F);
    appendByte(data, d.validStep);
    for (int i = 0; i < 4; ++i) {
        if (!fits(d.tonStep[i], 2)) return refuse(u"ton_step%1"_s.arg(i + 1));
        appendU16(data, quint16(d.tonStep[i]));
    }
    for (int i = 0; i < 4; ++i) {
        if (!fits(d.rateStep[i], 2)) return refuse(u"rate_step%1"_s.arg(i + 1));
        appendU16(data, quint16(d.rateStep[i]));
    }
    // The money word packs the other fee into the high and the minimum fee
    // into the low 16 bits; an amount of 655.36 yuan or more would spill
    // into the other half, so such a scheme cannot be sent at all.
    if (!fits(d.otherMoneyFen, 2)) return refuse(u"other_money"_s);
    if (!fits(d.minimumFeeFen, 2)) return refuse(u"reserve3"_s);
    // A non-zero other fee sets 2 and a non-zero minimum sets 1. The byte is the mode plus 16
    // times this. Settle period 1 with both fees gives 3 + 48 = 0x33.
    const int flags = (d.otherMoneyFen > 0 ? 2 : 0) + (d.minimumFeeFen > 0 ? 1 : 0);
    appendByte(data, settleModeCode(d.settlePeriod) + 16 * flags);
    // For example, other 500 fen and minimum 200 fen give 0x01F400C8, written C8 00 F4 01.
    appendU32(data, quint32(d.otherMoneyFen) * 65536u + quint32(d.minimumFeeFen));
    if (!appendDate(data, d.balanceDate)) return refuse(u"balancedate"_s);
    appendByte(data, 0x05);
    // Here the payment id comes before the total, the reverse of the 0xA8 frame.
    appendU32(data, quint32(d.lastPaymentId));
    appendU32(data, quint32(d.sumchargeFen));
    if (!fits(d.startStyle, 1)) return refuse(u"startstyle"_s);
    appendByte(data, d.startStyle);
    // The start ton may be negative; it is written as a signed 32-bit two's-complement value.
    if (d.startTon < INT32_MIN || d.startTon > INT32_MAX) return refuse(u"startton"_s);
    appendU32(data, quint32(qint32(d.startTon)));
    if (!appendDate(data, d.startDate)) return refuse(u"startdate"_s);
    // Two bytes the meters reserve; nothing is stored for them.
    appendByte(data, 0);
    appendByte(data, 0);
    return wrapFrame(address, frameCode, data);
}

QString FrameToHex(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex().toUpper());
}

QString RewriteFrameAddress(const QString& hexFrame, quint64 address)
{
    // The text must hold at least the first three bytes. The first two and the third must parse as
    // hexadecimal, otherwise nothing is returned.
    if (hexFrame.size() < 6) return {};
    bool ok = false;
    const uint head = hexFrame.left(4).toUInt(&ok, 16);
    if (!ok) return {};
    hexFrame.mid(4, 2).toUInt(&ok, 16);
    if (!ok) return {};
    QByteArray le(8, '\0');
    for (int i = 0; i < 8; ++i)
        le[i] = char((address >> (8 * i)) & 0xFF);
    const QString addrHex = FrameToHex(le);
    // Hex characters 6 to 21 (bytes 3 to 10) are replaced by the 8-byte little-endian address, and
    // everything from character 22 on is kept.
    const QString tail = hexFrame.mid(22);
    if (address > 0 && address < (quint64(1) << 56)) {
        // For an address between 1 and 2^56 - 1, the second byte's low nibble takes the address's
        // low nibble. Head 0x6860 with address 0x…5 becomes 0x6865. Any other address keeps the
        // first three bytes unchanged.
        const uint first = (head & 0xFFF0u) | uint(address & 0x0F);
        return QString::number(first, 16).toUpper() + hexFrame.mid(4, 2) + addrHex + tail;
    }
    return hexFrame.left(6) + addrHex + tail;
}

} // namespace devices
