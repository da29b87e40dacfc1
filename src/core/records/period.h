#pragma once
// Periods of whole days as the record and statistics windows pick them, and
// how they enter SQL. Dates are always written as ISO text: a workstation's
// own date format is misread by the server.
//
// A date-and-time column takes a period as "column >= start 00:00:00 and
// column < the midnight after the end", which holds the whole end day and
// nothing of the next. A date column takes it as "column between start and
// end": adding a day there would take in the day after the end.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace records {

struct DayPeriod
{
    QDate start;
    QDate end;

    // Whole days from start to end (0 for one day; negative when start is after end).
    int daysBetween() const { return int(start.daysTo(end)); }
    bool operator==(const DayPeriod&) const = default;
};

// "yyyy-MM-dd" and "yyyy-MM-dd hh:mm:ss".
QString isoDate(const QDate& day);
QString isoDateTime(const QDateTime& t);
// The day's midnight as "yyyy-MM-dd 00:00:00".
QString dayStart(const QDate& day);

// " column >= 'start 00:00:00' and column < 'end+1 00:00:00'" (leading blank;
// `column` is the program's own text).
QString dateTimeRange(QStringView column, const DayPeriod& period);
// " column between 'start' and 'end'".
QString dateRange(QStringView column, const DayPeriod& period);

// Default periods of the windows, from the day they are shown.
DayPeriod lastWeekToTomorrow(const QDate& today); // today − 7 days … today + 1 day
DayPeriod todayToTomorrow(const QDate& today);    // today … today + 1 day
DayPeriod yearStartToTomorrow(const QDate& today); // 1 January … today + 1 day
DayPeriod monthStartToTomorrow(const QDate& today); // first day of the month … today + 1 day

} // namespace records
