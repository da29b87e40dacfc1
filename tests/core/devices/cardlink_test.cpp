// What the card windows need of the serial link: the pause after opening
// never blocks the caller, and the raw hand-over of received bytes (the
// Bluetooth writer's window) and back.
#include "cardtest.h"
#include "devices/cardblocks.h"
#include "shell/seriallink.h"
#include "support/cardwriterdouble.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using cardtest::waitFor;

class CardLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString err;
        ASSERT_TRUE(writer.start({}, &err)) << qPrintable(err);
        SerialSettings s;
        s.mCommName = writer.appPath();
        link.setSettings(s);
    }
    cardwriterdouble::CardWriterDouble writer;
    SerialLink link;
};

} // namespace

TEST_F(CardLink, SettlingAfterOpeningDoesNotBlock)
{
    link.setSettleDelayMs(300);
    const QByteArray block = devices::cards::userBlock(*devices::cards::cardAddress(u"112233445566"_s), 1000);
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(link.comSendData(block), 0);
    EXPECT_LT(t.elapsed(), 150); // the caller goes on at once
    ASSERT_TRUE(waitFor([&] { return !writer.blocks.isEmpty(); }));
    EXPECT_GE(t.elapsed(), 280); // and the writer gets the block after the pause
    EXPECT_EQ(writer.blocks[0].payload, block);
}

TEST_F(CardLink, RawReceiverTakesTheBytesAndGivesThemBack)
{
    link.setSettleDelayMs(0);
    QSignalSpy events(&link, &SerialLink::commEvent);
    QByteArray raw;
    link.setRawReceiver([&](const QByteArray& b) { raw += b; });
    ASSERT_EQ(link.OpenComm(5000, true), 0);
    const QByteArray answer = cardwriterdouble::frame(QByteArray(24, '\x68'));
    writer.write(answer);
    ASSERT_TRUE(waitFor([&] { return raw.size() == answer.size(); }));
    QTest::qWait(50);
    EXPECT_TRUE(link.isOpen()); // no frame parsing, no closing after the reception
    for (const QList<QVariant>& e : events) EXPECT_NE(e[0].toInt(), int(SerialLink::EvFrame));

    link.setRawReceiver({});
    writer.write(answer);
    ASSERT_TRUE(waitFor([&] {
        for (const QList<QVariant>& e : events)
            if (e[0].toInt() == SerialLink::EvFrame) return true;
        return false;
    }));
    EXPECT_EQ(link.globalarrycarddata(), QByteArray(24, '\x68'));
    EXPECT_FALSE(link.isOpen());
}
