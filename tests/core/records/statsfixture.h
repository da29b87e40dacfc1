#pragma once
// The statistics' fixture: the daily fixture (area 1 "日表小区", eleven meters
// at rate 100) plus a second accepted area and the meters that show each
// statistic's rule. Hand-computed figures over 2031-03-01 … 03-07:
//
//  id  name    area/block      rate  type  daily use (units)                     reports
//  121 千倍甲  2 / 21 "一栋"   1000  0     2000 each day; 02-27 1000; 03-08 9000  03-10
//  122 百倍乙  2 / 21          100   0     150, 150, then NULL start → 300 (3 t)  03-10
//  123 无栋    2 / 0           100   0     100 each day                           never
//  124 无区    -1              1000  0     03-02 5000; 03-03 7000 with ifstop 2   03-10
//  125 零区    0               100   0     03-02 200                              03-10
//  126 总表    2 / 21          100   1     1000 each day but 03-05                03-07
//  127 其他表  2 / 21          100   2     50 each day                            03-10
//
// 126 is the master of 121 and 122 (meter_relate). 121 has rate1 10, so its
// months are scaled by 10/1000.
//
// For the interval inspection, customers without an area with rows in April
// only (no March figure sees them), units a day from 04-01 to 04-08:
//  131 四月停用  100 on 04-01 … 04-04, then 0
//  132 当天用    100 on 04-01 … 04-05, then 0
//  133 一直用    100 every day
//  134 少用      1 on 04-02 … 04-04, then 0
#include "core/records/dailyfixture.h"

#include <vector>

namespace statsfixture {

inline constexpr int kAreaTwo = 2;
inline constexpr int kBlockOne = 21;
inline constexpr int kThousand = 121, kHundred = 122, kNoBlock = 123, kNoArea = 124, kZeroArea = 125,
                     kMaster = 126, kOther = 127;

inline QString statsFixtureSql(quint64 base, int companyId)
{
    QString s = recordsfixture::dailyFixtureSql(base, companyId);
    s += QStringLiteral("insert into building(id,name,is_check) values (2,'统计二区',1);"
                        "insert into house(id,building_id,name) values (21,2,'一栋');");
    struct C
    {
        int id;
        const char16_t* name;
        int area, block, rate, type, rate1;
        const char* reported; // null: no report
    } cs[] = {
        {kThousand, u"千倍甲", 2, 21, 1000, 0, 10, "2031-03-10 08:00:00"},
        {kHundred, u"百倍乙", 2, 21, 100, 0, 1, "2031-03-10 09:00:00"},
        {kNoBlock, u"无栋", 2, 0, 100, 0, 1, nullptr},
        {kNoArea, u"无区", -1, 0, 1000, 0, 1, "2031-03-10 10:00:00"},
        {kZeroArea, u"零区", 0, 0, 100, 0, 1, "2031-03-10 11:00:00"},
        {kMaster, u"总表", 2, 21, 100, 1, 1, "2031-03-07 12:00:00"},
        {kOther, u"其他表", 2, 21, 100, 2, 1, "2031-03-10 12:00:00"},
        {131, u"四月停用", 0, 0, 100, 0, 1, nullptr},
        {132, u"当天用", 0, 0, 100, 0, 1, nullptr},
        {133, u"一直用", 0, 0, 100, 0, 1, nullptr},
        {134, u"少用", 0, 0, 100, 0, 1, nullptr},
    };
    for (const C& c : cs) {
        const qint64 mac = qint64(base) + c.id;
        s += QStringLiteral("insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,"
                            "house_id,rate,metertype,rate1) values (%1,'S-%1',%2,hex(%2),'%3',%4,%5,%6,%7,%8);")
                 .arg(c.id)
                 .arg(mac)
                 .arg(QString::fromUtf16(c.name))
                 .arg(c.area)
                 .arg(c.block)
                 .arg(c.rate)
                 .arg(c.type)
                 .arg(c.rate1);
        if (c.reported)
            s += QStringLiteral("insert into tarn.watermeter_info(mac_addr,company_id,ton,node_updatetime)"
                                " values (%1,%2,0,'%3');")
                     .arg(mac)
                     .arg(companyId)
                     .arg(QLatin1StringView(c.reported));
    }
    // (customer, day, start or -1 for NULL, end, ifstop)
    struct R
    {
        int id;
        const char* day;
        qint64 start, end;
        int ifstop = 0;
    };
    std::vector<R> rows = {
        {kThousand, "2031-02-27", 9000, 10000},
        {kHundred, "2031-03-01", 100, 250},
        {kHundred, "2031-03-02", 250, 400},
        {kHundred, "2031-03-03", -1, 300},
        {kNoArea, "2031-03-02", 0, 5000},
        {kNoArea, "2031-03-03", 5000, 12000, 2},
        {kZeroArea, "2031-03-02", 0, 200},
    };
    static const char* const days[] = {"2031-03-01", "2031-03-02", "2031-03-03", "2031-03-04",
                                        "2031-03-05", "2031-03-06", "2031-03-07"};
    for (int d = 0; d < 7; ++d) {
        rows.push_back({kThousand, days[d], 10000 + 2000 * d, 12000 + 2000 * d});
        rows.push_back({kNoBlock, days[d], 1000 + 100 * d, 1100 + 100 * d});
        if (d != 4) rows.push_back({kMaster, days[d], 5000 + 1000 * d, 6000 + 1000 * d});
        rows.push_back({kOther, days[d], 700 + 50 * d, 750 + 50 * d});
    }
    rows.push_back({kThousand, "2031-03-08", 24000, 33000});
    static const char* const april[] = {"2031-04-01", "2031-04-02", "2031-04-03", "2031-04-04",
                                        "2031-04-05", "2031-04-06", "2031-04-07", "2031-04-08"};
    for (int d = 1; d <= 8; ++d) {
        const char* t = april[d - 1];
        const int base = 1000 * d;
        rows.push_back({131, t, base, base + (d <= 4 ? 100 : 0)});
        rows.push_back({132, t, base, base + (d <= 5 ? 100 : 0)});
        rows.push_back({133, t, base, base + 100});
        rows.push_back({134, t, base, base + (d >= 2 && d <= 4 ? 1 : 0)});
    }
    for (const R& r : rows)
        s += QStringLiteral("insert into tarn.meter_daylog(meter_macaddr,usedate,ifstop,startton,endton,company_id)"
                            " values (%1,'%2',%3,%4,%5,%6);")
                 .arg(qint64(base) + r.id)
                 .arg(QLatin1StringView(r.day))
                 .arg(r.ifstop)
                 .arg(r.start < 0 ? QStringLiteral("NULL") : QString::number(r.start))
                 .arg(r.end)
                 .arg(companyId);
    s += QStringLiteral("insert into meter_relate(summeter_id,sonmeter_id) values (%1,%2),(%1,%3);")
             .arg(kMaster)
             .arg(kThousand)
             .arg(kHundred);
    return s;
}

inline QString statsFixtureCleanupSql(quint64 base)
{
    return recordsfixture::dailyFixtureCleanupSql(base) +
           QStringLiteral("delete from tarn.meter_daylog where meter_macaddr between %1 and %2;"
                          "delete from tarn.watermeter_info where mac_addr between %1 and %2;")
               .arg(qint64(base) + 100)
               .arg(qint64(base) + 199);
}

} // namespace statsfixture
