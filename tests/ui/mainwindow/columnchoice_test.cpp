// The main window's column chooser commands and its answers to the card
// writer's link, offscreen against the suite's company.
#include "mainwindow/columnchoice.h"
#include "mainwindow/commreactions.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/listsview.h"
#include "mainwindow/mastermetertree.h"
#include "mainwindow/wiring.h"
#include "shell/columnmodel.h"
#include "shell/frmtitleselect.h"
#include "shell/seriallink.h"
#include "shell/titledisplay.h"
#include "support/company.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using Slot = TFrmMain::ListSlot;

namespace {

class MainWindowGaps : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"20"_s, u"--areas"_s, u"2"_s}));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        w = std::make_unique<TFrmMain>(dm(), notifier);
        mainwindow::installCommands(*w);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        choice = w->findChild<mainwindow::ColumnChoice*>();
        ASSERT_NE(choice, nullptr);
    }

    // The operator moves every column back, then the named ones across in
    // this order, and confirms.
    void chooseInDialog(const QStringList& titles)
    {
        choice->setRunner([titles](TFrmTitleSelect& d) {
            d.show();
            d.findChild<QPushButton*>(u"BtnAllLeft"_s)->click();
            for (const QString& t : titles) {
                const QList<QListWidgetItem*> found = d.leftList()->findItems(t, Qt::MatchExactly);
                if (found.isEmpty()) return int(QDialog::Rejected);
                d.leftList()->clearSelection();
                found.first()->setSelected(true);
                d.findChild<QPushButton*>(u"BtnRight"_s)->click();
            }
            d.findChild<QPushButton*>(u"BtnOk"_s)->click();
            return d.result();
        });
    }

    QStringList headers(shell::ColumnTableModel* m) const
    {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c) out << m->headerData(c, Qt::Horizontal).toString();
        return out;
    }

    std::unique_ptr<TFrmMain> w;
    mainwindow::ColumnChoice* choice = nullptr;
};

} // namespace

TEST_F(MainWindowGaps, ChosenColumnsRebuildTheLists)
{
    auto* lists = w->findChild<mainwindow::MainLists*>();
    ASSERT_NE(lists, nullptr);
    shell::ColumnTableModel* customers = w->listModel(Slot::Customers);
    ASSERT_EQ(customers->columnCount(), 49);

    chooseInDialog({u"水表地址码"_s, u"用户名称"_s});
    w->action(u"ActUICFGUser")->trigger();
    EXPECT_EQ(headers(customers), (QStringList{u"水表地址码"_s, u"用户名称"_s}));
    EXPECT_EQ(customers->rowCount(), 0);
    EXPECT_EQ(headers(w->masterPage()->relatedModel()), headers(customers));
    const shell::TitleDisplay file = shell::TitleDisplay::inDirectory(programDir());
    EXPECT_EQ(file.chosen(shell::customerColumns(), u"keycustomer"_s), (std::vector<int>{2, 0}));

    // The next load fills the chosen columns.
    QSignalSpy done(&lists->loader(), &mainwindow::ListLoader::loadFinished);
    lists->loadCustomers(u"select * from customer_info where charge_id <> ''"_s, true);
    ASSERT_TRUE(done.wait(20000));
    ASSERT_GT(customers->rowCount(), 0);
    EXPECT_FALSE(customers->text(0, 0).isEmpty());

    // The hub list takes its layout at once and is loaded again.
    chooseInDialog({u"名称"_s, u"物理地址"_s});
    w->action(u"ActUICFGHub")->trigger();
    EXPECT_EQ(headers(w->listModel(Slot::HubList)), (QStringList{u"名称"_s, u"物理地址"_s}));
    chooseInDialog({u"电池电量"_s});
    w->action(u"ActUICFGMeter")->trigger();
    EXPECT_EQ(headers(w->listModel(Slot::HubMeters)), QStringList{u"电池电量"_s});

    // Leaving the chooser changes nothing; "刷新" rebuilds the hub list from the file.
    choice->setRunner([](TFrmTitleSelect&) { return int(QDialog::Rejected); });
    w->action(u"ActUICFGUser")->trigger();
    EXPECT_EQ(customers->columnCount(), 2);
    ASSERT_TRUE(file.path().endsWith(u"titledisplay.cfg"_s));
    ASSERT_TRUE(QFile::remove(file.path()));
    w->action(u"ActRefreshLVHub")->trigger();
    EXPECT_EQ(w->listModel(Slot::HubList)->columnCount(), shell::hubColumns().size());
    EXPECT_TRUE(notifier.messages.isEmpty()) << notifier.messages.join(u'|').toStdString();
}

// The session's link tells the main window what happens: its status texts
// reach the label, the events their notices, frames go on, traces to the log.
TEST_F(MainWindowGaps, SerialLinkEventsReachTheLabelNoticesAndLog)
{
    auto* reactions = w->findChild<mainwindow::CommReactions*>();
    ASSERT_NE(reactions, nullptr);
    SerialLink& link = dm().comm();
    QSignalSpy events(&link, &SerialLink::commEvent);
    QSignalSpy frames(reactions, &mainwindow::CommReactions::cardFrame);
    QLabel* label = w->exceptLabel();

    // An answer that is no card frame: the exchange failed.
    link.CommReceiveData(QByteArray::fromHex("0102030405"));
    ASSERT_TRUE(events.wait(2000));
    QTRY_VERIFY_WITH_TIMEOUT(notifier.notices.contains(u"写卡失败！"_s), 2000);
    EXPECT_EQ(label->text(), u"写卡失败！"_s);

    // A frame with a status: passed on, "数据正常" then the port's closing.
    QByteArray payload(SerialLink::kPayloadSize, char(0x10));
    link.CommReceiveData(QByteArray(3, char(0x7F)) + payload + QByteArray(3, char(0x6F)));
    ASSERT_TRUE(frames.wait(2000));
    EXPECT_EQ(frames.first().first().toByteArray(), payload);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), u"串口断开！"_s, 2000);

    // Events of the Bluetooth writer and the time-out.
    struct Case { int event, detail; QString label, notice; };
    const Case cases[] = {
        {SerialLink::EvBtConnected, 0, u"连接设备成功！"_s, {}},
        {SerialLink::EvBtSent, 0, {}, u"命令发送成功！"_s},
        {SerialLink::EvBtDisconnected, 0, u"连接设备断开！"_s, {}},
        {SerialLink::EvNoFrame, SerialLink::EvPort, u"读卡失败！"_s, u"读卡失败！"_s},
        {SerialLink::EvNoFrame, 5, u"写卡成功！"_s, u"操作卡成功！"_s},
        {SerialLink::EvPort, 1, u"串口打开！"_s, {}},
        {SerialLink::EvTimeout, 0, {}, u"写卡超时,确认是否接好设备,插好卡"_s},
    };
    for (const Case& c : cases) {
        label->setText(u"-"_s);
        notifier.notices.clear();
        reactions->react(c.event, c.detail);
        EXPECT_EQ(label->text(), c.label.isEmpty() ? u"-"_s : c.label) << c.event;
        EXPECT_EQ(notifier.notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice}) << c.event;
    }

    // The received bytes are traced at level 1 in the day's log.
    QFile log(dm().logFile().fileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLocal8Bit(log.readAll()).contains(u"=0102030405"_s));
}
