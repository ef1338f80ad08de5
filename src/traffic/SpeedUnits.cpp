/*
 * Picks a metric bit-rate unit for a byte rate, using the header's unit tables and divisors, and
 * floors or formats the value in that unit.
 */
#include "traffic/SpeedUnits.h"

#include <cstdio>

namespace vantorel {

std::int32_t metricBitPerSecondIndexForMagnitudeOfBytes(double bytesPerSecond)
{
    double bits = bytesPerSecond * 8.0;
    std::int32_t index = 0;
    // For example, 2,000,000 B/s is 16,000,000 bits; one division gives 16,000, which is index 1
    // (Mbps), formatted as "16.0 Mbps".
    while (bits > 1000000.0 && index < kSpeedUnitCount - 1) {
        bits = bits / 1000.0;
        ++index;
    }
    return index;
}

double flooredValueInUnit(double bytesPerSecond, std::int32_t unitIndex)
{
    const double value = valueInUnit(bytesPerSecond, unitIndex);
    // A value of 1.0 or below, including zero and NaN, becomes 1.2.
    return value > 1.0 ? value : kMinimumGraphScale;
}

std::string speedString(double bytesPerSecond)
{
    const std::int32_t index = metricBitPerSecondIndexForMagnitudeOfBytes(bytesPerSecond);
    char text[64];
    const std::string_view unit = speedScaleAbbrevLookup[static_cast<std::size_t>(index)];
    std::snprintf(text, sizeof text, "%.01f %.*s", valueInUnit(bytesPerSecond, index), static_cast<int>(unit.size()),
                  unit.data());
    return text;
}

}  // namespace vantorel
