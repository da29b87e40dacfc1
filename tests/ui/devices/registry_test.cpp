// The registry and concentrator windows as the operator meets them: adding a
// meter through the meter window, the warehouse loading and locating, the
// parameter pad refusing a bad field, the sub-meter window keeping its memo,
// and screenshots (TARN_DEVICES_SCREENSHOTS names a folder) to look at.
#include "devices/frmhubs.h"
#include "devices/frmwarehouse.h"
#include "devices/frmwatermeter.h"
#include "mainwindow/commands.h"
#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Saves a grab of the widget as name plus ".png" in the folder named by TARN_DEVICES_SCREENSHOTS,
// creating the folder first. With the variable unset or empty it returns at once, so no test
// depends on a screenshot being written.
void shoot(QWidget& w, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARN_DEVICES_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.grab().save(QDir(folder).filePath(name + u".png"_s));
}

// The suite's fixture. hex() gives an address as upper-case hexadecimal digits (0xABC gives
// "ABC"), the form the tests expect in messages and in the warehouse list's first column.
class RegistryUi : public testsupport::CompanyTest
{
protected:
    // Runs once for the suite: a demo company with 40 customers that every test here shares. A
    // failed install stops the suite's setup.
    static void SetUpTestSuite() { ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"40"_s})); }
    QString hex(quint64 a) const { return QString::number(a, 16).toUpper(); }
};

TEST_F(RegistryUi, CommandsAreOpen)
{
    // Each name must be found among the commands and be Open. The name is streamed into the
    // failure so a broken one is named.
    for (const char16_t* n : {u"ActMeterAdd", u"ActMeterManage", u"ActStoreManger", u"ActReturnMeter", u"ActInitSingleTon",
                              u"ActhubAdd", u"ActHubMange", u"ActHubDel", u"ActHubClearRelation", u"ActHubClearMonthAgo",
                              u"ActHubCheck", u"ActCollectorAdd", u"ActCollectorEdt", u"ActCollectorDel",
                              u"ActCollectorWM", u"ActExportJZQ", u"ActHubControlPad", u"ActReadByJzqID",
                              u"ActWMControlPad", u"ActJzqSelect", u"ActClearJzqRelete", u"ActSubWMManger"}) {
        const auto* c = mainwindow::findCommand(QStringView(n));
        ASSERT_TRUE(c) << QString::fromUtf16(n).toStdString();
        EXPECT_EQ(c->state, mainwindow::CommandState::Open) << QString::fromUtf16(n).toStdString();
    }
}

TEST_F(RegistryUi, MeterWindowAddsAndWarehouseShowsIt)
{
    // Two meter addresses for this company. Both go into watermeter_info with tons 5 and 6. a is
    // then registered through the window, while b stays unused for the warehouse checks.
    const quint64 a = company().meterAddress(0xF001), b = company().meterAddress(0xF002);
    ASSERT_TRUE(company().exec(u"insert into tarn.watermeter_info(mac_addr,company_id,ton,node_updatetime) values "
                               u"(%1,%3,5,now()),(%2,%3,6,now())"_s.arg(a).arg(b).arg(company().id())));
    TFrmWaterMeter w(dm(), notifier);
    // Add mode with no customer preset.
    w.operatestate = devices::kMeterAdd;
    w.customer_id = 0;
    w.show();
    // The address is typed in lower case, yet the check message below expects upper case, so the
    // window must accept either case.
    w.addressEdit()->setText(hex(a).toLower());
    w.baseEdit()->setText(u"JB-9"_s);
    shoot(w, u"meter_window"_s);
    // The address check runs before the commit, and each step is judged by the last notifier
    // message.
    w.ActCheckMac();
    EXPECT_EQ(notifier.messages.last(), hex(a) + u"此地址合法"_s);
    w.ActCommit();
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The typed base text lands in the customer row that now carries meter a.
    EXPECT_EQ(company().scalar(u"select basetable_id from customer where watermeter_mac = %1"_s.arg(a)), u"JB-9"_s);

    TFrmWAREHOUSE h(dm(), notifier);
    h.show();
    // Polls at most 400 times at 25 ms, about 10 seconds, while the load runs. A load still
    // running afterwards shows up as failures in the checks below, not here.
    for (int i = 0; i < 400 && h.loader()->isLoading(); ++i) QTest::qWait(25);
    EXPECT_GE(h.model()->rowCount(), 1);
    // Located with lower-case digits; the selected row shows them upper case in column 0.
    EXPECT_TRUE(h.locate(hex(b).toLower()));
    EXPECT_EQ(h.model()->text(h.currentRow(), 0), hex(b));
    // The default view lists unused meters only, so the registered a is not found, and the refusal
    // leaves its message.
    EXPECT_FALSE(h.locate(hex(a))) << "registered: not among the unused";
    EXPECT_EQ(notifier.messages.last(), u"没有此水表地址码"_s);
    EXPECT_TRUE(h.countLabel()->text().startsWith(u"合计:"_s));
    shoot(h, u"warehouse"_s);
    // The All view reloads and is waited for again; only then is a findable.
    h.load(devices::WarehouseView::All);
    for (int i = 0; i < 400 && h.loader()->isLoading(); ++i) QTest::qWait(25);
    EXPECT_TRUE(h.locate(hex(a)));
    h.setIconView(true);
    shoot(h, u"warehouse_icons"_s);
}

TEST_F(RegistryUi, HubWindowsLookFinished)
{
    // Add mode needs prepare() before show.
    TFrmjzqInfo hub(dm(), notifier);
    hub.operatestate = devices::kHubAdd;
    hub.prepare();
    hub.show();
    // A 14-digit address is refused with the empty-or-wrong-length message.
    hub.addressEdit()->setText(u"86000000000001"_s);
    hub.save();
    EXPECT_EQ(notifier.messages.last(), u"地址不能为空！或长度不对!"_s);
    shoot(hub, u"hub_window"_s);

    TFrmWMControlPad pad(dm(), notifier);
    pad.mcmd_type = devices::kPadHubMode;
    pad.prepare();
    pad.show();
    // With the speed mode chosen, the pad's EdtBW field is checked by showCommand: "%s%s" is
    // refused, "9" gives a statement containing "170".
    pad.rbSpeed->setChecked(true);
    pad.field(u"EdtBW"_s)->setText(u"%s%s"_s);
    EXPECT_FALSE(pad.showCommand());
    pad.field(u"EdtBW"_s)->setText(u"9"_s);
    EXPECT_TRUE(pad.showCommand());
    EXPECT_TRUE(pad.statement->toPlainText().contains(u"170"_s));
    shoot(pad, u"control_pad"_s);

    TFrmSelectSubWM sub(dm(), notifier);
    // 0x100000000 is 2^32, one more than any 32-bit value, so prepare refuses it; 0x12345678 fits.
    EXPECT_FALSE(sub.prepare(0x100000000ULL, 0)) << "beyond 32 bits";
    ASSERT_TRUE(sub.prepare(0x12345678ULL, 0));
    // Seven digits in the memo make download refuse the address length. The memo and start value
    // are left as typed, and the window is rejected.
    sub.memo()->setPlainText(u"1234567\n"_s);
    sub.startBox()->setValue(3);
    sub.download();
    EXPECT_EQ(notifier.messages.last(), u"表地址长度不对！"_s);
    sub.show();
    shoot(sub, u"submeter_window"_s);
    sub.done(QDialog::Rejected);
    // A fresh window finds the memo without its trailing newline and the start value 3, so both
    // outlive the rejected window.
    TFrmSelectSubWM again(dm(), notifier);
    ASSERT_TRUE(again.prepare(0x12345678ULL, 0));
    EXPECT_EQ(again.memo()->toPlainText(), u"1234567"_s) << "the memo is kept in base.cfg";
    EXPECT_EQ(again.startBox()->value(), 3);
}

} // namespace
