#pragma once
// The byte blocks card writers take and give back: the user, read-request,
// account, money and NFC card blocks (24 or 72 bytes, finished with the
// meter address, a check byte and the XOR the meters undo), the 28-byte
// payloads of the Bluetooth writer, and the parsers of what comes back (the
// meter-state card and the Bluetooth scan report). Pure functions: the
// database side is devices/cards.h.
//
// Byte order is mixed and deliberate: credit totals and readings written to
// cards are big-endian, addresses on 24/72-byte blocks least significant
// byte first, addresses in Bluetooth payloads in text order, and what the
// meters write back little-endian.
#include "devices/nbframe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace devices::cards {

// Six address bytes A0..A5 in text order (A0 from the first two digits).
using CardAddress = std::array<quint8, 6>;

inline constexpr int kBlockSize = 24;
inline constexpr int kMoneyBlockSize = 72;
inline constexpr int kBtPayloadSize = 28;

// Flag bits of byte 1.
inline constexpr quint8 kFlagSetAddress = 0x80;
inline constexpr quint8 kFlagTotal = 0x40;
inline constexpr quint8 kFlagReadState = 0x10;
inline constexpr quint8 kFlagValve = 0x08;
inline constexpr quint8 kFlagRestart = 0x04;
inline constexpr quint8 kFlagInitial = 0x02;

// Byte 0 of a card read back that carries the meter's state.
inline constexpr quint8 kStateCard = 0x10;

// Byte 26 of Bluetooth payloads: what the writer is asked or reports.
inline constexpr quint8 kBtCommand = 0xBB;
inline constexpr quint8 kBtScan = 0xBC; // scan report; also the connect request
inline constexpr quint8 kBtDisconnect = 0xBD;
inline constexpr quint8 kBtClearFlag = 0xAA;
// Types the writer reports, equal to the window events they become.
inline constexpr quint8 kBtLinkLost = 0xBA;  // 186
inline constexpr quint8 kBtSent = 0xBD;      // 189
inline constexpr quint8 kBtConnected = 0xBE; // 190

// The address of a text of at least 12 hexadecimal digits (its last 12 are
// used); none for shorter or non-hexadecimal text. Blanks around are ignored.
std::optional<CardAddress> cardAddress(const QString& text);
// 12 upper-case hexadecimal digits, A0 first.
QString addressText(const CardAddress& a);

// Puts the address into bytes 16..21 (A5 first), the check byte into the
// last byte (the sum of bytes 1..22, or 1..70 for a 72-byte block, over the
// plain bytes), then XORs bytes 1..15 with A0, A1, A2, A3 in turn. Byte 0
// and bytes 16 on stay plain. Blocks of another size are left alone.
void FinishCardBlock(QByteArray& block, const CardAddress& a);

// The inverse, for writers and tests: the plain block, the address it
// carries and whether its check byte is right. None for a wrong size.
struct DecodedBlock
{
    QByteArray plain;
    CardAddress address{};
    bool checkOk = false;
};
std::optional<DecodedBlock> decodeCardBlock(const QByteArray& block);

// The user block: flags 0x58, the credit total in bytes 8..11, valve open.
QByteArray userBlock(const CardAddress& a, quint32 creditTotal);
// The read request: only flag 0x10, at the fixed read-request address.
QByteArray readRequestBlock(const CardAddress& readAddress);
// The account block: 0x67, bytes 2..7 0xEE, flags 0x90 (opcmd 0) or 0xD8
// with the credit total and valve open (opcmd 1 or more).
QByteArray accountBlock(const CardAddress& a, int opcmd, quint32 creditTotal);

// The money card of the partner card system (72 bytes) from the account
// frame data: the money word packs other_money x 65536 + reserve3 in fen as
// the 0xAB frame does. Refused (none, `why` names the field) when a value
// does not fit its bytes.
std::optional<QByteArray> moneyCardBlock(const CardAddress& a, const AccountFrameData& d, QString* why = nullptr);

// ---- NFC cards

struct NfcOptions
{
    bool readState = true;       // "读取状态"
    bool valve = false;          // "阀门控制："
    bool valveOpen = true;       //   "开" / "关"
    bool initial = false;        // "初始吨数："
    QString initialText = QStringLiteral("0");
    bool purchase = false;       // "同步购水（吨：倍率1）："
    QString purchaseText;        //   tons; decimals are cut (never more water than bought)
    bool washPeriod = false;     // "洗阀周期（小时）"
    QString washText = QStringLiteral("43200");
    bool restart = false;        // "重启设备"
    bool changeAddress = false;  // "修改地址"
    QString newAddress;
};
struct NfcBlock
{
    QByteArray block; // empty when refused
    QString error;    // why it was refused
};
// The block for the card at `cardAddressText` (the customer's meter or the
// function card's number).
NfcBlock nfcBlock(const NfcOptions& o, const QString& cardAddressText);

// ---- the Bluetooth writer

struct BtCommand
{
    bool valve = false;
    bool valveOpen = true;
    bool interval = false;
    int intervalS = 7200;
    bool initial = false;
    quint32 initialReading = 0;
    bool total = false;
    quint32 creditTotal = 0;
    bool any() const { return valve || interval || initial || total; }
};
QByteArray btCommandPayload(const BtCommand& c, const CardAddress& card);
QByteArray btConnectPayload(const CardAddress& device);
QByteArray btDisconnectPayload();
// Sent with the link's second wrapping (first and last byte three times).
QByteArray btClearCardPayload(const CardAddress& card);

// The wait time typed for the Bluetooth command: 1 to 65535 seconds; empty
// text gives 7200. None, with the reason, for anything else (the field has
// 16 bits: 86400 would become 20864).
std::optional<int> btInterval(const QString& text, QString* why = nullptr);

struct BtScanReport
{
    CardAddress device{};
    QString name;
    int signal = 0; // the byte less 256
};
// A 28-byte payload whose byte 26 is 0xBC; none for any other.
std::optional<BtScanReport> parseScanReport(const QByteArray& payload);

// Takes the Bluetooth writer's 34-byte frames (7F 7F 7F, 28 bytes, 6F 6F 6F)
// out of what the port delivers: a 512-byte buffer emptied when a chunk
// would overflow it; chunks over 102 bytes are ignored.
class BtFrameAssembler
{
public:
    static constexpr int kBufferSize = 512;
    static constexpr int kMaxChunk = 102;
    static constexpr int kFrameSize = kBtPayloadSize + 6;
    // The payloads completed by this chunk, in order.
    QList<QByteArray> feed(const QByteArray& chunk);
    int held() const { return int(m_buf.size()); }
    void clear() { m_buf.clear(); }

private:
    QByteArray m_buf;
};

// ---- a card read back

struct StateCard
{
    int pin = 0;
    int washS = 0;
    quint32 reading = 0;
    quint32 syncTotal = 0;
    int battery = 0;
    int valve = 0; // low two bits of byte 14
    int other = 0;
    CardAddress address{}; // text order
    int version = 0;
};
// A 24-byte payload whose byte 0 is 0x10; none otherwise.
std::optional<StateCard> parseStateCard(const QByteArray& payload);
// The meter address bytes 16..21 of any 24-byte card (least significant first).
std::optional<CardAddress> cardAddressOf(const QByteArray& payload);

} // namespace devices::cards
