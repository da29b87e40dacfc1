/*
 * Turns whole-day periods into ISO date text and SQL range conditions, and builds the windows'
 * default periods from a given day. The range builders hand the date texts to sql::format as
 * values for the ? marks, so only the column name is joined into the statement as text.
 */
#include "records/period.h"

#include "db/sql.h"

using namespace Qt::StringLiterals;

namespace records {

QString isoDate(const QDate& day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

QString isoDateTime(const QDateTime& t)
{
    return t.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

QString dayStart(const QDate& day)
{
    return isoDate(day) + u" 00:00:00"_s;
}

QString dateTimeRange(QStringView column, const DayPeriod& period)
{
    const QString c = column.toString();
    // The upper bound is the midnight after `end`, so a row stamped 23:59:59 on the end day is
    // inside and nothing of the following day is.
    return sql::format(QString(u" "_s + c + u" >= ? and "_s + c + u" < ?"_s),
                       {dayStart(period.start), dayStart(period.end.addDays(1))});
}

QString dateRange(QStringView column, const DayPeriod& period)
{
    // Both ends of "between" are inclusive, so start equal to end selects exactly that one day.
    return sql::format(QString(u" "_s + column.toString() + u" between ? and ?"_s),
                       {isoDate(period.start), isoDate(period.end)});
}

DayPeriod lastWeekToTomorrow(const QDate& today)
{
    return {today.addDays(-7), today.addDays(1)};
}

DayPeriod todayToTomorrow(const QDate& today)
{
    return {today, today.addDays(1)};
}

DayPeriod yearStartToTomorrow(const QDate& today)
{
    return {QDate(today.year(), 1, 1), today.addDays(1)};
}

DayPeriod monthStartToTomorrow(const QDate& today)
{
    return {QDate(today.year(), today.month(), 1), today.addDays(1)};
}

} // namespace records
