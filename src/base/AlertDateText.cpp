/*
 * Formats an outage's local date and clock time for alert messages, with names from the locale
 * helpers and numbers from the calendar fields.
 */
#include "base/AlertDateText.h"

#include <cstdio>

#include "base/LocalTime.h"

namespace vantorel {

std::string alertDateText(Date date)
{
    const std::tm local = localCalendarFields(date);
    // tm_year counts from 1900, so 126 gives 2026.
    return weekdayAbbreviation(local) + ", " + monthAbbreviation(local) + " " + std::to_string(local.tm_mday) + ", " +
           std::to_string(local.tm_year + 1900);
}

std::string alertTimeText(Date date, bool use12Hour)
{
    const std::tm local = localCalendarFields(date);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%d:%02d", displayHour(local, use12Hour), local.tm_min);
    return clock + dayPeriod(local);
}

}  // namespace vantorel
