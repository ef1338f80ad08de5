/*
 * Exercises DelegateChannel, which runs queued calls against a delegate and a sending socket on a
 * given queue, and also WorkerPool shutdown. The fixture supplies a shared delegate, plus a
 * GCDAsyncUdpSocket whose only role is to be passed back to each call as the sender. Tests check
 * strict FIFO with no overlap on a multi-threaded pool, and dropping of calls queued before
 * startNewEpoch. They also check skipping calls once the delegate has expired, and that
 * detachSender waits for a running call and blocks every later one. ManualQueue tests run calls on
 * the test thread with runAll; WorkerPool tests poll with sleeps.
 */
#include "udp/DelegateChannel.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "UdpTestSupport.h"
#include "udp/GCDAsyncUdpSocket.h"
#include "udp/WorkerPool.h"

namespace vantorel {
namespace {

using test::ManualQueue;
using namespace std::chrono_literals;

class DelegateChannelTest : public ::testing::Test {
protected:
    std::shared_ptr<GCDAsyncUdpSocketDelegate> delegate = std::make_shared<GCDAsyncUdpSocketDelegate>();
    // Never run in these tests, so nothing the sender itself might dispatch ever executes.
    ManualQueue socketQueue;
    // Only the sender's identity is used here; it never opens a socket.
    GCDAsyncUdpSocket sender{delegate, socketQueue};
};

TEST_F(DelegateChannelTest, CallsOnAConcurrentQueueRunOneAtATimeInOrder)
{
    // Four workers could run calls side by side if the channel did not serialise them. inCall
    // rises above 1 only if two calls overlap, and the yield widens that window.
    WorkerPool pool(4);
    auto channel = std::make_shared<DelegateChannel>(pool, delegate, sender);
    constexpr int kCalls = 2000;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inCall{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < kCalls; ++i) {
        channel->enqueue([&, i](GCDAsyncUdpSocketDelegate&, GCDAsyncUdpSocket& sock) {
            EXPECT_EQ(&sock, &sender);
            if (++inCall > 1) overlapped = true;
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --inCall;
        });
    }
    // Polls for up to 1000 × 10 ms = 10 s for all 2000 calls to finish.
    for (int waited = 0; waited < 1000; ++waited) {
        {
            std::lock_guard lock(mutex);
            if (order.size() == kCalls) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCalls));
    // Calls must run in the exact order they were enqueued, 0 through 1999.
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
}

TEST_F(DelegateChannelTest, CallsQueuedBeforeANewEpochAreDropped)
{
    ManualQueue queue;
    auto channel = std::make_shared<DelegateChannel>(queue, delegate, sender);
    std::vector<std::string> made;
    channel->enqueue([&](auto&, auto&) { made.push_back("before"); });
    // The "before" call has not run yet, but it belongs to the old epoch, so the channel is
    // expected to discard it when the queue runs.
    channel->startNewEpoch();
    channel->enqueue([&](auto&, auto&) { made.push_back("after"); });
    queue.runAll();
    EXPECT_EQ(made, std::vector<std::string>{"after"});
}

TEST_F(DelegateChannelTest, ADelegateThatHasGoneAwayGetsNoCall)
{
    ManualQueue queue;
    auto owned = std::make_shared<GCDAsyncUdpSocketDelegate>();
    auto channel = std::make_shared<DelegateChannel>(queue, owned, sender);
    int made = 0;
    channel->enqueue([&](auto&, auto&) { ++made; });
    // Drops the only strong reference before the queued call runs. The call must then be skipped,
    // so the channel must not keep the delegate alive.
    owned.reset();
    queue.runAll();
    EXPECT_EQ(made, 0);

    // A replacement delegate gets the calls queued from then on.
    auto replacement = std::make_shared<GCDAsyncUdpSocketDelegate>();
    // Calls enqueued after setDelegate are expected to receive the replacement as their delegate
    // argument.
    channel->setDelegate(replacement);
    channel->enqueue([&](GCDAsyncUdpSocketDelegate& to, auto&) {
        EXPECT_EQ(&to, replacement.get());
        ++made;
    });
    queue.runAll();
    EXPECT_EQ(made, 1);
}

TEST_F(DelegateChannelTest, DetachWaitsForACallRunningElsewhereAndStopsLaterCalls)
{
    WorkerPool pool(2);
    auto channel = std::make_shared<DelegateChannel>(pool, delegate, sender);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<int> later{0};
    // Holds a worker inside a call until release is set, so detachSender is invoked while a call
    // is running on another thread.
    channel->enqueue([&](auto&, auto&) {
        started = true;
        while (!release) std::this_thread::sleep_for(1ms);
        finished = true;
    });
    // Queued behind the blocked call. Because later stays 0 at the end, this call must not run
    // after the detach either.
    channel->enqueue([&](auto&, auto&) { ++later; });
    while (!started) std::this_thread::sleep_for(1ms);

    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        channel->detachSender();
        // Checked on the detaching thread: once detachSender returns, the running call must
        // already be complete.
        EXPECT_TRUE(finished);
        detached = true;
    });
    // After 50 ms detachSender must still be blocked, since the first call has not finished.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(detached);
    release = true;
    detacher.join();
    EXPECT_TRUE(detached);

    // Enqueued after detach; the 50 ms wait gives a worker time to run it if the channel still
    // accepted calls.
    channel->enqueue([&](auto&, auto&) { ++later; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(later, 0);
}

TEST_F(DelegateChannelTest, DetachFromInsideACallDoesNotWaitForItself)
{
    ManualQueue queue;
    auto channel = std::make_shared<DelegateChannel>(queue, delegate, sender);
    int calls = 0;
    channel->enqueue([&](auto&, auto&) {
        ++calls;
        // Detaching from inside a call must return without waiting on that same call, or runAll
        // would deadlock. The second call is then dropped, leaving calls at 1.
        channel->detachSender();
    });
    channel->enqueue([&](auto&, auto&) { ++calls; });
    queue.runAll();
    EXPECT_EQ(calls, 1);
}

TEST(WorkerPoolTest, DestructionFinishesRunningWorkAndDropsTheRest)
{
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> dropped{0};
    {
        // With a single worker, the ten later tasks can only wait behind the sleeping one. The
        // destructor must let the running task finish and discard the ten, so dropped stays 0.
        WorkerPool pool(1);
        pool.async([&] {
            started = true;
            // Long enough for the destructor to begin while this runs.
            std::this_thread::sleep_for(300ms);
            finished = true;
        });
        for (int i = 0; i < 10; ++i) pool.async([&] { ++dropped; });
        while (!started) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace vantorel
