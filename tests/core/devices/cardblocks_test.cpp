// Card blocks, Bluetooth payloads and the parsers of what writers send back.
#include "devices/cardblocks.h"
#include "support/cardwriterdouble.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace devices::cards;

namespace {

// Parses an address the test knows is valid; value() assumes the parse succeeded.
CardAddress addr(const QString& t)
{
    return cardAddress(t).value();
}

} // namespace

TEST(CardBlocks, WorkedVectors)
{
    const CardAddress a = addr(u"112233445566"_s);
    struct Case
    {
        const char* name;
        QByteArray block;
        const char* expected;
    };
    // Each block is compared as upper-case hex with blank separators against a fixed vector, so
    // any change in layout, encoding or check byte shows as a byte mismatch.
    const Case cases[] = {
        {"user", userBlock(a, 1000), "68 49 22 33 44 11 22 33 44 11 21 DB 44 11 22 33 66 55 44 33 22 11 02 AA"},
        {"user, 14 digits", userBlock(addr(u"99112233445566"_s), 1000),
         "68 49 22 33 44 11 22 33 44 11 21 DB 44 11 22 33 66 55 44 33 22 11 02 AA"},
        {"account open", accountBlock(a, 0, 1000),
         "67 81 CC DD AA FF CC DD 44 11 22 33 44 11 22 33 66 55 44 33 22 11 00 89"},
        {"account open + credit", accountBlock(a, 1, 1000),
         "67 C9 CC DD AA FF CC DD 44 11 21 DB 44 11 22 33 66 55 44 33 22 11 02 BE"},
        // Bytes 1..15 of a read request hold the read address's first four
        // bytes (byte 1 the flag 0x10 XOR A0).
        {"read request", readRequestBlock(addr(u"A1B2C3D4E5F6"_s)),
         "68 B1 B2 C3 D4 A1 B2 C3 D4 A1 B2 C3 D4 A1 B2 C3 F6 E5 D4 C3 B2 A1 00 D5"},
        {"bt command", btCommandPayload({.valve = true, .valveOpen = false, .interval = true, .intervalS = 7200,
                                         .total = true, .creditTotal = 1000},
                                        a),
         "48 00 20 1C 00 00 03 E8 00 00 00 00 11 22 33 44 55 66 00 00 00 00 00 00 00 00 BB 8F"},
        {"bt clear card", btClearCardPayload(a),
         "AA 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66 00 00 00 00 00 00 00 00 BB 66"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.block.toHex(' ').toUpper(), QByteArray(c.expected)) << c.name;

    // What the writer undoes gives the plain block back with a right check byte.
    const auto d = decodeCardBlock(userBlock(a, 1000));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->checkOk);
    EXPECT_EQ(addressText(d->address), u"112233445566"_s);
    EXPECT_EQ(d->plain.toHex(' ').toUpper(),
              QByteArray("68 58 00 00 00 00 00 00 00 00 03 E8 00 00 00 00 66 55 44 33 22 11 02 AA"));
    QByteArray broken = userBlock(a, 1000);
    // One flipped bit in an encoded byte still decodes, but the check byte no longer matches.
    broken[9] = char(broken[9] ^ 1);
    EXPECT_FALSE(decodeCardBlock(broken)->checkOk);
}

TEST(CardBlocks, Addresses)
{
    // Twelve hex digits are accepted; eleven digits, a non-hex digit, or a 14-digit form whose
    // first two are not hex are refused.
    EXPECT_FALSE(cardAddress(u"11223344556"_s));   // 11 digits
    EXPECT_FALSE(cardAddress(u"1122334455GG"_s));  // not hexadecimal
    EXPECT_FALSE(cardAddress(u"ZZ112233445566"_s));
    // Blanks are trimmed, the leading 99 of a 14-digit address is dropped, and the text comes back
    // upper case.
    EXPECT_EQ(addressText(addr(u" 99aabbccddeeff "_s)), u"AABBCCDDEEFF"_s);
    // What comes back from a meter: bytes 16..21 least significant first.
    QByteArray card(24, '\0');
    // Only the two end bytes are set, so the text shows 11 first, 66 last, zeros between.
    card[16] = 0x66, card[21] = 0x11;
    EXPECT_EQ(addressText(*cardAddressOf(card)), u"110000000066"_s);
}

TEST(CardBlocks, MoneyCard)
{
    devices::AccountFrameData d;
    d.validStep = 3;
    d.tonStep[0] = 10, d.tonStep[1] = 20, d.tonStep[2] = 30;
    d.rateStep[0] = 350, d.rateStep[1] = 420, d.rateStep[2] = 560;
    d.settlePeriod = 1;
    d.otherMoneyFen = 1200;
    d.minimumFeeFen = 550;
    d.balanceDate = u"20240115"_s;
    d.lastPaymentId = 77;
    d.sumchargeFen = 123456;
    // moneyCardBlock gives no block when a field does not fit; this one must have the fixed money
    // size and decode with a good check byte.
    const auto block = moneyCardBlock(addr(u"112233445566"_s), d);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), kMoneyBlockSize);
    const auto p = decodeCardBlock(*block);
    ASSERT_TRUE(p && p->checkOk);
    // The plain block starts 68 50 and bytes 24..58 carry the settings; the last four are
    // sumchargeFen 123456 = 0x0001E240, least significant first.
    EXPECT_EQ(p->plain.mid(0, 2).toHex(), "6850");
    EXPECT_EQ(p->plain.mid(24, 35).toHex(' ').toUpper(),
              QByteArray("0D 03 0A 00 14 00 1E 00 00 00 5E 01 A4 01 30 02 00 00 13 26 02 B0 04 0F 01 18 05 "
                         "4D 00 00 00 40 E2 01 00"));
    // other_money x 65536 + reserve3 (0x04B0 and 0x0226), never the division
    // that drops other_money below 655.36 yuan.

    QString why;
    // 65536 is one past what this field takes, and the refusal names the field in why.
    d.otherMoneyFen = 65536;
    EXPECT_FALSE(moneyCardBlock(addr(u"112233445566"_s), d, &why));
    EXPECT_EQ(why, u"other_money"_s);
    d.otherMoneyFen = 0;
    // A settlement period of 16 is refused the same way, with other_money back in range so only
    // this field fails.
    d.settlePeriod = 16;
    EXPECT_FALSE(moneyCardBlock(addr(u"112233445566"_s), d, &why));
    EXPECT_EQ(why, u"settle_period"_s);
}

TEST(CardBlocks, NfcOptions)
{
    const QString card = u"112233445566"_s;
    // Gives the decoded block, assuming it decodes.
    auto plain = [](const NfcBlock& b) { return decodeCardBlock(b.block).value(); };

    // Default options tick only the state read: opcode 0x68 and flag 0x10 in byte 1.
    NfcOptions o; // "读取状态" alone
    NfcBlock b = nfcBlock(o, card);
    ASSERT_TRUE(b.error.isEmpty());
    EXPECT_EQ(quint8(plain(b).plain[0]), 0x68);
    EXPECT_EQ(quint8(plain(b).plain[1]), 0x10);

    o.valve = true, o.valveOpen = false;
    o.initial = true, o.initialText = u"1000"_s;
    o.washPeriod = true, o.washText = u"43200"_s;
    o.restart = true;
    b = nfcBlock(o, card);
    ASSERT_TRUE(b.error.isEmpty()) << qPrintable(b.error);
    DecodedBlock d = plain(b);
    // Each ticked option adds its own bit to byte 1 on top of the read flag 0x10.
    EXPECT_EQ(quint8(d.plain[1]), 0x10 | 0x08 | 0x02 | 0x40 | 0x04);
    // 43200 = 0xA8C0 in two bytes and 1000 = 0x000003E8 in four, both most significant first.
    EXPECT_EQ(d.plain.mid(2, 6).toHex(), "a8c0000003e8"); // wash 43200 BE, initial 1000 BE
    EXPECT_EQ(quint8(d.plain[22]), 0);

    // The address change writes 0x67 only together with the purchase; the
    // current address (least significant first) takes bytes 2..7 and the
    // new one becomes the card's.
    NfcOptions ch;
    ch.changeAddress = true;
    ch.newAddress = u"AABBCCDDEEFF"_s;
    // Without a purchase the address change keeps opcode 0x68.
    EXPECT_EQ(quint8(plain(nfcBlock(ch, card)).plain[0]), 0x68);
    ch.purchase = true;
    ch.purchaseText = u"25.90"_s; // cut to 25 tons
    b = nfcBlock(ch, card);
    ASSERT_TRUE(b.error.isEmpty());
    d = plain(b);
    EXPECT_EQ(quint8(d.plain[0]), 0x67);
    EXPECT_EQ(quint8(d.plain[1]), 0x80 | 0x40 | 0x10);
    EXPECT_EQ(d.plain.mid(2, 6).toHex(), "665544332211");
    // 25 = 0x19, most significant first in bytes 8..11.
    EXPECT_EQ(d.plain.mid(8, 4).toHex(), "00000019");
    // The decoded address is the new one, not the card's current one.
    EXPECT_EQ(addressText(d.address), u"AABBCCDDEEFF"_s);

    // Refused, each with its reason: the address would overwrite the initial
    // reading or the wash period; values that do not fit; nothing ticked.
    struct Refusal
    {
        const char* name;
        std::function<void(NfcOptions&)> set;
    };
    // Each refusal starts from default options and changes only what its lambda sets, so the
    // refusal comes from that change.
    const Refusal refusals[] = {
        {"address + initial", [](NfcOptions& x) { x.changeAddress = true, x.newAddress = u"AABBCCDDEEFF"_s, x.initial = true; }},
        {"address + wash", [](NfcOptions& x) { x.changeAddress = true, x.newAddress = u"AABBCCDDEEFF"_s, x.washPeriod = true; }},
        {"short new address", [](NfcOptions& x) { x.changeAddress = true, x.newAddress = u"AABBC"_s; }},
        {"wash over 16 bits", [](NfcOptions& x) { x.washPeriod = true, x.washText = u"65536"_s; }},
        {"initial not a number", [](NfcOptions& x) { x.initial = true, x.initialText = u"12a"_s; }},
        {"nothing ticked", [](NfcOptions& x) { x.readState = false; }},
    };
    // A refusal must give both an empty block and a non-empty reason.
    for (const Refusal& r : refusals) {
        NfcOptions x;
        r.set(x);
        const NfcBlock rb = nfcBlock(x, card);
        EXPECT_TRUE(rb.block.isEmpty()) << r.name;
        EXPECT_FALSE(rb.error.isEmpty()) << r.name;
    }
    // A five-digit card address is refused even with default options.
    EXPECT_FALSE(nfcBlock(NfcOptions{}, u"12345"_s).error.isEmpty());
}

TEST(CardBlocks, BluetoothIntervalAndScan)
{
    QString why;
    // Empty text gives the default 7200 and 65535 is accepted, while 86400, 0, a non-number and a
    // negative are each refused with a reason.
    EXPECT_EQ(btInterval(u""_s), 7200);
    EXPECT_EQ(btInterval(u"65535"_s), 65535);
    for (const QString& bad : {u"86400"_s, u"0"_s, u"x"_s, u"-5"_s}) {
        EXPECT_FALSE(btInterval(bad, &why)) << qPrintable(bad);
        EXPECT_FALSE(why.isEmpty());
    }

    // The double builds a scan report from a device address, a name and a signal strength; the
    // parser must give all three back.
    const auto scan = parseScanReport(cardwriterdouble::scanReport(u"A1B2C3D4E5F6"_s, "WRITER-1", -58));
    ASSERT_TRUE(scan);
    EXPECT_EQ(addressText(scan->device), u"A1B2C3D4E5F6"_s);
    EXPECT_EQ(scan->name, u"WRITER-1"_s);
    EXPECT_EQ(scan->signal, -58);
    // A name filling bytes 7..23 ends at byte 23.
    QByteArray full = cardwriterdouble::scanReport(u"A1B2C3D4E5F6"_s, "ABCDEFGHIJKLMNOP", -1);
    // Byte 23 holds the 17th name character, so a full name needs no terminator.
    full[23] = 'Q';
    EXPECT_EQ(parseScanReport(full)->name, u"ABCDEFGHIJKLMNOPQ"_s);
    // A report of another kind is not a scan report.
    EXPECT_FALSE(parseScanReport(cardwriterdouble::btReport(0xBE)));

    // The connect payload carries the address in bytes 12..17 in text order, BC in byte 26.
    EXPECT_EQ(btConnectPayload(addr(u"A1B2C3D4E5F6"_s)).toHex(' ').toUpper(),
              QByteArray("00 00 00 00 00 00 00 00 00 00 00 00 A1 B2 C3 D4 E5 F6 00 00 00 00 00 00 00 00 BC 81"));
    EXPECT_EQ(quint8(btDisconnectPayload()[27]), 0xBD);
}

TEST(CardBlocks, BluetoothFrames)
{
    using cardwriterdouble::frame;
    const QByteArray a = frame(cardwriterdouble::btReport(0xBE));
    const QByteArray b = frame(cardwriterdouble::scanReport(u"A1B2C3D4E5F6"_s, "W", -60));
    // The assembler keeps unfinished bytes between feed calls and returns each complete frame it
    // finds.
    BtFrameAssembler f;
    // Garbage, a broken frame between two good ones, a frame in two pieces.
    QList<QByteArray> got = f.feed(QByteArray("\x01\x02", 2) + a + a.left(20) + a);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(quint8(got[1][26]), 0xBE);
    // The first ten bytes of b give nothing; the rest completes it.
    got = f.feed(b.left(10));
    EXPECT_TRUE(got.isEmpty());
    got = f.feed(b.mid(10));
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(parseScanReport(got[0]));
    // A chunk over 102 bytes is not taken at all.
    EXPECT_TRUE(f.feed(a.repeated(4)).isEmpty());
    // Nothing of the oversized chunk stays held, so the next feed starts empty.
    EXPECT_EQ(f.held(), 0);
}

TEST(CardBlocks, StateCard)
{
    // Arguments in the order the parser checks them: address, reading 123456, total 200000, valve
    // byte 0xFE, pin 1, wash 30 s, battery 360, version 0x21.
    const QByteArray card = cardwriterdouble::stateCard(u"112233445566"_s, 123456, 200000, 0xFE, 1, 30, 360, 0x21);
    const auto s = parseStateCard(card);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pin, 1);
    EXPECT_EQ(s->washS, 30);
    EXPECT_EQ(s->reading, 123456u);
    EXPECT_EQ(s->syncTotal, 200000u);
    EXPECT_EQ(s->battery, 360);
    EXPECT_EQ(s->valve, 2); // low two bits of 0xFE
    EXPECT_EQ(addressText(s->address), u"112233445566"_s);
    EXPECT_EQ(s->version, 0x21);
    QByteArray other = card;
    // A block whose first byte is 0x68 is not read as a state card.
    other[0] = 0x68;
    EXPECT_FALSE(parseStateCard(other));
    // The notes' vector for the fake writer.
    EXPECT_EQ(cardwriterdouble::stateCard(u"112233445566"_s, 123456, 200000, 2).toHex(' ').toUpper(),
              QByteArray("10 01 1E 00 40 E2 01 00 40 0D 03 00 68 01 02 00 66 55 44 33 22 11 21 00"));
}
