/*
 * Timers and delayed calls are Entry records in a multimap keyed by (fire date, sequence number),
 * so the earliest entry is at the front, and among equal dates the first one scheduled. Timer
 * handles share their Entry with the queue. Work posted from any thread waits in mutex-guarded
 * lists until runPosted moves it onto the loop. fireNextDueBy pops one due entry, moves the clock
 * to it and runs it, and advance and runPending step through time by repeating that call.
 */
#include "support/VirtualRunLoop.h"

#include <cassert>

namespace vantorel::test {

struct VirtualRunLoop::Entry {
    // A raw back pointer. The loop's destructor marks queued entries invalid, so a handle that
    // outlives the loop stops calling into it.
    VirtualRunLoop* loop = nullptr;
    Date fireDate;
    // Breaks ties in the queue key and is renewed on every schedule, so a moved or repeating entry
    // goes behind the ones already waiting at the same date.
    std::uint64_t sequence = 0;
    double interval = 0.0;
    bool repeats = false;
    bool valid = true;
    std::function<void()> action;
};

class VirtualTimer final : public Timer {
public:
    explicit VirtualTimer(std::shared_ptr<VirtualRunLoop::Entry> entry) : entry_(std::move(entry)) {}
    // Dropping the handle cancels the timer, so a timer runs only for as long as its handle is
    // kept.
    ~VirtualTimer() override { invalidate(); }
    void invalidate() override
    {
        if (!entry_->valid) return;
        entry_->valid = false;
        entry_->loop->unschedule(entry_);
    }
    bool isValid() const override { return entry_->valid; }
    Date fireDate() const override { return entry_->fireDate; }
    void setFireDate(Date date) override
    {
        if (!entry_->valid) return;
        // The entry is taken out under its old key first; erasing after the date changed would
        // miss it and leave it queued twice.
        entry_->loop->unschedule(entry_);
        entry_->fireDate = date;
        entry_->loop->schedule(entry_);
    }
    double timeInterval() const override { return entry_->interval; }

private:
    std::shared_ptr<VirtualRunLoop::Entry> entry_;
};

VirtualRunLoop::VirtualRunLoop(Date start) : now_(start) {}

VirtualRunLoop::~VirtualRunLoop()
{
    for (auto& [key, entry] : queue_) entry->valid = false;
}

Date VirtualRunLoop::now() const { return now_; }

void VirtualRunLoop::schedule(const std::shared_ptr<Entry>& entry)
{
    entry->sequence = nextSequence_++;
    queue_.emplace(std::pair(entry->fireDate, entry->sequence), entry);
}

void VirtualRunLoop::unschedule(const std::shared_ptr<Entry>& entry)
{
    // Erasing a key that is not queued does nothing; this is the case for an entry that
    // fireNextDueBy popped and is now firing.
    queue_.erase(std::pair(entry->fireDate, entry->sequence));
}

std::unique_ptr<Timer> VirtualRunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->loop = this;
    entry->interval = interval;
    entry->repeats = repeats;
    // The first firing is one interval after the current virtual time. A repeating timer then
    // steps from its previous fire date, not from when it ran.
    entry->fireDate = now_.addingTimeInterval(interval);
    entry->action = std::move(action);
    schedule(entry);
    return std::make_unique<VirtualTimer>(entry);
}

void VirtualRunLoop::post(std::function<void()> work)
{
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
}

void VirtualRunLoop::postAfter(double delay, std::function<void()> work)
{
    std::lock_guard lock(postedMutex_);
    postedAfter_.emplace_back(delay, std::move(work));
}

void VirtualRunLoop::runPosted()
{
    for (;;) {
        std::vector<std::function<void()>> work;
        std::vector<std::pair<double, std::function<void()>>> delayed;
        {
            std::lock_guard lock(postedMutex_);
            // The swap takes all waiting work at once and frees the lock before that work runs.
            // Anything the work posts is picked up on the next pass.
            work.swap(posted_);
            delayed.swap(postedAfter_);
        }
        for (auto& [delay, action] : delayed) {
            auto entry = std::make_shared<Entry>();
            entry->loop = this;
            entry->fireDate = now_.addingTimeInterval(delay);
            // A delayed call owns itself: it stays scheduled until it fires.
            entry->action = std::move(action);
            schedule(entry);
        }
        if (work.empty()) return;
        for (auto& item : work) item();
    }
}

bool VirtualRunLoop::fireNextDueBy(Date limit)
{
    runPosted();
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    // The front entry is the earliest one; if it is later than `limit`, nothing is due.
    if (it->first.first > limit) return false;
    std::shared_ptr<Entry> entry = it->second;
    queue_.erase(it);
    // The clock never moves back, so an overdue entry runs at the current time.
    if (entry->fireDate > now_) now_ = entry->fireDate;
    if (entry->repeats) {
        // The entry is requeued before its action runs, so an invalidate call inside the action
        // finds it queued and removes it.
        entry->fireDate = entry->fireDate.addingTimeInterval(entry->interval);
        schedule(entry);
    } else {
        entry->valid = false;
    }
    // Copy: the action may destroy the timer that holds it.
    auto action = entry->action;
    action();
    runPosted();
    return true;
}

void VirtualRunLoop::advance(double seconds)
{
    assert(seconds >= 0);
    const Date limit = now_.addingTimeInterval(seconds);
    // Each call fires one entry. Looping lets entries that are scheduled while firing, and due
    // before the limit, fire in the same advance.
    while (fireNextDueBy(limit)) {}
    // The clock ends at the limit even when the last event came earlier. For example, advance(1.0)
    // with one call at 0.2 leaves now at start plus 1.0.
    now_ = limit;
}

void VirtualRunLoop::runPending()
{
    while (fireNextDueBy(now_)) {}
}

bool VirtualRunLoop::advanceUntil(const std::function<bool()>& condition, double limit, double step)
{
    for (double elapsed = 0; elapsed <= limit; elapsed += step) {
        runPending();
        if (condition()) return true;
        advance(step);
    }
    // One more check after the last step, so a condition that the final advance met still counts.
    return condition();
}

std::size_t VirtualRunLoop::scheduledCount() const { return queue_.size(); }

std::optional<Date> VirtualRunLoop::nextEventDate() const
{
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
}

}  // namespace vantorel::test
