#pragma once

#include <ctime>
#include <string>

#include "base/Date.h"

namespace vantorel {

// Calendar fields of a date in the local time zone (all zero when the date is out of range).
std::tm localCalendarFields(Date date);

// Names in the language of the LC_TIME category, resolved as the C library does (LC_ALL, then
// LC_TIME, then LANG), read afresh at every call. English ("Jan", "Sun", "AM") when none of them
// is set, when the named locale is not installed, and for any name the locale leaves empty (many
// have no day periods) or gives in a character set other than UTF-8.
std::string monthAbbreviation(const std::tm& fields);  // as within a date: "Jan" .. "Dec"
std::string standaloneMonthAbbreviation(const std::tm& fields);  // on its own, before the day
std::string weekdayAbbreviation(const std::tm& fields);  // "Sun" .. "Sat"
std::string dayPeriod(const std::tm& fields);  // "AM" or "PM"

// The hour on a 12-hour clock (12, 1, ..., 11) or as it is.
int displayHour(const std::tm& fields, bool use12Hour);

// The short stamp of the monitor logs, local time: "LLL dd h:mm:ss a " ("May 09 6:13:20 AM "), or
// with the 24-hour H ("May 09 18:13:20 PM "; the day period stays).
std::string logDateStamp(Date date, bool use12Hour);

}  // namespace vantorel
