// What each report reads, checked against a real company schema: every
// dataset query of every layout runs, the refusals come with their messages,
// and the receipts pick the right rows.
#include "printing/reports.h"
#include "support/company.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace printing;

namespace {

class Reports : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
        // Group 3 has its own sub-items; report 1 must not show them for a
        // customer of group 1.
        ASSERT_TRUE(
            company().exec(u"insert into paymentsdetail(payments_id,subindex,subname,step1price) values"
                           " (1,0,'水费',200),(1,1,'污水处理费',50),(2,0,'免费项',0);"
                           "insert into building(id,name) values (1,'东区');"_s));
        ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 1, 3)));
        ASSERT_TRUE(company().exec(
            u"update customer set building_id = 1, name = concat('户', id);"
            // Customer 1: two top-ups and settlements before, between and after them.
            "insert into payment_log(id,customer_id,change_money,change_ton,change_datetime,"
            "paystyle,save_money,userid,username) values"
            " (11,1,100,40,'2026-03-01 10:00:00',0,0,9,'收费员'),"
            " (12,1,50,20,'2026-05-01 10:00:00',5,10,9,'收费员'),"
            " (13,2,30,12,'2026-05-02 09:00:00',1,0,9,'收费员');"
            "update customer set chargetime = '2026-05-01 10:00:00' where id = 1;"
            "insert into billing(customer_id,period,billing_datetime,payment_money,payments_id,"
            "paymentitem_id) values"
            " (1,'202601','2026-01-31 23:00:00',11,1,1),(1,'202602','2026-02-28 23:00:00',12,1,1),"
            " (1,'202603','2026-03-31 23:00:00',13,1,1),(1,'202604','2026-04-30 23:00:00',14,1,1),"
            " (1,'202605','2026-05-31 23:00:00',15,1,1),"
            " (2,'202604','2026-04-30 23:00:00',21,1,1);"_s));
    }
    void SetUp() override
    {
        CompanyTest::SetUp();
        // The operator the fixture's top-ups name.
        dm().globaluserid = 9;
        dm().globalusername = u"收费员"_s;
        state.customerId = 1;
        state.areaId = 1;
        state.startDate = QDate(2026, 1, 1);
        state.endDate = QDate(2026, 12, 31);
    }
    LoadedReport load(const ReportJob& job)
    {
        EXPECT_TRUE(job.ready()) << job.message.toStdString();
        LoadedReport r = loadReport(dm(), job);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return r;
    }
    QStringList column(const LoadedReport& r, const QString& dataset, const QString& name)
    {
        const Dataset d = r.data.datasets.value(dataset);
        const int c = d.columnIndex(name);
        QStringList out;
        for (const QStringList& row : d.rows)
            out << (c >= 0 ? row.value(c) : u"<no column>"_s);
        return out;
    }
    QTemporaryDir dir; // a template folder without templates
    PrintState state;
};

} // namespace

// Every query of every report, layout and route is valid on the schema, and
// each report gets the template its layout names.
TEST_F(Reports, EveryQueryRunsOnTheSchema)
{
    const CallerInput caller{u"select b.*,a.name from customer as a inner join payment_log as b on "
                             "(b.customer_id = a.id) where b.id > 0"_s,
                             {u"2026-01-01"_s, u"2026-12-31"_s}};
    int jobs = 0;
    for (Layout layout : {Layout::Public, Layout::RE03, Layout::RUROR, Layout::ZUDI}) {
        state.layout = layout;
        for (Route route : {Route::Window, Route::Designer, Route::Caller}) {
            for (int index = 0; index <= 13; ++index) {
                const ReportJob job = buildReport(dm(), state, index, route, caller);
                const std::optional<QString> tpl = templateFor(
                    layout, index, route == Route::Caller ? PrintMode::Direct : PrintMode::Preview);
                SCOPED_TRACE(QString(u"layout %1 route %2 report %3"_s)
                                 .arg(int(layout))
                                 .arg(int(route))
                                 .arg(index)
                                 .toStdString());
                // The window lists entries 0 to 12: anything else has no real rows to print.
                if (!tpl || (route == Route::Window && index > 12)) {
                    EXPECT_EQ(job.status, ReportJob::Nothing);
                    continue;
                }
                ASSERT_TRUE(job.ready()) << job.message.toStdString();
                EXPECT_EQ(job.templateName, *tpl);
                EXPECT_FALSE(job.queries.isEmpty());
                EXPECT_TRUE(load(job).ok);
                ++jobs;
            }
        }
    }
    EXPECT_GT(jobs, 100);
    EXPECT_TRUE(load(buildSinglePayment(dm(), 12)).ok);
    EXPECT_TRUE(load(buildCustomerCharge(dm(), 1, QDateTime(QDate(2026, 12, 31), QTime(0, 0)),
                                         QDateTime(QDate(2026, 1, 1), QTime(0, 0))))
                    .ok);
}

TEST_F(Reports, RefusalsComeWithTheirMessages)
{
    struct Case
    {
        int index;
        Route route;
        bool permitted;
        int customer, area;
        QString message;
    };
    const Case cases[] = {
        {1, Route::Window, false, 1, 1, u"权限不够!"_s},   {3, Route::Caller, false, 1, 1, u"权限不够!"_s},
        {4, Route::Window, false, 1, 1, u"权限不够!"_s},   {10, Route::Window, false, 1, 1, u"权限不够!"_s},
        {2, Route::Designer, false, 1, 1, u"权限不够!"_s}, {1, Route::Window, true, 0, 1, u"未选择用户"_s},
        {2, Route::Window, true, 0, 1, u"未选择用户"_s},   {3, Route::Caller, true, 0, 1, u"未选择用户"_s},
        {10, Route::Window, true, 0, 1, u"未选择用户"_s},  {0, Route::Window, true, 1, 0, u"请选择小区!"_s},
    };
    for (const Case& c : cases) {
        dm().globalarryauths.fill(c.permitted);
        state.customerId = c.customer;
        state.areaId = c.area;
        const ReportJob job = buildReport(dm(), state, c.index, c.route);
        EXPECT_EQ(job.status, ReportJob::Refused) << c.index;
        EXPECT_EQ(job.message, c.message) << c.index;
    }
    // Report 2 needs no permission; the designer needs no selection.
    dm().globalarryauths.fill(false);
    state.customerId = 1;
    EXPECT_TRUE(buildReport(dm(), state, 2, Route::Window).ready());
    dm().globalarryauths.fill(true);
    state.customerId = 0;
    state.areaId = 0;
    EXPECT_TRUE(buildReport(dm(), state, 3, Route::Designer).ready());
    EXPECT_TRUE(buildReport(dm(), state, 0, Route::Designer).ready());
}

TEST_F(Reports, NamedObjectsPerReportAndLayout)
{
    const CallerInput caller{u"select 1"_s, {u"2026-02-01"_s, u"2026-02-28"_s}};
    for (int index = 5; index <= 9; ++index) {
        const ReportJob job = buildReport(dm(), state, index, Route::Caller, caller);
        EXPECT_EQ(job.objects.value(u"memo39"_s), u"收费员"_s);
        EXPECT_EQ(job.sqlOf(u"ADODetail"_s), u"select 1"_s);
        // The summary by date shows its own dates.
        EXPECT_EQ(job.objects.contains(u"memostartdate"_s), index != 8) << index;
        if (index != 8) {
            EXPECT_EQ(job.objects.value(u"memoenddate"_s), u"2026-02-28"_s);
        }
    }
    state.layout = Layout::RE03;
    const ReportJob re03 = buildReport(dm(), state, 5, Route::Caller, caller);
    EXPECT_FALSE(re03.objects.contains(u"memostartdate"_s));
    EXPECT_TRUE(re03.objects.contains(u"memo39"_s));

    state.layout = Layout::Public;
    state.receiptCounter = 7;
    const ReportJob notice = buildReport(dm(), state, 1, Route::Window);
    EXPECT_EQ(notice.objects.value(u"memo31"_s), u"7"_s);
    EXPECT_TRUE(notice.countsReceipt);
    state.layout = Layout::ZUDI;
    const ReportJob zudi = buildReport(dm(), state, 3, Route::Caller);
    EXPECT_EQ(zudi.objects.value(u"memo29"_s), u"收费员"_s);
    EXPECT_TRUE(zudi.sqlOf(u"ADODetail"_s).endsWith(u"order by payments.id desc limit 1"_s));
    EXPECT_TRUE(buildReport(dm(), state, 3, Route::Window)
                    .sqlOf(u"ADODetail"_s)
                    .endsWith(u"order by billing.billing_datetime desc limit 1"_s));
}

TEST_F(Reports, OperatorLogHonoursTheMakeUpWaterBox)
{
    state.withoutMakeup = false;
    LoadedReport all = load(buildReport(dm(), state, 4, Route::Window));
    EXPECT_EQ(column(all, u"ADODetail"_s, u"id"_s), (QStringList{u"11"_s, u"12"_s, u"13"_s}));
    EXPECT_EQ(all.data.objects.value(u"memostartdate"_s), u"2026-01-01"_s);
    state.withoutMakeup = true;
    LoadedReport paid = load(buildReport(dm(), state, 4, Route::Window));
    EXPECT_EQ(column(paid, u"ADODetail"_s, u"id"_s), (QStringList{u"11"_s, u"13"_s}));
}

// The bill of a post-paid customer lists the settlements the newest top-up
// paid: everything before it for the first top-up, else those since the one
// before.
TEST_F(Reports, SettlementReceiptWindow)
{
    LoadedReport two = load(buildReport(dm(), state, 10, Route::Window));
    EXPECT_EQ(column(two, u"ADODetail"_s, u"period"_s), (QStringList{u"202603"_s, u"202604"_s}));
    state.customerId = 2;
    LoadedReport one = load(buildReport(dm(), state, 10, Route::Window));
    EXPECT_EQ(column(one, u"ADODetail"_s, u"period"_s), (QStringList{u"202604"_s}));
    state.customerId = 3; // no top-up: every settlement (none here)
    LoadedReport none = load(buildReport(dm(), state, 10, Route::Window));
    EXPECT_TRUE(none.data.datasets.value(u"ADODetail"_s).rows.isEmpty());
    EXPECT_EQ(buildReport(dm(), state, 10, Route::Window).templateName, u"paybill_sdqx01.tpl.html"_s);
    // Printed for a caller, report 10 is the summary by customer.
    EXPECT_EQ(buildReport(dm(), state, 10, Route::Caller, {u"select 1"_s, {}}).templateName,
              u"paybill_wq010.tpl.html"_s);
}

TEST_F(Reports, ReceiptsReadTheRightRows)
{
    // Report 1: only the sub-items of the customer's own scheme in force.
    LoadedReport notice = load(buildReport(dm(), state, 1, Route::Window));
    EXPECT_EQ(column(notice, u"ADODetail"_s, u"subname"_s), (QStringList{u"水费"_s, u"污水处理费"_s}));
    EXPECT_EQ(column(notice, u"ADOOther"_s, u"id"_s), (QStringList{u"1"_s}));
    // Report 3: the newest top-up with its scheme, and the receipt's number.
    LoadedReport receipt = load(buildReport(dm(), state, 3, Route::Caller));
    EXPECT_EQ(column(receipt, u"ADOOther"_s, u"id"_s), (QStringList{u"12"_s}));
    EXPECT_EQ(column(receipt, u"ADOOther"_s, u"rate_step2"_s), (QStringList{u"300"_s}));
    EXPECT_EQ(column(receipt, u"ADODetail"_s, u"counts"_s), (QStringList{u"2"_s}));
    // The reprint of the first top-up is the customer's first receipt.
    LoadedReport reprint = load(buildSinglePayment(dm(), 11));
    EXPECT_EQ(column(reprint, u"ADODetail"_s, u"counts"_s), (QStringList{u"1"_s}));
    EXPECT_EQ(column(reprint, u"ADOOther"_s, u"change_money"_s), (QStringList{u"100.00"_s}));
    EXPECT_EQ(buildSinglePayment(dm(), 999).status, ReportJob::Nothing);
    // The statement covers the range only.
    LoadedReport statement = load(buildCustomerCharge(dm(), 1, QDateTime(QDate(2026, 4, 1), QTime(0, 0)),
                                                      QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
    EXPECT_EQ(column(statement, u"ADODetail"_s, u"id"_s), (QStringList{u"11"_s}));
    EXPECT_EQ(statement.data.customerId, u"1"_s);
}

TEST_F(Reports, FailuresAreToldNotPrinted)
{
    // A missing template names the file.
    const ReportJob job = buildReport(dm(), state, 13, Route::Caller, {u"select 1 as x"_s, {}});
    ASSERT_TRUE(job.ready());
    const LoadedReport data = load(job);
    const FilledReport filled = fillReport(dir.path(), job, data.data);
    EXPECT_FALSE(filled.ok);
    EXPECT_EQ(filled.error, u"paybill_wq013.tpl.html不存在!"_s);
    // A failing query of the receipt says what is missing.
    ReportJob broken = buildReport(dm(), state, 3, Route::Caller);
    broken.queries.first().sql = u"select * from no_such_table"_s;
    const LoadedReport bad = loadReport(dm(), broken);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, u"请添加和选择计价方式！"_s);
    // A caller's SQL that fails elsewhere is a plain read failure.
    const LoadedReport other =
        loadReport(dm(), buildReport(dm(), state, 5, Route::Caller, {u"select nonsense("_s, {}}));
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.message, u"报表数据读取失败"_s);
}

namespace {

// The report centre's summaries read the records of the chosen range for
// every operator, never sample rows, and say which days they cover.
TEST_F(Reports, CentreSummariesReadTheChosenRange)
{
    ASSERT_TRUE(company().exec(
        u"insert into payment_log(id,customer_id,change_money,change_ton,change_datetime,paystyle,"
        "save_money,userid,username) values (21,3,70,28,'2026-06-10 08:00:00',2,0,4,'出纳'),"
        " (22,3,80,30,'2025-06-10 08:00:00',2,0,4,'出纳');"_s));
    state.startDate = QDate(2026, 5, 1);
    state.endDate = QDate(2026, 6, 30);
    for (int index = 5; index <= 9; ++index) {
        SCOPED_TRACE(index);
        const ReportJob job = buildReport(dm(), state, index, Route::Window);
        ASSERT_TRUE(job.ready());
        EXPECT_EQ(job.objects.value(u"memostartdate"_s), u"2026-05-01"_s);
        EXPECT_EQ(job.objects.value(u"memoenddate"_s), u"2026-06-30"_s);
        const LoadedReport r = load(job);
        // Top-ups 12, 13 and 21 of two operators; 11 and 22 lie outside the range.
        qint64 count = 0;
        for (const QString& c : column(r, u"ADODetail"_s, u"chargecount"_s))
            count += c.toLongLong();
        EXPECT_EQ(count, 3);
    }
    const LoadedReport byOperator = load(buildReport(dm(), state, 7, Route::Window));
    EXPECT_EQ(column(byOperator, u"ADODetail"_s, u"groupname"_s), (QStringList{u"出纳"_s, u"收费员"_s}));
    // "不含补水" leaves the make-up water top-up 12 out.
    state.withoutMakeup = true;
    const LoadedReport paid = load(buildReport(dm(), state, 8, Route::Window));
    EXPECT_EQ(column(paid, u"ADODetail"_s, u"groupname"_s), (QStringList{u"2026-05-02"_s, u"2026-06-10"_s}));
    // The designer alone shows sample rows.
    EXPECT_EQ(buildReport(dm(), state, 7, Route::Designer).sqlOf(u"ADODetail"_s), summarySampleSql());
}

// "小区按日汇总" gives tons: each meter's day divided by its own rate.
TEST_F(Reports, AreaDailyTotalsAreTons)
{
    ASSERT_TRUE(company().exec(
        u"update customer set rate = 1000 where id = 2;"
        "insert into tarn.meter_daylog(meter_macaddr,usedate,ifstop,startton,endton) values"
        " (%1,'2026-07-07',0,100000,101049),(%2,'2026-07-07',0,5000,7000);"_s.arg(company().meterAddress(1))
            .arg(company().meterAddress(2))));
    state.startDate = QDate(2026, 7, 7);
    state.endDate = QDate(2026, 7, 7);
    const LoadedReport r = load(buildReport(dm(), state, 0, Route::Window));
    const QStringList tons = column(r, u"ADODetail"_s, u"tons"_s);
    ASSERT_EQ(tons.size(), 1);
    EXPECT_DOUBLE_EQ(tons.first().toDouble(), 12.49); // 1049 / 100 + 2000 / 1000
    EXPECT_EQ(column(r, u"ADODetail"_s, u"counts"_s), QStringList{u"2"_s});
    // The panel's end date for this entry is today; the records run to tomorrow.
    const QDate today(2026, 7, 8);
    EXPECT_EQ(defaultEndDate(0, today), today);
    EXPECT_EQ(defaultEndDate(7, today), today.addDays(1));
}

} // namespace
