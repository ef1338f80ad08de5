/*
 * Implements a real-time run loop that runs queued work, one-shot delayed calls and timers only
 * inside runUntil, on the thread that calls it. Posted closures wait in a FIFO deque, and timed
 * entries wait in a map keyed by fire time plus a sequence number. One mutex guards both, and its
 * condition variable wakes a waiting runUntil whenever something is added or moved. Timer handles
 * share each Entry with the map and reach the loop through the entry's loop pointer, which the
 * destructor clears. takeDue picks one item under the lock, and runUntil runs it after the lock is
 * released.
 */
#include "support/BlockingRunLoop.h"

#include <algorithm>
#include <cassert>

namespace vantorel::test {

namespace {
using Clock = std::chrono::steady_clock;

// Negative spans clamp to zero, so a delay of -1.5 or a fire date already past makes the entry due
// on the next turn.
Clock::duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}
}  // namespace

// Shared between the timers_ map and any handle; the map drops its reference when the entry fires
// or is unscheduled, while a handle keeps the entry alive.
struct BlockingRunLoop::Entry {
    BlockingRunLoop* loop = nullptr;  // null once the loop is gone
    Clock::time_point fireTime;
    // Tie-breaker in the map key, renewed on each schedule, so entries with the same fire time run
    // in the order they were scheduled.
    std::uint64_t sequence = 0;
    double interval = 0.0;
    bool repeats = false;
    // Cleared under mutex_ when a one-shot fires, on invalidate, and by the loop's destructor.
    bool valid = true;
    bool ownsItself = false;  // a delayed call: no handle, cannot be cancelled
    std::function<void()> action;
};

class BlockingTimer final : public Timer {
public:
    explicit BlockingTimer(std::shared_ptr<BlockingRunLoop::Entry> entry) : entry_(std::move(entry)) {}
    ~BlockingTimer() override { invalidate(); }

    void invalidate() override
    {
        // The mutex belongs to the loop, so a cleared loop pointer means there is nothing left to
        // lock or unschedule.
        BlockingRunLoop* loop = entry_->loop;
        if (!loop) return;
        std::lock_guard lock(loop->mutex_);
        // Already fired or invalidated: the entry is no longer in the map, so unscheduling again
        // is skipped.
        if (!entry_->valid) return;
        entry_->valid = false;
        loop->unschedule(entry_);
    }
    bool isValid() const override
    {
        BlockingRunLoop* loop = entry_->loop;
        if (!loop) return false;
        std::lock_guard lock(loop->mutex_);
        return entry_->valid;
    }
    Date fireDate() const override
    {
        BlockingRunLoop* loop = entry_->loop;
        if (!loop) return Date();
        std::lock_guard lock(loop->mutex_);
        // Remaining steady-clock time is re-based onto the wall clock, so a timer due in 2 s
        // reports systemNow() plus 2 s.
        const double ahead = std::chrono::duration<double>(entry_->fireTime - Clock::now()).count();
        return Date::systemNow().addingTimeInterval(ahead);
    }
    void setFireDate(Date date) override
    {
        BlockingRunLoop* loop = entry_->loop;
        if (!loop) return;
        std::lock_guard lock(loop->mutex_);
        if (!entry_->valid) return;
        // Must come before fireTime changes, because the map key is built from the old fire time
        // and sequence.
        loop->unschedule(entry_);
        const double ahead = date.timeIntervalSince(Date::systemNow());
        entry_->fireTime = Clock::now() + toDuration(ahead);
        // Rescheduling assigns a fresh sequence, and the notify makes a waiting runUntil recompute
        // its wake time.
        loop->schedule(entry_);
        loop->changed_.notify_all();
    }
    double timeInterval() const override { return entry_->interval; }

private:
    std::shared_ptr<BlockingRunLoop::Entry> entry_;
};

BlockingRunLoop::BlockingRunLoop() = default;

BlockingRunLoop::~BlockingRunLoop()
{
    // Handles that outlive the loop see a null loop and return early; the entries are freed with
    // timers_ unless a handle still holds them.
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : timers_) {
        entry->valid = false;
        entry->loop = nullptr;
    }
}

Date BlockingRunLoop::now() const { return Date::systemNow(); }

void BlockingRunLoop::schedule(const std::shared_ptr<Entry>& entry)
{
    // The key (fireTime, sequence) is unique per entry, so unschedule erases exactly this entry.
    entry->sequence = nextSequence_++;
    timers_.emplace(std::pair(entry->fireTime, entry->sequence), entry);
}

void BlockingRunLoop::unschedule(const std::shared_ptr<Entry>& entry)
{
    timers_.erase(std::pair(entry->fireTime, entry->sequence));
}

std::unique_ptr<Timer> BlockingRunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->loop = this;
    entry->interval = interval;
    entry->repeats = repeats;
    entry->fireTime = Clock::now() + toDuration(interval);
    entry->action = std::move(action);
    {
        std::lock_guard lock(mutex_);
        schedule(entry);
    }
    // Notified after the lock is released, so a runUntil waiting for a later wake time re-reads
    // the earliest entry.
    changed_.notify_all();
    return std::make_unique<BlockingTimer>(entry);
}

void BlockingRunLoop::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void BlockingRunLoop::postAfter(double delay, std::function<void()> work)
{
    auto entry = std::make_shared<Entry>();
    entry->loop = this;
    // No handle is returned, so this entry is reachable only through the map and cannot be
    // cancelled.
    entry->ownsItself = true;
    entry->fireTime = Clock::now() + toDuration(delay);
    entry->action = std::move(work);
    {
        std::lock_guard lock(mutex_);
        schedule(entry);
    }
    changed_.notify_all();
}

bool BlockingRunLoop::takeDue([[maybe_unused]] std::unique_lock<std::mutex>& lock, std::function<void()>& item,
                              Clock::time_point& wakeAt)
{
    assert(lock.owns_lock());
    // Posted work always goes before timers, even ones already due.
    if (!posted_.empty()) {
        item = std::move(posted_.front());
        posted_.pop_front();
        return true;
    }
    if (timers_.empty()) {
        // Nothing timed is pending, so runUntil then waits until its deadline or a notify.
        wakeAt = Clock::time_point::max();
        return false;
    }
    auto it = timers_.begin();
    const auto current = Clock::now();
    // The map is ordered by fire time, so if the first entry is not due, none is.
    if (it->first.first > current) {
        wakeAt = it->first.first;
        return false;
    }
    std::shared_ptr<Entry> entry = it->second;
    timers_.erase(it);
    if (entry->repeats) {
        // Rescheduled before the action runs, so an action that invalidates its own timer removes
        // the next occurrence. Late ticks do not pile up: an interval of 0.01 s fired 30 ms late
        // gives max(old+10 ms, now) = now, so one catch-up tick runs rather than three.
        entry->fireTime = std::max(entry->fireTime + toDuration(entry->interval), current);
        schedule(entry);
        // Copy: the action may destroy the handle, and with it the last other reference.
        item = entry->action;
    } else {
        entry->valid = false;
        // A delayed call's action is moved out because nothing else can reach its entry; a timer's
        // action is copied and stays in the entry its handle holds.
        item = entry->ownsItself ? std::move(entry->action) : entry->action;
    }
    return true;
}

bool BlockingRunLoop::runUntil(const std::function<bool()>& predicate, double timeout)
{
    const auto deadline = Clock::now() + toDuration(timeout);
    for (;;) {
        // A null predicate never holds, so runFor just runs until the timeout.
        if (predicate && predicate()) return true;
        if (Clock::now() >= deadline) break;
        std::function<void()> item;
        Clock::time_point wakeAt;
        {
            std::unique_lock lock(mutex_);
            if (!takeDue(lock, item, wakeAt)) {
                // Waits until the earlier of the next due time and the deadline; a notify or a
                // spurious wake just loops back to check again.
                changed_.wait_until(lock, std::min(wakeAt, deadline));
                continue;
            }
        }
        // Runs outside the lock, so the item may post, schedule or invalidate without deadlocking.
        item();
    }
    // Checked once more after the deadline in case the last item made it true.
    return predicate && predicate();
}

void BlockingRunLoop::runFor(double seconds) { runUntil(nullptr, seconds); }

}  // namespace vantorel::test
