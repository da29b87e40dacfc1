#pragma once
// The dBase III settlement file of the external reading system: its header
// and field descriptors come from the installation's template
// "CHAOBIAO.bak" (sfrq C10, sbbh C10, byds N14.2, cbrq D8, cbbz N4; records
// of 47 bytes), the records are written here in the GBK code page.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace exchange::dbase {

inline constexpr int kBalanceRecordLength = 47;

// Our own template, the one scripts/run installs: a header for 0 records,
// the five field descriptors, the header terminator and the end-of-file mark.
QByteArray balanceTemplate();

// The template's bytes when they are a dBase III header of 47-byte records
// whose whole header is present; else nullopt ("结算模板文件不正确！").
std::optional<QByteArray> checkBalanceTemplate(const QByteArray& bytes);
QString badTemplateMessage();

struct BalanceRow
{
    QString chargeId;
    QString reading;  // decimal text of the settlement reading; empty: not settled
    QDate settledOn;  // invalid: not settled
};

// One 47-byte record of `period` ("yyyy年MM月" is written). `cut` is set when
// the payment number was longer than its 10 bytes (cut on a character boundary).
QByteArray balanceRecord(const QDate& period, const BalanceRow& row, bool* cut = nullptr);

// The whole file: the template with its first 8 bytes rewritten (3, the
// date of `periodDate`, the record count), the records over its end mark,
// then one 0x1A. `cut` counts payment numbers that were cut.
QByteArray balanceFile(const QByteArray& checkedTemplate, const QDate& periodDate, const QList<BalanceRow>& rows,
                       int* cut = nullptr);

} // namespace exchange::dbase
