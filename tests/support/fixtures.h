#pragma once
// Data the database and window tests share: price groups and accounts, as SQL
// for Company::exec.
#include "support/company.h"

#include <QString>

namespace testsupport {

// Price groups: 1 "居民" (the default group) with a three-step scheme
// (10 t at 250 fen, 20 t at 300 fen, then 500 fen; step-5 rate 80) valid
// 2020..2099; 2 a group without any scheme; 3 a group whose only scheme is a
// free open step.
inline QString priceGroupsSql()
{
    return QStringLiteral(
        "insert into paymentgroups(id,name,in_using,settle_period) values"
        " (1,'居民',1,1),(2,'无方案',0,0),(3,'免费',0,0);"
        "insert into payments(id,groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,"
        "rate_step3,rate_step5,startdate,enddate,in_using) values"
        " (1,1,'居民',3,10,250,20,300,500,80,'2020-01-01','2099-12-31 23:59:59',1),"
        " (2,3,'免费',1,0,0,0,0,0,0,'2020-01-01','2099-12-31',1);");
}

// Customers first..last as accounts "T<id>" bound to price group `group`
// (0 = "缺省"), with meter address addressBase + id and the given balance.
inline QString customersSql(quint64 addressBase, int first, int last, const QString& balance = QStringLiteral("0"),
                            int group = 1)
{
    QString s = QStringLiteral("insert into customer(id,charge_id,watermeter_mac,watermeter_logic,"
                               "payments_id,save_money,sumcharge) values ");
    for (int id = first; id <= last; ++id) {
        if (id > first) s += u',';
        const quint64 mac = addressBase + quint64(id);
        s += QStringLiteral("(%1,'T%1',%2,'%3',%4,%5,0)")
                 .arg(id)
                 .arg(mac)
                 .arg(QString::number(mac, 16).toUpper())
                 .arg(group)
                 .arg(balance);
    }
    return s + u';';
}

// The same with the company's meter addresses.
inline QString customersSql(const Company& company, int first, int last, const QString& balance = QStringLiteral("0"),
                            int group = 1)
{
    return customersSql(company.meterAddress(0), first, last, balance, group);
}

} // namespace testsupport
