// The NB tool windows as the operator meets them: the meter configuration
// window with a stored configuration and the local default, the picture
// window after the conversion job, the QR window, and the Cat.1 messages.
#include "core/devices/devtest.h"
#include "devices/devicecommandui.h"
#include "devices/frmctrlnbiot.h"
#include "devices/frmnbtools.h"
#include "devices/nbframe.h"
#include "devices/nbparams.h"
#include "devices/nbtoolcommands.h"
#include "devices/nbtools.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "support/company.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace devices;
using namespace Qt::StringLiterals;

namespace {

// The current suite's company, for helpers outside the fixture.
testsupport::Company company()
{
    return testsupport::Company::ofCurrentSuite();
}

// Returns the first cell of the query as text.
QString rootText(const QString& sqlText)
{
    return company().scalar(sqlText);
}

// A white RGB picture with a black ring, inset 4 pixels on each side, and the digits 01234 in the
// middle, used as the image shown by the QR window.
QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(4, 4, w - 8, h - 8);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, u"01234"_s);
    return img;
}

// Per test, a command UI with direct sending off and an NbToolCommands built on it. Windows are
// not modal and status text is captured by panel number.
class NbToolsUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"60"_s})); }

    void SetUp() override
    {
        CompanyTest::SetUp();
        commands = std::make_unique<DeviceCommandUi>(dm(), notifier, nullptr);
        NbConfig c;
        c.directSend = false; // no NB service in these tests
        commands->setNbConfig(c);
        // tools keeps a reference to *commands; commands is declared first, so it is destroyed
        // after tools.
        tools = std::make_unique<NbToolCommands>(dm(), notifier, *commands, nullptr);
        // Non-modal windows let the test go on while a window is shown.
        tools->modal = false;
        // status keeps the latest text for each panel; the picture job writes to panel 3.
        tools->setStatus = [this](int panel, const QString& text) { status[panel] = text; };
        // nbCustomer is the lowest customer id whose watermeter_mac is above 2^32.
        nbCustomer = rootText(u"select min(id) from customer where watermeter_mac > 4294967296"_s).toInt();
    }

    // Stores the pieces in picfield0, picfield1 and so on, with picframes set to their count;
    // replace drops the previous row, so each call starts from scratch.
    void storePicture(const QStringList& pieces)
    {
        QString cols, vals;
        for (int i = 0; i < pieces.size(); ++i) {
            // cols keeps its leading comma because it follows lasttime directly; vals.mid(1) drops
            // the first comma because the query already has ", " before %3. For pieces {a, b}:
            // ",picfield0,picfield1" and "'a','b'".
            cols += u",picfield%1"_s.arg(i);
            vals += u",'%1'"_s.arg(pieces[i]);
        }
        ASSERT_TRUE(company().exec(u"replace into tarn.watermeter_otherinfo (mac_addr, picframes, "
                                   u"lasttime%1) select watermeter_mac, %2, "
                                   u"'2026-12-01 08:00', %3 from customer where id = %4"_s.arg(cols)
                                       .arg(pieces.size())
                                       .arg(vals.mid(1))
                                       .arg(nbCustomer)));
    }

    std::unique_ptr<DeviceCommandUi> commands;
    std::unique_ptr<NbToolCommands> tools;
    QMap<int, QString> status;
    int nbCustomer = 0;
};

mainwindow::CustomerSelection single(int id)
{
    mainwindow::CustomerSelection s;
    s.append(id, u"户%1"_s.arg(id));
    return s;
}

} // namespace

// For one stored meter, tabs 1 and 2 are hidden and tab 3 is shown, and the window opens on tab 0.
TEST_F(NbToolsUi, ConfigurationWindowShowsTheStoredConfiguration)
{
    TFrmCtrlNBIOT w(dm(), notifier);
    w.currentid = nbCustomer;
    w.prepare();
    const QString logic = rootText(u"select watermeter_logic from customer where id = %1"_s.arg(nbCustomer));
    EXPECT_EQ(w.edtAddress->text(), logic);
    EXPECT_EQ(w.edtHeartbeat->text(), u"86400"_s);
    EXPECT_EQ(w.edtNewIp->text(), u"120.26.10.8"_s);
    EXPECT_FALSE(w.tabs()->isTabVisible(1));
    EXPECT_FALSE(w.tabs()->isTabVisible(2));
    EXPECT_TRUE(w.tabs()->isTabVisible(3));
    EXPECT_EQ(w.tabs()->currentIndex(), 0);
    ASSERT_TRUE(w.showCommand());
    NbParamSettings s;
    s.address = logic;
    // The command shown is the frame built from default settings with only the address filled in.
    EXPECT_EQ(w.commandText(), FrameToHex(*buildParamFrame(s)));

    const QString out = qEnvironmentVariable("TARN_NBTOOLS_SCREENSHOTS");
    if (!out.isEmpty()) {
        w.RBReadCfg->setChecked(true);
        w.RBWaterTime->setChecked(true);
        w.showCommand();
        w.show();
        QTest::qWait(150);
        EXPECT_TRUE(w.grab().save(out + u"/meterconfig.png"_s));
    }
}

TEST_F(NbToolsUi, ConfigurationWindowForSeveralMetersAndTheDefault)
{
    // With no currentid the window starts from address CC00CC00 and shows all four tabs.
    TFrmCtrlNBIOT w(dm(), notifier);
    w.prepare();
    EXPECT_EQ(w.edtAddress->text(), u"CC00CC00"_s);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(w.tabs()->isTabVisible(i));

    // Save and load back.
    w.RBWaterTime->setChecked(true);
    w.edtHeartbeat->setText(u"30"_s);
    // saveDefault stores the settings; a new window that calls loadDefault gets the same text and
    // the same ticked controls back.
    w.saveDefault();
    const QString saved = w.commandText();
    TFrmCtrlNBIOT again(dm(), notifier);
    again.loadDefault();
    EXPECT_EQ(again.commandText(), saved);
    EXPECT_TRUE(again.RBWaterTime->isChecked());
    EXPECT_EQ(again.edtHeartbeat->text(), u"30"_s);

    // A default that starts with section 0x9D: only the text comes back.
    NbParamSettings flags;
    flags.reverseStyle = true;
    IniFile ini(QDir(programDir()).filePath(u"base.cfg"_s));
    // A frame built with reverseStyle is written as the default. Loading it brings back the text
    // only, so the checkbox stays unticked.
    writeDefaultParamFrame(ini, FrameToHex(*buildParamFrame(flags)));
    ASSERT_TRUE(ini.save());
    TFrmCtrlNBIOT third(dm(), notifier);
    third.loadDefault();
    EXPECT_EQ(third.commandText(), FrameToHex(*buildParamFrame(flags)));
    EXPECT_FALSE(third.ChkReverseStyle->isChecked());

    // Pass-through text that is not hexadecimal is refused with a message.
    third.ChkPass->setChecked(true);
    third.edtCmd->setPlainText(u"12 zz"_s);
    // showCommand refuses the text and leaves it as typed.
    EXPECT_FALSE(third.showCommand());
    ASSERT_FALSE(notifier.warnings.isEmpty());
    EXPECT_TRUE(notifier.warnings.last().contains(u"透传"_s));
    EXPECT_EQ(third.commandText(), u"12 zz"_s);
}

TEST_F(NbToolsUi, StoredPictureOpensThePictureWindow)
{
    // The demonstration's own dial picture, in its three pieces.
    QFile demo(QString::fromLocal8Bit(qgetenv("TARN_SOURCE_DIR")) + u"/database/demo/nbtools.sql"_s);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QStringList pieces;
    const QRegularExpression piece(u"'([0-9A-F]{100,})'"_s);
    for (auto it = piece.globalMatch(QString::fromUtf8(demo.readAll())); it.hasNext();)
        pieces << it.next().captured(1);
    ASSERT_EQ(pieces.size(), 3);
    ASSERT_TRUE(pieces.first().startsWith(u"FFD8"_s));
    storePicture(pieces);
    // picQry runs the conversion as a job, and jobDone is awaited for up to 10 seconds.
    QSignalSpy done(tools.get(), &NbToolCommands::jobDone);
    tools->picQry(single(nbCustomer));
    ASSERT_TRUE(done.wait(10000));
    const QString file = QDir(programDir()).filePath(u"watermeter.jpeg"_s);
    // Panel 3 shows the stored time followed by the path of the written file.
    EXPECT_EQ(status[3], u"2026-12-01 08:00生成图片文件:"_s + file);
    ASSERT_TRUE(tools->imageWindow()->isVisible());
    EXPECT_EQ(tools->imageWindow()->windowTitle(), u"图片查看"_s);
    EXPECT_FALSE(tools->imageWindow()->imageLabel()->pixmap().isNull());
    const QString out = qEnvironmentVariable("TARN_NBTOOLS_SCREENSHOTS");
    if (!out.isEmpty()) {
        tools->imageWindow()->resize(320, 240);
        QTest::qWait(150);
        EXPECT_TRUE(tools->imageWindow()->grab().save(out + u"/picture.png"_s));
    }
    tools->imageWindow()->hide();

    // Six bytes with the JPEG markers are no image: the failure text, no window.
    storePicture({u"FFD8FF"_s, u"E0"_s, u"FFD9"_s});
    tools->picQry(single(nbCustomer));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(status[3], u"数据不正常，不能生成图片文件!"_s);
    EXPECT_FALSE(tools->imageWindow()->isVisible());
    QFile f(QDir(programDir()).filePath(u"watermeter.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("FF D8 FF E0 FF D9 "));

    // No pieces: "无数据".
    ASSERT_TRUE(company().exec(u"update tarn.watermeter_otherinfo set picframes = 0 where mac_addr = "
                               u"(select watermeter_mac from customer where id = %1)"_s.arg(nbCustomer)));
    tools->picQry(single(nbCustomer));
    EXPECT_EQ(notifier.messages.last(), u"无数据"_s);
}

TEST_F(NbToolsUi, QrWindowAndItsPrinting)
{
    TFrmImg w(notifier);
    w.showCode(u"张三"_s, u"1234567890AB"_s, u"00012345"_s, u"SN20261213"_s, sample(180, 180));
    EXPECT_EQ(w.windowTitle(), u"二维码"_s);
    // The window is at least 220 pixels wide for a 180-pixel picture.
    EXPECT_GE(w.width(), 220);
    const QString out = qEnvironmentVariable("TARN_NBTOOLS_SCREENSHOTS");
    if (!out.isEmpty()) {
        w.show();
        QTest::qWait(150);
        EXPECT_TRUE(w.grab().save(out + u"/qrcode.png"_s));
    }
    // The no-printer message is what gets checked, so the test is skipped when a printer exists,
    // and the qrCode checks after it are skipped too.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed here";
    w.printWindow();
    EXPECT_EQ(notifier.messages.last(), u"没有可用的打印机"_s);
    // Without a QR service the customer's request ends with the action's message.
    tools->qrCode(single(nbCustomer), false);
    EXPECT_EQ(notifier.messages.last(), u"获取图片失败:"_s);
    tools->qrCode(single(nbCustomer), true);
    EXPECT_EQ(notifier.messages.last(), u"获取图片失败！"_s);
    // Customer 999999 does not exist, so the data lookup fails.
    tools->qrCode(single(999999), true);
    EXPECT_EQ(notifier.messages.last(), u"获取数据失败！"_s);
}

TEST_F(NbToolsUi, Cat1MessagesAndTheValveDialog)
{
    // plain is the lowest customer id with watermeter_mac below 2^32 and no concentrator row whose
    // iccid equals its watermeter_logic.
    const int plain =
        rootText(u"select min(id) from customer c where c.watermeter_mac < 4294967296 and not exists "
                 u"(select 1 from tarn.jizhongqi_info j where j.iccid = c.watermeter_logic)"_s)
            .toInt();
    // Without such a row the Cat.1 valve command fails.
    tools->cat1Valve(single(plain), kValveClose);
    EXPECT_EQ(notifier.messages.last(), u"发送命令失败:户%1"_s.arg(plain));
    // Adding a concentrator row with the customer's watermeter_logic as its iccid makes the next
    // send succeed.
    ASSERT_TRUE(company().exec(
        u"insert into tarn.jizhongqi_info (mac_addr, iccid, version, company_id, node_updatetime) select "
        u"'CAT1UITEST%1', watermeter_logic, 0, %2, now() from customer where id = %1"_s.arg(plain)
            .arg(company().id())));
    tools->cat1Valve(single(plain), kValveOpen);
    EXPECT_EQ(notifier.messages.last(), u"发送命令成功:户%1"_s.arg(plain));
    tools->cat1Inits(false, {CommandTarget{plain, u"户"_s}}, 88);
    EXPECT_EQ(notifier.messages.last(), u"修改初始数成功:户"_s);
    // The missing customer 999999 accounts for the single failure.
    tools->cat1Inits(true, {CommandTarget{plain, u"甲"_s}, CommandTarget{999999, u"乙"_s}}, 88);
    EXPECT_TRUE(notifier.messages.last().startsWith(u"修改初始数命令:所有选择的用户 failed:1"_s))
        << notifier.messages.last().toStdString();

    // The valve dialog remembers its choices and gives the closing parameter and days.
    TFrmNBControlTipByParam* d = tools->valveDialog();
    // days stays -1 until chkDays is ticked.
    EXPECT_EQ(d->days(), -1);
    d->rbParam[2]->setChecked(true);
    d->chkDays->setChecked(true);
    // The third parameter button gives a closing parameter of 105, and ticking chkDays makes days
    // 1.
    EXPECT_EQ(closingParameter(d->closingChoice()), 105);
    EXPECT_EQ(d->days(), 1);
    // Choosing open disables the parameter group, and valveValue becomes 2.
    d->rbOpen->setChecked(true);
    EXPECT_FALSE(d->rbParam[0]->parentWidget()->isEnabled());
    EXPECT_EQ(d->valveValue(), 2);
    // valveDialog hands back the same dialog each time, which is how it keeps its choices.
    EXPECT_EQ(tools->valveDialog(), d);
}

TEST_F(NbToolsUi, MeterConfigurationMessages)
{
    const QString frame = FrameToHex(*buildParamFrame(NbParamSettings()));
    // Direct sending is off here: nothing goes, and the operator hears it.
    tools->sendMeterCfg(false, {CommandTarget{nbCustomer, u"甲"_s}}, frame);
    // value(0) gives an empty string when there is no warning, so a missing warning fails the
    // check without going out of range.
    EXPECT_EQ(notifier.warnings.value(0), u"甲设置失败"_s);
    // A batch of two gets one warning that names both customers.
    tools->sendMeterCfg(true, {CommandTarget{nbCustomer, u"甲"_s}, CommandTarget{1, u"乙"_s}}, frame);
    ASSERT_EQ(notifier.warnings.size(), 2);
    EXPECT_TRUE(notifier.warnings[1].startsWith(u"设置水表配置:2 户未发送：甲，乙"_s))
        << notifier.warnings[1].toStdString();
}
