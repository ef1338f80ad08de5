#pragma once

#include "base/Date.h"

#include <ctime>

namespace vantorel {

// Calendar fields of a date in the local time zone (all zero when the date is out of range).
std::tm localCalendarFields(Date date);

// English abbreviations, the forms every log and message of this program shows.
const char* monthAbbreviation(const std::tm& fields);    // "Jan" .. "Dec"
const char* weekdayAbbreviation(const std::tm& fields);  // "Sun" .. "Sat"

// The hour on a 12-hour clock (12, 1, ..., 11) or as it is, and the day period "AM" or "PM".
int displayHour(const std::tm& fields, bool use12Hour);
const char* dayPeriod(const std::tm& fields);

}  // namespace vantorel
