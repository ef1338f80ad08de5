/*
 * Checks that QtRunLoop treats the thread that created it as its main thread, and that work posted
 * from another thread runs later on that main thread once events are processed.
 */
#include "platform/qt/QtRunLoop.h"

#include <gtest/gtest.h>
#include <thread>

#include "support/QtEventWait.h"

namespace vantorel {
namespace {

TEST(QtRunLoopTest, TheMainThreadIsTheCreatorAndPostedWorkRunsThere)
{
    QtRunLoop runLoop;
    EXPECT_TRUE(runLoop.isMainThread());
    bool otherThreadIsMain = true;
    bool workRanOnMain = false;
    bool ran = false;
    std::thread([&] {
        otherThreadIsMain = runLoop.isMainThread();
        runLoop.post([&] {
            workRanOnMain = runLoop.isMainThread();
            ran = true;
        });
    }).join();
    EXPECT_FALSE(otherThreadIsMain);
    // post only queues the closure, so the main thread has to process events until it has run,
    // waiting at most 5 seconds.
    ASSERT_TRUE(test::runEventsUntil([&] { return ran; }, 5.0));
    EXPECT_TRUE(workRanOnMain);
}

}  // namespace
}  // namespace vantorel
