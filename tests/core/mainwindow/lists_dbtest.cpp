// The list loader against the database: pages and summaries, exact sums,
// restarts, the customer view, failures; search statements and the other
// windows' loaders.
#include "mainwindow/commonloader.h"
#include "mainwindow/lists.h"
#include "mainwindow/loader.h"
#include "mainwindow/search.h"
#include "shell/columnmodel.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/session.h"
#include "support/company.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mainwindow;

namespace {

// Area 1 (accepted): customers 1..120; area 2 (not accepted): 1001..1100;
// area 3 (accepted): none; area 4: "O'Neil" and a free meter. Readings are
// odd meter units so that the tons carry two decimals. %1 is the first of the
// company's meter addresses, %2 the company.
const char16_t kFixture[] =
    u"insert into building(id,name,is_check) values (1,'a120',1),(2,'b100',0),(3,'c0',1),(4,'d',1);"
    u"insert into house(id,building_id,name) values (41,4,'h41');"
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,house_id,rate,last_ton,"
    u"is_check) select seq, concat('K',seq), %1+seq, hex(%1+seq), concat('n',seq), 1, 0, 100, seq*1000+3,"
    u" seq mod 2 from seq_1_to_120;"
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,house_id,rate,last_ton)"
    u" select 1000+seq, concat('L',seq), %1+10000+seq, hex(%1+10000+seq), concat('m',seq), 2, 0, 100, seq*7"
    u" from seq_1_to_100;"
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,house_id,mobile) values"
    u" (2001,'Q''1',%1+20001,hex(%1+20001),'O''Neil',4,41,'13900000001'),(2002,'',%1+20002,hex(%1+20002),'free',4,41,'');"
    u"insert into tarn.watermeter_info(mac_addr,company_id,ton,rssi,node_updatetime)"
    u" select watermeter_mac, %2, id*12345+7, id mod 37, now() from customer;";

QString rootText(const QString& sqlText)
{
    const db::ResultSet rs = testsupport::Company::ofCurrentSuite().rows(sqlText);
    return rs.rowCount() < 1 ? QString() : rs.text(0, 0);
}

int rootCount(const QString& sqlText)
{
    return rootText(sqlText).toInt();
}

class ListsDb : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(
            QString::fromUtf16(kFixture).arg(company().meterAddress(0)).arg(company().id())));
    }

    void SetUp() override
    {
        CompanyTest::SetUp();
        dm().gcustominfostr = u"customer_info"_s;
        dm().globalmaxreadcount = 50;
        model.setColumns(shell::customerColumns(), shell::customerColumns().allTags());
        loader = std::make_unique<ListLoader>(dm(), lock);
        QObject::connect(loader.get(), &ListLoader::summaryChanged, loader.get(),
                         [this](ListKind, const QString& t) { summaries << t; });
    }

    // Loads and waits for the end; false when it did not end in time.
    bool load(const QString& sqlText, bool clear = true)
    {
        QSignalSpy done(loader.get(), &ListLoader::loadFinished);
        loader->startload(customerLoad(dm(), sqlText, clear), &model);
        return done.wait(20000) || done.count() > 0;
    }

    std::vector<qint64> ids() const
    {
        std::vector<qint64> v;
        for (int r = 0; r < model.rowCount(); ++r) v.push_back(model.rowData(r));
        return v;
    }

    // The summary the database's own sums give for the rows of `where`.
    QString expectedSummary(const QString& lead, const QString& where)
    {
        const QString tons = rootText(u"select sum(ton) from customer_info where "_s + where);
        const QString last = rootText(u"select sum(last_ton) from customer_info where "_s + where);
        const int n = rootCount(u"select count(*) from customer_info where "_s + where);
        qint64 t = 0, l = 0;
        parseMilli(tons, &t);
        parseMilli(last, &l);
        return customerSummary(lead, n, t - l, t, false);
    }

    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();
    shell::ColumnTableModel model;
    std::unique_ptr<ListLoader> loader;
    QStringList summaries;
};

TEST_F(ListsDb, PagesOfFiftyWriteRunningSummariesAndExactTotals)
{
    // 120 rows: three pages, the last one short; 100 rows: an exact multiple,
    // still closed by a total.
    struct Case
    {
        qint64 area;
        int rows;
        QList<int> loading;
    } cases[] = {{1, 120, {50, 100, 120}}, {2, 100, {50, 100}}};
    for (const Case& c : cases) {
        summaries.clear();
        QSignalSpy pages(loader.get(), &ListLoader::pageAppended);
        ASSERT_TRUE(load(customerAreaSql(u"customer_info"_s, c.area, 0)));
        ASSERT_EQ(model.rowCount(), c.rows);
        QList<int> seen;
        for (const auto& args : pages) seen << args.at(0).toInt();
        EXPECT_EQ(seen, c.loading);
        ASSERT_EQ(summaries.size(), c.loading.size() + 1);
        for (int i = 0; i < c.loading.size(); ++i)
            EXPECT_TRUE(summaries[i].startsWith(u"加载中：%1用户,"_s.arg(c.loading[i]))) << summaries[i].toStdString();
        EXPECT_EQ(summaries.last(), expectedSummary(kTotalLead, u"building_id = %1"_s.arg(c.area)));
        // One order, no row twice.
        const std::vector<qint64> v = ids();
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_EQ(QSet<qint64>(v.begin(), v.end()).size(), c.rows);
    }
}

TEST_F(ListsDb, EmptyResultGivesZeroTotal)
{
    ASSERT_TRUE(load(customerAreaSql(u"customer_info"_s, 3, 0)));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(summaries, QStringList{u"合计：0用户,本周期用水:0吨,累计用水:0吨"_s});
}

TEST_F(ListsDb, AppendingContinuesTheSumsAndTheCount)
{
    ASSERT_TRUE(load(customerAreaSql(u"customer_info"_s, 1, 0)));
    summaries.clear();
    ASSERT_TRUE(load(customerAreaSql(u"customer_info"_s, 2, 0), false));
    EXPECT_EQ(model.rowCount(), 220);
    // Count and sums run on from the first load: both describe the 220 listed rows.
    EXPECT_EQ(summaries.last(), expectedSummary(kTotalLead, u"building_id in (1,2)"_s));
    EXPECT_TRUE(summaries.last().startsWith(u"合计：220用户,"_s));
}

TEST_F(ListsDb, AnAppendedLoadNeverListsACustomerTwice)
{
    // Area 1 is listed (1..120); the query also finds 100..120 again and the
    // batch keys name 1001 twice and 1002 once more.
    ASSERT_TRUE(load(customerAreaSql(u"customer_info"_s, 1, 0)));
    summaries.clear();
    QueryConditions overlap;
    ASSERT_TRUE(load(queryInfoSql(u"customer_info"_s, overlap) + u" and id between 100 and 1010"_s, false));
    ASSERT_TRUE(load(batchKeySql(u"customer_info"_s, 0, {u"L1"_s, u"L1"_s, u"L2"_s, u"L11"_s, u"K5"_s}), false));
    const std::vector<qint64> v = ids();
    EXPECT_EQ(QSet<qint64>(v.begin(), v.end()).size(), v.size());
    EXPECT_EQ(model.rowCount(), 120 + 10 + 1);
    EXPECT_EQ(v[120], 1001);
    EXPECT_EQ(v.back(), 1011);
    // The summary describes every listed row; the last load added one.
    EXPECT_EQ(summaries.last(), expectedSummary(kTotalLead, u"building_id = 1 or id between 1001 and 1011"_s));
    EXPECT_TRUE(summaries.last().startsWith(u"合计：131用户,"_s));
    // The running numbers of the appended rows have no gaps.
    const int index = model.columnOfField(u"index");
    if (index >= 0) {
        EXPECT_EQ(model.text(130, index), u"1"_s);
    }
}

TEST_F(ListsDb, ANewLoadReplacesARunningOneWithoutMixingRows)
{
    dm().globalmaxreadcount = 3; // many small pages, so the first load is still running
    for (int round = 0; round < 15; ++round) {
        QSignalSpy done(loader.get(), &ListLoader::loadFinished);
        loader->startload(customerLoad(dm(), customerAreaSql(u"customer_info"_s, 1, 0), true), &model);
        if (round % 3 == 1) QCoreApplication::processEvents(); // let some pages of the first one in
        loader->startload(customerLoad(dm(), customerAreaSql(u"customer_info"_s, 2, 0), true), &model);
        ASSERT_TRUE(done.wait(20000));
        EXPECT_EQ(done.count(), 1); // the stopped load never reports an end
        const std::vector<qint64> v = ids();
        ASSERT_EQ(v.size(), 100u) << "round " << round;
        EXPECT_EQ(v.front(), 1001);
        EXPECT_EQ(v.back(), 1100);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_FALSE(loader->isFilling());
    }
}

TEST_F(ListsDb, CheckedViewLeavesOutUnacceptedAreas)
{
    dm().gcustominfostr = u"customer_info_check"_s;
    ASSERT_TRUE(load(customerAreaSql(session::customerView(dm()), 2, 0)));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(load(customerAreaSql(session::customerView(dm()), 1, 0)));
    EXPECT_EQ(model.rowCount(), 120);
    dm().gcustominfostr = u"customer_info; drop table customer"_s; // never used as a name
    EXPECT_EQ(session::customerView(dm()), u"customer_info_check"_s);
}

TEST_F(ListsDb, FailedStatementEndsTheLoadAsAFailure)
{
    QSignalSpy done(loader.get(), &ListLoader::loadFinished);
    loader->startload(customerLoad(dm(), u"select * from no_such_view where id > 0"_s, true), &model);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(done.first().at(0).toBool());
    EXPECT_FALSE(done.first().at(1).toString().isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(summaries.last().startsWith(u"合计：0用户"_s));
}

TEST_F(ListsDb, MeterListsCountMeters)
{
    QSignalSpy done(loader.get(), &ListLoader::loadFinished);
    shell::ColumnTableModel meters;
    meters.setColumns(shell::meterColumns(), shell::meterColumns().allTags());
    ASSERT_TRUE(company().exec(
        u"insert ignore into tarn.jizhongqi_info(id,mac_addr,company_id) values (93001,'CC01',%1);"
        u"insert ignore into tarn.jizhongqi_watermeter(jizhongqi_id,watermeter_mac,rssi) "
        u"select 93001, watermeter_mac, 5 from customer where id <= 60"_s.arg(company().id())));
    loader->startload(meterLoad(dm(), hubMetersSql(93001), kHubMeterOrder), &meters);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    EXPECT_EQ(meters.rowCount(), 60);
    EXPECT_EQ(summaries.last(), u"合计：60水表"_s);
}

TEST_F(ListsDb, LocationWaitsForTheLoadToEnd)
{
    dm().globalmaxreadcount = 5;
    loader->startload(customerLoad(dm(), customerAreaSql(u"customer_info"_s, 1, 0), true), &model);
    TLocationThread t(loader->sharedGate(), lock, 118);
    bool sawRow = false;
    QObject::connect(&t, &TLocationThread::readyToLocate, loader.get(), [&](qint64 id) {
        sawRow = !loader->isFilling() && model.findRowData(id) >= 0;
    }, Qt::QueuedConnection);
    QSignalSpy ready(&t, &TLocationThread::readyToLocate);
    t.start();
    ASSERT_TRUE(ready.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawRow);
}

TEST_F(ListsDb, StoppingALoadEndsItsQueryAndACancelledLocateDoesNotWaitForIt)
{
    // A load that pauses on every row (120 rows: 24 seconds, all spent
    // before the first row comes, as the rows are sorted).
    dm().globalmaxreadcount = 5;
    loader->startload(customerLoad(dm(), u"select *, sleep(0.2) as pause from customer_info where id > 0"_s, true),
                      &model);
    QTest::qWait(300);
    ASSERT_TRUE(loader->isFilling());

    // A locate waiting behind the load is cancelled promptly.
    TLocationThread t(loader->sharedGate(), lock, 118);
    t.start();
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    t.cancel();
    ASSERT_TRUE(t.wait(3000));
    EXPECT_LT(clock.elapsed(), 1000);

    // Stopping does not read the rest of the rows: the threads end at once
    // and the statement is gone from the server soon after.
    clock.restart();
    EXPECT_TRUE(loader->stop());
    loader->waitThreads();
    EXPECT_LT(clock.elapsed(), 2000);
    int running = 1;
    for (int i = 0; i < 50 && running > 0; ++i) {
        QTest::qWait(100);
        running = rootCount(u"select count(*) from information_schema.processlist where info like "
                            u"'%sleep(0.2) as pause%' and info not like '%processlist%'"_s);
    }
    EXPECT_EQ(running, 0);
    // The loader is ready for the next load.
    EXPECT_TRUE(load(customerAreaSql(u"customer_info"_s, 1, 0)));
    EXPECT_EQ(model.rowCount(), rootCount(u"select count(*) from customer_info where building_id = 1"_s));
}

TEST_F(ListsDb, SearchStatementsFindWhatWasTyped)
{
    // Locate: a quote in the value is a character; an unknown key finds nothing.
    LocateHit hit = locateCustomer(dm(), 0, u"Q'1"_s);
    ASSERT_TRUE(hit.found());
    EXPECT_EQ(hit.id, 2001);
    EXPECT_EQ(hit.houseId, 41);
    EXPECT_EQ(locateCustomer(dm(), 0, u"nobody' or '1'='1"_s).result, 0);

    // Batch keys, including a name with a quote.
    ASSERT_TRUE(load(batchKeySql(u"customer_info"_s, 3, parseBatchKeys(u"O'Neil\nn7，n9,"_s))));
    EXPECT_EQ(ids(), (std::vector<qint64>{7, 9, 2001}));

    // Checked areas: nothing checked gives nothing; a block keeps its free meter out.
    ASSERT_TRUE(load(checkedAreasSql(u"customer_info"_s, {}, {})));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(load(checkedAreasSql(u"customer_info"_s, {}, {41})));
    EXPECT_EQ(ids(), (std::vector<qint64>{2001}));

    // Query conditions: LIKE wildcards typed by the operator are literal.
    QueryConditions c;
    c.name = u" n1_ "_s;
    ASSERT_TRUE(load(queryInfoSql(u"customer_info"_s, c)));
    EXPECT_EQ(model.rowCount(), 0);
    c.name = u"n11"_s;
    c.accepted = false; // is_check = 0 or null: the even ids
    ASSERT_TRUE(load(queryInfoSql(u"customer_info"_s, c)));
    EXPECT_EQ(ids(), (std::vector<qint64>{110, 112, 114, 116, 118}));
}

TEST_F(ListsDb, SelectionWindowPagesByKey)
{
    QueryConditions c;
    c.name = u"n"_s;
    Query q;
    ASSERT_EQ(dm().openRecord(q, selectPageSql(u"customer_info"_s, c, 0, 50)), 50);
    q.moveTo(49);
    const qint64 last = q.intValue(u"id");
    ASSERT_EQ(dm().openRecord(q, selectPageSql(u"customer_info"_s, c, last, 50)), 50);
    EXPECT_EQ(q.intValue(u"id"), last + 1);
    // "<<" starts from the first id again.
    ASSERT_EQ(dm().openRecord(q, selectPageSql(u"customer_info"_s, c, 0, 50)), 50);
    EXPECT_EQ(q.intValue(u"id"), 1);
}

TEST_F(ListsDb, CommonLoaderReportsEveryPageAndTheTotal)
{
    QMutex common;
    QList<std::pair<int, int>> calls;
    std::mutex m;
    TCommonOpendataThread t(dm(), common, customerAreaSql(u"customer_info"_s, 1, 0), kCustomerOrder, 50,
                            [&](int state, int count, const shell::RowSource* page) {
                                std::lock_guard l(m);
                                calls.push_back({state, count});
                                if (state == 1) {
                                    EXPECT_TRUE(page && page->rowCount() > 0);
                                }
                            });
    t.start();
    ASSERT_TRUE(t.wait(20000));
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{0, 0}, {1, 50}, {1, 100}, {1, 120}, {2, 120}}));
    EXPECT_FALSE(t.failed());
}

} // namespace
