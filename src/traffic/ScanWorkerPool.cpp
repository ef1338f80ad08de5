/*
 * Runs batches of tasks on a fixed set of threads. `runAll` queues a batch, adds its size to
 * `unfinished_`, and waits on `finished_` until the workers count it back down to zero. Each
 * worker takes tasks from the shared queue under the mutex and runs them with the mutex unlocked.
 * The destructor sets `stopping_` and joins, and workers finish any queued tasks before they exit.
 */
#include "traffic/ScanWorkerPool.h"

namespace vantorel {

ScanWorkerPool::ScanWorkerPool(unsigned threadCount)
{
    if (threadCount == 0) threadCount = 1;
    threads_.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i) threads_.emplace_back([this] { run(); });
}

ScanWorkerPool::~ScanWorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ScanWorkerPool::runAll(std::vector<std::function<void()>> tasks)
{
    std::unique_lock lock(mutex_);
    unfinished_ += tasks.size();
    for (auto& task : tasks) queue_.push_back(std::move(task));
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    finished_.wait(lock, [this] { return unfinished_ == 0; });
}

void ScanWorkerPool::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
        // Only the task that brings the count to zero wakes the waiting caller.
        if (--unfinished_ == 0) finished_.notify_all();
    }
}

}  // namespace vantorel
