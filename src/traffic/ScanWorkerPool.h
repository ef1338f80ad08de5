#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel {

// A fixed set of threads for the history graph's peak scans. `runAll` hands every task to the
// threads and blocks the caller until the last one has finished, like a dispatch group wait.
class ScanWorkerPool {
public:
    explicit ScanWorkerPool(unsigned threadCount);
    ~ScanWorkerPool();
    ScanWorkerPool(const ScanWorkerPool&) = delete;
    ScanWorkerPool& operator=(const ScanWorkerPool&) = delete;

    std::size_t threadCount() const { return threads_.size(); }
    void runAll(std::vector<std::function<void()>> tasks);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> queue_;
    std::size_t unfinished_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantorel
