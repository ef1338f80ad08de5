#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {

// What a queue does, when it shuts down, with the tasks that have not started. Either way the
// tasks already running finish first, and a task posted once shutdown has begun never runs.
enum class PendingTasks {
    // Destroyed without running, outside the queue's lock (their captures may post again).
    Drop,
    // Run to the last one before the threads end.
    Drain,
};

namespace detail {

// Threads that take tasks from one shared queue; the two queues below are its two faces.
class TaskThreads {
public:
    TaskThreads(std::string name, unsigned threadCount, PendingTasks atShutdown, bool startNow);
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    const std::string& name() const { return name_; }
    std::size_t threadCount() const { return threadCount_; }
    // Queues `task`; destroys it unrun once shutdown has begun.
    void post(std::function<void()> task);
    void shutdown();
    bool isOwnThread() const;

private:
    void startLocked();
    void run();

    const std::string name_;
    const unsigned threadCount_;
    const PendingTasks atShutdown_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace detail

// One thread that runs posted tasks one at a time, in the order they were posted.
//
// Shutdown (shutdown() or destruction) waits for the running task and ends the thread; the
// pending tasks are dropped or run as `atShutdown` says. Called from a task of this queue,
// shutdown() cannot wait for itself: it stops the queue and the thread ends once that task
// returns; the queue must then be destroyed from another thread, which joins it.
class SerialTaskQueue {
public:
    enum class Start {
        Now,
        // For an owner that may never post: no thread until the first task.
        WithFirstTask,
    };

    // `name` labels the thread (the kernel keeps its first 15 bytes).
    SerialTaskQueue(std::string name, PendingTasks atShutdown, Start start = Start::Now);
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue&) = delete;
    SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

    const std::string& name() const { return threads_.name(); }
    // Safe from any thread.
    void post(std::function<void()> task) { threads_.post(std::move(task)); }
    void shutdown() { threads_.shutdown(); }

private:
    detail::TaskThreads threads_;
};

// A fixed set of threads that run posted tasks side by side, in no promised order. Shutdown
// behaves as for SerialTaskQueue, for every thread of the pool.
class TaskPool {
public:
    // At least one thread.
    TaskPool(std::string name, unsigned threadCount, PendingTasks atShutdown);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    std::size_t threadCount() const { return threads_.threadCount(); }
    // Safe from any thread.
    void post(std::function<void()> task) { threads_.post(std::move(task)); }
    // Hands every task to the pool and returns once each has run and its captures are gone (or
    // a shutdown dropped it). Never call it from one of the pool's own tasks.
    void runBatch(std::vector<std::function<void()>> tasks);
    void shutdown() { threads_.shutdown(); }

private:
    detail::TaskThreads threads_;
};

}  // namespace vantorel
