// "用水统计" offscreen on the statistics fixture: a query fills the list and
// one chart point per row, value labels follow "读数显示", an empty second
// query empties both, closing empties them, litre titles, and the commands
// on the main window with their refusals. With TARN_RECORDS_SCREENSHOTS set
// to a folder the window is saved there as a picture for a person to look at.
#include "core/records/recordsdb.h"
#include "core/records/statsfixture.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "records/frmcomparativestatistics.h"
#include "records/frmcomparativesum.h"
#include "records/frmintervaluseqry.h"
#include "records/frmusewatertotal.h"
#include "records/statschart.h"
#include "records/statscommands.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace records;

namespace {

// Alias of the test company and the schema that the fixture SQL runs in. The suite creates the
// company once and every test in it reuses that company.
const QString kAlias = u"statsui"_s;
const QString kSchema = u"tarn_statsui"_s;
constexpr int kCompany = 8154;
// The cleanup script and the fixture script are both built from this same base, so the two scripts
// act on the same rows.
constexpr quint64 kMacBase = 8154000000ULL;

class UseStatsUi : public ::testing::Test
{
protected:
    // Runs once before all tests. It creates the company, then sends the cleanup and the fixture
    // as one script, cleanup first, so rows left by an earlier run are removed before the fixture
    // inserts its own.
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(kAlias, kCompany, {}, &err)) << err.toStdString();
        ASSERT_TRUE(testdb::rootExec(statsfixture::statsFixtureCleanupSql(kMacBase) +
                                         statsfixture::statsFixtureSql(kMacBase, kCompany),
                                     &err, kSchema))
            << err.toStdString();
    }
    // The result is ignored and no error text is collected, so a failing cleanup does not fail the
    // suite.
    static void TearDownTestSuite()
    {
        testdb::rootExec(statsfixture::statsFixtureCleanupSql(kMacBase), nullptr, kSchema);
    }

    // Each test gets its own operator session, rooted in a fresh temporary folder.
    void SetUp() override { dm = recordstest::operatorSession(dir.path(), kAlias, kCompany); }

    // Sets both dates, starts the query and waits up to 30 s for queryEnded. It returns the
    // signal's first argument, which the tests compare with the expected row count, or -99 on
    // timeout. The isEmpty check comes first so a query that emits queryEnded inside query() is
    // not missed: wait() only sees later emissions and would run to its timeout.
    static int runQuery(TFrmUseWaterTotal& w, QDate start, QDate end)
    {
        w.startEdit()->setDate(start);
        w.endEdit()->setDate(end);
        QSignalSpy ended(&w, &TFrmUseWaterTotal::queryEnded);
        w.query();
        if (ended.isEmpty() && !ended.wait(30000)) return -99;
        return ended.first().at(0).toInt();
    }

    // Does nothing unless the variable names a folder. mkpath creates the folder and any missing
    // parents, and the picture is saved there as name plus .png.
    static void shoot(QWidget& w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TARN_RECORDS_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        QTest::qWait(200); // the chart lays out its axes and labels on the event loop
        w.grab().save(QDir(folder).filePath(name + u".png"_s));
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier notifier;
};

// The area's node text becomes the window title prefix. Before any query, the range ends yesterday
// and starts one month before that end.
TEST_F(UseStatsUi, DayTotalsOfAnAreaFillListAndChartAndEmptyAgain)
{
    TFrmUseWaterTotal w(*dm, notifier);
    StatsInput in;
    in.level = 1;
    in.buildingId = statsfixture::kAreaTwo;
    in.nodeText = u"统计二区"_s;
    w.setMode(kDayTotalAreaItem, in);
    EXPECT_EQ(w.windowTitle(), u"统计二区_按日期用水统计"_s);
    EXPECT_EQ(w.endEdit()->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(w.startEdit()->date(), QDate::currentDate().addDays(-1).addMonths(-1));
    w.resize(1000, 680);
    w.show();

    // 2031-03-01 to 2031-03-07 counts both ends, so the query gives 7 rows and 7 chart categories
    // written as month-day.
    ASSERT_EQ(runQuery(w, QDate(2031, 3, 1), QDate(2031, 3, 7)), 7);
    ASSERT_EQ(w.model()->rowCount(), 7);
    // Row 2 is the third day, 03-03, and the tons column is shown with four decimals.
    EXPECT_EQ(w.model()->text(2, w.model()->columnOfField(u"tons")), u"16.5000"_s);
    ui::StatsChartView* chart = w.chart();
    EXPECT_EQ(chart->categories(),
              (QStringList{u"03-01"_s, u"03-02"_s, u"03-03"_s, u"03-04"_s, u"03-05"_s, u"03-06"_s, u"03-07"_s}));
    EXPECT_EQ(chart->seriesCount(), 1);
    // A single series is drawn without a legend. Value labels stay off until the check box is
    // ticked.
    EXPECT_FALSE(chart->legendVisible());
    EXPECT_FALSE(chart->valueLabelsVisible());
    w.labelsCheck()->setChecked(true);
    EXPECT_TRUE(chart->valueLabelsVisible());
    EXPECT_TRUE(w.queryButton()->isEnabled());
    shoot(w, u"daytotals"_s);

    // A second query without rows empties both; still with labels on for the next.
    ASSERT_EQ(runQuery(w, QDate(2030, 1, 1), QDate(2030, 1, 2)), 0);
    // The empty result clears the list and removes the series, and no message is sent to the user.
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(chart->seriesCount(), 0);
    EXPECT_TRUE(notifier.messages.isEmpty());

    // Start = end: one day.
    ASSERT_EQ(runQuery(w, QDate(2031, 3, 5), QDate(2031, 3, 5)), 1);
    // A start equal to the end still gives one day and one point. The label setting from before
    // the empty query is still on.
    EXPECT_EQ(chart->data().bars.points.size(), 1u);
    EXPECT_TRUE(chart->valueLabelsVisible());

    // Closing the window clears both the model and the chart.
    w.reject();
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(chart->seriesCount(), 0);
}

// Three lists follow the types: the first holds three rows and the others one each. The chart has
// one category per type, in this order.
TEST_F(UseStatsUi, TypeComparisonListsByTypeAndDrawsTheirSums)
{
    TFrmComparativeStatistics w(*dm, notifier);
    w.setArea(statsfixture::kAreaTwo);
    EXPECT_EQ(w.endEdit()->date(), QDate::currentDate().addDays(-1));
    w.startEdit()->setDate(QDate(2031, 3, 1));
    w.endEdit()->setDate(QDate(2031, 3, 7));
    w.resize(1200, 700);
    w.show();
    QSignalSpy ended(&w, &TFrmComparativeStatistics::queryEnded);
    w.query();
    ASSERT_TRUE(!ended.isEmpty() || ended.wait(30000));
    // This window's queryEnded carries a success flag, not a row count.
    EXPECT_TRUE(ended.first().at(0).toBool());
    EXPECT_EQ(w.model(0)->rowCount(), 3);
    EXPECT_EQ(w.model(1)->rowCount(), 1);
    EXPECT_EQ(w.model(2)->rowCount(), 1);
    EXPECT_EQ(w.chart()->categories(), (QStringList{u"小区总表"_s, u"小区其他表"_s, u"小区普通表"_s}));
    shoot(w, u"typecomparison"_s);
}

TEST_F(UseStatsUi, MasterComparisonPerDayKeepsTheListsAndMatchesDays)
{
    TFrmComparativeSum w(*dm, notifier, statsfixture::kMaster);
    EXPECT_EQ(w.endEdit()->date(), QDate::currentDate().addDays(-1));
    // The default range of this window ends yesterday and starts seven days before that end.
    EXPECT_EQ(w.startEdit()->date(), QDate::currentDate().addDays(-8));
    w.startEdit()->setDate(QDate(2031, 3, 1));
    w.endEdit()->setDate(QDate(2031, 3, 7));
    w.show();
    // A new spy on each run, so first() reads this run's signal and not an earlier one.
    auto run = [&w] {
        QSignalSpy ended(&w, &TFrmComparativeSum::queryEnded);
        w.query();
        return (!ended.isEmpty() || ended.wait(30000)) && ended.first().at(0).toBool();
    };
    ASSERT_TRUE(run());
    EXPECT_EQ(w.relatedModel()->rowCount(), 2);
    EXPECT_EQ(w.masterModel()->rowCount(), 1);
    EXPECT_EQ(w.chart()->categories(), (QStringList{u"总表"_s, u"关联表"_s}));
    // By-day mode keeps both lists. The chart gets two series and one category per day: 03-01 to
    // 03-07 is 7 categories, and index 4 is 03-05.
    w.byDayCheck()->setChecked(true);
    ASSERT_TRUE(run());
    EXPECT_EQ(w.relatedModel()->rowCount(), 2);
    EXPECT_EQ(w.chart()->seriesCount(), 2);
    EXPECT_EQ(w.chart()->categories().size(), 7);
    EXPECT_EQ(w.chart()->data().bars.points[4].value, 0); // no master row on 03-05
    shoot(w, u"mastercomparison"_s);
}

TEST_F(UseStatsUi, IntervalInspectionHandsItsIdsToTheMainList)
{
    TFrmIntervalUseQry w(*dm, notifier);
    w.show();
    EXPECT_EQ(w.queryDayEdit()->date(), QDate::currentDate().addDays(-4));
    w.queryDayEdit()->setDate(QDate(2031, 4, 5));
    w.useDaysEdit()->setText(u"2"_s);
    // A lead of 2 days is refused with a message and nothing is listed.
    w.find();
    EXPECT_EQ(notifier.messages, QStringList{u"提前日期必须大于三天"_s});
    // With nothing listed, importing rejects the dialog, which hides it, so the test shows it
    // again before the next search.
    w.importToMain(); // nothing listed: "Cancel"
    EXPECT_EQ(w.result(), int(QDialog::Rejected));
    w.show();
    w.queryDayEdit()->setDate(QDate(2031, 4, 5));
    w.useDaysEdit()->setText(u"3"_s);
    QSignalSpy done(w.loader(), &records::LogLoader::finished);
    // The search runs on the loader, so the test waits for its finished signal before reading the
    // list.
    w.find();
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(w.model()->rowCount(), 2);
    w.importToMain();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    // The imported ids come back as one text: a comma-separated list in parentheses, in row order.
    EXPECT_EQ(w.importedIds(), u"(131,134)"_s);
}

TEST_F(UseStatsUi, LitreCompaniesSeeLitreTitles)
{
    // guints is set before the window is built. The test then expects litre titles in both modes.
    dm->guints = 3;
    TFrmUseWaterTotal w(*dm, notifier);
    w.setMode(kCustomerMonthsItem, {});
    QStringList titles;
    // All headers are collected because only the presence of the litre columns is checked, not
    // where they sit. In day-totals mode, column 1 is checked directly.
    for (int c = 0; c < w.model()->columnCount(); ++c)
        titles << w.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_TRUE(titles.contains(u"月初升数"_s) && titles.contains(u"月末升数"_s) && titles.contains(u"用水升数"_s))
        << titles.join(u',').toStdString();
    w.setMode(kDayTotalAllItem, {});
    EXPECT_EQ(w.model()->headerData(1, Qt::Horizontal).toString(), u"计费升数"_s);
}

TEST_F(UseStatsUi, CommandsOpenTheirModesOrSayWhatIsMissing)
{
    // Every statistics command name must be open on the main window once installCommands has run.
    TFrmMain main(*dm, notifier);
    mainwindow::installCommands(main);
    for (const char16_t* name : {u"ActDayTotal", u"ActUseWater", u"ActWaterDetail", u"ActAreaTotal",
                                 u"ActCustMonthTotal", u"ActSonAreaValidPercent", u"ActSelfAreaValidPercent",
                                 u"ActComparativeStatistics", u"ActSdCompare", u"ActIntervalQry"})
        EXPECT_TRUE(main.isCommandOpen(QStringView(name))) << QString::fromUtf16(name).toStdString();

    // The dialog runner is replaced so no dialog runs modally. It records each title and returns
    // Rejected.
    StatsWindows windows(*dm, notifier, &main);
    QStringList shown;
    windows.setDialogRunner([&](QDialog& d) {
        shown << d.windowTitle();
        return int(QDialog::Rejected);
    });
    // Refusals come in call order: two for a missing customer, then one for a missing area. The
    // level-2 block is refused as an area for SonAreaValidPercent. None of these four calls shows
    // a dialog.
    StatsInput none;
    windows.openFor(StatsAction::CustMonthTotal, none);
    windows.openFor(StatsAction::WaterDetail, none);
    windows.openFor(StatsAction::DayTotal, none);
    StatsInput block;
    block.level = 2;
    block.nodeText = u"一栋"_s;
    windows.openFor(StatsAction::SonAreaValidPercent, block);
    EXPECT_EQ(notifier.messages, (QStringList{u"未选择用户"_s, u"未选择用户"_s, u"请选择小区!"_s, u"请选择小区!"_s}));

    // SelfAreaValidPercent and AreaTotal accept the level-2 block. UseWater without a customer
    // shows the summary of master meters. Only these four titles are recorded, in call order.
    windows.openFor(StatsAction::SelfAreaValidPercent, block);
    windows.openFor(StatsAction::UseWater, none); // no customer: the master meters
    windows.openFor(StatsAction::AreaTotal, block);
    StatsInput customer;
    customer.customerId = statsfixture::kThousand;
    windows.openFor(StatsAction::CustMonthTotal, customer);
    EXPECT_EQ(shown, (QStringList{u"一栋_本区域有效用户比统计"_s, u"小区总表汇总"_s, u"一栋_用水按住户统计"_s,
                                  u"用户用水月统计"_s}));
    // The last command reuses the use-water window, which is now in customer-months mode.
    EXPECT_EQ(windows.useWaterWindow()->mode(), kCustomerMonthsItem);
}

} // namespace
