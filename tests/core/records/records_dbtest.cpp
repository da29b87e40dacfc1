// The record windows' core against the database: the searches on the daily
// fixture, the reading stores of mode 1, the paged loader (pages, totals,
// restarts, stops), the no-data mode, the exception record life cycle with
// two workstations, remembered texts and the nightly archive.
#include "core/records/recordsdb.h"
#include "records/abnormal.h"
#include "records/exceptlog.h"
#include "records/logloader.h"
#include "records/logmodes.h"
#include "shell/columns.h"
#include "shell/inifile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace records;
using namespace recordstest;
using recordsfixture::kWeekEnd;
using recordsfixture::kWeekStart;

namespace {

// Identifiers of the company this suite creates: the connection alias its sessions use and its
// schema name. kCompany is the company id, and kMacBase is the base the daily fixture's meter
// addresses are built from.
const QString kAlias = u"recdb"_s;
const QString kSchema = u"tarn_recdb"_s;
constexpr int kCompany = 8151;
constexpr quint64 kMacBase = 8151000000ULL;

// Beyond the daily fixture: customers for the no-data mode (a meter never
// heard, a free meter never heard, one heard ten days ago), one with a long
// history, and the exception records' customers.
const char16_t kMore[] =
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,rate) values"
    u" (201,'N-1',8151000201,hex(8151000201),'从未上报',1,100),"
    u" (202,'',8151000202,hex(8151000202),'空户',1,100),"
    u" (203,'N-3',8151000203,hex(8151000203),'十天前',1,100),"
    u" (301,'H-1',8151000301,hex(8151000301),'历史',1,100),"
    u" (401,'E-1',8151000401,hex(8151000401),'异常甲',1,100),"
    u" (402,'E-2',8151000402,hex(8151000402),'异常乙',1,100);"
    u"insert into tarn.watermeter_info(mac_addr,company_id,ton,node_updatetime) values"
    u" (8151000203,8151,1000,now() - interval 10 day),"
    u" (8151000401,8151,7777,'2031-02-01 08:00:00');";

// Fixture for the records tests. The company and its data are created once per suite, and each
// test gets a new operator session in its own temporary directory.
class RecordsDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(kAlias, kCompany, {}, &err)) << err.toStdString();
        // The cleanup runs before the inserts, so a rerun against the same server starts from the
        // same meter rows. Its ranges cover addresses 8151000200 to 8151000499, which hold every
        // meter kMore adds.
        const QString cleanup =
            recordsfixture::dailyFixtureCleanupSql(kMacBase) +
            u"delete from tarn.watermeter_info where mac_addr between 8151000200 and 8151000499;"
            u"delete from tarn.watermeter_log where mac_addr between 8151000200 and 8151000499;"
            u"delete from tarn.watermeter_log_history where mac_addr between 8151000200 and 8151000499;"_s;
        // Runs as root in kSchema, in this order: cleanup, daily fixture, then kMore.
        ASSERT_TRUE(testdb::rootExec(cleanup + recordsfixture::dailyFixtureSql(kMacBase, kCompany) +
                                         QString::fromUtf16(kMore),
                                     &err, kSchema))
            << err.toStdString();
    }

    // A new session per call. ExceptDb calls SetUp again inside its case loop, which replaces dm
    // each time.
    void SetUp() override { dm = operatorSession(dir.path(), kAlias, kCompany); }

    // Loads a query through a LogLoader into a model with the abnormal-meter columns and returns
    // the name column sorted, so cases compare as sets. A load that does not end or fails is
    // reported together with its SQL.
    QStringList names(const LogQuery& q)
    {
        shell::ColumnTableModel model;
        model.setColumns(shell::abnormalMeterColumns(), shell::abnormalMeterColumns().allTags());
        LogLoader loader(*dm, lock);
        LogLoadRequest req;
        req.query = q;
        const Loaded l = load(loader, model, req);
        EXPECT_TRUE(l.ended && l.ok) << q.sql.toStdString();
        QStringList n = column(model, u"name");
        n.sort();
        return n;
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    QMutex lock;
    RecordingNotifier notifier;
};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// ---------------------------------------------------------------- searches

TEST_F(RecordsDb, SearchesOnTheDailyFixtureFindExactlyTheirMeters)
{
    const DayPeriod week{kWeekStart, kWeekEnd};
    // A one-day period inside the week, used for the zero-length average case.
    const DayPeriod fourth{QDate(2031, 3, 4), QDate(2031, 3, 4)};
    struct Case
    {
        const char* what;
        AbnormalSearch search;
        DayPeriod period;
        QString amount;
        QList<int> flowLimit;
        QStringList expected;
    } cases[] = {
        // The day after the week (500 and 300 units) does not count.
        {"no use", AbnormalSearch::NoUse, week, {}, {}, {u"未用"_s, u"开阀未用"_s}},
        {"open valve", AbnormalSearch::OpenValveNoUse, week, {}, {}, {u"开阀未用"_s}},
        // The drop reported the day after the week is left out.
        {"reading drop", AbnormalSearch::ReadingDrop, week, {}, {}, {u"读数下降"_s}},
        // 2 t × 7 days: at least 1400 units; 未超 has 5000 units on the day after.
        {"average", AbnormalSearch::AverageOver, week, u"2"_s, {}, {u"均超"_s, u"恰好"_s, u"缺一天"_s, u"限流"_s, u"不均"_s}},
        {"average, empty field", AbnormalSearch::AverageOver, week, u""_s, {}, {u"均超"_s, u"恰好"_s, u"缺一天"_s, u"限流"_s, u"不均"_s}},
        // The flow-limit variant drops the meter whose limit (5 t a day) is not reached.
        {"average with flow limit", AbnormalSearch::AverageOver, week, u"2"_s, {kCompany}, {u"均超"_s, u"恰好"_s, u"缺一天"_s, u"不均"_s}},
        // One day (D = 0): at least 2 tons on that day; 缺一天 has no row that day.
        {"average over one day", AbnormalSearch::AverageOver, fourth, u"2"_s, {}, {u"均超"_s, u"恰好"_s, u"限流"_s, u"不均"_s}},
        {"start after end", AbnormalSearch::NoUse, {kWeekEnd, kWeekStart}, {}, {}, {}},
    };
    // Every case uses the same customer view and company. Only the search, period, amount text and
    // the list of companies whose flow limit applies vary.
    for (const Case& c : cases) {
        AbnormalRequest r;
        r.search = c.search;
        r.period = c.period;
        r.amountText = c.amount;
        r.customerView = u"customer_info_check"_s;
        r.companyId = kCompany;
        r.flowLimitCompanies = c.flowLimit;
        EXPECT_EQ(names(abnormalQuery(r)), sorted(c.expected)) << c.what;
    }
    // Leaks: above N tons every day of the seven, the least day above 80 % of the most.
    EXPECT_EQ(names(leakQuery({kWeekStart, kWeekEnd}, u"2"_s).query), sorted({u"均超"_s, u"限流"_s}));
    // A non-numeric amount gives N = 10, and no meter is above that every day.
    EXPECT_EQ(names(leakQuery({kWeekStart, kWeekEnd}, u"x"_s).query), QStringList()); // N = 10
}

// ---------------------------------------------------------------- mode 1 and the loader

TEST_F(RecordsDb, HistoryOverTheCutListsEachReportOnceNewestFirst)
{
    // Now is read from the database clock, so the 'interval N day' rows inserted below line up
    // with the cut that the query computes from it.
    const QDateTime now = QDateTime::fromString(scalar(kSchema, u"select now()"_s), u"yyyy-MM-dd hh:mm:ss"_s);
    ASSERT_TRUE(now.isValid());
    QString err;
    // Current: 1 and 10 days old; archived: 40 and 60 days; 35 days old in both stores.
    ASSERT_TRUE(testdb::rootExec(
        u"insert into tarn.watermeter_log(mac_addr,ton,node_updatetime) values"
        u" (8151000301,110,now() - interval 1 day),(8151000301,100,now() - interval 10 day),"
        u" (8151000301,90,now() - interval 35 day);"
        u"insert into tarn.watermeter_log_history(id,mac_addr,ton,node_updatetime)"
        u" select id,mac_addr,ton,node_updatetime from tarn.watermeter_log where mac_addr = 8151000301"
        u" and ton = 90;"
        u"insert into tarn.watermeter_log_history(id,mac_addr,ton,node_updatetime) values"
        u" (0,8151000301,80,now() - interval 40 day),(0,8151000301,70,now() - interval 60 day);"_s,
        &err))
        << err.toStdString();

    shell::ColumnTableModel model;
    model.setColumns(shell::readingLogColumns(), shell::readingLogColumns().allTags());
    LogLoader loader(*dm, lock);
    // Each call reloads the same model through the same loader, so the model holds only the latest
    // load's rows.
    auto tons = [&](const DayPeriod& p) {
        LogLoadRequest req;
        req.query = readingHistoryQuery(301, p, now);
        const Loaded l = load(loader, model, req);
        EXPECT_TRUE(l.ok);
        return column(model, u"ton");
    };
    const QDate today = now.date();
    // A range reaching 70 days back needs both the current and the archived store.
    EXPECT_EQ(readingStore({today.addDays(-70), today}, now), ReadingStore::Both);
    // The 35-day report is in both stores with the same id and is listed once. Newest first gives
    // 110 down to 70.
    EXPECT_EQ(tons({today.addDays(-70), today}), (QStringList{u"110"_s, u"100"_s, u"90"_s, u"80"_s, u"70"_s}));
    // Twenty days back stays within the current store: only the 1- and 10-day reports.
    EXPECT_EQ(tons({today.addDays(-20), today}), (QStringList{u"110"_s, u"100"_s}));
    // From 70 to 45 days back, only the 60-day report is inside.
    EXPECT_EQ(tons({today.addDays(-70), today.addDays(-45)}), QStringList{u"70"_s});
    // The running numbers count the rows of the whole list.
    EXPECT_EQ(column(model, u"index"), QStringList{u"1"_s});
}

TEST_F(RecordsDb, PagesOfFiftyEndWithTheTotalOnceAllRowsAreIn)
{
    // globalmaxreadcount and pageSize are both 50, over 100 generated rows.
    dm->globalmaxreadcount = 50;
    shell::ColumnTableModel model;
    model.setColumns(shell::readingLogColumns(), shell::readingLogColumns().allTags());
    LogLoader loader(*dm, lock);
    LogLoadRequest req;
    req.pageSize = 50;
    req.query.sql = u"select seq as ton from seq_1_to_100"_s;
    const Loaded l = load(loader, model, req);
    ASSERT_TRUE(l.ended);
    EXPECT_TRUE(l.ok);
    // One statement read once: two full pages, then the end; no empty third page.
    EXPECT_EQ(l.pages, (QList<std::pair<int, int>>{{0, 50}, {50, 100}}));
    EXPECT_EQ(l.rows, 100);
    // totalText gives the label for the final row count. loadingText gives the label while the
    // page starting at row 50 is loading.
    EXPECT_EQ(totalText(l.rows), u"合计：100"_s);
    EXPECT_EQ(loadingText(l.pages.last().first), u"加载中：50"_s);
    EXPECT_EQ(model.rowCount(), 100);
    // No totalField was set, so no total row is appended.
    EXPECT_FALSE(loader.hasTotalRow());

    // A failing statement ends the load with what it had.
    req.query.sql = u"select no_such_column from seq_1_to_5"_s;
    // A load whose statement fails still ends, with ok false.
    const Loaded bad = load(loader, model, req);
    EXPECT_TRUE(bad.ended);
    EXPECT_FALSE(bad.ok);
}

TEST_F(RecordsDb, TotalRowHoldsTheExactSumAndOnlyWhenRowsCame)
{
    QString err;
    // Customer 401 gets 333 payments that cycle by seq mod 4 through 12.34, 1.00, 99.99 and 0.10.
    ASSERT_TRUE(testdb::rootExec(u"insert into payment_log(customer_id,change_money) select 401,"
                                 u" case seq mod 4 when 0 then 0.10 when 1 then 12.34 when 2 then 1.00"
                                 u" else 99.99 end from seq_1_to_333;"_s,
                                 &err, kSchema))
        << err.toStdString();
    shell::ColumnTableModel model;
    model.setColumns(shell::paymentLogColumns(), shell::paymentLogColumns().allTags());
    LogLoader loader(*dm, lock);
    LogLoadRequest req;
    // totalField names the column summed into the total row; fill.dataField names the column kept
    // as each row's data.
    req.totalField = u"change_money"_s;
    req.fill.dataField = u"id"_s;
    // 1.00 comes as NULL and counts 0.
    const QString select = u"select id, 'x' as name, nullif(change_money, 1.00) as change_money from payment_log"
                           u" where customer_id = "_s;
    req.query.sql = select + u"401"_s;
    Loaded l = load(loader, model, req);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.rows, 333);
    // 333 data rows plus the total row make 334.
    ASSERT_EQ(model.rowCount(), 334);
    ASSERT_TRUE(loader.hasTotalRow());
    const int col = model.columnOfField(u"change_money");
    EXPECT_EQ(model.text(333, 0), u"合计:"_s);
    // Compared with the database's own sum. For the rows inserted here that is 84 × 12.34 + 83 ×
    // 99.99 + 83 × 0.10 = 9344.03, and the 83 NULLs add nothing.
    EXPECT_EQ(model.text(333, col),
              scalar(kSchema, u"select sum(nullif(change_money, 1.00)) from payment_log where customer_id = 401"_s));
    // Sorting keeps the total last.
    ASSERT_TRUE(loader.sort(col, Qt::DescendingOrder));
    EXPECT_EQ(model.text(0, col), u"99.99"_s);
    EXPECT_EQ(model.text(333, 0), u"合计:"_s);

    req.query.sql = select + u"402"_s;
    l = load(loader, model, req);
    // Customer 402 has no payments. The earlier rows are cleared, no rows arrive and no total row
    // is added.
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.rows, 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(loader.hasTotalRow());
}

TEST_F(RecordsDb, ANewLoadLeavesOnlyItsRowsAndAStoppedLoadGivesItsConnectionBack)
{
    shell::ColumnTableModel model;
    model.setColumns(shell::readingLogColumns(), shell::readingLogColumns().allTags());
    LogLoader loader(*dm, lock);
    LogLoadRequest big;
    // One row per page over 200000 rows keeps the first load running while the second one starts.
    big.pageSize = 1;
    big.query.sql = u"select seq as ton from seq_1_to_200000"_s;
    loader.start(big, &model);
    QSignalSpy firstPage(&loader, &LogLoader::pageLoaded);
    ASSERT_TRUE(firstPage.wait(20000));
    LogLoadRequest small;
    small.query.sql = u"select seq + 1000000 as ton from seq_1_to_5"_s;
    // Starting a second load replaces the first. The model then holds only the five rows offset by
    // 1000000, in order.
    const Loaded l = load(loader, model, small);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(column(model, u"ton"), (QStringList{u"1000001"_s, u"1000002"_s, u"1000003"_s, u"1000004"_s,
                                                 u"1000005"_s}));
    QTest::qWait(200); // nothing of the old load arrives later
    EXPECT_EQ(model.rowCount(), 5);

    // Stopped in the middle: the worker ends and its connection is back in the pool.
    loader.start(big, &model);
    // firstPage already counted the earlier signals; wait returns on the next pageLoaded of the
    // restarted load.
    ASSERT_TRUE(firstPage.wait(20000));
    // stop returns true while a load runs, and waitThreads blocks until the worker has ended.
    EXPECT_TRUE(loader.stop());
    loader.waitThreads();
    EXPECT_FALSE(loader.isLoading());
    // Every open pool connection is idle again, so the stopped worker has returned its connection.
    EXPECT_EQ(dm->pool().openCount(), dm->pool().idleCount());
    EXPECT_LT(model.rowCount(), 200000);
}

TEST_F(RecordsDb, NoDataListsSilentAccountsOnly)
{
    shell::ColumnTableModel model;
    model.setColumns(shell::noDataColumns(), shell::noDataColumns().allTags());
    LogLoader loader(*dm, lock);
    LogQueryInput in;
    in.customerView = u"customer_info_check"_s;
    in.now = QDateTime::currentDateTime();
    // Sets the span and day count, runs the no-data mode's query and keeps only the three no-data
    // customers, so the fixture's other customers do not affect the result.
    auto silent = [&](NoDataSpan span, const QString& days) {
        in.noData = {span, days};
        LogLoadRequest req;
        req.query = findLogMode(kNoDataItem)->find(in);
        EXPECT_TRUE(load(loader, model, req).ok);
        QStringList n = column(model, u"name");
        n.removeIf([](const QString& s) { return s != u"从未上报"_s && s != u"空户"_s && s != u"十天前"_s; });
        n.sort();
        return n;
    };
    // Never heard: listed (a free meter never); heard 10 days ago: silent for 7 days, not for 30.
    EXPECT_EQ(silent(NoDataSpan::Days, u"7"_s), sorted({u"从未上报"_s, u"十天前"_s}));
    EXPECT_EQ(silent(NoDataSpan::Days, u"30"_s), QStringList{u"从未上报"_s});
}

// ---------------------------------------------------------------- exception records

class ExceptDb : public RecordsDb
{
protected:
    // Each SetUp resets except_log to four known records, after the base SetUp has made a new
    // session.
    void SetUp() override
    {
        RecordsDb::SetUp();
        QString err;
        // 401: two open records and one dealt; 402: one open.
        ASSERT_TRUE(testdb::rootExec(
            u"delete from except_log;"
            u"insert into except_log(id,customer_id,mac_addr,reserve1,reason,ctrluser,isdealed,dealcontent,dealuser)"
            u" values (1,401,8151000401,10,'一','甲',0,null,null),(2,401,8151000401,20,'二','甲',0,null,null),"
            u" (3,401,8151000401,30,'三','甲',1,'早已处理','乙'),(4,402,8151000402,40,'四','甲',0,null,null);"_s,
            &err, kSchema))
            << err.toStdString();
    }
    // Record state as isdealed|reason|content|reserve1, with '-' for a NULL content.
    QString row(int id)
    {
        return scalar(kSchema, u"select concat_ws('|',isdealed,reason,ifnull(dealcontent,'-'),reserve1)"
                               u" from except_log where id = "_s +
                                   QString::number(id));
    }
    int count() { return scalar(kSchema, u"select count(*) from except_log"_s).toInt(); }
    // Fixed readings and dates, with the given text as both reason and deal content. The deal user
    // is the session's own user.
    ExceptInput input(const QString& text)
    {
        ExceptInput in;
        in.reading = u"55"_s;
        in.readingDate = QDate(2031, 3, 2);
        in.reason = text;
        in.realReading = u"66"_s;
        in.dealDate = QDate(2031, 3, 3);
        in.dealUser = dm->globalusername;
        in.dealContent = text;
        return in;
    }
};

TEST_F(ExceptDb, LifeCycleOfARecord)
{
    enum class Op { Entry, Edit, Deal, DealSame, Delete };
    struct Case
    {
        const char* what;
        Op op;
        bool dealtMeanwhile; // the record is dealt with after the dialog read it
        bool permission;
        QString message;     // empty: it worked
    } cases[] = {
        {"entry", Op::Entry, false, true, {}},
        {"entry without right", Op::Entry, false, false, kNoRight},
        {"edit", Op::Edit, false, true, {}},
        {"edit dealt", Op::Edit, true, true, kSaveFailed},
        {"edit without right", Op::Edit, false, false, kNoRight},
        {"deal", Op::Deal, false, true, {}},
        {"deal dealt", Op::Deal, true, true, kDealFailed},
        {"deal without right", Op::Deal, false, false, kNoRight},
        {"deal same", Op::DealSame, false, true, {}},
        {"deal same, all dealt", Op::DealSame, true, true, kDealFailed},
        {"deal same without right", Op::DealSame, false, false, kNoRight},
        {"delete", Op::Delete, false, true, {}},
        {"delete dealt", Op::Delete, true, true, kDeleteFailed},
        {"delete without right", Op::Delete, false, false, kNoRight},
    };
    for (const Case& c : cases) {
        // Calling SetUp here restores the four records and a new session for every case. The
        // permission is set afterwards, so it applies to that session.
        SetUp();
        notifier.messages.clear();
        dm->globalarryauths[size_t(kExceptPermission)] = c.permission;
        // Delete has no mode of its own, so its record is loaded in Deal mode.
        const ExceptMode mode = c.op == Op::Entry      ? ExceptMode::Entry
                                : c.op == Op::Edit     ? ExceptMode::Edit
                                : c.op == Op::DealSame ? ExceptMode::DealSameCustomer
                                                       : ExceptMode::Deal;
        // Entry loads by customer id 402; the other modes load record 2.
        const ExceptInfo info = loadExceptInfo(*dm, mode, c.op == Op::Entry ? 402 : 2);
        ASSERT_TRUE(info.canSave()) << c.what;
        // Marks all of customer 401's records dealt after the info was read. The save or delete
        // must then find the record changed and refuse.
        if (c.dealtMeanwhile)
            testdb::rootExec(u"update except_log set isdealed = 1, dealcontent = '别处' where customer_id = 401"_s,
                             nullptr, kSchema);
        const QString before = row(2);
        bool ok = false;
        if (c.op == Op::Delete)
            ok = deleteExcept(*dm, notifier, 2);
        else
            ok = saveExcept(*dm, notifier, mode, info, input(u"新"_s));
        EXPECT_EQ(ok, c.message.isEmpty()) << c.what;
        EXPECT_EQ(notifier.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.what;
        // Any refusal leaves record 2 and the count of four rows as they were.
        if (!ok) {
            EXPECT_EQ(row(2), before) << c.what;
            EXPECT_EQ(count(), 4) << c.what;
            continue;
        }
        switch (c.op) {
        case Op::Entry:
            EXPECT_EQ(count(), 5);
            // realdate takes the reading date at midnight, ctrluser the session's operator name
            // and mac_addr the customer's meter. The new record starts undealt with a write time
            // set.
            EXPECT_EQ(scalar(kSchema, u"select concat_ws('|',customer_id,reserve1,realdate,reason,ctrluser,mac_addr,"
                                      u"isdealed,writetime is not null) from except_log where id > 4"_s),
                      u"402|55|2031-03-02 00:00:00|新|测试员|8151000402|0|1"_s);
            break;
        case Op::Edit:
            // Edit rewrites the reason and the reading (reserve1 55) and leaves the record open.
            EXPECT_EQ(row(2), u"0|新|-|55"_s);
            break;
        case Op::Deal:
            // Deal writes the content and marks the record dealt, keeping its reason and reading.
            // Record 1 of the same customer stays open.
            EXPECT_EQ(row(2), u"1|二|新|20"_s);
            EXPECT_EQ(row(1), u"0|一|-|10"_s);
            break;
        case Op::DealSame:
            // The customer's open records; the one dealt before and the other customer's stay.
            EXPECT_EQ(row(1), u"1|一|新|10"_s);
            EXPECT_EQ(row(2), u"1|二|新|20"_s);
            EXPECT_EQ(row(3), u"1|三|早已处理|30"_s);
            EXPECT_EQ(row(4), u"0|四|-|40"_s);
            // Both records dealt by DealSameCustomer share one deal date, real reading, deal user
            // and writer.
            EXPECT_EQ(scalar(kSchema, u"select count(distinct dealdate,realreaddata,dealuser,writedealuser)"
                                      u" from except_log where id in (1,2)"_s),
                      u"1"_s);
            break;
        case Op::Delete:
            EXPECT_EQ(count(), 3);
            EXPECT_EQ(row(2), u"<none>"_s);
            break;
        }
    }
}

TEST_F(ExceptDb, ADealtRecordOpensReadOnlyInEveryMode)
{
    // Record 3 is already dealt. Every mode that loads it finds it, shows its content and user,
    // and refuses to save.
    for (ExceptMode m : {ExceptMode::Deal, ExceptMode::Edit, ExceptMode::DealSameCustomer}) {
        const ExceptInfo info = loadExceptInfo(*dm, m, 3);
        EXPECT_TRUE(info.found);
        EXPECT_TRUE(info.dealt);
        EXPECT_FALSE(info.canSave());
        EXPECT_EQ(info.dealContent, u"早已处理"_s);
        EXPECT_EQ(info.dealUser, u"乙"_s);
    }
    EXPECT_FALSE(loadExceptInfo(*dm, ExceptMode::Deal, 999).found);
}

TEST_F(ExceptDb, TwoWorkstationsDealingOneRecord)
{
    QTemporaryDir other;
    // A second session with its own directory and user name acts as another workstation on the
    // same company.
    std::unique_ptr<TDM_TWO> second = operatorSession(other.path(), kAlias, kCompany);
    second->globalusername = u"第二台"_s;
    RecordingNotifier secondNotifier;
    const ExceptInfo a = loadExceptInfo(*dm, ExceptMode::Deal, 1);
    const ExceptInfo b = loadExceptInfo(*second, ExceptMode::Deal, 1);
    ASSERT_TRUE(a.canSave() && b.canSave());
    // Both sessions loaded record 1 while it was open. The first save wins, and the second is
    // refused with kDealFailed.
    EXPECT_TRUE(saveExcept(*dm, notifier, ExceptMode::Deal, a, input(u"第一台处理"_s)));
    EXPECT_FALSE(saveExcept(*second, secondNotifier, ExceptMode::Deal, b, input(u"第二台处理"_s)));
    EXPECT_EQ(secondNotifier.messages, QStringList{kDealFailed});
    EXPECT_EQ(row(1), u"1|一|第一台处理|10"_s);
    // The writer recorded is the first session's operator, not the second's.
    EXPECT_EQ(scalar(kSchema, u"select writedealuser from except_log where id = 1"_s), u"测试员"_s);

    // The count label follows the open records.
    QSignalSpy label(dm.get(), &TDM_TWO::exceptLabelChanged);
    // Emits exceptLabelChanged once, with the label text followed by the number of open records.
    dm->displayNoDealedExceptcount();
    ASSERT_EQ(label.count(), 1);
    EXPECT_EQ(label.first().first().toString(),
              u"未处理异常数:"_s + scalar(kSchema, u"select count(*) from except_log where isdealed = 0"_s));
}

TEST_F(ExceptDb, FreeTextIsStoredExactlyAndRefusedWhenBlankOrTooLong)
{
    const ExceptInfo info = loadExceptInfo(*dm, ExceptMode::Entry, 402);
    // 255 characters with quotes, a backslash and Chinese text.
    QString text = u"原因'\"\\;--"_s;
    while (text.size() < 255) text += u"读"_s;
    // Exactly 255 characters are accepted and stored unchanged, quotes and backslash included.
    ASSERT_EQ(text.size(), 255);
    ASSERT_TRUE(saveExcept(*dm, notifier, ExceptMode::Entry, info, input(text)));
    EXPECT_EQ(scalar(kSchema, u"select reason from except_log where id > 4"_s), text);
    // Reloading the newest record in Edit mode gives back the same text.
    EXPECT_EQ(loadExceptInfo(*dm, ExceptMode::Edit,
                             scalar(kSchema, u"select max(id) from except_log"_s).toLongLong())
                  .reason,
              text);

    struct Case
    {
        QString reason;
        QString message;
    } refused[] = {{u"   "_s, kReasonEmpty}, {u""_s, kReasonEmpty}, {text + u"多"_s, kReasonTooLong}};
    for (const Case& c : refused) {
        notifier.messages.clear();
        EXPECT_FALSE(saveExcept(*dm, notifier, ExceptMode::Entry, info, input(c.reason)));
        EXPECT_EQ(notifier.messages, QStringList{c.message});
    }
    // A deal content of 256 characters is refused with its own message. A count of 5 shows that no
    // refused save wrote a row.
    ExceptInput tooLong = input(u"x"_s);
    tooLong.dealContent = text + u"多"_s;
    notifier.messages.clear();
    EXPECT_FALSE(saveExcept(*dm, notifier, ExceptMode::Deal, loadExceptInfo(*dm, ExceptMode::Deal, 4), tooLong));
    EXPECT_EQ(notifier.messages, QStringList{kContentTooLong});
    EXPECT_EQ(count(), 5);
}

TEST_F(ExceptDb, EntryWithoutReadingsAndForAVanishedCustomer)
{
    // 402 has no device row: no last reading, no time.
    const ExceptInfo info = loadExceptInfo(*dm, ExceptMode::Entry, 402);
    ASSERT_TRUE(info.found);
    EXPECT_TRUE(info.lastReading.isEmpty());
    ASSERT_TRUE(saveExcept(*dm, notifier, ExceptMode::Entry, info, input(u"无读数"_s)));
    // Without a device row, the last reading and time are stored as NULL and not as empty text.
    EXPECT_EQ(scalar(kSchema, u"select concat_ws('|',ifnull(lastreaddata,'NULL'),ifnull(lasttime,'NULL'))"
                              u" from except_log where id > 4"_s),
              u"NULL|NULL"_s);
    // 401 carries its reading and time.
    ASSERT_TRUE(saveExcept(*dm, notifier, ExceptMode::Entry, loadExceptInfo(*dm, ExceptMode::Entry, 401),
                           input(u"有读数"_s)));
    // These come from 401's watermeter_info row in kMore.
    EXPECT_EQ(scalar(kSchema, u"select concat_ws('|',lastreaddata,lasttime) from except_log where reason = '有读数'"_s),
              u"7777|2031-02-01 08:00:00"_s);

    // A customer gone before the dialog opened cannot be saved; one gone after it gets nothing written.
    EXPECT_FALSE(loadExceptInfo(*dm, ExceptMode::Entry, 99999).found);
    // Customer 499 is created, its dialog data loaded, and then it is deleted before the save.
    testdb::rootExec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id)"
                     u" values (499,'G-1',8151000499,hex(8151000499),'将删',1)"_s,
                     nullptr, kSchema);
    const ExceptInfo gone = loadExceptInfo(*dm, ExceptMode::Entry, 499);
    ASSERT_TRUE(gone.canSave());
    testdb::rootExec(u"delete from customer where id = 499"_s, nullptr, kSchema);
    notifier.messages.clear();
    // The save fails with kSaveFailed and writes no record for the vanished customer.
    EXPECT_FALSE(saveExcept(*dm, notifier, ExceptMode::Entry, gone, input(u"已删"_s)));
    EXPECT_EQ(notifier.messages, QStringList{kSaveFailed});
    EXPECT_EQ(scalar(kSchema, u"select count(*) from except_log where customer_id = 499"_s), u"0"_s);
}

TEST_F(ExceptDb, ListFiltersByStateAndWriteDay)
{
    // Write times sit at both edges of day 03-02 and at the following midnight.
    testdb::rootExec(u"update except_log set writetime = '2031-03-01 10:00:00' where id in (1,3);"
                     u"update except_log set writetime = '2031-03-02 23:59:59' where id = 2;"
                     u"update except_log set writetime = '2031-03-03 00:00:00' where id = 4;"_s,
                     nullptr, kSchema);
    shell::ColumnTableModel model;
    model.setColumns(shell::manualExceptColumns(), shell::manualExceptColumns().allTags());
    LogLoader loader(*dm, lock);
    // Loads the list with id as each row's data and returns the ids sorted.
    auto ids = [&](const std::optional<DayPeriod>& p, ExceptFilter f) {
        LogLoadRequest req;
        req.query.sql = exceptListSql(p, f);
        req.fill.dataField = u"id"_s;
        EXPECT_TRUE(load(loader, model, req).ok);
        QList<qint64> v;
        for (int r = 0; r < model.rowCount(); ++r) v << model.rowData(r);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(ids(std::nullopt, ExceptFilter::All), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(ids(std::nullopt, ExceptFilter::Open), (QList<qint64>{1, 2, 4}));
    EXPECT_EQ(ids(std::nullopt, ExceptFilter::Dealt), QList<qint64>{3});
    // The whole end day, nothing of the next.
    EXPECT_EQ(ids(DayPeriod{QDate(2031, 3, 1), QDate(2031, 3, 2)}, ExceptFilter::All), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(DayPeriod{QDate(2031, 3, 2), QDate(2031, 3, 2)}, ExceptFilter::Open), QList<qint64>{2});

    // A row rewritten from its record as it is now.
    ids(std::nullopt, ExceptFilter::Open);
    testdb::rootExec(u"update except_log set reason = '改过' where id = 2"_s, nullptr, kSchema);
    const int row = model.findRowData(2);
    // Rewrites the given model row from the record as stored now. An id with no record returns
    // false.
    ASSERT_TRUE(refreshExceptRow(*dm, model, row, 2));
    EXPECT_EQ(model.text(row, model.columnOfField(u"reason")), u"改过"_s);
    EXPECT_FALSE(refreshExceptRow(*dm, model, row, 999));
}

// ---------------------------------------------------------------- remembered texts

TEST_F(RecordsDb, RememberedTextsKeepTheFileAndItsOrder)
{
    const QString path = QDir(dir.path()).filePath(u"base.cfg"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seeds the file with CRLF line ends, another section with a key, a comment, and one key
        // already in the reason section.
        f.write("[baserec]\r\nFontSize=12\r\n; a comment\r\n[TFrmExceptLogInfo]\r\n\xe6\x97\xa7=\r\n");
    }
    // Remembering returns true for every text, including the repeat.
    for (const QString& t : {u"读数异常"_s, u"表坏了"_s, u"旧"_s, u"读数异常"_s}) EXPECT_TRUE(rememberText(dir.path(), kReasonSection, t));
    // A text containing '=' is refused.
    EXPECT_FALSE(rememberText(dir.path(), kReasonSection, u"a=b"_s));
    EXPECT_TRUE(rememberText(dir.path(), kContentSection, u"已换表"_s));
    // Each text appears once in the list; the repeated 读数异常 does not add a second entry.
    EXPECT_EQ(rememberedTexts(dir.path(), kReasonSection), (QStringList{u"旧"_s, u"读数异常"_s, u"表坏了"_s}));
    EXPECT_EQ(rememberedTexts(dir.path(), kContentSection), QStringList{u"已换表"_s});
    // The other section's value and the comment survive the rewrites.
    const IniFile ini(path);
    EXPECT_EQ(ini.value(u"baserec"_s, u"FontSize"_s), u"12"_s);
    EXPECT_TRUE(ini.toText().contains(u"; a comment"_s));
}

// ---------------------------------------------------------------- the nightly archive

TEST_F(RecordsDb, ArchiveMovesOldReportsOnceAndKeepsTheRecentValues)
{
    QString err;
    // The current store gets reports on 01-01, 01-02 and 01-05. History already holds a ton-99
    // report at 01-02 10:00. The archive is called with cutoff 2000-01-03.
    ASSERT_TRUE(testdb::rootExec(
        u"insert into tarn.watermeter_log(mac_addr,ton,node_updatetime) values"
        u" (8151000302,1,'2000-01-01 10:00:00'),(8151000302,2,'2000-01-02 10:00:00'),"
        u" (8151000302,3,'2000-01-05 10:00:00');"
        u"insert into tarn.watermeter_log_history(id,mac_addr,ton,node_updatetime) values"
        u" (0,8151000302,99,'2000-01-02 10:00:00');"
        u"call tarn.archive_watermeter_log('2000-01-03 00:00:00');"_s,
        &err))
        << err.toStdString();
    // Only the report after the cutoff stays in the current store.
    EXPECT_EQ(scalar(u"tarn"_s, u"select group_concat(ton order by node_updatetime) from watermeter_log"
                               u" where mac_addr = 8151000302"_s),
              u"3"_s);
    // The two older reports moved to history, and the earlier ton-99 row at the same time as ton 2
    // does not remain beside it.
    EXPECT_EQ(scalar(u"tarn"_s, u"select group_concat(ton order by node_updatetime) from watermeter_log_history"
                               u" where mac_addr = 8151000302"_s),
              u"1,2"_s);
    // The archive is also scheduled: the watermeter_log_archive event exists and is enabled.
    EXPECT_EQ(scalar(u"tarn"_s, u"select count(*) from information_schema.events where event_schema = 'tarn'"
                               u" and event_name = 'watermeter_log_archive' and status = 'ENABLED'"_s),
              u"1"_s);
}

} // namespace
