/*
 * Builds the fixed-size blocks that card writers take and parses what they return. A builder
 * zeroes a buffer, sets byte 0 and the flag byte from its inputs, and writes values at fixed
 * offsets. FinishCardBlock then adds the address, the check byte and the XOR, and decodeCardBlock
 * reverses these steps. Bluetooth payloads start from btPayload (type in byte 26) and are closed
 * by sealBt (check byte 27). BtFrameAssembler keeps unfinished input in m_buf between feed calls,
 * so the frames of one payload may arrive split over several chunks.
 */
#include "devices/cardblocks.h"

#include "billing/money.h"
#include "shell/convert.h"
#include "shell/decimal.h"

#include <QDate>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace devices::cards {

namespace {

// Most significant byte first: 0x12345678 becomes 12 34 56 78 at pos..pos+3.
void putu32be(QByteArray& b, int pos, quint32 v)
{
    b[pos] = char(v >> 24);
    b[pos + 1] = char(v >> 16);
    b[pos + 2] = char(v >> 8);
    b[pos + 3] = char(v);
}

void putu16be(QByteArray& b, int pos, quint16 v)
{
    b[pos] = char(v >> 8);
    b[pos + 1] = char(v);
}

// The address least significant byte first, as the meters keep it.
void putAddressLsbFirst(QByteArray& b, int pos, const CardAddress& a)
{
    for (int i = 0; i < 6; ++i) b[pos + i] = char(a[5 - i]);
}

void putAddressTextOrder(QByteArray& b, int pos, const CardAddress& a)
{
    for (int i = 0; i < 6; ++i) b[pos + i] = char(a[i]);
}

QByteArray btPayload(quint8 type)
{
    QByteArray p(kBtPayloadSize, '\0');
    p[26] = char(type);
    return p;
}

// Byte 27 gets sumbytes over 0..26, the same range form FinishCardBlock uses for 1..22, so the
// type byte is included.
void sealBt(QByteArray& p)
{
    p[27] = char(sumbytes(p, 0, 26));
}

// A whole number of 0..max from the text; with `cut` decimals are dropped
// (a card never carries water that was not bought), else only digits pass.
std::optional<qint64> wholeValue(const QString& text, qint64 max, bool cut)
{
    const QString t = text.trimmed();
    std::optional<qint64> v;
    if (cut) {
        v = shell::Decimal::parseScaled(t, 0, shell::Rounding::TowardZero);
    } else if (!t.isEmpty() && t.size() <= 10 &&
               std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        v = t.toLongLong();
    }
    if (!v || *v < 0 || *v > max) return std::nullopt;
    return v;
}

// A "YYYYMMDD" date as day, month, year - 2000; zeros for none.
bool putDate(QByteArray& b, int pos, const QString& yyyymmdd)
{
    const QString t = yyyymmdd.trimmed();
    if (t.isEmpty()) return true;
    const QDate d = QDate::fromString(t, u"yyyyMMdd"_s);
    if (!d.isValid() || d.year() < 2000 || d.year() > 2255) return false;
    b[pos] = char(d.day());
    b[pos + 1] = char(d.month());
    b[pos + 2] = char(d.year() - 2000);
    return true;
}

} // namespace

// Text of 14 digits uses its last 12 as A0..A5, and the two leading digits must still be
// hexadecimal.
std::optional<CardAddress> cardAddress(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 12) return std::nullopt;
    const QString last = t.right(12);
    CardAddress a{};
    for (int i = 0; i < 6; ++i) {
        const int hi = hexDigit(last[2 * i]), lo = hexDigit(last[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        a[i] = quint8(hi * 16 + lo);
    }
    // Every digit of the text must be hexadecimal, not only the last 12.
    for (QChar c : t.left(t.size() - 12))
        if (hexDigit(c) < 0) return std::nullopt;
    return a;
}

QString addressText(const CardAddress& a)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(a.data()), 6).toHex().toUpper());
}

void FinishCardBlock(QByteArray& block, const CardAddress& a)
{
    const int size = int(block.size());
    if (size != kBlockSize && size != kMoneyBlockSize) return;
    putAddressLsbFirst(block, 16, a);
    // The check byte is computed over plain bytes, and those include the address just written at
    // 16..21. The XOR comes after it. For example, byte 1 is XORed with A0, byte 5 with A0 again,
    // and byte 15 with A2.
    block[size - 1] = char(sumbytes(block, 1, size - 2));
    for (int i = 1; i <= 15; ++i) block[i] = char(quint8(block[i]) ^ a[(i - 1) % 4]);
}

std::optional<DecodedBlock> decodeCardBlock(const QByteArray& block)
{
    const int size = int(block.size());
    if (size != kBlockSize && size != kMoneyBlockSize) return std::nullopt;
    DecodedBlock d;
    // The address is read back from bytes 21 down to 16, which gives text order. The same address
    // then undoes the XOR, because XOR applied twice with the same byte cancels out.
    for (int i = 0; i < 6; ++i) d.address[i] = quint8(block[21 - i]);
    d.plain = block;
    for (int i = 1; i <= 15; ++i) d.plain[i] = char(quint8(block[i]) ^ d.address[(i - 1) % 4]);
    // The check byte lies outside bytes 1..15, so it was never XORed and can be compared directly.
    d.checkOk = quint8(d.plain[size - 1]) == sumbytes(d.plain, 1, size - 2);
    return d;
}

QByteArray userBlock(const CardAddress& a, quint32 creditTotal)
{
    QByteArray b(kBlockSize, '\0');
    b[0] = char(0x68);
    // 0x40 | 0x10 | 0x08 gives 0x58, and byte 22 = 2 asks for the valve to open.
    b[1] = char(kFlagTotal | kFlagReadState | kFlagValve);
    putu32be(b, 8, creditTotal);
    b[22] = 2;
    FinishCardBlock(b, a);
    return b;
}

QByteArray readRequestBlock(const CardAddress& readAddress)
{
    QByteArray b(kBlockSize, '\0');
    b[0] = char(0x68);
    b[1] = char(kFlagReadState);
    FinishCardBlock(b, readAddress);
    return b;
}

QByteArray accountBlock(const CardAddress& a, int opcmd, quint32 creditTotal)
{
    QByteArray b(kBlockSize, '\0');
    b[0] = char(0x67);
    b[1] = char(kFlagSetAddress | kFlagReadState);
    for (int i = 2; i <= 7; ++i) b[i] = char(0xEE);
    // Any opcmd of 1 or more adds the total and valve flags, 0x90 | 0x40 | 0x08 = 0xD8. Below 1,
    // the block carries no credit total.
    if (opcmd >= 1) {
        b[1] = char(quint8(b[1]) | kFlagTotal | kFlagValve);
        putu32be(b, 8, creditTotal);
        b[22] = 2;
    }
    FinishCardBlock(b, a);
    return b;
}

std::optional<QByteArray> moneyCardBlock(const CardAddress& a, const AccountFrameData& d, QString* why)
{
    auto refuse = [why](const QString& field) -> std::optional<QByteArray> {
        if (why) *why = field;
        return std::nullopt;
    };
    using billing::fitsUnsigned;
    // Every range check runs before the buffer is built, so a refusal names the first field that
    // does not fit.
    if (!fitsUnsigned(d.validStep, 1)) return refuse(u"valid_step"_s);
    for (int i = 0; i < 4; ++i) {
        if (!fitsUnsigned(d.tonStep[i], 2)) return refuse(u"ton_step%1"_s.arg(i + 1));
        if (!fitsUnsigned(d.rateStep[i], 2)) return refuse(u"rate_step%1"_s.arg(i + 1));
    }
    // The settlement period takes the high half of byte 42.
    if (d.settlePeriod < 0 || d.settlePeriod > 15) return refuse(u"settle_period"_s);
    // The same packing as the NB account frame: a half of 16 bits each, so
    // an amount of 655.36 yuan or more cannot be carried.
    if (!fitsUnsigned(d.otherMoneyFen, 2)) return refuse(u"other_money"_s);
    if (!fitsUnsigned(d.minimumFeeFen, 2)) return refuse(u"reserve3"_s);
    if (!fitsUnsigned(d.lastPaymentId, 4)) return refuse(u"payment id"_s);
    if (!fitsUnsigned(d.sumchargeFen, 4)) return refuse(u"sumcharge"_s);
    QByteArray b(kMoneyBlockSize, '\0');
    b[0] = char(0x68);
    b[1] = char(kFlagTotal | kFlagReadState);
    b[24] = 0x0D;
    b[25] = char(d.validStep);
    for (int i = 0; i < 4; ++i) {
        putu16le(b, 26 + 2 * i, quint16(d.tonStep[i]));
        putu16le(b, 34 + 2 * i, quint16(d.rateStep[i]));
    }
    // Bit 1 marks other money, bit 0 a minimum fee, and the high half holds the period. For
    // example, other 100, minimum 0 and period 3 give 2 + 0 + 48 = 50.
    b[42] = char((d.otherMoneyFen > 0 ? 2 : 0) + (d.minimumFeeFen > 0 ? 1 : 0) + 16 * d.settlePeriod);
    // For example, other money 100 fen and minimum fee 50 fen give 100 × 65536 + 50 = 6553650.
    putu32le(b, 43, quint32(d.otherMoneyFen) * 65536u + quint32(d.minimumFeeFen));
    // The balance date is checked last, so a bad date refuses a block that is otherwise complete.
    if (!putDate(b, 47, d.balanceDate)) return refuse(u"balancedate"_s);
    b[50] = 0x05;
    putu32le(b, 51, quint32(d.lastPaymentId));
    putu32le(b, 55, quint32(d.sumchargeFen));
    FinishCardBlock(b, a);
    return b;
}

NfcBlock nfcBlock(const NfcOptions& o, const QString& cardAddressText)
{
    NfcBlock r;
    const auto current = cardAddress(cardAddressText);
    if (!current) {
        r.error = u"卡地址必须至少是12位十六进制数！"_s;
        return r;
    }
    // When the address changes, the block is finished with the new address while the old one goes
    // into bytes 2..7, least significant byte first.
    CardAddress target = *current;
    if (o.changeAddress) {
        // The current address takes bytes 2..7, where the initial reading and
        // the wash period would go: together they cannot be written.
        if (o.initial || o.washPeriod) {
            r.error = u"“修改地址”不能与“初始吨数”或“洗阀周期”同时写卡！"_s;
            return r;
        }
        const auto next = cardAddress(o.newAddress);
        // The new address must be exactly 12 digits, whereas the current one may be longer and is
        // cut to its last 12.
        if (!next || o.newAddress.trimmed().size() != 12) {
            r.error = u"新地址必须是12位十六进制数！"_s;
            return r;
        }
        target = *next;
    }
    QByteArray b(kBlockSize, '\0');
    // 0x67 is used only when the address change comes with a purchase. Every other block starts
    // with 0x68.
    b[0] = char(o.changeAddress && o.purchase ? 0x67 : 0x68);
    quint8 flags = 0;
    if (o.readState) flags |= kFlagReadState;
    if (o.valve) {
        flags |= kFlagValve;
        b[22] = o.valveOpen ? 2 : 0;
    }
    if (o.initial) {
        const auto v = wholeValue(o.initialText, 0xFFFFFFFFLL, false);
        if (!v) {
            r.error = u"初始吨数必须是0到4294967295的整数！"_s;
            return r;
        }
        flags |= kFlagInitial;
        putu32be(b, 4, quint32(*v));
    }
    if (o.purchase) {
        // A purchase of "3.7" tons is written as 3.
        const auto v = wholeValue(o.purchaseText, 0xFFFFFFFFLL, true);
        if (!v) {
            r.error = u"同步购水吨数无效！"_s;
            return r;
        }
        flags |= kFlagTotal;
        putu32be(b, 8, quint32(*v));
    }
    if (o.washPeriod) {
        const auto v = wholeValue(o.washText, 0xFFFF, false);
        if (!v) {
            r.error = u"洗阀周期必须是0到65535的整数！"_s;
            return r;
        }
        // The wash period sets the same total flag as a purchase, but writes to bytes 2..3 instead
        // of 8..11.
        flags |= kFlagTotal;
        putu16be(b, 2, quint16(*v));
    }
    if (o.restart) flags |= kFlagRestart;
    if (o.changeAddress) {
        flags |= kFlagSetAddress;
        putAddressLsbFirst(b, 2, *current);
    }
    // readState defaults to true, so this refusal needs every option turned off.
    if (flags == 0) {
        r.error = u"选择命令内容！"_s;
        return r;
    }
    b[1] = char(flags);
    FinishCardBlock(b, target);
    r.block = b;
    return r;
}

QByteArray btCommandPayload(const BtCommand& c, const CardAddress& card)
{
    QByteArray p = btPayload(kBtCommand);
    quint8 flags = 0;
    if (c.valve) {
        flags |= kFlagValve;
        p[1] = c.valveOpen ? 2 : 0;
    }
    // The interval and the credit total share kFlagTotal. The interval is written in its own byte
    // order into bytes 2..3, and the total big-endian into bytes 4..7. intervalS is cut to 16
    // bits, and btInterval keeps it within that range.
    if (c.interval) {
        flags |= kFlagTotal;
        putu16le(p, 2, quint16(c.intervalS));
    }
    if (c.total) {
        flags |= kFlagTotal;
        putu32be(p, 4, c.creditTotal);
    }
    if (c.initial) {
        flags |= kFlagInitial;
        putu32be(p, 8, c.initialReading);
    }
    p[0] = char(flags);
    putAddressTextOrder(p, 12, card);
    sealBt(p);
    return p;
}

QByteArray btConnectPayload(const CardAddress& device)
{
    QByteArray p = btPayload(kBtScan);
    putAddressTextOrder(p, 12, device);
    sealBt(p);
    return p;
}

QByteArray btDisconnectPayload()
{
    QByteArray p = btPayload(kBtDisconnect);
    sealBt(p);
    return p;
}

QByteArray btClearCardPayload(const CardAddress& card)
{
    QByteArray p = btPayload(kBtCommand);
    p[0] = char(kBtClearFlag);
    putAddressTextOrder(p, 12, card);
    // Byte 27 is a fixed 0x66 rather than the sum that sealBt writes.
    p[27] = 0x66;
    return p;
}

std::optional<int> btInterval(const QString& text, QString* why)
{
    const QString t = text.trimmed();
    // "0", "12.5" and "86400" are all refused, and blank text gives 7200.
    if (t.isEmpty()) return 7200;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < 1 || v > 65535) {
        if (why) *why = u"等待时间必须是1到65535秒！"_s;
        return std::nullopt;
    }
    return int(v);
}

std::optional<BtScanReport> parseScanReport(const QByteArray& payload)
{
    if (payload.size() != kBtPayloadSize || quint8(payload[26]) != kBtScan) return std::nullopt;
    BtScanReport r;
    // The device address comes from bytes 1..6 in text order. The name is up to 17 bytes, cut at
    // the first zero byte.
    for (int i = 0; i < 6; ++i) r.device[i] = quint8(payload[1 + i]);
    QByteArray name = payload.mid(7, 17); // bytes 7..23 at most
    const qsizetype zero = name.indexOf('\0');
    if (zero >= 0) name.truncate(zero);
    r.name = QString::fromLocal8Bit(name);
    // For example, a byte of 200 gives a signal of -56.
    r.signal = int(quint8(payload[25])) - 256;
    return r;
}

QList<QByteArray> BtFrameAssembler::feed(const QByteArray& chunk)
{
    QList<QByteArray> out;
    // An empty or oversize chunk leaves the buffer as it is. A chunk that would overflow the
    // buffer drops the partial data held so far, then is appended.
    if (chunk.isEmpty() || chunk.size() > kMaxChunk) return out;
    if (m_buf.size() + chunk.size() > kBufferSize) m_buf.clear();
    m_buf.append(chunk);
    qsizetype pos = 0;
    while (m_buf.size() - pos >= kFrameSize) {
        const char* p = m_buf.constData() + pos;
        const bool match = quint8(p[0]) == 0x7F && quint8(p[1]) == 0x7F && quint8(p[2]) == 0x7F &&
                           quint8(p[kFrameSize - 3]) == 0x6F && quint8(p[kFrameSize - 2]) == 0x6F &&
                           quint8(p[kFrameSize - 1]) == 0x6F;
        // On a mismatch, the scan slides by one byte. Bytes skipped this way are removed along
        // with the used frames.
        if (!match) {
            ++pos;
            continue;
        }
        // The payload is the 28 bytes between the markers, pos+3 through pos+30.
        out.append(m_buf.mid(pos + 3, kBtPayloadSize));
        pos += kFrameSize;
    }
    // At most 33 bytes remain, kept as the start of a frame that later chunks may complete.
    m_buf.remove(0, pos);
    return out;
}

std::optional<StateCard> parseStateCard(const QByteArray& payload)
{
    if (payload.size() != kBlockSize || quint8(payload[0]) != kStateCard) return std::nullopt;
    auto u8 = [&payload](int i) { return quint32(quint8(payload[i])); };
    // Least significant byte first: bytes 10 27 00 00 at 4..7 give 0x2710 = 10000.
    auto le = [&u8](int pos, int n) {
        quint32 v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | u8(pos + i);
        return v;
    };
    StateCard s;
    s.pin = int(u8(1));
    s.washS = int(le(2, 2));
    s.reading = le(4, 4);
    s.syncTotal = le(8, 4);
    s.battery = int(le(12, 2));
    s.valve = int(u8(14) & 0x03);
    s.other = int(u8(15));
    // The dereference always has a value, since the size was checked above.
    s.address = *cardAddressOf(payload);
    s.version = int(u8(22));
    return s;
}

std::optional<CardAddress> cardAddressOf(const QByteArray& payload)
{
    if (payload.size() != kBlockSize) return std::nullopt;
    CardAddress a{};
    // The address is reversed from bytes 21..16, giving A0 first.
    for (int i = 0; i < 6; ++i) a[i] = quint8(payload[21 - i]);
    return a;
}

} // namespace devices::cards
