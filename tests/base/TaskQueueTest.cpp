/*
 * Tests SerialTaskQueue and TaskPool. A serial queue runs tasks one at a time, in posting order,
 * on one named thread of its own. It can wait for the first post before creating that thread, and
 * it can be shut down from one of its own tasks. A pool runs a batch across its threads and
 * returns only when the whole batch is done. The parameterised test shuts each kind down while
 * tasks run and wait, then checks that running tasks finish, pending ones follow the Drop or Drain
 * policy and later posts are refused.
 */
#include "base/TaskQueue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

TEST(SerialTaskQueueTest, RunsTasksInPostingOrderOnOneNamedThread)
{
    // The name is longer than a Linux thread name may be, so the queue cuts it.
    SerialTaskQueue queue("Order test queue, long name", PendingTasks::Drop);
    constexpr int kTasks = 200;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string threadName;
    // Posted from two threads in turn: the queue's order is the order of the posts.
    for (int i = 0; i < kTasks; ++i) {
        auto task = [&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        };
        if (i % 2 == 0) {
            queue.post(task);
        } else {
            // Joining before the next post keeps the posts strictly ordered, even though they come
            // from two threads.
            std::thread([&] { queue.post(task); }).join();
        }
    }
    std::promise<void> done;
    queue.post([&] {
        // A Linux thread name holds at most 16 bytes, including the terminating null.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        done.set_value();
    });
    // This task was posted last, so once the promise is fulfilled every earlier task has run.
    done.get_future().wait();

    ASSERT_EQ(order.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(order[i], i);
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // The 15 characters that fit in the thread name, with the null after them.
    EXPECT_EQ(threadName, "Order test queu");
}

TEST(SerialTaskQueueTest, StartingWithTheFirstTaskMakesNoThreadUntilThen)
{
    SerialTaskQueue idle("Idle", PendingTasks::Drop, SerialTaskQueue::Start::WithFirstTask);
    SerialTaskQueue lazy("Lazy", PendingTasks::Drop, SerialTaskQueue::Start::WithFirstTask);
    std::promise<std::thread::id> ran;
    lazy.post([&] { ran.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
    // `idle` ends without ever having had a thread to join.
}

TEST(SerialTaskQueueTest, ShutdownFromItsOwnTaskStopsTheQueueWithoutWaitingForItself)
{
    std::atomic<int> ran{0};
    {
        SerialTaskQueue queue("Self stop", PendingTasks::Drain);
        std::promise<void> stopped;
        queue.post([&] {
            // A shutdown called from the queue's own task cannot wait for that task, or it would
            // wait on itself. The post that follows it is refused.
            queue.shutdown();
            queue.post([&] { ++ran; });
            stopped.set_value();
        });
        stopped.get_future().wait();
        // This post also comes after the shutdown, so it is refused, and `ran` stays 0.
        queue.post([&] { ++ran; });
    }
    EXPECT_EQ(ran, 0);
}

TEST(TaskPoolTest, RunBatchRunsTheTasksSideBySideAndReturnsWhenAllAreDone)
{
    TaskPool pool("Batch test", 4, PendingTasks::Drop);
    ASSERT_EQ(pool.threadCount(), 4u);
    std::atomic<int> started{0};
    std::vector<int> results(4, 0);
    // Its use count shows whether any copy of the tasks still exists.
    auto captured = std::make_shared<int>(0);
    std::vector<std::function<void()>> batch;
    for (int i = 0; i < 4; ++i) {
        batch.emplace_back([&, i, captured] {
            ++started;
            // Each task waits until all four have started: they only finish on four threads at once.
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (started < 4 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
            results[static_cast<std::size_t>(i)] = started == 4 ? i + 1 : -1;
        });
    }
    pool.runBatch(std::move(batch));
    EXPECT_EQ(results, (std::vector<int>{1, 2, 3, 4}));
    // The tasks and their captures are gone before runBatch returns.
    EXPECT_EQ(captured.use_count(), 1);

    // An empty batch must return at once rather than wait for anything.
    pool.runBatch({});
}

// Shutdown while a task runs and others wait, for both kinds of queue and both policies.
struct ShutdownCase {
    const char* name;
    bool pool;
    PendingTasks atShutdown;
};

class TaskQueueShutdownTest : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(TaskQueueShutdownTest, TheRunningTaskFinishesAndPendingOnesFollowThePolicy)
{
    const ShutdownCase& param = GetParam();
    std::unique_ptr<SerialTaskQueue> serial;
    std::unique_ptr<TaskPool> pool;
    if (param.pool) {
        pool = std::make_unique<TaskPool>("Shutdown test", 2, param.atShutdown);
    } else {
        serial = std::make_unique<SerialTaskQueue>("Shutdown test", param.atShutdown);
    }
    auto post = [&](std::function<void()> task) {
        if (pool) {
            pool->post(std::move(task));
        } else {
            serial->post(std::move(task));
        }
    };
    auto shutdown = [&] {
        if (pool) {
            pool->shutdown();
        } else {
            serial->shutdown();
        }
    };
    // Two blocking tasks fill both threads of the pool; a serial queue needs one.
    const int blockers = param.pool ? 2 : 1;

    // Every thread is held in a running task until the shutdown has begun.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < blockers; ++i) {
        post([&, released] {
            ++started;
            released.wait();
            ++finished;
        });
    }
    constexpr int kPending = 10;
    std::atomic<int> pendingRan{0};
    for (int i = 0; i < kPending; ++i) post([&] { ++pendingRan; });
    while (started < blockers) std::this_thread::yield();

    // The shutdown runs on its own thread because it waits for the blocked tasks, and those are
    // released only after the loop below.
    std::thread stopper(shutdown);
    // A refused task is destroyed inside post(): that shows the shutdown has begun.
    for (;;) {
        auto probe = std::make_shared<int>(0);
        std::weak_ptr<int> watch = probe;
        post([probe = std::move(probe)] {});
        // The task held the only owner of the int, so an expired weak pointer means post()
        // destroyed the task without queueing it.
        if (watch.expired()) break;
        std::this_thread::yield();
    }
    std::atomic<int> lateRan{0};
    // This task is posted after the shutdown began, so it must not run under either policy.
    post([&] { ++lateRan; });
    release.set_value();
    stopper.join();

    EXPECT_EQ(finished, blockers);
    // Drop discards all ten waiting tasks, while Drain runs them before the shutdown ends.
    EXPECT_EQ(pendingRan, param.atShutdown == PendingTasks::Drain ? kPending : 0);
    EXPECT_EQ(lateRan, 0);
    if (pool) {
        // A batch after shutdown is dropped rather than waited for forever.
        pool->runBatch({[&] { ++lateRan; }});
        EXPECT_EQ(lateRan, 0);
    }
}

// The last argument names each instance after the `name` field of its case.
INSTANTIATE_TEST_SUITE_P(Policies, TaskQueueShutdownTest,
                         ::testing::Values(ShutdownCase{"SerialDrop", false, PendingTasks::Drop},
                                           ShutdownCase{"SerialDrain", false, PendingTasks::Drain},
                                           ShutdownCase{"PoolDrop", true, PendingTasks::Drop},
                                           ShutdownCase{"PoolDrain", true, PendingTasks::Drain}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace vantorel
