#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/UniqueFd.h"

namespace vantorel {

// A socket's serial queue: one thread that runs queued tasks in order and, when it has none,
// waits in poll() for the descriptors its handler watches, for a deadline, or for a new task
// (an eventfd wakes it). It never spins.
class SocketQueue {
public:
    using Clock = std::chrono::steady_clock;

    struct Watch {
        int fd = -1;
        bool readable = false;
        bool writable = false;
    };

    // Called on the queue's thread only.
    class Handler {
    public:
        virtual ~Handler() = default;
        // What to wait for next: descriptors and an optional deadline.
        virtual void prepareWait(std::vector<Watch>& watches, std::optional<Clock::time_point>& deadline) = 0;
        virtual void descriptorReady(int fd, bool readable, bool writable) = 0;
        // The deadline given by prepareWait has passed.
        virtual void deadlineReached() = 0;
    };

    explicit SocketQueue(Handler& handler);
    // Stops the thread; tasks that have not run are dropped.
    ~SocketQueue();
    SocketQueue(const SocketQueue&) = delete;
    SocketQueue& operator=(const SocketQueue&) = delete;

    // Starts the thread. Separate from construction so the handler is whole before it is called.
    void start();
    // Waits for the running task to finish and ends the thread; later tasks are dropped.
    void stop();

    void async(std::function<void()> task);
    // Runs `task` on the queue's thread and waits for it (runs it at once on that thread).
    void sync(const std::function<void()>& task);
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();
    void wake();
    // Runs the tasks queued so far; false once the queue is stopping.
    bool runTasks();

    Handler& handler_;
    UniqueFd wakeFd_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantorel
