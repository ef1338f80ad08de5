/*
 * Drives the virtual run loop through scheduling, advancing, invalidating, moving and cross-thread
 * posting, and checks the firing order and the clock that actions see.
 */
#include "support/VirtualRunLoop.h"

#include <gtest/gtest.h>
#include <thread>

namespace vantorel::test {
namespace {

TEST(VirtualRunLoopTest, FiresInTimeOrderWithSchedulingOrderBreakingTies)
{
    VirtualRunLoop loop;
    std::string order;
    // Scheduled first but due last; once it has fired, the one-shot handle reports that it is
    // invalid.
    auto late = loop.scheduleTimer(2.0, false, [&] { order += 'c'; });
    auto first = loop.scheduleTimer(1.0, false, [&] { order += 'a'; });
    // Due at the same time as `first` but scheduled after it, so 'b' follows 'a'.
    auto tie = loop.scheduleTimer(1.0, false, [&] { order += 'b'; });
    loop.advance(1.5);
    EXPECT_EQ(order, "ab");
    loop.advance(1.0);
    EXPECT_EQ(order, "abc");
    EXPECT_FALSE(late->isValid());
}

TEST(VirtualRunLoopTest, RepeatingTimerFiresEachIntervalUntilInvalidated)
{
    VirtualRunLoop loop;
    int count = 0;
    std::unique_ptr<Timer> timer;
    timer = loop.scheduleTimer(0.5, true, [&] {
        // Invalidating from inside its own action stops the timer; 0.5 s steps would otherwise
        // fire 20 times in 10 s.
        if (++count == 4) timer->invalidate();
    });
    loop.advance(10.0);
    EXPECT_EQ(count, 4);
}

TEST(VirtualRunLoopTest, DestroyingTheHandleCancelsAndSetFireDateMoves)
{
    VirtualRunLoop loop;
    bool fired = false;
    // The returned handle is a temporary, so destroying it cancels the timer before any advance.
    loop.scheduleTimer(1.0, false, [&] { fired = true; });  // handle dropped at once
    auto moved = loop.scheduleTimer(1.0, false, [] {});
    moved->setFireDate(loop.now().addingTimeInterval(5.0));
    loop.advance(2.0);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(moved->isValid());
    loop.advance(3.0);
    EXPECT_FALSE(moved->isValid());
}

TEST(VirtualRunLoopTest, ClockStandsAtEachEventWhenItFires)
{
    VirtualRunLoop loop;
    const Date start = loop.now();
    double seenAt = -1;
    // The delayed call is only scheduled by the advance's first runPosted, at the starting time,
    // so it fires at 0.2.
    loop.postAfter(0.2, [&] { seenAt = loop.now().timeIntervalSince(start); });
    loop.advance(1.0);
    EXPECT_NEAR(seenAt, 0.2, 1e-6);
    EXPECT_NEAR(loop.now().timeIntervalSince(start), 1.0, 1e-6);
}

TEST(VirtualRunLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoop)
{
    VirtualRunLoop loop;
    int ran = 0;
    bool posterIsMain = true;
    std::thread([&] {
        posterIsMain = loop.isMainThread();
        // Adds 1 if the posted work runs on the loop's main thread and 100 if it does not, so the
        // later check of 1 shows where it ran.
        loop.post([&] { ran += loop.isMainThread() ? 1 : 100; });
    }).join();
    EXPECT_FALSE(posterIsMain);
    // Nothing runs until the loop is driven.
    EXPECT_EQ(ran, 0);
    loop.runPending();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vantorel::test
