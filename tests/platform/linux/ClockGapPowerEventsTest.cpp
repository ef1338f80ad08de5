/*
 * Checks ClockGapPowerEvents on a virtual run loop. Every 5 seconds it reads a supplied gap value
 * and reports a sleep and then a wake when the gap has grown by more than jitter. The wake is
 * dated at the loop's current time and the sleep that much earlier. A second check confirms that
 * the kernel's boot-time minus monotonic gap is never meaningfully negative.
 */
#include "platform/linux/ClockGapPowerEvents.h"

#include <gtest/gtest.h>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

TEST(ClockGapPowerEventsTest, ReportsSleepAndWakeOnlyWhenTheGapGrowsBeyondJitter)
{
    test::VirtualRunLoop loop;
    double gap = 10.0;
    // Polled every 5.0 virtual seconds; the lambda lets the test move the gap between polls.
    ClockGapPowerEvents events(loop, 5.0, [&] { return gap; });
    std::vector<std::pair<char, Date>> seen;
    events.setHandlers([&](Date d) { seen.emplace_back('s', d); }, [&](Date d) { seen.emplace_back('w', d); });

    gap += 0.5;  // jitter
    loop.advance(5.0);
    EXPECT_TRUE(seen.empty());

    gap += 3600.0;  // an hour suspended
    loop.advance(5.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 's');
    EXPECT_EQ(seen[1].first, 'w');
    // The sleep is dated by the gap's growth, 3600 s, before the wake.
    EXPECT_DOUBLE_EQ(seen[1].second.timeIntervalSince(seen[0].second), 3600.0);
    EXPECT_EQ(seen[1].second, loop.now());
}

TEST(ClockGapPowerEventsTest, KernelClocksGiveNonNegativeGap) { EXPECT_GE(bootTimeMinusMonotonicSeconds(), -0.01); }

}  // namespace
}  // namespace vantorel
