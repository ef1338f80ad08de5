#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

namespace vantorel::test {

// A run loop whose clock moves only when a test advances it. Due timers and delayed calls fire
// in time order; equal times fire in the order they were scheduled. Work posted from other
// threads is queued and runs in the next advance or runPending call, on the calling thread.
// Its main thread is the thread that created it.
class VirtualRunLoop final : public RunLoop {
public:
    explicit VirtualRunLoop(Date start = Date(800'000'000.0));
    ~VirtualRunLoop() override;

    Date now() const override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> action) override;
    void post(std::function<void()> work) override;
    void postAfter(double delay, std::function<void()> work) override;

    // Runs posted work and everything due up to now + seconds, moving the clock to each event.
    void advance(double seconds);
    // Runs posted work and due events without moving the clock.
    void runPending();
    // Advances until `condition` holds or `limit` seconds pass; returns whether it held.
    bool advanceUntil(const std::function<bool()>& condition, double limit, double step = 0.01);

    std::size_t scheduledCount() const;
    // Time of the earliest scheduled event, if any.
    std::optional<Date> nextEventDate() const;

    struct Entry;

private:
    friend class VirtualTimer;
    void runPosted();
    bool fireNextDueBy(Date limit);
    void schedule(const std::shared_ptr<Entry>& entry);
    void unschedule(const std::shared_ptr<Entry>& entry);

    const std::thread::id mainThread_ = std::this_thread::get_id();
    Date now_;
    std::uint64_t nextSequence_ = 0;
    std::multimap<std::pair<Date, std::uint64_t>, std::shared_ptr<Entry>> queue_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::pair<double, std::function<void()>>> postedAfter_;
};

}  // namespace vantorel::test
