#pragma once

#include <string>

#include "base/Date.h"

namespace vantorel {

// The date of an outage as alert messages give it: "Sat, Dec 12, 2026". The year is the calendar
// year, so the last days of December never name the next year.
std::string alertDateText(Date date);

// The time as alert messages give it: "3:04PM", or "15:04PM" on the 24-hour clock (the day
// period stays).
std::string alertTimeText(Date date, bool use12Hour);

}  // namespace vantorel
