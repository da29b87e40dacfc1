/*
 * Exercises SerialLink against a socat pseudo-terminal pair, and also its static parsing,
 * device-path and config-file helpers. CardWriterPeer starts socat, opens the peer end raw and
 * nonblocking, and reads while pumping the Qt event loop, so the link's slots run in this one
 * thread. SerialLinkTest points the link at the app end with even parity, no settle delay, and a
 * logger that records every line. The tests send through comSendData or OpenComm, write replies on
 * the peer side, then wait with settle and compare the recorded commEvent pairs in order.
 */
#include "shell/inifile.h"
#include "shell/seriallink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A socat pty pair: the link opens ttyAPP, the test plays the card writer on ttyPEER.
class CardWriterPeer
{
public:
    bool start()
    {
        // Without socat the pty pair cannot exist, so start returns false and SetUp skips the
        // test.
        if (QStandardPaths::findExecutable(u"socat"_s).isEmpty()) return false;
        app = dir.filePath(u"ttyAPP"_s);
        peer = dir.filePath(u"ttyPEER"_s);
        socat.start(u"socat"_s,
                    {u"-d"_s, u"-d"_s, u"pty,raw,echo=0,link="_s + app, u"pty,raw,echo=0,link="_s + peer});
        if (!socat.waitForStarted()) return false;
        QElapsedTimer t;
        t.start();
        // socat creates the two links some time after it starts, so the loop waits up to five
        // seconds for both; if they never appear, the open below fails.
        while (!(QFile::exists(app) && QFile::exists(peer)) && t.elapsed() < 5000)
            QTest::qWait(10);
        // O_NOCTTY keeps the pty from becoming this process's controlling terminal, and O_NONBLOCK
        // lets read return what is there without blocking.
        fd = ::open(QFile::encodeName(peer).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        termios tio{};
        tcgetattr(fd, &tio);
        // Raw mode turns off line editing and byte translation, so the framing bytes 0x7F and 0x6F
        // pass through unchanged.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
        return true;
    }
    ~CardWriterPeer()
    {
        if (fd >= 0) ::close(fd);
        socat.terminate();
        socat.waitForFinished(2000);
    }
    void write(const QByteArray& b) const
    {
        ASSERT_EQ(::write(fd, b.constData(), size_t(b.size())), b.size());
    }
    // Reads until `count` bytes came or the time is up, letting the link's event loop run.
    QByteArray read(int count, int timeoutMs = 2000) const
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < timeoutMs) {
            // The link and the test share one thread, so processEvents is what lets the link's
            // port deliver its pending writes and timers while this loop waits.
            QCoreApplication::processEvents();
            pollfd p{fd, POLLIN, 0};
            // Each poll waits at most 10 ms, so the timeout is checked and events are pumped at
            // least that often.
            if (::poll(&p, 1, 10) > 0) {
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) got.append(buf, n);
            }
        }
        return got;
    }

    QTemporaryDir dir;
    QString app, peer;
    QProcess socat;
    int fd = -1;
};

QByteArray cardFrame(quint8 status, quint8 fill)
{
    // A frame is three 0x7F bytes, then a payload of kPayloadSize bytes whose first byte is the
    // status, then three 0x6F bytes.
    QByteArray payload(SerialLink::kPayloadSize, char(fill));
    payload[0] = char(status);
    return QByteArray(3, char(0x7F)) + payload + QByteArray(3, char(0x6F));
}

using Events = QList<std::pair<int, int>>;

Events events(const QSignalSpy& spy)
{
    Events out;
    for (const QList<QVariant>& args : spy)
        out.append({args[0].toInt(), args[1].toInt()});
    return out;
}

// Lets queued events arrive; waits until `n` have or the time is up.
void settle(QSignalSpy& spy, qsizetype n, int timeoutMs = 2000)
{
    QElapsedTimer t;
    t.start();
    while (spy.size() < n && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    QTest::qWait(50); // and nothing unexpected after them
}

class SerialLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!peer.start()) GTEST_SKIP() << "socat pty pair not available";
        SerialSettings s;
        s.mCommName = peer.app;
        s.mParity = u"Even"_s;
        link.setSettings(s);
        link.setSettleDelayMs(0);
        // The logger keeps the level and the text, so tests can check what was traced, such as
        // received bytes at level 1 and an open failure at level 2.
        link.setLogger([this](int level, const QString& text) { logs.append({level, text}); });
    }

    CardWriterPeer peer;
    SerialLink link;
    QList<std::pair<int, QString>> logs;
};

} // namespace

TEST(SerialLinkStatic, LineSettingsAndDevicePath)
{
    struct Case
    {
        const char16_t *baud, *data, *stop, *parity;
        qint32 b;
        QSerialPort::DataBits d;
        QSerialPort::StopBits s;
        QSerialPort::Parity p;
    };
    // Unparsable or empty values fall back to 115200 baud, 8 data bits and one stop bit. Parity
    // names are case-sensitive, so "none" in lower case is not recognised and gives EvenParity.
    const Case cases[] = {
        {u"9600", u"_5", u"_1_5", u"None", 9600, QSerialPort::Data5, QSerialPort::OneAndHalfStop,
         QSerialPort::NoParity},
        {u"19200", u"_6", u"_2", u"Odd", 19200, QSerialPort::Data6, QSerialPort::TwoStop,
         QSerialPort::OddParity},
        {u"57600", u"_7", u"_1", u"Mark", 57600, QSerialPort::Data7, QSerialPort::OneStop,
         QSerialPort::MarkParity},
        {u"x", u"_9", u"3", u"Space", 115200, QSerialPort::Data8, QSerialPort::OneStop,
         QSerialPort::SpaceParity},
        {u"", u"", u"", u"none", 115200, QSerialPort::Data8, QSerialPort::OneStop, QSerialPort::EvenParity},
    };
    for (const Case& c : cases) {
        const auto ls = SerialLink::lineSettings(QString::fromUtf16(c.baud), QString::fromUtf16(c.data),
                                                 QString::fromUtf16(c.stop), QString::fromUtf16(c.parity));
        EXPECT_EQ(ls.baudRate, c.b);
        EXPECT_EQ(ls.dataBits, c.d);
        EXPECT_EQ(ls.stopBits, c.s);
        EXPECT_EQ(ls.parity, c.p);
    }
    EXPECT_EQ(SerialLink::devicePath(u"/tmp/x/ttyAPP"_s), u"/tmp/x/ttyAPP"_s);
    EXPECT_EQ(SerialLink::devicePath(u"ttyUSB0"_s), u"/dev/ttyUSB0"_s);
    // COM3 maps to /dev/ttyS2, its number less one. A bare device name gets /dev/ in front, and an
    // absolute path is kept as it is.
    EXPECT_EQ(SerialLink::devicePath(u"COM3"_s), u"/dev/ttyS2"_s);
}

TEST(SerialLinkStatic, SaveCommcfgKeepsTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tarnmonbase.cfg"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The leading comment and the Other key show that SaveCommcfg rewrites only the serial keys
    // and keeps the file's other lines, the CRLF of the first line included.
    f.write("; card writer\r\n[baserec]\r\nCommName=com1\r\nOther=kept\r\n");
    f.close();
    SerialLink link;
    SerialSettings s;
    s.mCommName = u"ttyUSB1"_s;
    s.mBaudRate = u"9600"_s;
    s.mParity = u"Odd"_s;
    link.setSettings(s);
    ASSERT_TRUE(link.SaveCommcfg(path));
    const IniFile ini(path);
    const SerialSettings back = readSerialSettings(ini);
    EXPECT_EQ(back.mCommName, u"ttyUSB1"_s);
    EXPECT_EQ(back.mBaudRate, u"9600"_s);
    EXPECT_EQ(back.mParity, u"Odd"_s);
    EXPECT_EQ(ini.value(u"baserec"_s, u"Other"_s), u"kept"_s);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("; card writer\r\n"));
}

TEST_F(SerialLinkTest, SendsFramedPacketsAndRefusesOversizedOnes)
{
    QSignalSpy spy(&link, &SerialLink::commEvent);
    const QByteArray payload("\x01\x02\x03\x04\x05");
    // The first send opens the port and reports one event pair; after it, idleInterval reads
    // 15000.
    ASSERT_EQ(link.comSendData(payload), 0);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.idleInterval(), 15000);
    // Five payload bytes go out as 11: three 0x7F, the payload, then three 0x6F.
    EXPECT_EQ(peer.read(11), QByteArray("\x7F\x7F\x7F\x01\x02\x03\x04\x05\x6F\x6F\x6F"));
    settle(spy, 1);
    EXPECT_EQ(events(spy), (Events{{177, 1}}));

    // Already open: no second open, same framing rule for the second kind.
    ASSERT_EQ(link.comSendData2(QByteArray("\xA1\x10\xB2")), 0);
    // The second kind repeats the first and last bytes instead: A1 10 B2 goes out as A1 four
    // times, then 10, then B2 four times, nine bytes in all.
    EXPECT_EQ(peer.read(9), QByteArray("\xA1\xA1\xA1\xA1\x10\xB2\xB2\xB2\xB2"));

    // comSendData accepts 94 bytes but not 95, and comSendData2 refuses 63 bytes and an empty
    // packet. A refused packet writes nothing at all.
    EXPECT_EQ(link.comSendData(QByteArray(95, 'x')), -1);
    EXPECT_EQ(link.comSendData2(QByteArray(63, 'x')), -1);
    EXPECT_EQ(link.comSendData2(QByteArray()), -1);
    EXPECT_EQ(peer.read(1, 200), QByteArray()); // nothing of them was written
    EXPECT_EQ(link.comSendData(QByteArray(94, 'x')), 0);
    EXPECT_EQ(peer.read(100).size(), 100);
    settle(spy, 1);
    // Refused sends, and sends made while the port is open, add no events; the pair from the first
    // open stays the only one.
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(SerialLinkTest, TwoFramesInOneDeliveryAndStatusZero)
{
    QSignalSpy spy(&link, &SerialLink::commEvent);
    QSignalSpy status(&link, &SerialLink::statusText);
    // What a window reads when each frame's event reaches it.
    QList<QByteArray> payloads;
    // This slot runs as each frame's event is delivered, so payloads records what
    // globalarrycarddata held at that moment rather than afterwards.
    QObject::connect(&link, &SerialLink::commEvent, &link, [&](int wparam, int) {
        if (wparam == SerialLink::EvFrame) payloads << link.globalarrycarddata();
    });
    ASSERT_EQ(link.comSendData(QByteArray("\x10")), 0);
    peer.read(7);
    // Two stray bytes come before the frames and are skipped. Both frames arrive in the same
    // write, and after them the port is closed and the receive count is back at 0.
    peer.write(QByteArray("\x00\x55", 2) + cardFrame(1, 0x11) + cardFrame(2, 0x22));
    settle(spy, 4);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {178, 24}, {178, 24}, {177, 0}}));
    // Each frame delivers its own payload.
    EXPECT_EQ(payloads, (QList<QByteArray>{cardFrame(1, 0x11).mid(3, 24), cardFrame(2, 0x22).mid(3, 24)}));
    EXPECT_EQ(link.globalarrycarddata(), cardFrame(2, 0x22).mid(3, 24));
    EXPECT_EQ(link.greclength(), 0);
    EXPECT_FALSE(link.isOpen());
    ASSERT_GE(status.size(), 1);
    EXPECT_EQ(status.last().at(0).toString(), u"数据正常"_s);
    // Received bytes are traced at level 1 in upper-case hex.
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.first().first, 1);
    // The trace starts with the stray 00 55, so the logged text is the delivery as received,
    // before any bytes are skipped.
    EXPECT_TRUE(logs.first().second.startsWith(u"00557F7F7F01"_s));

    // A frame whose status byte is 0 is passed on and also reported as failed.
    spy.clear();
    ASSERT_EQ(link.comSendData(QByteArray("\x10")), 0);
    peer.read(7);
    peer.write(cardFrame(0, 0x33));
    settle(spy, 4);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {178, 24}, {177, 0}, {162, 0}}));
}

TEST_F(SerialLinkTest, SplitFrameIsReassembledWhileThePortStaysOpen)
{
    // A one-second frame gap lets the half frame wait for its rest instead of ending the exchange.
    link.setFrameGapMs(1000);
    QSignalSpy spy(&link, &SerialLink::commEvent);
    ASSERT_EQ(link.comSendData(QByteArray("\x10")), 0);
    peer.read(7);
    const QByteArray frame = cardFrame(5, 0x44);
    // The link reads as the port signals bytes; wait until all 20 are in.
    auto* port = link.findChild<QSerialPort*>();
    ASSERT_NE(port, nullptr);
    QSignalSpy arrived(port, &QSerialPort::readyRead);
    peer.write(frame.left(20));
    // The loop stops once 20 bytes are buffered, or when no readyRead comes within two seconds;
    // its empty body only waits.
    while (link.greclength() < 20 && arrived.wait(2000)) {
    }
    // The start of a frame is not taken for one, and is kept.
    EXPECT_EQ(link.grecbuffer(), frame.left(20));
    EXPECT_TRUE(link.isOpen());
    // A zero timeout makes settle only sleep its 50 ms, which is enough to see that no frame or
    // close event came.
    settle(spy, 1, 0);
    EXPECT_EQ(events(spy), (Events{{177, 1}}));

    peer.write(frame.mid(20));
    settle(spy, 3);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {178, 24}, {177, 0}}));
    EXPECT_EQ(link.globalarrycarddata(), frame.mid(3, 24));
    EXPECT_EQ(link.greclength(), 0);
}

TEST_F(SerialLinkTest, IncompleteOrGarbageAnswersEndTheExchange)
{
    // With a 200 ms gap, a partial frame is given up: the exchange closes and one more pair
    // follows it, while the 20 bytes stay counted until the next send.
    link.setFrameGapMs(200);
    QSignalSpy spy(&link, &SerialLink::commEvent);
    ASSERT_EQ(link.comSendData(QByteArray("\x10")), 0);
    peer.read(7);
    peer.write(cardFrame(5, 0x44).left(20)); // the rest never comes
    settle(spy, 3);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {177, 0}, {162, 0}}));
    EXPECT_EQ(link.greclength(), 20);

    // The next exchange starts clean, and bytes that cannot start a frame end it at once.
    spy.clear();
    ASSERT_EQ(link.comSendData(QByteArray("\x10")), 0);
    EXPECT_EQ(link.greclength(), 0);
    peer.read(7);
    link.setFrameGapMs(60000); // bytes that cannot start a frame do not wait for more
    peer.write(QByteArray("\x01\x02\x03"));
    settle(spy, 3);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {177, 0}, {162, 0}}));
}

TEST_F(SerialLinkTest, IdleTimeoutAndMissingPort)
{
    QSignalSpy spy(&link, &SerialLink::commEvent);
    QSignalSpy status(&link, &SerialLink::statusText);
    // OpenComm returns 0 the first time and -1 while the port is open. Once 200 ms pass without
    // data, the link closes the port and emits the timeout status text exactly once.
    ASSERT_EQ(link.OpenComm(200, true), 0);
    EXPECT_EQ(link.OpenComm(200, true), -1); // already open
    settle(spy, 2);
    EXPECT_EQ(events(spy), (Events{{177, 1}, {161, 0}}));
    EXPECT_FALSE(link.isOpen());
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status.first().at(0).toString(), u"超时未收到数据！"_s);

    // A port that cannot be opened is reported at once, not after the idle time.
    spy.clear();
    SerialSettings s = link.settings();
    s.mCommName = peer.dir.filePath(u"nosuchport"_s);
    link.setSettings(s);
    // The open failure shows at once, in the return value and in a single event pair, and is
    // logged at level 2.
    EXPECT_EQ(link.comSendData(QByteArray("\x10")), -1);
    EXPECT_FALSE(link.isOpen());
    settle(spy, 1);
    EXPECT_EQ(events(spy), (Events{{161, 0}}));
    EXPECT_EQ(logs.last().first, 2);
}

TEST(SerialLinkStatic, LongDeliveryLosesNoFrame)
{
    // More than the 512-byte buffer in one delivery: every frame is still found.
    SerialLink link;
    // CommReceiveData is fed directly, with no port open, so only the parsing is tested: twenty
    // whole frames followed by ten bytes of a twenty-first.
    QSignalSpy spy(&link, &SerialLink::commEvent);
    QByteArray data;
    for (int i = 1; i <= 20; ++i)
        data += cardFrame(quint8(i), quint8(i));
    data += cardFrame(7, 0x77).left(10);
    link.setFrameGapMs(50);
    link.CommReceiveData(data);
    settle(spy, 21);
    const Events ev = events(spy);
    // All twenty frames raise events, the gap then ends the exchange, the last whole payload stays
    // readable, and the ten-byte tail is kept in the buffer.
    EXPECT_EQ(ev.count({178, 24}), 20);
    EXPECT_EQ(ev.last(), (std::pair<int, int>{177, 0}));
    EXPECT_EQ(link.globalarrycarddata(), cardFrame(20, 20).mid(3, 24));
    EXPECT_EQ(link.grecbuffer(), cardFrame(7, 0x77).left(10));
}
