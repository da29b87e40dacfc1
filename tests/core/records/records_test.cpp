// The rules of the record windows that need no database: where a period's
// readings are, the cuts of the no-data mode, how periods enter SQL, the
// exact totals, the search limits and which texts can be remembered.
#include "records/abnormal.h"
#include "records/exceptlog.h"
#include "records/logloader.h"
#include "records/logmodes.h"
#include "records/period.h"
#include "shell/dmtwo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace records;

namespace {

// Builds a local date-time whose hour and minute default to zero, so that at(2031, 6, 1) stands
// for midnight, the form every day cut below is expected in.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The item argument is ignored. The input gets fixed customer 7, the customer_info view and the
// given period and clock. The no-data choice stays at its default, so a test that needs it sets it
// afterwards.
LogQueryInput inputFor(int item, const DayPeriod& p, const QDateTime& now)
{
    Q_UNUSED(item);
    LogQueryInput in;
    in.period = p;
    in.customerId = 7;
    in.customerView = u"customer_info"_s;
    in.now = now;
    return in;
}

} // namespace

TEST(ReadingStore, PeriodsPickTheStoresThatCanHoldTheirReports)
{
    // The cut is 2031-05-15 10:00; reports up to a day older may not be archived yet.
    const QDateTime now = at(2031, 6, 15, 10);
    // Worked case: a period ending 05-14 runs to 05-15 00:00 exclusive, only 10 hours before the
    // cut, so it needs both stores. One ending 05-13 stops 34 hours before the cut and goes to the
    // archive alone.
    struct Case
    {
        DayPeriod period;
        ReadingStore store;
    } cases[] = {
        {{QDate(2031, 5, 16), QDate(2031, 6, 16)}, ReadingStore::Current}, // starts after the cut
        {{QDate(2031, 5, 15), QDate(2031, 6, 16)}, ReadingStore::Both},    // crosses it
        {{QDate(2031, 5, 1), QDate(2031, 5, 14)}, ReadingStore::Both},     // ends less than a day before it
        {{QDate(2031, 5, 1), QDate(2031, 5, 13)}, ReadingStore::Archive},  // ends over a day before it
        {{QDate(2030, 1, 1), QDate(2030, 12, 31)}, ReadingStore::Archive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readingStore(c.period, now), c.store) << c.period.start.toString(Qt::ISODate).toStdString();

    // The upper bound is the midnight after the period's last day and is exclusive, so an end of
    // 06-16 becomes '2031-06-17 00:00:00'.
    const QString current = readingHistoryQuery(7, cases[0].period, now).sql;
    EXPECT_EQ(current.toStdString(), "select * from watermeter_log_view where customer_id = 7 and node_updatetime >= "
                                     "'2031-05-16 00:00:00' and node_updatetime < '2031-06-17 00:00:00'"
                                     " order by node_updatetime desc");
    // A crossing period joins the current and history views with a union, and one ordering is
    // applied to the union as a whole.
    const QString both = readingHistoryQuery(7, cases[1].period, now).sql;
    EXPECT_TRUE(both.contains(u"watermeter_log_view"_s) && both.contains(u" union select * from "
                                                                        u"watermeter_log_history_view"_s));
    EXPECT_TRUE(both.endsWith(u" order by node_updatetime desc"_s));
    // "watermeter_log_view" is not a substring of "watermeter_log_history_view", so this check
    // really shows that the current view is left out.
    const QString archive = readingHistoryQuery(7, cases[3].period, now).sql;
    EXPECT_FALSE(archive.contains(u"watermeter_log_view"_s));
    EXPECT_TRUE(archive.contains(u"watermeter_log_history_view"_s));
}

TEST(NoDataCut, EachChoiceCutsWhereItsCaptionSays)
{
    const QDateTime thursday = at(2031, 6, 12, 15, 30);
    // Each no-data choice gives a different cut. Month and Day snap to midnight, and Week snaps to
    // the Monday at or before now. Days subtracts N days and keeps the time of day: 3 from 06-12
    // 15:30 gives 06-09 15:30. Non-numeric or empty text falls back to 2 days, giving 06-10 15:30.
    struct Case
    {
        NoDataSpan span;
        QString days;
        QDateTime now;
        QDateTime cut;
    } cases[] = {
        {NoDataSpan::Month, {}, thursday, at(2031, 6, 1)},
        {NoDataSpan::Week, {}, thursday, at(2031, 6, 9)},          // Monday
        {NoDataSpan::Week, {}, at(2031, 6, 15, 9), at(2031, 6, 9)}, // a Sunday belongs to the week before
        {NoDataSpan::Week, {}, at(2031, 6, 9, 9), at(2031, 6, 9)},  // Monday itself
        {NoDataSpan::Day, {}, thursday, at(2031, 6, 12)},
        {NoDataSpan::Days, u"3"_s, thursday, at(2031, 6, 9, 15, 30)},
        {NoDataSpan::Days, u"abc"_s, thursday, at(2031, 6, 10, 15, 30)}, // no number: 2 days
        {NoDataSpan::Days, u""_s, thursday, at(2031, 6, 10, 15, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noDataCut({c.span, c.days}, c.now), c.cut) << int(c.span) << " " << c.days.toStdString();

    // The statement of "查找" in mode 4 takes the cut as date and time.
    LogQueryInput in = inputFor(kNoDataItem, {}, thursday);
    // For Thursday 06-12 the Week cut is Monday 06-09 00:00. A NULL update time also counts as
    // having no data.
    in.noData = {NoDataSpan::Week, {}};
    EXPECT_EQ(findLogMode(kNoDataItem)->find(in).sql.toStdString(),
              "select * from customer_info where (node_updatetime is null or node_updatetime < '2031-06-09 00:00:00')"
              " and charge_id is not null and charge_id <> ''");
}

TEST(Periods, DateColumnsTakeTheDaysDateTimeColumnsTheWholeEndDay)
{
    // dateRange compares plain dates inclusively. dateTimeRange stops before the midnight after
    // the end day, 03-08 00:00, so the whole of 03-07 is included.
    const DayPeriod p{QDate(2031, 3, 1), QDate(2031, 3, 7)};
    EXPECT_EQ(dateRange(u"usedate", p).toStdString(), " usedate between '2031-03-01' and '2031-03-07'");
    EXPECT_EQ(dateTimeRange(u"writetime", p).toStdString(),
              " writetime >= '2031-03-01 00:00:00' and writetime < '2031-03-08 00:00:00'");
    const QDateTime now = at(2031, 3, 10, 8);
    // Notices by their date, returned meters by their time, supervision by days with D = 6.
    EXPECT_TRUE(findLogMode(kNoticeItem)->find(inputFor(kNoticeItem, p, now))
                    .sql.endsWith(u"a.editdate between '2031-03-01' and '2031-03-07'"_s));
    EXPECT_TRUE(findLogMode(kReturnedMeterItem)->find(inputFor(kReturnedMeterItem, p, now))
                    .sql.endsWith(u"buildtime < '2031-03-08 00:00:00'"_s));
    // The 6 is the day count 03-07 minus 03-01, taken from the period.
    EXPECT_TRUE(findLogMode(kDaySumLimitItem)->find(inputFor(kDaySumLimitItem, p, now))
                    .sql.endsWith(u"> 6*a.rate*b.daysumlimit"_s));
}

TEST(Totals, DecimalTextsAddUpExactlyInTenThousandths)
{
    // Worked values: "12.34" parses to 123400. The fifth decimal rounds, so "1.00005" gives 10001
    // and "1.00004" gives 10000. Surrounding spaces are trimmed. Empty text, a lone dot, two dots
    // and letters are refused.
    struct Case
    {
        QString text;
        bool ok;
        qint64 value;
    } cases[] = {{u"12.34"_s, true, 123400}, {u"-0.01"_s, true, -100},     {u"7"_s, true, 70000},
                 {u"1.00005"_s, true, 10001}, {u"1.00004"_s, true, 10000}, {u" 3.5 "_s, true, 35000},
                 {u""_s, false, 0},           {u"."_s, false, 0},          {u"1.2.3"_s, false, 0},
                 {u"abc"_s, false, 0}};
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(parseTenThousandths(c.text, &v), c.ok) << c.text.toStdString();
        // The value is compared only on success, since the tests expect nothing of v after a
        // refusal.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text.toStdString();
        }
    }
    // 100,000 top-ups of 0.10 yuan: exactly 10000.00.
    qint64 sum = 0;
    // Each "0.10" parses to 1000, so the sum is exactly 100,000,000, which is 10000.0000. Integer
    // addition never drifts the way repeated floating-point 0.1 would.
    for (int i = 0; i < 100000; ++i) {
        qint64 v = 0;
        parseTenThousandths(u"0.10"_s, &v);
        sum += v;
    }
    // The text keeps at least two decimals and shows further digits only when they are nonzero:
    // -12345 gives -1.2345 and 5 gives 0.0005.
    EXPECT_EQ(tenThousandthsText(sum).toStdString(), "10000.00");
    EXPECT_EQ(tenThousandthsText(-12345).toStdString(), "-1.2345");
    EXPECT_EQ(tenThousandthsText(5).toStdString(), "0.0005");
    EXPECT_EQ(tenThousandthsText(0).toStdString(), "0.00");
}

TEST(AbnormalSearches, LimitsAndDefaultsOfTheAmountField)
{
    // The leak search needs seven days; N falls back to 10.
    EXPECT_EQ(leakQuery({QDate(2031, 3, 1), QDate(2031, 3, 6)}, u"5"_s).refusal, kLeakPeriodTooShort);
    // A reversed period is refused with the same message as a six-day one.
    EXPECT_EQ(leakQuery({QDate(2031, 3, 7), QDate(2031, 3, 1)}, u"5"_s).refusal, kLeakPeriodTooShort);
    const LeakQuery week = leakQuery({QDate(2031, 3, 1), QDate(2031, 3, 7)}, u"abc"_s);
    EXPECT_TRUE(week.refusal.isEmpty());
    // The fallback N of 10 shows here, and count(*) = 7 requires a qualifying row on each of the
    // seven days.
    EXPECT_TRUE(week.query.sql.contains(u"> 10*rate group by id having count(*) = 7"_s));

    // The average: T = N × (D + 1), 2 tons a day when the field is empty.
    AbnormalRequest r;
    r.search = AbnormalSearch::AverageOver;
    r.period = {QDate(2031, 3, 1), QDate(2031, 3, 7)};
    r.customerView = u"customer_info"_s;
    r.companyId = 5;
    r.flowLimitCompanies = {1};
    EXPECT_TRUE(abnormalQuery(r).sql.endsWith(u"temptable.tons >= rate*14"_s));
    r.amountText = u"3"_s;
    r.companyId = 1;
    EXPECT_TRUE(abnormalQuery(r).sql.endsWith(u"a.tons >= rate*21 and a.tons >= flowlimitalarm*rate*7"_s));

    // The companies of the flow-limit variant come from the workstation's settings.
    QTemporaryDir dir;
    // A fresh settings object in an empty directory yields {1}. Assigned text is split on commas
    // and trimmed, and empty or non-numeric parts are dropped.
    TDM_TWO dm(dir.path());
    EXPECT_EQ(flowLimitCompanies(dm), QList<int>{1});
    dm.gflowlimitcompanies = u" 3, 17 ,x,,42"_s;
    EXPECT_EQ(flowLimitCompanies(dm), (QList<int>{3, 17, 42}));
}

TEST(RememberedTexts, OnlyTextsTheSettingsFileCanHoldAsKeys)
{
    struct Case
    {
        QString text;
        bool ok;
    } cases[] = {{u"读数异常增大"_s, true}, {u"it's \"odd\" \\ 50%"_s, true}, {u""_s, false},
                 {u"a=b"_s, false},        {u"two\nlines"_s, false},      {u"cr\rend"_s, false},
                 {u"[section"_s, false},   {u";note"_s, false},           {u"#note"_s, false},
                 {u" padded"_s, false},    {u"padded "_s, false},         {u"mid ; # [ ok"_s, true}};
    // Accepted texts are non-empty. They contain no '=' or line break, do not start with '[', ';'
    // or '#', and have no leading or trailing space. The same marks inside the text are allowed.
    for (const Case& c : cases) EXPECT_EQ(canRemember(c.text), c.ok) << c.text.toStdString();
}

TEST(LogModes, ModesAreAddedAndReplacedByItem)
{
    // The registry is shared across tests, so counts are measured against this snapshot rather
    // than as absolute numbers.
    const QList<int> before = logModeItems();
    EXPECT_TRUE(before.contains(kReadingLogItem));
    EXPECT_EQ(findLogMode(kReadingLogItem)->chooserItem, 1);
    EXPECT_EQ(findLogMode(kNoDataItem)->chooserItem, -1); // no chooser item: "标题设置" disabled
    const LogMode* one = findLogMode(kReadingLogItem);

    LogMode m;
    m.item = 990;
    m.title = u"试验";
    m.columns = shell::paymentLogColumns;
    addLogMode(m);
    m.title = u"试验二";
    // A second add with the same item replaces the first entry, which the title and the growth of
    // exactly one below confirm.
    addLogMode(m);
    EXPECT_EQ(findLogMode(990)->title.toString(), u"试验二"_s);
    EXPECT_EQ(logModeItems().size(), before.size() + 1);
    // Adding entries leaves pointers to existing ones valid and unchanged. An unknown item yields
    // nullptr.
    EXPECT_EQ(findLogMode(kReadingLogItem), one); // entries keep their place
    EXPECT_EQ(findLogMode(12345), nullptr);
}
