#include "base/LocalTime.h"

#include <cmath>

namespace vantorel {

std::tm localCalendarFields(Date date)
{
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm fields{};
    if (!localtime_r(&seconds, &fields)) return std::tm{};
    return fields;
}

const char* monthAbbreviation(const std::tm& fields)
{
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return kMonths[(fields.tm_mon % 12 + 12) % 12];
}

const char* weekdayAbbreviation(const std::tm& fields)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return kDays[(fields.tm_wday % 7 + 7) % 7];
}

int displayHour(const std::tm& fields, bool use12Hour)
{
    if (!use12Hour) return fields.tm_hour;
    const int hour = fields.tm_hour % 12;
    return hour == 0 ? 12 : hour;
}

const char* dayPeriod(const std::tm& fields) { return fields.tm_hour < 12 ? "AM" : "PM"; }

}  // namespace vantorel
