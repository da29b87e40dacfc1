#pragma once
// A company schema with a small price and customer fixture for the billing
// database tests, and root helpers to read it back.
#include "db/connection.h"
#include "shell/dmtwo.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace billingtest {

// Price groups: 1 "居民" (the default group) with a three-step scheme
// (10 t at 250 fen, 20 t at 300 fen, then 500 fen; step-5 rate 80) valid
// 2020..2099; 2 a group without any scheme; 3 a group whose only scheme is a
// free open step.
inline QString priceFixtureSql()
{
    return QStringLiteral(
        "insert into paymentgroups(id,name,in_using,settle_period) values"
        " (1,'居民',1,1),(2,'无方案',0,0),(3,'免费',0,0);"
        "insert into payments(id,groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,"
        "rate_step3,rate_step5,startdate,enddate,in_using) values"
        " (1,1,'居民',3,10,250,20,300,500,80,'2020-01-01','2099-12-31 23:59:59',1),"
        " (2,3,'免费',1,0,0,0,0,0,0,'2020-01-01','2099-12-31',1);");
}

// Customers first..last as accounts "T<id>" bound to `group`, with meter
// address 0x53010000 + id (apart from other tests' devices in the shared
// tables) and the given balance.
inline QString customersSql(int first, int last, const QString& balance = QStringLiteral("0"),
                            int group = 1)
{
    QString s = QStringLiteral("insert into customer(id,charge_id,watermeter_mac,watermeter_logic,"
                               "payments_id,save_money,sumcharge) values ");
    for (int id = first; id <= last; ++id) {
        if (id > first) s += u',';
        const quint64 mac = 0x53010000ULL + quint64(id);
        s += QStringLiteral("(%1,'T%1',%2,'%3',%4,%5,0)")
                 .arg(id)
                 .arg(mac)
                 .arg(QString::number(mac, 16).toUpper())
                 .arg(group)
                 .arg(balance);
    }
    return s + u';';
}

// Root connection to a company schema, for reading results back.
class RootDb
{
public:
    explicit RootDb(const QString& schema, const db::ConnParams& params = testdb::rootParams())
    {
        db::ConnParams p = params;
        p.database = schema;
        m_ok = m_c.open(p);
        testdb::allowScripts(m_c);
    }
    bool ok() const { return m_ok; }
    bool exec(const QString& text)
    {
        const bool ok = m_c.exec(text) == db::Status::Ok;
        if (!ok) ADD_FAILURE() << m_c.lastError().toStdString() << "\n" << text.toStdString();
        return ok;
    }
    // First cell of the first row as text; "<none>" for no row, "<error>" on failure.
    QString scalar(const QString& text)
    {
        db::ResultSet rs;
        if (m_c.exec(text, &rs) != db::Status::Ok) {
            ADD_FAILURE() << m_c.lastError().toStdString() << "\n" << text.toStdString();
            return QStringLiteral("<error>");
        }
        if (rs.rowCount() < 1) return QStringLiteral("<none>");
        return rs.isNull(0, 0) ? QStringLiteral("NULL") : rs.text(0, 0);
    }
    db::ResultSet rows(const QString& text)
    {
        db::ResultSet rs;
        if (m_c.exec(text, &rs) != db::Status::Ok) ADD_FAILURE() << m_c.lastError().toStdString();
        return rs;
    }

private:
    db::Connection m_c;
    bool m_ok = false;
};

} // namespace billingtest
