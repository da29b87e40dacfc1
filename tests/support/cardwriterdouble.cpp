/*
 * Implements the card writer double. start runs socat to create a linked pseudo-terminal pair,
 * opens the peer end non-blocking in raw mode and watches it with a socket notifier. Each read
 * event drains the descriptor into m_buf. parse then cuts frames out of it, decodes and records
 * each Block, emits received and calls answer, which writes the reply the scenario chooses and
 * stamps lastAnswerNs. The free functions build the payloads and frames that the double or a test
 * sends to the client.
 */
#include "cardwriterdouble.h"

#include "devices/cardblocks.h"
#include "shell/convert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace devices::cards;

namespace cardwriterdouble {

namespace {

constexpr char kHead = char(0x7F);
constexpr char kTail = char(0x6F);

qint64 nowNs()
{
    // The steady clock keeps answer stamps comparable across threads and unaffected by changes to
    // the wall clock.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool tailAt(const QByteArray& b, qsizetype pos, char c)
{
    // The size check comes first, so a short buffer is never read past its end.
    return b.size() >= pos + 3 && b[pos] == c && b[pos + 1] == c && b[pos + 2] == c;
}

} // namespace

QByteArray stateCard(const QString& address, quint32 reading, quint32 total, int valve, int pin, int washS,
                     int battery, int version)
{
    // Unset fields stay zero, and multi-byte fields are little-endian at fixed offsets.
    QByteArray p(kBlockSize, '\0');
    p[0] = char(kStateCard);
    p[1] = char(pin);
    putu16le(p, 2, quint16(washS));
    putu32le(p, 4, reading);
    putu32le(p, 8, total);
    putu16le(p, 12, quint16(battery));
    p[14] = char(valve);
    // An address that does not parse becomes a default CardAddress instead of failing.
    const CardAddress a = cardAddress(address).value_or(CardAddress{});
    // The address bytes are stored reversed: a[5] goes to byte 16 and a[0] to byte 21.
    for (int i = 0; i < 6; ++i) p[16 + i] = char(a[5 - i]);
    p[22] = char(version);
    return p;
}

QByteArray frame(const QByteArray& payload)
{
    return QByteArray(3, kHead) + payload + QByteArray(3, kTail);
}

QByteArray scanReport(const QString& device, const QByteArray& name, int signal)
{
    QByteArray p(kBtPayloadSize, '\0');
    const CardAddress a = cardAddress(device).value_or(CardAddress{});
    // Unlike the state card, the scan report keeps the address in order, with a[0] at byte 1.
    for (int i = 0; i < 6; ++i) p[1 + i] = char(a[i]);
    // The name fills at most 16 bytes from byte 7; a longer name is cut and a shorter one leaves
    // zeros.
    for (int i = 0; i < name.size() && i < 16; ++i) p[7 + i] = name[i];
    // Adding 256 fits the signal into one byte: -1 gives 255 and -256 gives 0.
    p[25] = char(quint8(signal + 256));
    p[26] = char(kBtScan);
    // The check byte is computed after every other byte is set, so it covers the final type byte.
    p[27] = char(sumbytes(p, 0, 26));
    return p;
}

QByteArray btReport(quint8 type)
{
    QByteArray p(kBtPayloadSize, '\0');
    p[26] = char(type);
    p[27] = char(sumbytes(p, 0, 26));
    return p;
}

CardWriterDouble::CardWriterDouble(QObject* parent) : QObject(parent) {}

CardWriterDouble::~CardWriterDouble()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor;
    // socat gets two seconds to exit.
    delete m_notifier;
    if (m_fd >= 0) ::close(m_fd);
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        m_socat.waitForFinished(2000);
    }
}

bool CardWriterDouble::start(const QString& appLink, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty()) return fail(u"socat is not installed"_s);
    m_dir = std::make_unique<QTemporaryDir>();
    m_app = appLink.isEmpty() ? m_dir->filePath(u"ttyAPP"_s) : appLink;
    m_peer = m_dir->filePath(u"ttyPEER"_s);
    // Any file left at the client's link is removed, so the wait below sees only the link socat
    // creates.
    QFile::remove(m_app);
    m_socat.start(u"socat"_s, {u"pty,raw,echo=0,link="_s + m_app, u"pty,raw,echo=0,link="_s + m_peer});
    if (!m_socat.waitForStarted()) return fail(u"socat does not start"_s);
    QElapsedTimer t;
    t.start();
    while (!(QFile::exists(m_app) && QFile::exists(m_peer)) && t.elapsed() < 5000) QThread::msleep(10);
    // O_NONBLOCK lets onReadable drain until no data is left. O_NOCTTY keeps the pty from becoming
    // the process's controlling terminal.
    m_fd = ::open(QFile::encodeName(m_peer).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) return fail(u"cannot open "_s + m_peer);
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &CardWriterDouble::onReadable);
    return true;
}

bool CardWriterDouble::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    // Loops over partial writes. EAGAIN or EINTR is retried at once, and any other error returns
    // false, possibly after part of the bytes went out.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

void CardWriterDouble::onReadable()
{
    char buf[512];
    // Reads until read returns 0 or -1, so one notification consumes everything available before
    // parsing.
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) break;
        m_buf.append(buf, n);
    }
    parse();
}

void CardWriterDouble::parse()
{
    // Each pass does one of three things: it waits for more bytes, drops one byte that cannot
    // start a frame, or consumes one whole frame.
    for (;;) {
        if (m_buf.size() < 3) return;
        Block b;
        qsizetype used = 0;
        if (tailAt(m_buf, 0, kHead)) {
            bool complete = false, possible = false;
            for (int size : {kBlockSize, kBtPayloadSize, kMoneyBlockSize}) {
                // A size the buffer is still too short for might complete later, so it is
                // remembered instead of rejected.
                if (m_buf.size() < 3 + size + 3) {
                    possible = true;
                    continue;
                }
                if (!tailAt(m_buf, 3 + size, kTail)) continue;
                b.size = size;
                b.payload = m_buf.mid(3, size);
                used = 3 + size + 3;
                complete = true;
                break;
            }
            // Example: with 30 bytes buffered, the 24-byte size can be checked, but the 28- and
            // 72-byte sizes need 34 and 78 bytes. If no tail sits at byte 27, the parser waits.
            if (!complete && possible) return; // wait for the rest
            // Every size had enough bytes and none had tails, so this head cannot start a frame.
            // One byte is dropped and counted, and the scan resumes at the next byte.
            if (!complete) {
                m_buf.remove(0, 1);
                ++discarded;
                continue;
            }
        } else if (quint8(m_buf[0]) == kBtClearFlag) {
            if (m_buf.size() < 3 + kBtPayloadSize + 3) return;
            // The clear card has three flag bytes in front and three 0x66 bytes behind a
            // Bluetooth-sized payload.
            if (!(tailAt(m_buf, 0, char(kBtClearFlag)) && tailAt(m_buf, 3 + kBtPayloadSize, char(0x66)))) {
                m_buf.remove(0, 1);
                ++discarded;
                continue;
            }
            b.size = kBtPayloadSize;
            b.clearCard = true;
            b.payload = m_buf.mid(3, kBtPayloadSize);
            used = 3 + kBtPayloadSize + 3;
        } else {
            m_buf.remove(0, 1);
            ++discarded;
            continue;
        }
        m_buf.remove(0, used);
        // Bluetooth payloads are not XOR-ed, so plain is the payload. The clear card checks byte
        // 27 against 0x66, and the others check it against the sum.
        if (b.size == kBtPayloadSize) {
            b.plain = b.payload;
            b.checkOk = b.clearCard ? quint8(b.payload[27]) == 0x66
                                    : quint8(b.payload[27]) == sumbytes(b.payload, 0, 26);
        } else {
            const auto d = decodeCardBlock(b.payload);
            b.plain = d->plain;
            b.checkOk = d->checkOk;
        }
        // The block is recorded before received is emitted, so a connected slot already finds it
        // in blocks.
        blocks.append(b);
        Q_EMIT received(b);
        answer(b);
    }
}

QByteArray CardWriterDouble::answerPayload(const Block& b, quint8 first) const
{
    // An answer is always 24 bytes: the first 24 plain bytes, padded with zeros when shorter, with
    // byte 0 replaced.
    QByteArray p = b.plain.left(kBlockSize);
    p.resize(kBlockSize, '\0');
    p[0] = char(first);
    return p;
}

void CardWriterDouble::answer(const Block& b)
{
    if (b.size == kBtPayloadSize) {
        // Bluetooth frames get a reply only while Bluetooth is on, whatever the scenario.
        if (!m_bluetooth) return;
        const quint8 type = b.clearCard ? kBtCommand : quint8(b.payload[26]);
        const quint8 reply = type == kBtScan ? kBtConnected : type == kBtDisconnect ? kBtLinkLost : kBtSent;
        write(frame(btReport(reply)));
        lastAnswerNs = nowNs();
        return;
    }
    // A read request is a 24-byte block whose plain byte 1 is the read-state flag; only Demo looks
    // at it.
    const bool readRequest = b.size == kBlockSize && quint8(b.plain[1]) == kFlagReadState;
    QByteArray out;
    switch (m_scenario) {
    case Scenario::Silence:
        return;
    case Scenario::Failure:
        out = frame(answerPayload(b, 0));
        break;
    case Scenario::StateCard:
        out = frame(m_state);
        break;
    case Scenario::Demo:
        // With no state card set, a read request gets the ordinary success answer.
        out = frame(readRequest && !m_state.isEmpty() ? m_state : answerPayload(b, quint8(b.plain[0])));
        break;
    case Scenario::TwoFrames:
        out = frame(answerPayload(b, quint8(b.plain[0]))).repeated(2);
        break;
    case Scenario::Split: {
        // A framed 24-byte payload is 30 bytes, so 20 are sent now and 10 after 50 ms.
        // lastAnswerNs is stamped only once the second part is written.
        const QByteArray whole = frame(answerPayload(b, quint8(b.plain[0])));
        write(whole.left(20));
        QTimer::singleShot(50, this, [this, rest = whole.mid(20)] {
            write(rest);
            lastAnswerNs = nowNs();
        });
        return;
    }
    case Scenario::Success:
        out = frame(answerPayload(b, quint8(b.plain[0])));
        break;
    }
    write(out);
    lastAnswerNs = nowNs();
}

} // namespace cardwriterdouble
