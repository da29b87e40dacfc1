#pragma once
// The small daily fixture of the record and statistics tests: customers of
// one accepted area with a rate of 100 units a ton and daily rows over one
// week, 2031-03-01 to 2031-03-07, plus rows on the day after it that no
// search over the week may count. Each meter is there to show one rule; a
// suite adds it to its company with dailyFixtureSql() and finds customer n
// (1-based position in kDailyMeters) as id kFirstId + n, meter base + n.
//
// To extend it (the statistics tests do), append meters to kDailyMeters:
// existing ids and the expectations written against them stay as they are.
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace recordsfixture {

inline const QDate kWeekStart(2031, 3, 1);
inline const QDate kWeekEnd(2031, 3, 7);
inline constexpr int kFirstId = 100;
inline constexpr int kRate = 100;
inline constexpr qint64 kLastTon = 100000; // every customer's last reading

struct DailyMeter
{
    const char16_t* name;   // customer name; also the payment number after "D-"
    std::array<int, 7> use; // units used on each day of the week; -1: no row that day
    int dayAfter = 0;       // units used on 2031-03-08
    int valve = 0;          // switch_status
    int flowLimit = 0;      // flowlimitalarm (tons a day)
    bool account = true;    // has a payment number
    int readingDrop = 0;    // > 0: the meter's reading is this much below the last one
    QDate reportedOn = kWeekEnd; // day of the meter's latest report (12:00)
};

// clang-format off
inline const DailyMeter kDailyMeters[] = {
    {u"未用",     {0, 0, 0, 0, 0, 0, 0},               500},
    {u"开阀未用", {0, 0, 0, 0, 0, 0, 0},               300, 2},
    {u"均超",     {250, 250, 250, 250, 250, 250, 250}, 0},
    {u"恰好",     {200, 200, 200, 200, 200, 200, 200}, 0},
    {u"未超",     {190, 190, 190, 190, 190, 190, 190}, 5000},
    {u"缺一天",   {300, 300, 300, -1, 300, 300, 300},  0},
    {u"限流",     {300, 300, 300, 300, 300, 300, 300}, 0, 0, 5},
    {u"不均",     {300, 300, 300, 1000, 300, 300, 300}, 0},
    {u"读数下降", {100, 100, 100, 100, 100, 100, 100}, 0, 2, 0, true, 40, QDate(2031, 3, 5)},
    {u"周后下降", {100, 100, 100, 100, 100, 100, 100}, 0, 2, 0, true, 40, QDate(2031, 3, 8)},
    {u"无户",     {0, 0, 0, 0, 0, 0, 0},               0, 0, 0, false},
};
// clang-format on

inline qint64 meterOf(quint64 base, int n)
{
    return qint64(base) + n;
}

// The area, customers, devices and daily rows of the fixture, as root in the
// company schema (`companyId` owns the devices in tarn).
inline QString dailyFixtureSql(quint64 base, int companyId)
{
    QString s = QStringLiteral("insert into building(id,name,is_check) values (1,'日表小区',1);");
    int n = 0;
    for (const DailyMeter& m : kDailyMeters) {
        ++n;
        const QString name = QString::fromUtf16(m.name);
        const qint64 mac = meterOf(base, n);
        s += QStringLiteral("insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,rate,"
                            "last_ton,flowlimitalarm) values (%1,'%2',%3,hex(%3),'%4',1,%5,%6,%7);")
                 .arg(kFirstId + n)
                 .arg(m.account ? QStringLiteral("D-") + name : QString())
                 .arg(mac)
                 .arg(name)
                 .arg(kRate)
                 .arg(kLastTon)
                 .arg(m.flowLimit);
        const qint64 ton = m.readingDrop > 0 ? kLastTon - m.readingDrop : kLastTon + 500;
        s += QStringLiteral("insert into tarn.watermeter_info(mac_addr,company_id,ton,switch_status,node_updatetime)"
                            " values (%1,%2,%3,%4,'%5 12:00:00');")
                 .arg(mac)
                 .arg(companyId)
                 .arg(ton)
                 .arg(m.valve)
                 .arg(m.reportedOn.toString(Qt::ISODate));
        qint64 reading = 50000;
        for (int day = 0; day < 8; ++day) {
            const int use = day < 7 ? m.use[size_t(day)] : m.dayAfter;
            if (use < 0) continue;
            s += QStringLiteral("insert into tarn.meter_daylog(meter_macaddr,usedate,ifstop,startton,endton,company_id)"
                                " values (%1,'%2',0,%3,%4,%5);")
                     .arg(mac)
                     .arg(kWeekStart.addDays(day).toString(Qt::ISODate))
                     .arg(reading)
                     .arg(reading + use)
                     .arg(companyId);
            reading += use;
        }
    }
    return s;
}

// Removes the fixture's rows from the shared schema.
inline QString dailyFixtureCleanupSql(quint64 base)
{
    const qint64 first = meterOf(base, 1);
    const qint64 last = meterOf(base, int(std::size(kDailyMeters)));
    return QStringLiteral("delete from tarn.meter_daylog where meter_macaddr between %1 and %2;"
                          "delete from tarn.watermeter_info where mac_addr between %1 and %2;")
        .arg(first)
        .arg(last);
}

} // namespace recordsfixture
