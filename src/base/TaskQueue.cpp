#include "base/TaskQueue.h"

#include <algorithm>
#include <cassert>
#include <latch>
#include <memory>
#include <pthread.h>

namespace vantorel::detail {

TaskThreads::TaskThreads(std::string name, unsigned threadCount, PendingTasks atShutdown, bool startNow)
    : name_(std::move(name)), threadCount_(std::max(1u, threadCount)), atShutdown_(atShutdown)
{
    if (!startNow) return;
    try {
        std::lock_guard lock(mutex_);
        startLocked();
    } catch (...) {
        // Threads already started must not be left joinable.
        shutdown();
        throw;
    }
}

TaskThreads::~TaskThreads()
{
    // A queue cannot join its own thread: destroy it from elsewhere.
    assert(!isOwnThread());
    shutdown();
}

void TaskThreads::startLocked()
{
    threads_.reserve(threadCount_);
    while (threads_.size() < threadCount_) threads_.emplace_back([this] { run(); });
}

void TaskThreads::post(std::function<void()> task)
{
    assert(task);
    std::function<void()> refused;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            refused = std::move(task);
        } else {
            if (threads_.empty()) startLocked();
            tasks_.push_back(std::move(task));
        }
    }
    if (!refused) wake_.notify_one();
    // `refused` goes here, outside the lock.
}

void TaskThreads::shutdown()
{
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> joining;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (atShutdown_ == PendingTasks::Drop) dropped.swap(tasks_);
        // The calling thread, when it is one of ours, stays behind for a later join.
        const auto self = std::this_thread::get_id();
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->get_id() == self) {
                ++it;
            } else {
                joining.push_back(std::move(*it));
                it = threads_.erase(it);
            }
        }
    }
    wake_.notify_all();
    for (std::thread& thread : joining) thread.join();
    // `dropped` goes here, outside the lock.
}

bool TaskThreads::isOwnThread() const
{
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    return std::any_of(threads_.begin(), threads_.end(),
                       [self](const std::thread& thread) { return thread.get_id() == self; });
}

void TaskThreads::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Stopping with nothing left: a dropping shutdown emptied the queue, a draining one ran it.
        if (tasks_.empty()) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        // Captures go before the lock is taken again: their destructors may post.
        task = nullptr;
        lock.lock();
    }
}

}  // namespace vantorel::detail

namespace vantorel {

SerialTaskQueue::SerialTaskQueue(std::string name, PendingTasks atShutdown, Start start)
    : threads_(std::move(name), 1, atShutdown, start == Start::Now)
{
}

SerialTaskQueue::~SerialTaskQueue() = default;

TaskPool::TaskPool(std::string name, unsigned threadCount, PendingTasks atShutdown)
    : threads_(std::move(name), threadCount, atShutdown, true)
{
}

TaskPool::~TaskPool() = default;

namespace {

// One task of a batch. It counts itself off when the pool lets go of it, run or dropped, and
// only after its own captures are gone, so none outlives the caller's wait.
struct BatchItem {
    BatchItem(std::function<void()> work, std::latch& latch) : task(std::move(work)), done(latch) {}
    BatchItem(const BatchItem&) = delete;
    BatchItem& operator=(const BatchItem&) = delete;
    ~BatchItem()
    {
        task = nullptr;
        done.count_down();
    }

    std::function<void()> task;
    std::latch& done;
};

}  // namespace

void TaskPool::runBatch(std::vector<std::function<void()>> tasks)
{
    // Its own thread would wait for tasks queued behind it.
    assert(!threads_.isOwnThread());
    if (tasks.empty()) return;
    std::latch done(static_cast<std::ptrdiff_t>(tasks.size()));
    for (auto& task : tasks) {
        auto item = std::make_shared<BatchItem>(std::move(task), done);
        threads_.post([item = std::move(item)] { item->task(); });
    }
    tasks.clear();
    done.wait();
}

}  // namespace vantorel
