#pragma once

#include <cstdint>
#include <locale>
#include <optional>
#include <string>

namespace vantorel {

// Sampling interval in seconds for pop-up tags 1 to 8; none for any other tag.
std::optional<double> samplingIntervalForTag(std::int64_t tag);
// Router discovery interval in seconds for tags 1 to 8 (8 is the shortest); none otherwise.
std::optional<double> routerDiscoveryIntervalForTag(std::int64_t tag);
// Days of kept history for a history-length tag; unknown tags keep 540 days.
double historyDaysForTag(std::int64_t tag);
// Samples per interface and direction: 3600 / interval x 24 x days, truncated.
std::int64_t historyCapacity(double samplingInterval, std::int64_t tag);

// "186 MB": samples x interfaces x 48 bytes, in whole megabytes, grouped as `locale` groups digits.
std::string sampleFileSizeLabel(std::int64_t maxHistoryGraphSamples, std::int64_t interfacesToSave,
                                const std::locale& locale);

}  // namespace vantorel
