/*
 * Turns preference pop-up tags into sampling intervals, router discovery intervals and days of
 * history, and sizes the sample file from a sample count.
 */
#include "app/PreferenceTables.h"

#include <sstream>

namespace vantorel {

std::optional<double> samplingIntervalForTag(std::int64_t tag)
{
    static constexpr double kIntervals[] = {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 10.0};
    // Tags start at 1, so tag 1 reads index 0 and tag 8 reads the last entry.
    if (tag < 1 || tag > 8) return std::nullopt;
    return kIntervals[tag - 1];
}

std::optional<double> routerDiscoveryIntervalForTag(std::int64_t tag)
{
    static constexpr double kIntervals[] = {30, 60, 120, 180, 240, 300, 600, 10};
    if (tag < 1 || tag > 8) return std::nullopt;
    return kIntervals[tag - 1];
}

double historyDaysForTag(std::int64_t tag)
{
    static constexpr double kDays[] = {1, 7, 30, 90, 180, 360, 540, 720};
    return (tag >= 0 && tag <= 7) ? kDays[tag] : 540.0;
}

std::int64_t historyCapacity(double samplingInterval, std::int64_t tag)
{
    const double samplesPerHour = 3600.0 / samplingInterval;
    // Tag 1 (7 days) at a 1 s interval gives 3600 x 24 x 7 = 604800 samples.
    return static_cast<std::int64_t>(samplesPerHour * 24.0 * historyDaysForTag(tag));
}

std::string sampleFileSizeLabel(std::int64_t maxHistoryGraphSamples, std::int64_t interfacesToSave,
                                const std::locale& locale)
{
    const std::int64_t bytes = maxHistoryGraphSamples * interfacesToSave * 48;
    // Integer division truncates: 30000 samples x 3 interfaces x 48 = 4320000 bytes gives "4 MB".
    const std::int64_t megabytes = bytes / 1'000'000;
    std::ostringstream text;
    text.imbue(locale);
    text << megabytes << " MB";
    return text.str();
}

}  // namespace vantorel
