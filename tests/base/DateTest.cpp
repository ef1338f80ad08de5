/*
 * Checks that Date counts seconds from 2001-01-01 UTC, renders times before that origin, and gives
 * local stamps with milliseconds and offset.
 */
#include "base/Date.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(DateTest, ReferenceDateIsTheStartOf2001)
{
    EXPECT_EQ(Date(0).iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromUnixSeconds(0).iso8601(), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Date(-1).iso8601(), "2000-12-31T23:59:59Z");
    EXPECT_DOUBLE_EQ(Date::fromUnixSeconds(978307200.0).timeIntervalSinceReferenceDate(), 0.0);
}

TEST(DateTest, LocalStampCarriesMillisecondsAndOffset)
{
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Date(0.25).iso8601LocalWithMilliseconds(), "2001-01-01T00:00:00.250+00:00");
    // 59.9996 s rounds to a whole second, which carries into the minute: 00:01:00.000.
    EXPECT_EQ(Date(59.9996).iso8601LocalWithMilliseconds(), "2001-01-01T00:01:00.000+00:00");
}

}  // namespace
}  // namespace vantorel
