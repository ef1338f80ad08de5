/*
 * Formats the two local-time lines of a graph's date stamp from a Date, using the local-time
 * helpers for the hour, weekday, day period and month.
 */
#include "traffic/GraphTimeLabels.h"

#include <cstdio>

#include "base/LocalTime.h"

namespace vantorel {

std::string graphClockLine(Date date, bool use12HourTimeFormat)
{
    const std::tm fields = localCalendarFields(date);
    char clock[32];
    // %02d pads the minutes, so 6:05 is not shown as 6:5.
    std::snprintf(clock, sizeof clock, " %d:%02d ", displayHour(fields, use12HourTimeFormat), fields.tm_min);
    return " " + weekdayAbbreviation(fields) + clock + dayPeriod(fields);
}

std::string graphDayLine(Date date)
{
    const std::tm fields = localCalendarFields(date);
    char day[16];
    // %02d pads the day, so day 9 shows as 09.
    std::snprintf(day, sizeof day, " %02d", fields.tm_mday);
    return " " + standaloneMonthAbbreviation(fields) + day;
}

}  // namespace vantorel
