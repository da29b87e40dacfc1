// The meter change record windows offscreen: a search opens the "日志"
// window and its rows load in pages; "修改记录" lists, corrects and refuses
// to reverse anything but the newest record.
#include "mainwindow/frmlvcommon.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "records/frmchangemeter.h"
#include "records/logloader.h"
#include "shell/columnmodel.h"
#include "support/company.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One company fixture is shared by the whole suite. It has two customers, with only customer 1
// checked (is_check 1), and three meter-replacement log entries that are one hour, two hours and
// three days old. It also has three exchange records, two of them for customer 1 a day apart.
class MeterChangeUi : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(
            u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,is_check) values"
            " (1,'C-1',1392660001,'53027561','孙一',1),(2,'C-2',1392660002,'53027562','周二',0);"
            "insert into customer_log(customer_id,ctrlinfo,memo,ctrluser,ctrltime,ctrltype) values"
            " (1,'替换水表: [A===>B]','表坏','op',now() - interval 1 hour,2),"
            " (2,'替换水表: [C===>D]','冻裂','op',now() - interval 2 hour,2),"
            " (2,'旧','表坏','op',now() - interval 3 day,2);"
            "insert into "
            "meter_exchange_log(id,customer_id,oldmac_addr,oldlastton,newmac_addr,newfirstton,exchangedate)"
            " values (1,1,2748,120,1392660001,0,now() - interval 2 day),"
            " (2,1,1392660001,300,3054,5,now() - interval 1 day),"
            " (3,2,4000,10,1392660002,2,now() - interval 1 day);"_s));
    }
};

TEST_F(MeterChangeUi, SearchesOpenTheLogWindowWithTheirRows)
{
    TFrmChangeMeterQry w(dm(), notifier);
    QList<int> rows;
    // Each search opens a TFrmLVCommon through this runner. The runner waits for its loader to
    // finish, records the row count and closes the window, so rows gets one count per search.
    w.setResultRunner([&](mainwindow::TFrmLVCommon& lv) {
        QSignalSpy done(lv.loader(), &records::LogLoader::finished);
        lv.fill();
        EXPECT_TRUE(done.wait(10000));
        rows << lv.model()->rowCount();
        lv.close();
    });
    w.show();
    // The end date defaults to tomorrow, so today's entries are included.
    EXPECT_EQ(w.endDate()->date(), QDate::currentDate().addDays(1));
    w.searchPeriod(records::ChangeLogPeriod::Day);
    w.searchPeriod(records::ChangeLogPeriod::Week);
    w.acceptedOnly()->setChecked(true);
    w.searchPeriod(records::ChangeLogPeriod::Week);
    w.acceptedOnly()->setChecked(false);
    w.keyword()->setText(u"表坏"_s);
    w.searchReason();
    w.chargeId()->setText(u"C-2"_s);
    w.searchChargeId();
    // Day gives 2 (the entries one and two hours old), week 3, checked customers only 1, reason 表坏
    // 2, and charge id C-2 2.
    EXPECT_EQ(rows, (QList<int>{2, 3, 1, 2, 2}));
}

TEST_F(MeterChangeUi, RecordWindowListsCorrectsAndRefusesAnOlderReversal)
{
    TFrmFrmChangeMeterRecord w(dm(), notifier);
    w.setCustomer(1);
    w.show();
    ASSERT_EQ(w.model()->rowCount(), 2);
    // Rows run oldest first. ABC is 2748 in hexadecimal, the old meter of exchange 1, and 120 is
    // that exchange's old reading.
    EXPECT_EQ(w.model()->text(0, 0), u"ABC"_s);
    EXPECT_EQ(w.oldReading()->text(), u"120"_s);
    EXPECT_FALSE(w.modifyButton()->isEnabled());
    // Appending a digit changes the reading, which enables the modify button.
    QTest::keyClicks(w.oldReading(), u"5"_s);
    EXPECT_TRUE(w.modifyButton()->isEnabled());

    // "对冲" on the first of two rows calls nothing.
    notifier.defaultAnswer = true;
    // Row 0 is exchange 1, and customer 1 has the newer exchange 2, so the reversal is refused and
    // the table keeps its three rows.
    w.reverse();
    EXPECT_EQ(notifier.messages.takeLast(), u"非最后一条记录"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from meter_exchange_log"_s), u"3"_s);

    w.oldReading()->setText(u"125"_s);
    w.modify();
    EXPECT_EQ(notifier.questions.last(), u"确定要修改吗(换表日期小于结算日期不会统计)？"_s);
    EXPECT_EQ(notifier.messages.takeLast(), u"修改成功，请以后重新计算余额！"_s);
    EXPECT_EQ(w.model()->text(0, 1), u"125"_s);
    // The 698 log entry records old-to-new for both readings; the new first reading stays 0.
    EXPECT_EQ(company().scalar(u"select ctrlinfo from customer_log where ctrltype = 698"_s),
              u"120-->125;new0-->0"_s);

    w.allCustomers()->setChecked(true);
    w.load();
    // With all customers checked, every exchange row is listed.
    EXPECT_EQ(w.model()->rowCount(), 3);
    const QString dir = qEnvironmentVariable("TARN_BINARY_DIR", QDir::tempPath());
    EXPECT_TRUE(w.grab().save(QDir(dir).filePath(u"change_records.png"_s)));
}

TEST_F(MeterChangeUi, CommandsAreOpenOnTheMainWindow)
{
    TFrmMain main(dm(), notifier);
    mainwindow::installCommands(main);
    // installCommands has to leave each of these four meter-change commands open on the main
    // window.
    for (const char16_t* name :
         {u"ActExchangeMeter", u"ActChangeMeterQry", u"ActChangeMeterRecord", u"ActClearLog"})
        EXPECT_TRUE(main.isCommandOpen(QStringView(name))) << QString::fromUtf16(name).toStdString();
}

} // namespace
