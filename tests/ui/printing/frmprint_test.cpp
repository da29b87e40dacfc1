// The print window offscreen against a real company schema: the catalogue it
// lists, the panels, the receipt counter, copies, and what the operator is
// told when nothing can be printed.
#include "billing/frmcharge.h"
#include "printing/frmprint.h"
#include "shell/dmtwo.h"
#include "support/company.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

// The templates folder one level above the test source directory, whose path the build supplies in
// QT_TESTCASE_SOURCEDIR.
QString templatesDir() { return QStringLiteral(QT_TESTCASE_SOURCEDIR) + u"/../templates"_s; }

// Fixture over an installed company database. Each window it makes records its preview, design and
// print output in the fixture's lists instead of opening dialogs or printing.
class PrintWindow : public testsupport::CompanyTest
{
protected:
    // Runs once before the suite's first test, so every test sees these rows and any rows an
    // earlier test adds.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        // One payment scheme, one customer with a balance of 20.00, and a top-up of 20 logged a
        // day ago, with chargetime set to the same moment. The meter address from
        // company().meterAddress(1) is stored twice, once as a decimal number and once as
        // upper-case hex.
        ASSERT_TRUE(company().exec(
            u"insert into paymentgroups(id,name,in_using) values (1,'居民',1);"
            "insert into payments(id,groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,rate_step3,"
            "startdate,enddate,in_using) values (1,1,'居民',3,10,250,20,300,500,'2020-01-01','2099-12-31 23:59:59',1);"
            "insert into paymentsdetail(payments_id,subindex,subname,step1price) values (1,0,'水费',250);"
            "insert into building(id,name) values (1,'一区');"
            "insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,payments_id,save_money,building_id)"
            " values (1,'P-0001',"_s + QString::number(company().meterAddress(1)) + u",'"_s +
            QString::number(company().meterAddress(1), 16).toUpper() + u"','王五',1,20.00,1);"
            "insert into payment_log(customer_id,change_money,change_ton,change_datetime,paystyle,save_money,userid,"
            "username) values (1,20,8,now() - interval 1 day,0,0,4,'窗口');"
            "update customer set chargetime = now() - interval 1 day where id = 1;"_s));
    }
    // A window whose output is recorded instead of shown or printed.
    std::unique_ptr<TFrmPrint> window(Layout layout = Layout::Public)
    {
        // dm() and notifier come from the fixture base, so every window in a test reports to the
        // same notifier.
        auto w = std::make_unique<TFrmPrint>(dm(), notifier, layout);
        w->setTemplateDir(templatesDir());
        // Output is a set of callbacks. Each captures this, so the recordings live on the fixture
        // and outlast the window.
        TFrmPrint::Output out;
        out.preview = [this](const FilledReport& r) { previews << r.html; };
        out.design = [this](const QString&, const QString& file, const ReportData& data) {
            designs << file;
            designData = data;
        };
        // Always reports success on one page, so copy counts can be checked without a printer.
        out.print = [this](const FilledReport& r, int copies) {
            printed << r.html;
            copiesAsked << copies;
            RenderResult rr;
            rr.ok = true;
            rr.pages = 1;
            return rr;
        };
        w->setOutput(out);
        return w;
    }
    // HTML of each preview and print, the file of each design request, the copies of each print,
    // and the data of the last design request.
    QStringList previews, printed, designs;
    QList<int> copiesAsked;
    ReportData designData;
};

// The window takes today's date when it is made; a test that runs over
// midnight may see either day.
bool onEitherDay(const QDate& got, const QDate& before, QDate (*expected)(const QDate& today))
{
    // Accepts the date computed from the day read before the window was made, or from now.
    // expected is a plain function pointer, so only captureless lambdas fit.
    return got == expected(before) || got == expected(QDate::currentDate());
}

// Texts of the report list in display order.
QStringList entries(const TFrmPrint& w)
{
    QStringList out;
    for (int i = 0; i < w.reportList()->count(); ++i) out << w.reportList()->item(i)->text();
    return out;
}

} // namespace

// With the default settings the public layout lists 13 reports. Changing the prepayment and
// company settings changes both the list and the default start date.
TEST_F(PrintWindow, CatalogueAndPanels)
{
    const QDate day = QDate::currentDate();
    auto w = window();
    EXPECT_EQ(w->windowTitle(), u"打印设计"_s);
    EXPECT_EQ(w->reportList()->count(), 13);
    EXPECT_EQ(entries(*w).at(4), u"操作员收费日志"_s);
    // Dates for panel kinds 1 and 2, the make-up water box for kind 2.
    struct Case { int index; bool dates, makeup; };
    // Indexes 0 and 4 show the date panel, 4 also the make-up box's parent, and 3 shows neither.
    for (const Case c : {Case{0, true, false}, Case{4, true, true}, Case{3, false, false}}) {
        w->selectIndex(c.index);
        EXPECT_EQ(!w->datePanel()->isHidden(), c.dates) << c.index;
        EXPECT_EQ(!w->makeupCheck()->parentWidget()->isHidden(), c.makeup) << c.index;
    }
    // Start is one day back and then one month back from today; end is tomorrow.
    EXPECT_TRUE(onEitherDay(w->startEdit()->date(), day, [](const QDate& d) { return d.addDays(-1).addMonths(-1); }));
    EXPECT_TRUE(onEitherDay(w->endEdit()->date(), day, [](const QDate& d) { return d.addDays(1); }));

    // With gisprepayment 0, a freshly made window lists a single report.
    dm().gisprepayment = 0;
    EXPECT_EQ(entries(*window()), QStringList{u"小区按日汇总"_s});
    dm().gisprepayment = 1;
    // Prepayment on again with gcompanyid 45: the first entry is renamed and the start date
    // defaults to today.
    dm().gcompanyid = 45;
    auto renamed = window();
    EXPECT_EQ(entries(*renamed).first(), u"收费汇总"_s);
    EXPECT_TRUE(onEitherDay(renamed->startEdit()->date(), day, [](const QDate& d) { return d; }));
}

// Each preview of report 1 stamps the counter into the receipt and then advances it. Two previews
// show 1 and 2 and leave it at 3, and setup for another report leaves it there.
TEST_F(PrintWindow, ReceiptCounterGrowsWithEachNotice)
{
    auto w = window();
    w->setCustomer(1);
    w->selectIndex(1);
    w->previewButton()->click();
    w->previewButton()->click();
    // Messages are printed on failure so that a preview that never came says why.
    ASSERT_EQ(previews.size(), 2) << notifier.messages.join(u'|').toStdString();
    EXPECT_TRUE(previews[0].contains(u">1</span>"_s));
    EXPECT_TRUE(previews[1].contains(u">2</span>"_s));
    EXPECT_TRUE(previews[1].contains(u"王五"_s));
    EXPECT_EQ(w->receiptCounter(), 3);
    // Another report leaves the counter alone.
    w->setup(3);
    EXPECT_EQ(w->receiptCounter(), 3);
    EXPECT_TRUE(notifier.messages.isEmpty()) << notifier.messages.join(u'|').toStdString();
}

TEST_F(PrintWindow, DirectPrintingUsesTheConfiguredCopies)
{
    // The configured gprintcount, not a value from the call, is the copy count handed to the print
    // callback.
    dm().gprintcount = 2;
    auto w = window();
    w->setCustomer(1);
    ASSERT_TRUE(w->directprintex(3, true, {}, QString())) << notifier.messages.join(u'|').toStdString();
    EXPECT_EQ(copiesAsked, QList<int>{2});
    // The top-up of 20 appears written out in Chinese capital numerals.
    EXPECT_TRUE(printed.first().contains(u"贰拾元整"_s));
    EXPECT_TRUE(previews.isEmpty());
    // Not direct: the preview instead.
    EXPECT_TRUE(w->directprintex(3, false, {}, QString()));
    EXPECT_EQ(previews.size(), 1);
    // The reprint of a single top-up goes the same way.
    EXPECT_TRUE(w->directprintsinglepayment(1, true));
    EXPECT_EQ(copiesAsked.size(), 2);
}

// Each way nothing gets printed leaves one message, which takeLast checks and removes so the next
// check sees only its own message.
TEST_F(PrintWindow, NothingPrintedIsAlwaysTold)
{
    auto w = window();
    w->setCustomer(0);
    EXPECT_FALSE(w->directprintex(3, true, {}, QString()));
    EXPECT_EQ(notifier.messages.takeLast(), u"未选择用户"_s);
    w->setArea(0);
    w->setup(0);
    EXPECT_EQ(notifier.messages.takeLast(), u"请选择小区!"_s);

    // An empty temporary folder makes the template file name of report 13 appear in the not-found
    // message.
    QTemporaryDir empty;
    w->setTemplateDir(empty.path());
    EXPECT_FALSE(w->directprintex(13, true, {}, u"select 1 as x"_s));
    EXPECT_EQ(notifier.messages.takeLast(), u"paybill_wq013.tpl.html不存在!"_s);
    EXPECT_TRUE(printed.isEmpty());

    // The real printer path on a machine without printers fails with a reason.
    TFrmPrint plain(dm(), notifier, Layout::Public);
    plain.setTemplateDir(templatesDir());
    plain.setCustomer(1);
    EXPECT_FALSE(plain.directprintex(3, true, {}, QString()));
    EXPECT_EQ(notifier.messages.takeLast(), u"没有可用的打印机"_s);

    // Designing needs the charge permission.
    dm().globalarryauths.fill(false);
    dm().globalarryauths[64] = true;
    w->design(0);
    EXPECT_EQ(notifier.messages.takeLast(), u"权限不够!"_s);
    EXPECT_TRUE(designs.isEmpty());
}

// The design button for report 3 hands the design callback the template's file name and the filled
// datasets.
TEST_F(PrintWindow, DesignerGetsTheTemplateAndItsDatasets)
{
    auto w = window();
    w->setCustomer(0);
    w->selectIndex(3);
    w->designButton()->click();
    ASSERT_EQ(designs, QStringList{u"paybill_wq01.tpl.html"_s});
    // A non-negative index means ADOOther carries the scheme's rate_step1 column.
    EXPECT_GE(designData.datasets.value(u"ADOOther"_s).columnIndex(u"rate_step1"), 0);
    // The statement designs when its flag is cleared.
    const QDateTime now = QDateTime::currentDateTime();
    // With the flag false the statement goes to design; with it true it previews, the first
    // preview on this fixture.
    EXPECT_TRUE(w->directprintcustomercharge(1, false, now, now.addDays(-30)));
    EXPECT_EQ(designs.last(), u"paybill_ruror02.tpl.html"_s);
    EXPECT_TRUE(w->directprintcustomercharge(1, true, now, now.addDays(-30)));
    EXPECT_EQ(previews.size(), 1);
}

// "确定并打印": the receipt is printed after the top-up, before the success
// message; plain "确定" prints nothing.
TEST_F(PrintWindow, ChargeDialogPrintsTheReceipt)
{
    TFrmCharge dlg(dm(), notifier);
    QStringList messagesAtPrint;
    QList<int> printedFor;
    EXPECT_FALSE(dlg.printButton()->isEnabled());
    // Copies the notifier's messages at the moment of printing, which shows the print comes before
    // the success message.
    dlg.setReceiptPrinter([&](int id) {
        printedFor << id;
        messagesAtPrint = notifier.messages;
    });
    dlg.setCustomerId(1);
    EXPECT_FALSE(dlg.printButton()->isEnabled()); // no amount yet
    dlg.amountEdit()->setText(u"10"_s);
    EXPECT_TRUE(dlg.printButton()->isEnabled());
    dlg.printButton()->click();
    EXPECT_EQ(printedFor, QList<int>{1});
    EXPECT_TRUE(messagesAtPrint.isEmpty());
    EXPECT_EQ(notifier.messages.last(), u"充值成功！"_s);

    dlg.setCustomerId(1);
    dlg.amountEdit()->setText(u"10"_s);
    // The plain confirm tops up without calling the receipt printer.
    dlg.confirm(false);
    EXPECT_EQ(printedFor.size(), 1);
    // The amount-only id leaves the print button disabled.
    dlg.setCustomerId(TFrmCharge::kAmountOnly);
    EXPECT_FALSE(dlg.printButton()->isEnabled());
}

#include "printing/frmdesigner.h"
#include "printing/frmpreview.h"
#include <QTest>

// Pictures of the print window, a receipt's preview and the designer for a
// person to look at (set TARN_PRINT_SCREENSHOTS to a folder).
TEST_F(PrintWindow, Screenshots)
{
    // Skips unless the variable names a folder; nothing checks the images.
    const QString out = qEnvironmentVariable("TARN_PRINT_SCREENSHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set TARN_PRINT_SCREENSHOTS to a folder";
    auto w = window();
    w->setCustomer(1);
    w->selectIndex(4);
    w->show();
    // The event loop runs so the window is laid out and painted before grab.
    QTest::qWait(100);
    EXPECT_TRUE(w->grab().save(out + u"/print_window.png"_s));

    FilledReport receipt;
    TFrmPrint::Output o;
    // This Output replaces the recording one: preview copies out the filled report, and design
    // opens a real FrmDesigner and saves a picture of it.
    o.preview = [&](const FilledReport& r) { receipt = r; };
    o.design = [&](const QString& dir, const QString& file, const ReportData& data) {
        FrmDesigner designer(dir, file, data, notifier);
        designer.resize(1200, 760);
        designer.show();
        QTest::qWait(800);
        EXPECT_TRUE(designer.grab().save(out + u"/designer.png"_s));
    };
    w->setOutput(o);
    // receipt is reset first, so receipt.ok proves that this setup call produced a preview. The
    // ASSERT returns only from the lambda.
    auto previewOf = [&](int index, const QString& file) {
        receipt = {};
        w->setup(index);
        ASSERT_TRUE(receipt.ok) << notifier.messages.join(u'|').toStdString();
        FrmPreview preview(receipt, notifier);
        preview.resize(900, 700);
        preview.show();
        QTest::qWait(800);
        EXPECT_TRUE(preview.grab().save(out + file));
    };
    previewOf(3, u"/preview.png"_s);
    w->design(3);

    // A summary of the report centre: the real top-ups of the chosen days.
    w->selectIndex(7);
    // A start this early covers the fixture's top-up from the day before, and ending tomorrow
    // includes today.
    w->startEdit()->setDate(QDate(2020, 1, 1));
    w->endEdit()->setDate(QDate::currentDate().addDays(1));
    previewOf(7, u"/summary_by_operator.png"_s);
}
