/*
 * Tests the AddressRecord helpers in connectionTester. They build records from address strings,
 * keep counters from passing the largest int64, and normalise records read from stored values. A
 * record holds the address under "a" and the counters "t", "s" and "f", which the success and
 * failure helpers raise.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

#include "connection/connectionTester.h"

namespace vantorel {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(AddressRecordTest, UrlDictArrayKeepsOrderWithZeroCounters)
{
    const std::vector<std::string> addresses{"b.example", "a.example", ""};
    const AddressList list = connectionTester::urlDictArrayFromURLStringArray(addresses);
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Even the empty address gives a record, and the records keep the input order.
        EXPECT_EQ(list[i], (AddressRecord{{"a", addresses[i]}, {"t", 0}, {"s", 0}, {"f", 0}}));
    }
}

TEST(AddressRecordTest, CountersStopAtTheLargestSignedValue)
{
    AddressRecord record = makeAddressRecord("example.net");
    record["t"] = pl::Value(kMax);
    record["f"] = pl::Value(kMax - 1);
    // "t" is already at the cap and stays there, while "s" still rises from 0 to 1.
    connectionTester::recordSuccessfulTestStats(record);
    EXPECT_EQ(pl::integerMember(record, "t"), kMax);
    EXPECT_EQ(pl::integerMember(record, "s"), 1);
    connectionTester::recordFailedTestStats(record);
    // The first failure takes "f" from kMax - 1 to the cap, and the second leaves it there.
    connectionTester::recordFailedTestStats(record);
    EXPECT_EQ(pl::integerMember(record, "t"), kMax);
    EXPECT_EQ(pl::integerMember(record, "f"), kMax);
    // The updates add no keys beyond the four.
    EXPECT_EQ(record.size(), 4u);
}

TEST(AddressRecordTest, RecordsFromFilesAreNormalisedToTheFourKeys)
{
    // Missing and non-numeric counters read as 0; counters past the signed range sit at the cap;
    // unknown keys are dropped.
    const pl::Value stored(pl::Dict{{"a", "example.org"},
                                    {"t", pl::Value(static_cast<unsigned long long>(kMax) + 5)},
                                    {"s", "many"},
                                    {"extra", true}});
    // The value above the signed range is clamped to kMax, "many" reads as 0, the missing "f"
    // becomes 0 and "extra" is dropped.
    const auto record = addressRecordFromValue(stored);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (AddressRecord{{"a", "example.org"}, {"t", kMax}, {"s", 0}, {"f", 0}}));

    // A value that is not a dictionary, or a dictionary whose "a" is not a string, gives no
    // record.
    EXPECT_FALSE(addressRecordFromValue(pl::Value("example.org")));
    EXPECT_FALSE(addressRecordFromValue(pl::Value(pl::Dict{{"a", 7}, {"t", 1}})));
}

}  // namespace
}  // namespace vantorel
