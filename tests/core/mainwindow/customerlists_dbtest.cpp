// The customer list as the main window loads it: a litre company sees its
// readings in litres, cell by cell agreeing with the summary line, in the
// list and on "日统计"; "导入列表" with "未分小区" ticked loads the accounts
// without an area.
#include "mainwindow/lists.h"
#include "mainwindow/search.h"
#include "shell/columnmodel.h"
#include "shell/session.h"
#include "support/company.h"

#include <QMutex>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace mainwindow;

namespace {

class ListLoads : public testsupport::CompanyTest
{
protected:
    // Customers id (rate, meter reading, last reading) in area 1, and the day's use of customer 1.
    static QString customersSql(const testsupport::Company& c)
    {
        struct Row { int id, rate, ton, lastTon, building; const char* charge; };
        const Row rows[] = {{1, 100, 123456, 120000, 1, "L-1"}, {2, 1000, 7, 0, 1, "L-2"},
                            {3, 3, 10, 2, 1, "L-3"},           {4, 100, 500, 0, 0, "L-4"},
                            {5, 100, 900, 0, 0, ""}};
        QString s;
        for (const Row& r : rows) {
            const quint64 mac = c.meterAddress(r.id);
            s += u"insert into tarn.watermeter_info(mac_addr,company_id,ton) values (%1,%2,%3);"
                 "insert into customer(id,charge_id,watermeter_mac,watermeter_logic,rate,last_ton,building_id)"
                 " values (%4,'%5',%1,'%6',%7,%8,%9);"_s.arg(mac)
                     .arg(c.id())
                     .arg(r.ton)
                     .arg(r.id)
                     .arg(QString::fromLatin1(r.charge), QString::number(mac, 16).toUpper())
                     .arg(r.rate)
                     .arg(r.lastTon)
                     .arg(r.building);
        }
        return s + u"insert into building(id,name) values (1,'升区');"
                   "insert into tarn.meter_daylog(meter_macaddr,usedate,startton,endton,ifstop) values"
                   " (%1,'%2',100,1334,0);"_s.arg(c.meterAddress(1)).arg(yesterday.toString(Qt::ISODate));
    }

    // Taken once, for the data and the query alike.
    static inline const QDate yesterday = QDate::currentDate().addDays(-1);

    void SetUp() override
    {
        CompanyTest::SetUp();
        loader = std::make_unique<ListLoader>(dm(), lock);
        loader->setLitres(session::litreMode(dm().guints)); // as the main window sets it
        QObject::connect(loader.get(), &ListLoader::summaryChanged, loader.get(),
                         [this](ListKind, const QString& t) { summary = t; });
        model.setColumns(shell::customerColumns(), shell::customerColumns().allTags(),
                         session::litreMode(dm().guints));
    }

    bool load(const QString& sqlText)
    {
        QSignalSpy done(loader.get(), &ListLoader::loadFinished);
        loader->startload(customerLoad(dm(), sqlText, true), &model);
        return done.wait(20000) || done.count() > 0;
    }

    QStringList column(const QString& field) const
    {
        QStringList out;
        const int c = model.columnOfField(field);
        for (int r = 0; r < model.rowCount(); ++r) out << model.text(r, c);
        return out;
    }

    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();
    std::unique_ptr<ListLoader> loader;
    shell::ColumnTableModel model;
    QString summary;
};

class LitreCompany : public ListLoads
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--units"_s, u"3"_s}));
        ASSERT_TRUE(company().exec(customersSql(company())));
    }
};

class CheckedAreas : public ListLoads
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(customersSql(company())));
    }
};

qint64 sum(const QStringList& cells)
{
    qint64 s = 0;
    for (const QString& c : cells) s += c.toLongLong();
    return s;
}

} // namespace

TEST_F(LitreCompany, ListAndDayStatsShowLitresAgreeingWithTheSummary)
{
    ASSERT_EQ(dm().guints, 3);
    ASSERT_TRUE(load(customerAreaSql(session::customerView(dm()), 1, 0)));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(model.columnOfField(u"ton"), Qt::Horizontal).toString(), u"水表读数(升)"_s);
    // 1234.56 t, 0.007 t (shown by the view as 0.01 t) and 10/3 = 3.33 t.
    const QStringList tons = column(u"ton"_s);
    EXPECT_EQ(tons, (QStringList{u"1234560"_s, u"10"_s, u"3330"_s}));
    EXPECT_EQ(column(u"last_ton"_s), (QStringList{u"1200000"_s, u"0"_s, u"670"_s}));
    const qint64 total = sum(tons);
    const qint64 current = total - sum(column(u"last_ton"_s));
    EXPECT_EQ(summary.toStdString(), u"合计：3用户,本周期用水:%1升,累计用水:%2升"_s.arg(current).arg(total).toStdString());

    // "日统计": 12.34 t used yesterday, in litres in the list and the chart.
    Query q;
    ASSERT_EQ(dm().openRecord(q, dayStatsSql(1, yesterday)), 1);
    shell::ColumnTableModel days;
    days.setColumns(shell::dayColumns(), shell::dayColumns().allTags(), true);
    ASSERT_EQ(days.fillFrom(shell::ResultSetRows(q.result()), detailFill(true)), 1);
    EXPECT_EQ(days.headerData(days.columnOfField(u"tons"), Qt::Horizontal).toString(), u"计费升数"_s);
    EXPECT_EQ(days.text(0, days.columnOfField(u"tons")), u"12340"_s);
    // The day's readings (meter units at rate 100) in litres as well.
    EXPECT_EQ(days.text(0, days.columnOfField(u"startton")), u"1000"_s);
    EXPECT_EQ(days.text(0, days.columnOfField(u"endton")), u"13340"_s);
    const std::vector<DayUse> bars = dayUses(q.result(), true);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].quantity, 12340.0);
    EXPECT_EQ(bars[0].day, yesterday);
}

TEST_F(CheckedAreas, UnassignedCustomersAreLoadedWhenTicked)
{
    const QString view = session::customerView(dm());
    ASSERT_TRUE(load(checkedAreasSql(view, {1}, {})));
    EXPECT_EQ(column(u"charge_id"_s), (QStringList{u"L-1"_s, u"L-2"_s, u"L-3"_s}));
    // "未分小区" alone: its accounts, not its free meter.
    ASSERT_TRUE(load(checkedAreasSql(view, {}, {}, true)));
    EXPECT_EQ(column(u"charge_id"_s), (QStringList{u"L-4"_s}));
    ASSERT_TRUE(load(checkedAreasSql(view, {1}, {}, true)));
    EXPECT_EQ(model.rowCount(), 4);
    // Tons for a company that counts in tons.
    EXPECT_EQ(column(u"ton"_s).first(), u"1234.56"_s);
}
