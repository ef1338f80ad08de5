#pragma once

#include <functional>
#include <memory>

#include "base/Date.h"

namespace vantorel {

// A run-loop timer. Destroying the handle invalidates the timer, so a timer never outlives its
// owner's callback.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    virtual Date fireDate() const = 0;
    // Moves the next firing; a one-shot timer that already fired is not revived.
    virtual void setFireDate(Date date) = 0;
    virtual double timeInterval() const = 0;
};

// The main thread's run loop: timers, delayed calls and work handed over from other threads.
// Every callback runs on the main thread. Run-loop modes do not exist here: timers always fire.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    virtual Date now() const = 0;

    // Whether the caller runs on the main thread, where this loop's callbacks run. Safe to call
    // from any thread; VANTOREL_ASSERT_MAIN_THREAD (base/MainThreadCheck.h) checks it on entry
    // to main-thread functions.
    virtual bool isMainThread() const = 0;

    // A timer that fires `interval` seconds from now, and then every `interval` seconds when it
    // repeats, until invalidated or destroyed.
    virtual std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> action) = 0;

    // Runs `work` on the main thread soon. Safe to call from any thread.
    virtual void post(std::function<void()> work) = 0;

    // Runs `work` on the main thread after `delay` seconds; cannot be cancelled (use a timer
    // for that). Safe to call from any thread.
    virtual void postAfter(double delay, std::function<void()> work) = 0;
};

}  // namespace vantorel
