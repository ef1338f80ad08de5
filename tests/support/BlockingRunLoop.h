#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"

namespace vantorel::test {

// A run loop on real time for tests that meet real peers (sockets, threads). Nothing runs on its
// own: posted work, delayed calls and timers run on the thread that calls runUntil or runFor.
// post, postAfter and timer handles are safe to use from any thread. Its main thread is the
// thread that created it.
class BlockingRunLoop final : public RunLoop {
public:
    BlockingRunLoop();
    ~BlockingRunLoop() override;
    BlockingRunLoop(const BlockingRunLoop&) = delete;
    BlockingRunLoop& operator=(const BlockingRunLoop&) = delete;

    Date now() const override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> action) override;
    void post(std::function<void()> work) override;
    void postAfter(double delay, std::function<void()> work) override;

    // Runs work as it becomes due until `predicate` holds (checked before waiting and after every
    // item) or `timeout` seconds of real time pass; returns whether the predicate held.
    bool runUntil(const std::function<bool()>& predicate, double timeout);
    // Runs work as it becomes due for `seconds` of real time.
    void runFor(double seconds);

    struct Entry;

private:
    using Clock = std::chrono::steady_clock;
    friend class BlockingTimer;

    void schedule(const std::shared_ptr<Entry>& entry);  // with mutex_ held
    void unschedule(const std::shared_ptr<Entry>& entry);  // with mutex_ held
    // Takes the next item that is due by now, or returns false with `wakeAt` set to when to look again.
    bool takeDue(std::unique_lock<std::mutex>& lock, std::function<void()>& item, Clock::time_point& wakeAt);

    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::shared_ptr<Entry>> timers_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace vantorel::test
