#pragma once
// How list cells read and write their texts: database dates in the list's
// format, readings in tons or litres at each meter's rate, and the numbers a
// cell holds. Pure functions, safe on any thread; the row converter and the
// model's sorting share them so a cell sorts by what it shows.
#include "shell/columns.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace shell {

// How reading columns (meter units) are shown.
enum class UnitDisplay : quint8 {
    AsStored, // the field's text as the database gives it
    Tons,     // value / rate, with as many decimals as the rate needs
    Litres,   // value * 1000 / rate, whole litres (companies with unit mode 3)
    // The field already holds tons as a decimal text (the customer views and
    // the daily table divide by the rate): shown as whole litres, tons * 1000,
    // so that the cells add up to the list's litre summary.
    LitresOfTons,
};

// Formats one reading given in meter units (a rate of 0 or less counts as 100).
QString formatReading(qint64 value, qint64 rate, UnitDisplay units);
// A decimal ton text as whole litres (rounded half away from zero); false
// for a text that is no decimal number.
bool tonsToLitres(QStringView tons, qint64* litres);
// "YYYY-MM-DD[ hh:mm:ss]" database text in the list's format for a date (9) or
// date-and-time (11) column; empty for NULL and zero dates; other texts unchanged.
QString formatDbDate(QStringView text, FieldType type);

// A cell's text without surrounding blanks (no copy when there are none).
QStringView trimCell(QStringView t);

// Whole number of a cell text: decimals are rounded half away from zero, and
// 64-bit addresses above the signed range keep their bits. False for a text
// that is no number.
bool parseCellInt(QStringView t, qint64* v);
// Number of a cell text, for sorting only (a sort key may be inexact).
bool parseCellReal(QStringView t, double* v);

// A database date or date-and-time, as its fields (no time zone involved).
struct DbDateTime
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool hasTime = false;
    bool isZero() const { return y == 0 && mo == 0 && d == 0; }
};
// "YYYY-MM-DD" optionally followed by " hh:mm[:ss[.ffffff]]".
bool parseDbDateTime(QStringView t, DbDateTime* out);
// Appends the date (and for date-and-time columns the time) in the list's format.
void appendDbDate(QString& out, const DbDateTime& t, FieldType type);
// Seconds since 1970-01-01 00:00 of a wall-clock time (both sides of a
// comparison are times of the same place, so no zone is applied).
qint64 wallSeconds(const DbDateTime& t);
qint64 wallSeconds(const QDateTime& dt);

// "yyyy-MM-dd hh:mm:ss" as the number yyyyMMddhhmmss for sorting; -1 for an
// empty cell; a date alone sorts as its midnight.
qint64 dateSortKey(QStringView t);

} // namespace shell
