#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantorel {

// One thread that runs posted tasks in order, one at a time.
class SerialWorker {
public:
    // `name` labels the thread (the kernel keeps its first 15 bytes).
    explicit SerialWorker(std::string name);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    const std::string& name() const { return name_; }
    void post(std::function<void()> task);
    // Drops the tasks not yet started, waits for the running one and ends the thread. Tasks
    // posted afterwards are dropped.
    void stop();

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantorel
