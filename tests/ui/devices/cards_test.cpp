// The card windows as the operator meets them: the Bluetooth writer with its
// device list and its hand-back of the port, the NFC window, the serial
// settings, and the account window's amount that needs the top-up right.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/billingwindows.h"
#include "billing/frmcharge.h"
#include "billing/frmcustomer.h"
#include "core/devices/cardtest.h"
#include "core/devices/devtest.h"
#include "devices/cards.h"
#include "devices/cardwriter.h"
#include "devices/frmbtwritecard.h"
#include "devices/frmcommcfg.h"
#include "devices/frmnfcop.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/seriallink.h"
#include "shell/settings.h"
#include "support/cardwriterdouble.h"
#include "support/company.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace devices::cards;
using cardtest::hexOf;
using cardtest::waitFor;
using cardwriterdouble::Scenario;

namespace {

// Each test gets its own card writer double, started in SetUp. The company and its customers 1 to
// 3 are installed once for the whole suite, so rows added by one test, such as payments, are still
// there in the next.
class CardsUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite, and the first failed step ends the setup there.
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 3)));
        // The meter rows take the same 1 and 3 arguments as the customers, so each customer used
        // below (1, 2 and 3) has a meter address that hexOf can render.
        ASSERT_TRUE(company().exec(cardtest::meterRowsSql(company(), 1, 3)));
        // Customer 2 writes its Bluetooth card by its custom number.
        ASSERT_TRUE(company().exec(u"update tarn.watermeter_info set serialno = ' 0A0B0C0D0E0F ' where mac_addr = %1"_s
                                       .arg(company().meterAddress(2))));
    }

    // The double starts fresh for every test, so its blocks list only holds what the current test
    // sent; err carries the reason start failed into the assertion message.
    void SetUp() override
    {
        CompanyTest::SetUp();
        QString err;
        ASSERT_TRUE(writer.start({}, &err)) << qPrintable(err);
        // The comm name points at the double's path, so every window opens the double as its port;
        // SerialSettingsWindow checks that this path shows up as the port.
        dm().mCommName = writer.appPath();
        dm().gcardwritems = 1500;
        // With a zero settle delay no exchange pauses before sending, which keeps the waitFor
        // loops below short.
        dm().comm().setSettleDelayMs(0);
    }

    // The window open with the writer announcing two devices.
    void openBluetooth(TFrmBtWriteCard& w, int customerId)
    {
        // Bluetooth mode is switched on before prepare and show, so the double is already in that
        // mode when the window opens the port, as asserted right after.
        writer.setBluetooth(true);
        w.prepare(customerId);
        w.show();
        ASSERT_TRUE(dm().comm().isOpen());
        // Two framed scan reports go out in a single write. The window must split them and give
        // each address its own row, with the name in column 1 and the signal in column 2 (-71 for
        // the second device).
        writer.write(cardwriterdouble::frame(cardwriterdouble::scanReport(u"A1B2C3D4E5F6"_s, "BT-WRITER-1", -58)) +
                     cardwriterdouble::frame(cardwriterdouble::scanReport(u"0C1D2E3F4A5B"_s, "BT-WRITER-2", -71)));
        // This ASSERT sits inside a void helper, so a failure only returns from the helper; the
        // calling test goes on.
        ASSERT_TRUE(waitFor([&] { return w.devices()->rowCount() == 2; }));
    }

    // Each fixture instance has one double; its blocks list records, in order, every block the
    // windows sent to it.
    cardwriterdouble::CardWriterDouble writer;
};

} // namespace

// One full Bluetooth session: the device list, the refusals before any byte goes out, connecting,
// one command and a card clear, then closing the window and showing that an ordinary card read
// still works on the port.
TEST_F(CardsUi, BluetoothWriterAndTheHandBack)
{
    TFrmBtWriteCard w(dm(), notifier);
    openBluetooth(w, 2);
    EXPECT_EQ(w.cardAddressEdit()->text(), u"0A0B0C0D0E0F"_s); // the custom number, trimmed
    EXPECT_TRUE(w.totalBox()->isChecked());
    EXPECT_EQ(w.devices()->item(0, 1)->text(), u"BT-WRITER-1"_s);
    EXPECT_EQ(w.devices()->item(1, 2)->text(), u"-71"_s);
    // A second report of a listed device updates its row.
    writer.write(cardwriterdouble::frame(cardwriterdouble::scanReport(u"A1B2C3D4E5F6"_s, "RENAMED", -40)));
    ASSERT_TRUE(waitFor([&] { return w.devices()->item(0, 1)->text() == u"RENAMED"_s; }));
    // Still two rows: the known address A1B2C3D4E5F6 updated its own row and did not add a third.
    EXPECT_EQ(w.devices()->rowCount(), 2);
    EXPECT_EQ(w.devices()->item(0, 2)->text(), u"-40"_s);

    // Refusals: no device chosen, nothing ticked, a wait time beyond 16 bits.
    w.sendCommand();
    // No row is selected yet, so sendCommand refuses with its device message, and connectDevice
    // refuses with its own message for the same reason.
    EXPECT_EQ(notifier.messages.last(), u"选择设备和卡不存在！"_s);
    w.connectDevice();
    EXPECT_EQ(notifier.messages.last(), u"选择充值卡!"_s);
    // Selecting row 0 clears the device refusal; unticking totalBox leaves no part of the command
    // ticked, which gives the next refusal.
    w.deviceView()->setCurrentIndex(w.devices()->index(0, 0));
    w.totalBox()->setChecked(false);
    w.sendCommand();
    EXPECT_EQ(notifier.messages.last(), u"选择命令内容！"_s);
    w.intervalBox()->setChecked(true);
    // 86400 is above 65535, the largest 16-bit value, so the wait time is refused.
    w.intervalEdit()->setText(u"86400"_s);
    w.sendCommand();
    EXPECT_EQ(notifier.messages.last(), u"等待时间必须是1到65535秒！"_s);
    // None of the four refusals reached the writer, so the double has recorded no block.
    EXPECT_TRUE(writer.blocks.isEmpty());

    // Connect: the writer answers 0xBE, the window locks the device list.
    w.connectDevice();
    // Connecting does not finish at once: the status label only changes when the writer's reply
    // arrives, so the test polls for it.
    ASSERT_TRUE(waitFor([&] { return w.statusLabel()->text() == u"连接设备成功！"_s; }));
    EXPECT_FALSE(w.deviceView()->isEnabled());
    // The connect block carries the selected device's address in plain bytes 12 to 17.
    EXPECT_EQ(writer.blocks.last().plain.mid(12, 6).toHex().toUpper(), "A1B2C3D4E5F6");
    w.intervalEdit()->setText(u"7200"_s);
    w.valveBox()->setChecked(true);
    w.valveCombo()->setCurrentIndex(1); // 关阀
    w.totalBox()->setChecked(true);
    w.sendCommand();
    ASSERT_TRUE(waitFor([&] { return notifier.messages.last() == u"命令发送成功！"_s; }));
    const cardwriterdouble::Block cmd = writer.blocks.last();
    EXPECT_TRUE(cmd.checkOk);
    EXPECT_EQ(quint8(cmd.plain[0]), 0x48);
    // Bytes 2 and 3 hold the wait time low byte first: 7200 is 0x1C20, which goes out as 20 1c.
    EXPECT_EQ(cmd.plain.mid(2, 2).toHex(), "201c");
    // The command names the customer's card number, taken from the trimmed serial number, and not
    // the device address used to connect.
    EXPECT_EQ(cmd.plain.mid(12, 6).toHex().toUpper(), "0A0B0C0D0E0F");
    // The memo logs each command as upper-case hex bytes separated by spaces, the same form that
    // toHex(' ') gives.
    EXPECT_TRUE(w.memo()->toPlainText().contains(QString::fromLatin1(cmd.plain.toHex(' ').toUpper())));
    w.clearCard();
    ASSERT_TRUE(waitFor([&] { return writer.blocks.last().clearCard; }));
    // After the card clear the send button stays disabled.
    EXPECT_FALSE(w.sendButton()->isEnabled());

    // Closing disconnects, closes the port and gives the bytes back: a card
    // read afterwards gets its answer.
    w.reject();
    // reject sends one last block with kBtDisconnect in byte 26 before the port closes.
    ASSERT_TRUE(waitFor([&] { return quint8(writer.blocks.last().plain[26]) == kBtDisconnect; }));
    // The window must drop its raw receiver when it closes, so later frames go through the normal
    // frame event that the card read below depends on.
    EXPECT_FALSE(dm().comm().hasRawReceiver());
    EXPECT_FALSE(dm().comm().isOpen());

    // A plain CardWriter is wired to frame events: each complete frame goes to processCard, and
    // that is how readCard gets its answer here.
    devices::CardWriter card(dm(), notifier);
    QObject::connect(&dm().comm(), &SerialLink::commEvent, &card, [&](int ev, int) {
        if (ev == SerialLink::EvFrame) card.processCard(dm().comm().globalarrycarddata());
    });
    QStringList opened;
    // In place of the account window, a callback records the address it is opened with and returns
    // no result.
    card.setAccountWindow([&](const QString& a, bool) -> std::optional<QString> {
        opened << a;
        return std::nullopt;
    });
    writer.setScenario(Scenario::StateCard);
    // The state card names customer 1's meter. Opening it proves the port reopened after the
    // Bluetooth window had closed it.
    writer.setStateCard(cardwriterdouble::stateCard(hexOf(company().meterAddress(1)), 77, 0, 2));
    card.readCard();
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    // Exactly one opening, carrying customer 1's meter address in hex.
    EXPECT_EQ(opened, QStringList{hexOf(company().meterAddress(1))});
}

// "充值写卡": a top-up whose card write fails leaves one payment row, and the
// command run again with the top-up dialog cancelled writes the same total.
TEST_F(CardsUi, WriteCardAfterTopUpAndAfterCancel)
{
    // parent owns the billing windows and outlives them for the whole test.
    QWidget parent;
    billing::BillingWindows windows(dm(), notifier, &parent);
    devices::CardWriter card(dm(), notifier);
    // The handler feeds each frame to processCard and also turns any event's notice into
    // notifier.notices; the failed write shows up there, not in messages.
    QObject::connect(&dm().comm(), &SerialLink::commEvent, &card, [&](int ev, int detail) {
        if (ev == SerialLink::EvFrame) card.processCard(dm().comm().globalarrycarddata());
        const SerialLink::Reaction r = SerialLink::reaction(ev, detail);
        if (!r.notice.isEmpty()) notifier.notices << r.notice;
    });
    mainwindow::CustomerSelection sel;
    sel.append(3, u"T3"_s);
    const QString rows = u"select count(*) from payment_log where customer_id = 3"_s;
    // Payment rows are counted first, so the checks are relative to whatever earlier tests in the
    // suite left behind.
    const qint64 before = company().scalar(rows).toLongLong();
    // In the failure scenario the double refuses the card write, so the top-up is stored but the
    // write is reported as failed.
    writer.setScenario(Scenario::Failure);
    TFrmCharge* dlg = windows.chargeDialog();
    // The charge dialog opens from inside actWriteCard, so the amount is typed and Return pressed
    // from a timer set up before the call.
    QTimer::singleShot(50, dlg, [dlg] {
        QTest::keyClicks(dlg->amountEdit(), u"20"_s);
        QTest::keyClick(dlg->amountEdit(), Qt::Key_Return);
    });
    windows.actWriteCard(sel, [&](int id) { card.writeUserCard(id); });
    ASSERT_TRUE(waitFor([&] { return notifier.notices.contains(u"写卡失败！"_s); }));
    // Exactly one new payment row: the failed write does not undo the top-up.
    EXPECT_EQ(company().scalar(rows).toLongLong(), before + 1);

    writer.setScenario(Scenario::Success);
    // This time the dialog is cancelled: no payment is added, but the card is written anyway.
    QTimer::singleShot(50, dlg, [dlg] { dlg->reject(); });
    windows.actWriteCard(sel, [&](int id) { card.writeUserCard(id); });
    ASSERT_TRUE(waitFor([&] { return writer.blocks.size() == 2 && notifier.messages.contains(doneText()); }));
    EXPECT_EQ(company().scalar(rows).toLongLong(), before + 1);
    // The two blocks are equal byte for byte, so the second write carries the same total even
    // though no new top-up was made.
    EXPECT_EQ(writer.blocks[0].plain, writer.blocks[1].plain);
    // Bytes 8 to 11 read as one big-endian number give the total written, which is above zero.
    EXPECT_GT(writer.blocks[1].plain.mid(8, 4).toHex().toUInt(nullptr, 16), 0u);
}

// With kChargeRight the amount field is enabled, editable and has no tooltip; without it the field
// is disabled, read only and has a tooltip, in both modes.
TEST_F(CardsUi, AccountAmountNeedsTheTopUpRight)
{
    TFrmAccountInfo dlg(dm(), notifier);
    // One dialog serves both values, so setMode must apply the right again on each call rather
    // than keep the state it had first.
    for (bool right : {true, false}) {
        dm().globalarryauths[billing::kChargeRight] = right;
        ASSERT_TRUE(dlg.setMode(1));
        EXPECT_EQ(dlg.amountEdit()->isEnabled(), right);
        // Mode 2 takes customer 1's meter address in hex.
        ASSERT_TRUE(dlg.setMode(2, hexOf(company().meterAddress(1))));
        EXPECT_EQ(dlg.amountEdit()->isEnabled(), right);
        EXPECT_EQ(dlg.amountEdit()->isReadOnly(), !right);
        EXPECT_TRUE(dlg.nameEdit()->isReadOnly()); // everything else stays read only
        EXPECT_EQ(dlg.amountEdit()->toolTip().isEmpty(), right);
    }
}

// The NFC window: refusal when there is no payment, the ordinary card with its purchase worked out
// from the payment, a refused mix of choices, and the function card built from the vendor key.
TEST_F(CardsUi, NfcWindow)
{
    TFrmNFCOp w(dm(), notifier);
    // With customer 3's payments deleted, prepareNormal has no payment to work from and refuses.
    ASSERT_TRUE(company().exec(u"delete from payment_log where customer_id = 3"_s));
    EXPECT_FALSE(w.prepareNormal(3));
    EXPECT_EQ(notifier.messages.last(), u"该用户还没有充值记录，不能写普通卡！"_s);

    // A 25 yuan payment for customer 1 produces the purchase value checked below.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 1, billing::Money::fromYuan(25), 0).ok());
    ASSERT_TRUE(w.prepareNormal(1));
    const QString address = hexOf(company().meterAddress(1));
    EXPECT_EQ(w.addressEdit()->text(), address);
    EXPECT_TRUE(w.purchaseEdit()->isReadOnly());
    EXPECT_EQ(w.purchaseEdit()->text(), u"10.00"_s); // 25 yuan at 2.50 a ton
    // The new-address field starts with the first five characters of the current address.
    EXPECT_EQ(w.newAddressEdit()->text(), address.left(5));
    EXPECT_TRUE(w.readStateBox()->isChecked());

    w.changeAddressBox()->setChecked(true);
    w.newAddressEdit()->setText(u"AABBCCDDEEFF"_s);
    w.initialBox()->setChecked(true);
    // With both change-address and initial ticked, accept builds no block, and the message names
    // the address change.
    w.accept();
    EXPECT_TRUE(w.block().isEmpty());
    EXPECT_TRUE(notifier.messages.last().contains(u"修改地址"_s));
    w.initialBox()->setChecked(false);
    w.purchaseBox()->setChecked(true);
    // With purchase in place of initial the window accepts, and its block decodes with a valid
    // check.
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    const auto d = decodeCardBlock(w.block());
    ASSERT_TRUE(d && d->checkOk);
    EXPECT_EQ(quint8(d->plain[0]), 0x67);
    // Bytes 8 to 11 hold the purchase as a whole number: the 10 tons shown above is 0000000a.
    EXPECT_EQ(d->plain.mid(8, 4).toHex(), "0000000a");

    // The function card: the number holds the card key, so the field hides it.
    dm().gcompanyid = 7;
    dm().gVendorCardkey = u"ABCDE1234567"_s;
    // The vendor key is hexadecimal here, so prepareFunction succeeds; the field shows only the
    // mask.
    ASSERT_TRUE(w.prepareFunction());
    EXPECT_EQ(w.addressEdit()->text(), u"XXXXXXXXXXXX"_s);
    EXPECT_FALSE(w.purchaseEdit()->isReadOnly());
    w.accept();
    // The address in the block comes from the company id and the key, not from the masked text
    // shown in the field.
    EXPECT_EQ(addressText(decodeCardBlock(w.block())->address), u"100071234567"_s);
    dm().gVendorCardkey = u"ABCDEXYZ1234"_s; // not hexadecimal
    EXPECT_FALSE(w.prepareFunction());
}

// The settings window starts from the current values and, on accept, updates both the in-memory
// values and the serial config file.
TEST_F(CardsUi, SerialSettingsWindow)
{
    dm().mBaudRate = u"9600"_s;
    dm().mParity = u"Even"_s;
    TFrmCommCfg w(dm(), notifier);
    w.prepare();
    // The port box shows the double's path that SetUp stored.
    EXPECT_EQ(w.portBox()->currentText(), writer.appPath());
    EXPECT_EQ(w.baudBox()->currentText(), u"9600"_s);
    EXPECT_EQ(w.parityBox()->currentText(), u"Even"_s);
    EXPECT_EQ(w.dataBox()->count(), 4);
    // The port box is editable, so a path missing from its list can still be typed.
    w.portBox()->setEditText(u"/dev/pts/77"_s);
    w.stopBox()->setCurrentText(u"_2"_s);
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(dm().mCommName, u"/dev/pts/77"_s);
    // Reading the file back shows that accept writes every field: the baud rate, set only in
    // memory, is in the file as well.
    const SerialSettings saved = readSerialSettings(IniFile(QDir(dm().programDir()).filePath(kSerialCfg)));
    EXPECT_EQ(saved.mCommName, u"/dev/pts/77"_s);
    EXPECT_EQ(saved.mStopBits, u"_2"_s);
    EXPECT_EQ(saved.mBaudRate, u"9600"_s);
}

// Pictures of the windows for a person to look at; skipped unless a folder is named.
TEST_F(CardsUi, Screenshots)
{
    // The variable names the output folder; when it is empty or unset the test is skipped, so
    // ordinary runs take no pictures.
    const QString out = qEnvironmentVariable("TARN_CARDS_SCREENSHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set TARN_CARDS_SCREENSHOTS to a folder";
    // Customer 2 is charged so that prepareNormal finds a payment.
    ASSERT_TRUE(billing::chargeCustomer(dm(), notifier, 2, billing::Money::fromYuan(30), 0).ok());
    TFrmNFCOp nfc(dm(), notifier);
    ASSERT_TRUE(nfc.prepareNormal(2));
    nfc.valveBox()->setChecked(true);
    nfc.show();
    // The wait lets the window lay out and paint before grab.
    QTest::qWait(150);
    EXPECT_TRUE(nfc.grab().save(out + u"/nfc.png"_s));
    nfc.close();

    TFrmBtWriteCard bt(dm(), notifier);
    openBluetooth(bt, 2);
    bt.deviceView()->setCurrentIndex(bt.devices()->index(0, 0));
    bt.connectDevice();
    // This wait is not asserted, so a picture is still taken even if the connection never
    // completes.
    waitFor([&] { return bt.statusLabel()->text() == u"连接设备成功！"_s; });
    QTest::qWait(150);
    EXPECT_TRUE(bt.grab().save(out + u"/bluetooth.png"_s));
    // reject disconnects and closes the port before the settings window is opened.
    bt.reject();

    TFrmCommCfg cfg(dm(), notifier);
    cfg.prepare();
    cfg.show();
    QTest::qWait(150);
    EXPECT_TRUE(cfg.grab().save(out + u"/serial.png"_s));
}
