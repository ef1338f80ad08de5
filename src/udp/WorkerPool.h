#pragma once

#include "udp/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel {

// A fixed set of threads that run submitted work concurrently; it stands for the system's
// high-priority concurrent queue. Destroying the pool waits for the tasks that are running and
// drops those that have not started; work submitted during or after that is dropped too.
class WorkerPool final : public DispatchQueue {
public:
    // Zero picks one thread per processor, at least two.
    explicit WorkerPool(unsigned threadCount = 0);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void async(std::function<void()> work) override;
    std::size_t threadCount() const { return threads_.size(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantorel
