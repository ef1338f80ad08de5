#pragma once

#include <string>

#include "base/Date.h"

namespace vantorel {

// The two lines of a date stamp under a traffic or response graph, local time: the weekday and
// clock (" Sun 6:13 PM", or with the 24-hour hour " Sun 18:13 PM"; the day period stays) and the
// month and day (" May 09").
std::string graphClockLine(Date date, bool use12HourTimeFormat);
std::string graphDayLine(Date date);

}  // namespace vantorel
