/*
 * Checks the unit helpers: metricBitPerSecondIndexForMagnitudeOfBytes picks a unit from a byte
 * rate, valueInUnit converts into it, flooredValueInUnit gives the graph-scale floor, and
 * speedString and the lookup tables give the text.
 */
#include "traffic/SpeedUnits.h"

#include <gtest/gtest.h>
#include <limits>

namespace vantorel {
namespace {

TEST(SpeedUnitsTest, UnitIndexAndValueAtTheBoundaries)
{
    struct Case {
        double bytesPerSecond;
        std::int32_t index;
        double value;
    };
    // Each byte rate is multiplied by 8. For example, 125,001 B/s is 1,000,008 bits, or 1.000008
    // in unit 1, and 1.25e24 B/s is 1e25 bits, or 10 in the last unit, 7.
    const Case cases[] = {
        {0.0, 0, 0.0},           {100.0, 0, 0.8},          {125000.0, 0, 1000.0},  // exactly 1,000,000 bits stays in
                                                                                   // kilobits
        {125001.0, 1, 1.000008}, {125000000.0, 1, 1000.0}, {125000001.0, 2, 1.000000008}, {1.25e24, 7, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        const std::int32_t index = metricBitPerSecondIndexForMagnitudeOfBytes(c.bytesPerSecond);
        EXPECT_EQ(index, c.index);
        // The tolerance is relative, so the 10.0 case allows 1e-11.
        EXPECT_NEAR(valueInUnit(c.bytesPerSecond, index), c.value, 1e-12 * std::max(1.0, c.value));
    }
}

TEST(SpeedUnitsTest, IndexStaysInsideTheTablesForHugeAndInfiniteRates)
{
    // Rates beyond the last unit, infinity included, stay at index 7.
    EXPECT_EQ(metricBitPerSecondIndexForMagnitudeOfBytes(1e40), 7);
    EXPECT_EQ(metricBitPerSecondIndexForMagnitudeOfBytes(std::numeric_limits<double>::infinity()), 7);
}

TEST(SpeedUnitsTest, GraphScaleFloorIsTheWidenedSinglePrecisionValue)
{
    // The floor is compared exactly because it is the single-precision 1.2 widened to double,
    // which differs from the double 1.2.
    EXPECT_EQ(flooredValueInUnit(100.0, 0), 1.2000000476837158);  // 0.8 kilobits
    EXPECT_EQ(flooredValueInUnit(125.0, 0), 1.2000000476837158);  // exactly 1.0 is not above 1.0
    EXPECT_DOUBLE_EQ(flooredValueInUnit(250.0, 0), 2.0);
}

TEST(SpeedUnitsTest, SpeedStringAndTables)
{
    // 1,250,000 B/s is 10,000,000 bits.
    EXPECT_EQ(speedString(1250000.0), "10.0 Mbps");
    EXPECT_EQ(speedString(0.0), "0.0 Kbps");
    EXPECT_EQ(speedScaleNameLookup[5], "Exa");
    EXPECT_EQ(speedScaleAbbrevLookup[7], "Ybps");
    EXPECT_EQ(speedScaleShortLookup[2], "Gb");
    EXPECT_EQ(speedBytesScaleShortLookup[0], "KB");
}

}  // namespace
}  // namespace vantorel
