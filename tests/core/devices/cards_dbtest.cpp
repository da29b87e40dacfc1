// Card writing against the database and the card writer's double on a
// pseudo-terminal: the credit total, the write and read cycles, the meter
// state a card brings back (this company's meters only), the top-up right
// on both charging paths, the money card, and what a failed write leaves.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "devices/cards.h"
#include "devices/cardwriter.h"
#include "cardtest.h"
#include "devtest.h"
#include "shell/dmtwo.h"
#include "shell/seriallink.h"
#include "support/cardwriterdouble.h"
#include "support/company.h"
#include "support/fixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace devices;
using namespace devices::cards;
using cardtest::hexOf;
using cardwriterdouble::Scenario;

namespace {

// Each test drives a CardWriter over the session's serial link to a writer double, with the link's
// events and the account windows captured in the lists below for the checks.
class CardsDb : public testsupport::CompanyTest
{
protected:
    // Built once for the suite: price groups, customers 1 to 4 with meter rows, customer 4 with an
    // address too short for a card, and one meter in the shared table with company_id 0 that no
    // customer here has.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 4)));
        // Customer 4's meter address is too short for a card.
        ASSERT_TRUE(company().exec(u"update customer set watermeter_logic = 'ABC' where id = 4"_s));
        ASSERT_TRUE(company().exec(cardtest::meterRowsSql(company(), 1, 4)));
        // A meter of the shared table that is no customer's of this company.
        ASSERT_TRUE(company().exec(u"insert into tarn.watermeter_info(mac_addr,company_id) values (%1,0)"_s.arg(foreignMeter())));
    }

    // The foreign meter's address, from index 0xFFF0, far from the customer indexes 1 to 4 used
    // elsewhere.
    static quint64 foreignMeter() { return company().meterAddress(0xFFF0); }

    // Each test starts its own writer double and points the session's port at it; settle delay 0
    // makes the link send as soon as it opens.
    void SetUp() override
    {
        CompanyTest::SetUp();
        QString err;
        ASSERT_TRUE(writer.start({}, &err)) << qPrintable(err);
        dm().mCommName = writer.appPath();
        dm().gcardwritems = 1500;
        dm().comm().setSettleDelayMs(0);
        dm().comm().setFrameGapMs(300);
        card = std::make_unique<CardWriter>(dm(), notifier);
        // The link's events drive the card logic here: a received frame goes to processCard from
        // the link's buffer, and any notice the link's reaction yields is recorded, so tests see
        // both the card handling and the link's messages.
        QObject::connect(&dm().comm(), &SerialLink::commEvent, card.get(), [this](int ev, int detail) {
            events.append(ev);
            if (ev == SerialLink::EvFrame) card->processCard(dm().comm().globalarrycarddata());
            const SerialLink::Reaction r = SerialLink::reaction(ev, detail);
            if (!r.notice.isEmpty()) notifier.notices << r.notice;
        });
        // The account window is replaced by a recorder that keeps the meter address and whether
        // charging was allowed, and answers with accountAnswer, empty unless a test sets an
        // amount.
        card->setAccountWindow([this](const QString& address, bool mayCharge) -> std::optional<QString> {
            windows.append({address, mayCharge});
            return accountAnswer;
        });
    }

    static bool waitFor(const std::function<bool()>& pred) { return cardtest::waitFor(pred, 4000, 100); }
    // A cycle counts as answered once the writer has received a block and the link has closed
    // again.
    bool waitForAnswer() { return waitFor([this] { return !dm().comm().isOpen() && !writer.blocks.isEmpty(); }); }

    // The credit total as the card code computes it now from the customer's row.
    quint32 totalOf(int customerId) { return quint32(loadCardCustomer(dm(), customerId)->creditTotal); }

    cardwriterdouble::CardWriterDouble writer;
    std::unique_ptr<CardWriter> card;
    QList<int> events;
    QList<std::pair<QString, bool>> windows;
    std::optional<QString> accountAnswer;
};

} // namespace

TEST(CardsCredit, TotalIsCutToWholeUnits)
{
    // Text inputs as the database returns them, and the expected total, or none when the result is
    // below zero, too big for 32 bits or not a number.
    struct Case
    {
        const char16_t *bought, *start, *exchanged;
        std::optional<quint32> total;
    };
    // 1234.99 bought is cut to 1234, plus 5, minus 2: 1237; 10 + 0 - 11 = -1 gives none, and
    // 4294967296 = 2^32 does not fit.
    const Case cases[] = {
        {u"1234.9900", u"5", u"2", 1237u}, // the product's fraction is never water
        {u"0.00", u"0", u"0", 0u},
        {u"10", u"0", u"11", std::nullopt}, // below zero: nothing to write
        {u"4294967296", u"0", u"0", std::nullopt},
        {u"x", u"0", u"0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(creditTotal(QString::fromUtf16(c.bought), QString::fromUtf16(c.start), QString::fromUtf16(c.exchanged)),
                  c.total)
            << QString::fromUtf16(c.bought).toStdString();
}

TEST_F(CardsDb, CreditTotalAndBlocks)
{
    ASSERT_TRUE(company().exec(u"update customer set sum_charge_tons = 12.35, rate = 3, month_start_ton = 5, "
                               u"exchange_meter_sum = 2 where id = 2"_s));
    EXPECT_EQ(totalOf(2), 40u); // 37.05 -> 37, + 5 - 2
    const auto d = decodeCardBlock(GetCmdString(dm(), 2));
    ASSERT_TRUE(d && d->checkOk);
    // 40 = 0x28 in bytes 8..11 of the plain user block, with customer 2's meter as the address.
    EXPECT_EQ(d->plain.mid(8, 4).toHex(), "00000028");
    EXPECT_EQ(addressText(d->address), hexOf(company().meterAddress(2)));
    // The read request carries the configured address; the account block opcmd 0 no total.
    dm().gcardreadaddr = u"A1B2C3D4E5F6"_s;
    // Customer id 0 asks for a read request instead of a user card.
    EXPECT_EQ(addressText(decodeCardBlock(GetCmdString(dm(), 0))->address), u"A1B2C3D4E5F6"_s);
    // Account block flags: opcmd 0 gives 0x90, opcmd 1 adds 0x48 for 0xD8.
    EXPECT_EQ(quint8(decodeCardBlock(GetCmdStringAccount(dm(), 0, 2))->plain[1]), 0x90);
    EXPECT_EQ(quint8(decodeCardBlock(GetCmdStringAccount(dm(), 1, 2))->plain[1]), 0xD8);
    // Nothing for a short address, an unknown customer or a bad read address.
    EXPECT_TRUE(GetCmdString(dm(), 4).isEmpty());
    EXPECT_TRUE(GetCmdString(dm(), 999).isEmpty());
    dm().gcardreadaddr = u"A1B2C3D4E5"_s;
    EXPECT_TRUE(GetCmdString(dm(), 0).isEmpty());
}

TEST_F(CardsDb, WriteCycleThroughTheDouble)
{
    struct Case
    {
        Scenario scenario;
        bool done;           // "操作成功"
        const char* notice;  // what the link's reaction shows ("" none)
    };
    const Case cases[] = {
        {Scenario::Success, true, ""},
        {Scenario::Split, true, ""},
        {Scenario::TwoFrames, true, ""},
        {Scenario::Failure, false, "写卡失败！"},
        {Scenario::Silence, false, "写卡超时,确认是否接好设备,插好卡"},
    };
    for (const Case& c : cases) {
        // The trace marks which scenario failed, and the records are cleared so each run checks
        // only its own output.
        SCOPED_TRACE(int(c.scenario));
        writer.blocks.clear();
        notifier.messages.clear();
        notifier.notices.clear();
        writer.setScenario(c.scenario);
        card->writeUserCard(1);
        // The connect question is asked before anything is sent.
        EXPECT_EQ(notifier.questions.last(), connectQuestion());
        ASSERT_TRUE(waitFor([&] { return !dm().comm().isOpen() && !writer.blocks.isEmpty(); }));
        // Whatever the answer, exactly one block reaches the writer: a user block (68 58) with a
        // good check byte, after the waiting notice.
        ASSERT_EQ(writer.blocks.size(), 1);
        EXPECT_TRUE(writer.blocks[0].checkOk);
        EXPECT_EQ(writer.blocks[0].plain.mid(0, 2).toHex(), "6858");
        EXPECT_EQ(notifier.notices.value(0), sentWaitingText());
        EXPECT_EQ(notifier.messages.contains(doneText()), c.done);
        if (*c.notice) {
            EXPECT_TRUE(notifier.notices.contains(QString::fromUtf8(c.notice)));
        }
        // The failure notice never comes together with success.
        EXPECT_FALSE(notifier.notices.contains(u"写卡失败！"_s) && c.done);
    }
}

TEST_F(CardsDb, BadInputBeforeTheWriter)
{
    // Both are refused before the port is opened, each with the bad-customer message.
    card->writeUserCard(4); // address "ABC"
    card->writeUserCard(999);
    EXPECT_EQ(notifier.messages, QStringList({badCustomerText(), badCustomerText()}));
    // A port that cannot be opened gives the busy message; the short wait lets any stray write
    // arrive before checking that none did.
    dm().mCommName = u"/nonexistent/ttyNONE"_s;
    card->writeUserCard(1);
    EXPECT_EQ(notifier.messages.last(), portBusyText());
    QTest::qWait(50);
    EXPECT_TRUE(writer.blocks.isEmpty());
}

TEST_F(CardsDb, ReadCycleStoresThisCompanysMeterOnly)
{
    const quint64 mac = company().meterAddress(3);
    // The double answers the read request with this state card for customer 3's meter.
    writer.setScenario(Scenario::StateCard);
    writer.setStateCard(cardwriterdouble::stateCard(hexOf(mac), 123456, 200000, 0xFE, 1, 30, 360, 0x21));
    // Counted first so the check is for exactly one new log row.
    const qint64 logsBefore = company().scalar(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac)).toLongLong();
    card->readCard();
    ASSERT_TRUE(waitForAnswer());
    // The block sent is a read request, flag 0x10 in byte 1.
    EXPECT_EQ(quint8(writer.blocks[0].plain[1]), 0x10);
    // Each parsed field lands in the meter row: reading 123456, valve 2 from 0xFE, pin 1, wash 30,
    // 360, 360, version 0x21 as 33, total 200000.
    EXPECT_EQ(company().scalar(u"select concat_ws(',',ton,switch_status,pin_status,waittime,freq_tx,battery,version,bw) "
                               u"from tarn.watermeter_info where mac_addr = %1"_s.arg(mac)),
              u"123456,2,1,30,360,360,33,200000"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(mac)).toLongLong(),
              logsBefore + 1);
    // One account window opens, for this meter, with charging allowed.
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].first, hexOf(mac));
    EXPECT_TRUE(windows[0].second);

    // Another company's meter: nothing stored, a clear message, no window.
    windows.clear();
    writer.blocks.clear();
    // The same cycle for the meter no customer of this company owns.
    writer.setStateCard(cardwriterdouble::stateCard(hexOf(foreignMeter()), 999, 999, 1));
    card->readCard();
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(company().scalar(u"select ton from tarn.watermeter_info where mac_addr = %1"_s.arg(foreignMeter())), u"0"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from tarn.watermeter_log where mac_addr = %1"_s.arg(foreignMeter())), u"0"_s);
    EXPECT_TRUE(windows.isEmpty());
    // The warning names the foreign meter.
    EXPECT_EQ(notifier.warnings.last(), storeMessage(StoreResult::NotOurs, hexOf(foreignMeter())));
}

TEST_F(CardsDb, ReadThenChargeWritesTheNewTotalOnce)
{
    const quint64 mac = company().meterAddress(1);
    writer.setScenario(Scenario::StateCard);
    // Reading 10, total 0, valve 2 for customer 1's meter; accountAnswer 50 makes the window
    // return an amount to charge.
    writer.setStateCard(cardwriterdouble::stateCard(hexOf(mac), 10, 0, 2));
    const qint64 before = company().scalar(u"select count(*) from payment_log where customer_id = 1"_s).toLongLong();
    accountAnswer = u"50"_s;
    card->readCard();
    // The top-up is followed by a user card (asked first), which this writer
    // answers with the state card again: the flag is clear by then.
    ASSERT_TRUE(waitFor([&] { return writer.blocks.size() >= 2 && !dm().comm().isOpen(); }));
    // Exactly one payment row is added although the writer answered twice.
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log where customer_id = 1"_s).toLongLong(), before + 1);
    EXPECT_FALSE(card->misreadcard);
    // The second block is the user card, its total in bytes 8..11 equal to the one now computed
    // from the row, which the charge made non-zero.
    const auto written = decodeCardBlock(writer.blocks[1].payload);
    ASSERT_TRUE(written && written->checkOk);
    EXPECT_EQ(written->plain.mid(8, 4).toHex().toUInt(nullptr, 16), totalOf(1));
    EXPECT_GT(totalOf(1), 0u);
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(CardsDb, TopUpRightOnBothChargingPaths)
{
    // With the charge right removed, reading and account opening must go on while no payment is
    // made.
    dm().globalarryauths[billing::kChargeRight] = false;
    const qint64 before = company().scalar(u"select count(*) from payment_log"_s).toLongLong();

    // A card read back: the window says the amount is closed; a typed amount charges nothing.
    writer.setScenario(Scenario::StateCard);
    writer.setStateCard(cardwriterdouble::stateCard(hexOf(company().meterAddress(2)), 5, 0, 2));
    accountAnswer = u"30"_s;
    card->readCard();
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(windows.size(), 1);
    // The window is told charging is not allowed, and the message about the missing right is
    // shown.
    EXPECT_FALSE(windows[0].second);
    EXPECT_TRUE(notifier.messages.contains(billing::noChargeRightText()));
    EXPECT_EQ(company().scalar(u"select ton from tarn.watermeter_info where mac_addr = %1"_s.arg(company().meterAddress(2))),
              u"5"_s); // reading and storing still work

    // Opening an account with an amount: opened, not charged, the card without credit.
    QList<std::pair<int, bool>> cards;
    // Opening customer 3's account with 30 asks for one card without credit and adds no payment
    // row.
    const int id = billing::afterCardAccountOpened(dm(), notifier, hexOf(company().meterAddress(3)), u"30"_s,
                                                   [&](int c, bool credit) { cards.append({c, credit}); });
    EXPECT_EQ(id, 3);
    EXPECT_EQ(cards, (QList<std::pair<int, bool>>{{3, false}}));
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log"_s).toLongLong(), before);
}

TEST_F(CardsDb, FailedWriteLeavesOneTopUpAndTheSameTotal)
{
    // One charge of 20 yuan, then a failed write and a silent one for the same customer.
    const qint64 before = company().scalar(u"select count(*) from payment_log where customer_id = 2"_s).toLongLong();
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 2, billing::Money::fromYuan(20), 0).ok());
    writer.setScenario(Scenario::Failure);
    card->writeUserCard(2);
    ASSERT_TRUE(waitForAnswer());
    writer.setScenario(Scenario::Silence);
    card->writeUserCard(2); // again, as "充值写卡" does with its top-up dialog cancelled
    ASSERT_TRUE(waitFor([&] { return writer.blocks.size() == 2 && !dm().comm().isOpen(); }));
    // Retrying the write does not charge again: one payment row, and both blocks carry the same
    // total, the one computed for customer 2.
    EXPECT_EQ(company().scalar(u"select count(*) from payment_log where customer_id = 2"_s).toLongLong(), before + 1);
    EXPECT_EQ(writer.blocks[0].plain, writer.blocks[1].plain);
    EXPECT_EQ(writer.blocks[0].plain.mid(8, 4).toHex().toUInt(nullptr, 16), totalOf(2));
}

TEST_F(CardsDb, MoneyCard)
{
    // No top-up yet: a clear message and nothing written.
    ASSERT_TRUE(company().exec(u"delete from payment_log where customer_id = 3"_s));
    card->writeMoneyCard(3);
    // Exactly one message and, after a short wait, no block.
    EXPECT_EQ(notifier.messages.size(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(writer.blocks.isEmpty());

    // After a 10 yuan top-up the money card is written once.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 3, billing::Money::fromYuan(10), 0).ok());
    card->writeMoneyCard(3);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_EQ(writer.blocks.size(), 1);
    // The block has the money size and a good check byte; bytes 55..58 must hold 1000 fen =
    // 0x03E8, least significant first.
    EXPECT_EQ(writer.blocks[0].size, kMoneyBlockSize);
    EXPECT_TRUE(writer.blocks[0].checkOk);
    EXPECT_EQ(writer.blocks[0].plain.mid(55, 4).toHex(), "e8030000"); // 10.00 yuan in fen
}
