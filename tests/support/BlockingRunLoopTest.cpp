/*
 * Checks that BlockingRunLoop runs work posted from another thread on the calling thread in FIFO
 * order. It also checks that timers and delayed calls fire in fire-time order in real time, and
 * that cancelled or dropped timers never fire.
 */
#include "support/BlockingRunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vantorel::test {
namespace {

TEST(BlockingRunLoop, RunsWorkPostedFromOtherThreadsOnTheCallingThreadInOrder)
{
    BlockingRunLoop loop;
    std::vector<int> seen;
    bool offThread = false;
    std::atomic<bool> posterIsMain{true};
    const auto self = std::this_thread::get_id();
    std::thread poster([&] {
        posterIsMain = loop.isMainThread();
        for (int i = 0; i < 100; ++i)
            loop.post([&, i] {
                // Sticks at true if any item runs off the calling thread or where the loop does
                // not see its main thread.
                offThread |= std::this_thread::get_id() != self || !loop.isMainThread();
                seen.push_back(i);
            });
    });
    EXPECT_TRUE(loop.runUntil([&] { return seen.size() == 100; }, 5.0));
    poster.join();
    // The loop was created on this thread, so the poster thread must not count as main.
    EXPECT_FALSE(posterIsMain);
    EXPECT_FALSE(offThread);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(BlockingRunLoop, TimersFireInTimeOrderAndInvalidatedOrDestroyedOnesDoNot)
{
    BlockingRunLoop loop;
    std::vector<std::string> fired;
    auto late = loop.scheduleTimer(0.06, false, [&] { fired.push_back("late"); });
    auto early = loop.scheduleTimer(0.02, false, [&] { fired.push_back("early"); });
    auto cancelled = loop.scheduleTimer(0.01, false, [&] { fired.push_back("cancelled"); });
    auto dropped = loop.scheduleTimer(0.01, false, [&] { fired.push_back("dropped"); });
    loop.postAfter(0.04, [&] { fired.push_back("delayed"); });
    cancelled->invalidate();
    dropped.reset();
    // A predicate that never holds makes runUntil run the full 0.15 s and return false; both 0.01
    // s entries were removed beforehand, so only the 0.02, 0.04 and 0.06 s entries fire.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.15));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "delayed", "late"}));
    EXPECT_FALSE(late->isValid());

    int ticks = 0;
    std::unique_ptr<Timer> repeating;
    repeating = loop.scheduleTimer(0.01, true, [&] {
        // Invalidating inside the third tick removes the occurrence takeDue already rescheduled,
        // so no fourth tick comes within 0.1 s.
        if (++ticks == 3) repeating->invalidate();
    });
    loop.runFor(0.1);
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace vantorel::test
