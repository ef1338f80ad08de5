/*
 * Converts the system clock into the reference-date count and renders a date as UTC or local ISO
 * 8601 text.
 */
#include "base/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantorel {

Date Date::fromSystemClock(std::chrono::system_clock::time_point point)
{
    const auto sinceEpoch = std::chrono::duration<double>(point.time_since_epoch());
    return fromUnixSeconds(sinceEpoch.count());
}

std::string Date::iso8601() const
{
    // floor rather than truncation keeps a time inside its own second: Unix time -0.5 becomes -1,
    // not 0.
    const auto unix = static_cast<std::time_t>(std::floor(unixSeconds()));
    std::tm parts{};
    gmtime_r(&unix, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string Date::iso8601LocalWithMilliseconds() const
{
    const double unixTime = unixSeconds();
    const double whole = std::floor(unixTime);
    auto millis = static_cast<int>(std::lround((unixTime - whole) * 1000.0));
    auto seconds = static_cast<std::time_t>(whole);
    // Rounding can reach the next second: a fraction of .9996 rounds to 1000 ms, so the stamp
    // shows .000 of the following second.
    if (millis == 1000) {
        millis = 0;
        ++seconds;
    }
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &parts);
    // tm_gmtoff is the offset east of UTC in seconds: -5400 gives -90 minutes and prints as
    // -01:30.
    const long offsetMinutes = parts.tm_gmtoff / 60;
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", stamp, millis, sign, absMinutes / 60, absMinutes % 60);
    return text;
}

}  // namespace vantorel
