/*
 * Turns the integer tags stored by the monitor's pop-up menus into seconds, test durations and
 * graph-type flags. Each function maps an unknown tag to a fixed fallback instead of failing.
 */
#include "urlmonitor/URLMonitorTags.h"

#include <array>

namespace vantorel {

double testIntervalForTag(std::int64_t tag)
{
    if (tag == 101) return 10.0;
    if (tag == 102) return 30.0;
    // Any tag other than the two seconds choices counts minutes, so the default tag 5 gives 300 s.
    return static_cast<double>(tag) * 60.0;
}

double retryIntervalForTag(std::int64_t tag)
{
    constexpr std::array<double, 9> kSeconds{5, 10, 20, 30, 45, 60, 120, 180, 300};
    // Tags index from 0, so the default tag 1 gives 10 s, the same value as the fallback.
    if (tag < 0 || tag >= static_cast<std::int64_t>(kSeconds.size())) return 10.0;
    return kSeconds[static_cast<std::size_t>(tag)];
}

double timeOutForTag(std::int64_t tag)
{
    constexpr std::array<double, 8> kSeconds{10, 20, 30, 45, 60, 120, 180, 300};
    // Tags count from 1: tag 3 reads kSeconds[2], which is 30 s and matches the fallback.
    if (tag < 1 || tag > static_cast<std::int64_t>(kSeconds.size())) return kDefaultTimeOutSeconds;
    return kSeconds[static_cast<std::size_t>(tag - 1)];
}

TestDuration testDurationForTag(std::int64_t tag)
{
    constexpr double kDay = 86'400.0;
    switch (tag) {
    case 1: return {3'600.0, false};
    case 2: return {21'600.0, false};
    case 3: return {43'200.0, false};
    case 4: return {kDay, false};
    case 5: return {3 * kDay, false};
    case 6: return {7 * kDay, false};
    case 7: return {30 * kDay, false};
    case 8:
    case 9: return {61 * kDay, false};
    case 10: return {91 * kDay, false};
    case 11: return {183 * kDay, false};
    case 12: return {365 * kDay, false};
    case kGoForeverDurationTag: return {kDefaultTestDurationSeconds, true};
    default: return {kDefaultTestDurationSeconds, false};
    }
}

GraphType graphTypeForTag(std::int64_t tag)
{
    const bool responseTime = tag == 3 || tag == 4;
    // Tag 4 gives {false, true} and tag 2 gives {true, true}. An unknown tag such as 0 reads as
    // linear speed, {true, false}.
    return {!responseTime, tag == 2 || tag == 4};
}

}  // namespace vantorel
