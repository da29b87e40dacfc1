// What the card writer sends back: the Bluetooth writer's frames as the port
// delivers them in pieces, scan reports, cards read back and the address
// text typed or stored beside them, on arbitrary bytes.
#include "devices/cardblocks.h"

#include <cstdlib>

using namespace devices::cards;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

// A card of 24 or 72 bytes that carries a right check byte is what
// FinishCardBlock makes of its plain bytes and address.
void cardRoundTrip(const QByteArray& block)
{
    const auto d = decodeCardBlock(block);
    check(d.has_value() == (block.size() == kBlockSize || block.size() == kMoneyBlockSize));
    if (!d || !d->checkOk) return;
    QByteArray again = d->plain;
    FinishCardBlock(again, d->address);
    check(again == block);
}

void payload(const QByteArray& p)
{
    if (const auto scan = parseScanReport(p)) check(scan->signal < 0 && scan->signal >= -256);
    if (const auto state = parseStateCard(p)) check(state->valve >= 0 && state->valve <= 3);
    if (const auto a = cardAddressOf(p)) check(p.size() == kBlockSize);
    cardRoundTrip(p);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The first byte picks the sizes of the pieces the port hands over.
    BtFrameAssembler assembler;
    const int step = size ? 1 + data[0] % (BtFrameAssembler::kMaxChunk + 8) : 1;
    for (qsizetype at = 1; at < bytes.size(); at += step) {
        for (const QByteArray& p : assembler.feed(bytes.mid(at, step))) {
            check(p.size() == kBtPayloadSize);
            payload(p);
        }
        check(assembler.held() <= BtFrameAssembler::kBufferSize);
    }

    payload(bytes);
    if (bytes.size() >= kBlockSize) payload(bytes.first(kBlockSize));
    if (bytes.size() >= kMoneyBlockSize) cardRoundTrip(bytes.first(kMoneyBlockSize));

    // An address read back from its own text is the same address.
    if (const auto a = cardAddress(QString::fromUtf8(bytes))) {
        const QString text = addressText(*a);
        check(text.size() == 12);
        check(cardAddress(text) == a);
    }
    return 0;
}
