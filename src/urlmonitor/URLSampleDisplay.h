#pragma once

// The texts a URL Monitor shows for its test samples: one sample's styled display text (the
// activity log's entry, and what a click on the response graph shows), with the time, speed and
// jitter texts it is made of. Pure functions of the samples and the options.

#include <cstddef>
#include <string>
#include <string_view>

#include "plist/Value.h"
#include "urlmonitor/URLMonitorText.h"

namespace vantorel {

// A time as text: "0 s " for 0; otherwise "%.1f %@" in the first of "s ", "ms", "µs", "ns",
// "ps", "fs" in which the value is at least 1 in magnitude, else in "fs".
std::string stringFromTimeInterval(double seconds);

// `count` blanks; none for a count below 1.
std::string stringWithSpaces(int count);

// Widths the display text pads its times to, so that the values of one sample line up.
inline constexpr int kHTTPTimeFieldWidth = 6;
inline constexpr int kPingTimeFieldWidth = 9;

// Length of a text as the padding counts it: in UTF-16 code units. The column widths were laid
// out by a platform whose strings count UTF-16 units, where "µ" is one, not the two bytes it takes
// in UTF-8; counting bytes would pull every microsecond value one column to the left.
std::size_t displayLength(std::string_view utf8);

// Blanks to `fieldWidth` less the time text's length (none when that is negative), then the text.
std::string paddedTimeString(double seconds, int fieldWidth);

// Samples the display text considers for a ping sample's jitter.
inline constexpr std::size_t kJitterSampleWindow = 10;

// Mean change of the round-trip time between successive successful samples, in seconds, walking
// from `forSample` back to `forSample - numSamples` (both included, not below 0). A change from a
// round trip of exactly 0 is not counted. 0 for index 0, an index past the list, or nothing counted.
double calculateJitterFromPingRTTs(const pl::Array& samples, std::size_t numSamples, std::size_t forSample);

// A data rate as shown: the value in its unit and the unit's abbreviation ("Kbps" ... "Ybps").
struct SampleSpeed {
    double value = 0;
    std::string_view unit;
};
SampleSpeed sampleSpeed(double bytes, double dataSeconds);

struct SampleDisplayOptions {
    bool use12HourTimeFormat = true;
    bool displayHeaderInfo = false;  // HTTP successes show the URL as requested, with its token
};

// The styled text of sample `index` of `samples` (empty when there is no such dictionary).
URLMonitorStyledText generateDisplayAttriStringForSampleIndex(const pl::Array& samples, std::size_t index,
                                                              const SampleDisplayOptions& options);

}  // namespace vantorel
