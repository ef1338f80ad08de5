/*
 * Runs posted tasks one at a time on its own thread: post appends under the mutex and wakes run,
 * which pops and executes each task outside the lock, while stop sets stopping_, empties the queue
 * and joins.
 */
#include "ping/SerialWorker.h"

#include <pthread.h>

namespace vantorel {

SerialWorker::SerialWorker(std::string name) : name_(std::move(name))
{
    thread_ = std::thread([this] { run(); });
}

SerialWorker::~SerialWorker() { stop(); }

void SerialWorker::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SerialWorker::run()
{
    // Linux thread names hold 16 bytes including the terminator, hence the cut to 15.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace vantorel
