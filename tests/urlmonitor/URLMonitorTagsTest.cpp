/*
 * Checks the pure lookups that turn stored integer tags into test intervals, retry intervals,
 * time-outs, test durations, graph types, protocol and location flags. Each table test walks its
 * listed tags, including tags outside the table that must land on a fallback value.
 */
#include "urlmonitor/URLMonitorTags.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vantorel {
namespace {

TEST(URLMonitorTagsTest, TestIntervalHasTwoShortTagsAndMinutesOtherwise)
{
    // Tags 101 and 102 are the only short intervals, 10 and 30 seconds; every other listed tag
    // counts minutes, so tag 5 gives 5 × 60 = 300 s.
    const std::vector<std::pair<std::int64_t, double>> cases{{101, 10}, {102, 30}, {1, 60}, {5, 300}, {60, 3600}};
    for (const auto& [tag, seconds] : cases) EXPECT_EQ(testIntervalForTag(tag), seconds) << "tag " << tag;
}

TEST(URLMonitorTagsTest, RetryIntervalTableFallsBackToTenSeconds)
{
    // Tags 0 to 8 index the table; 9, -1 and 101 all fall back to 10 s, the same value tag 1
    // gives.
    const std::vector<std::pair<std::int64_t, double>> cases{{0, 5},   {1, 10}, {2, 20},  {3, 30},
                                                             {4, 45},  {5, 60}, {6, 120}, {7, 180},
                                                             {8, 300}, {9, 10}, {-1, 10}, {101, 10}};
    for (const auto& [tag, seconds] : cases) EXPECT_EQ(retryIntervalForTag(tag), seconds) << "tag " << tag;
}

TEST(URLMonitorTagsTest, TimeOutTableStartsAtTagOneAndFallsBackToThirtySeconds)
{
    // Tag 0 is outside this table and falls back to 30 s, the same value tag 3 gives, so both 0
    // and 9 check the fallback.
    const std::vector<std::pair<std::int64_t, double>> cases{{0, 30}, {1, 10},  {2, 20},  {3, 30},  {4, 45},
                                                             {5, 60}, {6, 120}, {7, 180}, {8, 300}, {9, 30}};
    for (const auto& [tag, seconds] : cases) EXPECT_EQ(timeOutForTag(tag), seconds) << "tag " << tag;
}

TEST(URLMonitorTagsTest, DurationTable)
{
    struct Case {
        std::int64_t tag;
        double seconds;
        bool goForever;
    };
    // Tags 8 and 9 share 5,270,400 s. Only tag 13 sets goForever, and it carries the 30-day value.
    // Tags 0 and 14 fall back to that value without goForever.
    const std::vector<Case> cases{
        {1, 3'600, false},     {2, 21'600, false},     {3, 43'200, false},      {4, 86'400, false},
        {5, 259'200, false},   {6, 604'800, false},    {7, 2'592'000, false},   {8, 5'270'400, false},
        {9, 5'270'400, false}, {10, 7'862'400, false}, {11, 15'811'200, false}, {12, 31'536'000, false},
        {13, 2'592'000, true}, {0, 2'592'000, false},  {14, 2'592'000, false},
    };
    for (const auto& c : cases) {
        const TestDuration d = testDurationForTag(c.tag);
        EXPECT_EQ(d.seconds, c.seconds) << "tag " << c.tag;
        EXPECT_EQ(d.goForever, c.goForever) << "tag " << c.tag;
    }
}

TEST(URLMonitorTagsTest, GraphTypeProtocolAndLocationTags)
{
    // Tag 1 is linear speed, 2 is log, 3 is linear response time and 4 is log response time; tag 7
    // reads like tag 1.
    EXPECT_TRUE(graphTypeForTag(1).graphTypeSpeedNotResponseTime);
    EXPECT_FALSE(graphTypeForTag(1).graphIsLogType);
    EXPECT_TRUE(graphTypeForTag(2).graphIsLogType);
    EXPECT_FALSE(graphTypeForTag(3).graphTypeSpeedNotResponseTime);
    EXPECT_FALSE(graphTypeForTag(3).graphIsLogType);
    EXPECT_FALSE(graphTypeForTag(4).graphTypeSpeedNotResponseTime);
    EXPECT_TRUE(graphTypeForTag(4).graphIsLogType);
    EXPECT_TRUE(graphTypeForTag(7).graphTypeSpeedNotResponseTime);
    EXPECT_FALSE(graphTypeForTag(7).graphIsLogType);

    // Only tag 1 means ping and only tag 1 means the Internet; 0 and 2 are rejected for both.
    EXPECT_TRUE(protocolTagIsPing(1));
    EXPECT_FALSE(protocolTagIsPing(0));
    EXPECT_FALSE(protocolTagIsPing(2));
    EXPECT_TRUE(locationTagIsInternet(1));
    EXPECT_FALSE(locationTagIsInternet(2));
    EXPECT_FALSE(locationTagIsInternet(0));
}

}  // namespace
}  // namespace vantorel
