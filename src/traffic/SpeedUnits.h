#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// Speeds are bytes per second, shown in bits per second with metric prefixes: unit index i stands
// for 1000^(i+1) bits per second (0 is kilobits).
inline constexpr int kSpeedUnitCount = 8;

// The unit tables, by unit index.
inline constexpr std::array<std::string_view, kSpeedUnitCount> speedScaleNameLookup = {"Kilo", "Mega", "Giga", "Tera",
                                                                                       "Peta", "Exa",  "Zeta", "Yotta"};
inline constexpr std::array<std::string_view, kSpeedUnitCount> speedScaleAbbrevLookup = {
    "Kbps", "Mbps", "Gbps", "Tbps", "Pbps", "Ebps", "Zbps", "Ybps"};
inline constexpr std::array<std::string_view, kSpeedUnitCount> speedScaleShortLookup = {"Kb", "Mb", "Gb", "Tb",
                                                                                        "Pb", "Eb", "Zb", "Yb"};
inline constexpr std::array<std::string_view, kSpeedUnitCount> speedBytesScaleShortLookup = {"KB", "MB", "GB", "TB",
                                                                                             "PB", "EB", "ZB", "YB"};

// 1000^(index+1).
inline constexpr std::array<double, kSpeedUnitCount> kUnitDivisors = {1e3, 1e6, 1e9, 1e12, 1e15, 1e18, 1e21, 1e24};

// The scale floor of the graphs: the single-precision 1.2 widened to double.
inline constexpr double kMinimumGraphScale = static_cast<double>(1.2f);

// Unit index for a rate: divide the bits by 1000 while above 1,000,000. Capped at the last unit
// of the tables (an infinite rate would otherwise never leave the loop).
std::int32_t metricBitPerSecondIndexForMagnitudeOfBytes(double bytesPerSecond);

// The rate in its unit: bytes / 1000^(index+1) x 8.
inline double valueInUnit(double bytesPerSecond, std::int32_t unitIndex)
{
    return bytesPerSecond / kUnitDivisors[static_cast<std::size_t>(unitIndex)] * 8.0;
}

// The rate in its own unit, replaced by the 1.2 floor when not above 1.0.
double flooredValueInUnit(double bytesPerSecond, std::int32_t unitIndex);

// "%.01f %@" with the value and its unit abbreviation, such as "10.0 Mbps".
std::string speedString(double bytesPerSecond);

}  // namespace vantorel
