#pragma once
// Shared by the card tests: the meter rows of the fixture's card customers,
// the address text a card carries, and waiting while the writer answers.
#include "support/company.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <functional>

namespace cardtest {

// The shared meter rows of customers first..last of the company (made by
// testsupport::customersSql), assigned to it.
inline QString meterRowsSql(const testsupport::Company& c, int first, int last)
{
    QString rows;
    for (int id = first; id <= last; ++id)
        rows += QStringLiteral("(%1,%2),").arg(c.meterAddress(id)).arg(c.id());
    rows.chop(1);
    return QStringLiteral("insert into tarn.watermeter_info(mac_addr,company_id) values ") + rows;
}

// A meter address as 12 hexadecimal digits.
inline QString hexOf(quint64 mac)
{
    return QString::number(mac, 16).toUpper().rightJustified(12, u'0');
}

// Lets the event loop run until `pred` holds or the time is up, then a
// little longer so that nothing unexpected follows unseen.
inline bool waitFor(const std::function<bool()>& pred, int ms = 4000, int settleMs = 50)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QTest::qWait(5);
    QTest::qWait(settleMs);
    return pred();
}

} // namespace cardtest
