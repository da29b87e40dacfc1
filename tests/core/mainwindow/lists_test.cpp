// Sums, summaries and the texts the search commands build.
#include "mainwindow/commonloader.h"
#include "mainwindow/lists.h"
#include "mainwindow/loader.h"
#include "mainwindow/search.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mainwindow;

// Each case gives the text, whether parseMilli accepts it, and the value it yields in thousandths.
// Blanks around the number are trimmed, "-3.005" keeps its sign, and "1.0005" shows that a fourth
// decimal is rounded, giving 1001.
TEST(ListSums, DecimalsAreSummedExactly)
{
    struct Case
    {
        QString text;
        bool ok;
        qint64 milli;
    } cases[] = {{u"12.34"_s, true, 12340},  {u"0.1"_s, true, 100},      {u"-3.005"_s, true, -3005},
                 {u"7"_s, true, 7000},       {u"1.0005"_s, true, 1001},   {u" 2.5 "_s, true, 2500},
                 {u""_s, false, 0},          {u"abc"_s, false, 0},        {u"1.2.3"_s, false, 0},
                 {u"."_s, false, 0}};
    for (const Case& c : cases) {
        qint64 v = 0;
        // Streaming the text into the failure message names the case that failed.
        EXPECT_EQ(parseMilli(c.text, &v), c.ok) << c.text.toStdString();
        // The value is compared only for accepted texts, because the cases give no value for a
        // rejected one.
        if (c.ok) {
            EXPECT_EQ(v, c.milli) << c.text.toStdString();
        }
    }
    // 100,000 readings of 0.1 t: a double drifts, the integer sum does not.
    qint64 sum = 0;
    // Adding 100 thousandths 100,000 times gives exactly 10,000,000, so wholeUnits must return
    // 10000.
    for (int i = 0; i < 100000; ++i) {
        qint64 v = 0;
        parseMilli(u"0.1"_s, &v);
        sum += v;
    }
    EXPECT_EQ(wholeUnits(sum), 10000);
    // Sums of a large litre company stay within 64 bits.
    EXPECT_EQ(customerSummary(kTotalLead, 100000, 3'000'000'000'000LL, 5'000'000'000'000LL, true),
              u"合计：100000用户,本周期用水:3000000000000升,累计用水:5000000000000升"_s);
    // With the last argument false the thousandths become whole 吨. Here 1499 gives 1 and 2500
    // gives 3. With true, the call above prints the raw sums in 升.
    EXPECT_EQ(customerSummary(kLoadingLead, 2, 1499, 2500, false), u"加载中：2用户,本周期用水:1吨,累计用水:3吨"_s);
    EXPECT_EQ(meterSummary(kLoadingLead, 7), u"加载中：7水表"_s);
}

// Keys split on newlines, ASCII commas and full-width commas, and CRLF counts as a line break.
// Each key is trimmed and empty pieces are dropped, so a text of only blanks and commas gives an
// empty list.
TEST(SearchTexts, BatchKeysSplitOnLinesAndCommas)
{
    struct Case
    {
        QString text;
        QStringList keys;
    } cases[] = {{u"A\nB\nC"_s, {u"A"_s, u"B"_s, u"C"_s}},
                 {u"A,B,C,"_s, {u"A"_s, u"B"_s, u"C"_s}},
                 {u"A，B\r\n C "_s, {u"A"_s, u"B"_s, u"C"_s}},
                 {u"  \n , "_s, {}}};
    for (const Case& c : cases) EXPECT_EQ(parseBatchKeys(c.text), c.keys) << c.text.toStdString();
    // Column index 0 searches charge_id and index 3 searches name. A quote in a key is escaped
    // with a backslash, and an index with no column (9) gives an empty statement.
    EXPECT_EQ(batchKeySql(u"customer_info"_s, 0, {u"A"_s, u"B"_s, u"C"_s}),
              u"select * from customer_info where charge_id in ('A','B','C')"_s);
    EXPECT_EQ(batchKeySql(u"customer_info"_s, 3, {u"O'Neil"_s}),
              u"select * from customer_info where name in ('O\\'Neil')"_s);
    EXPECT_TRUE(batchKeySql(u"customer_info"_s, 9, {u"A"_s}).isEmpty());
}

TEST(SearchTexts, ConditionsGiveTheirFragments)
{
    // A default QueryConditions sets no condition; clearing accepted alone is enough to make any()
    // true.
    QueryConditions none;
    EXPECT_FALSE(none.any());
    QueryConditions c;
    c.accepted = false;
    EXPECT_TRUE(c.any());
    EXPECT_EQ(queryInfoSql(u"customer_info"_s, c),
              u"select * from customer_info where id > 0 and (is_check = 0 or is_check is null)"_s);
    QueryConditions d;
    // The name is trimmed and wrapped in % wildcards. Its own % and _ are escaped with a
    // backslash, which is doubled inside the SQL text, and the quote is escaped too.
    d.name = u" 50%_x' "_s;
    d.otherType = 0;
    // The end date is inclusive: 2024-02-29 becomes "< 2024-03-01 00:00:00", the next day in a
    // leap year.
    d.buildRange = std::pair(QDate(2024, 1, 31), QDate(2024, 2, 29));
    d.updatedSince = QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9));
    EXPECT_EQ(conditionSql(d), u" and name like '%50\\\\%\\\\_x\\'%' and (reserve1 <= 0 or reserve1 is null)"
                               u" and buildtime >= '2024-01-31 00:00:00' and buildtime < '2024-03-01 00:00:00'"
                               u" and node_updatetime >= '2024-03-01 08:05:09'"_s);
    // Each id list is closed with -99, so the empty house list still gives the valid text
    // "house_id in (-99)".
    EXPECT_EQ(checkedAreasSql(u"customer_info"_s, {3, 4}, {}),
              u"select * from customer_info where charge_id is not null and charge_id <> '' and "
              u"(building_id in (3,4,-99) or house_id in (-99))"_s);
    EXPECT_EQ(locateSql(1, u"x'y"_s), u"select id,building_id,house_id from customer where watermeter_logic = "
                                      u"'x\\'y' limit 1"_s);
}

// The job blocks on the semaphore, so it is still running when the second runinthread call is
// made. That call must be refused.
TEST(ThreadJobs, OnlyOneRunsAtATime)
{
    QSemaphore release;
    QObject context;
    bool done = false;
    // The third argument runs when the job ends, in the context of the given object, and sets
    // done.
    ASSERT_TRUE(runinthread([&] { release.acquire(); }, &context, [&] { done = true; }));
    EXPECT_TRUE(isThreadJobRunning());
    EXPECT_FALSE(runinthread([] {}));
    release.release();
    // qWait runs the event loop, so the finish callback can be delivered. The loop waits at most
    // 200 × 10 ms = 2 s.
    for (int i = 0; i < 200 && !done; ++i) QTest::qWait(10);
    EXPECT_TRUE(done);
    EXPECT_FALSE(isThreadJobRunning());
}
