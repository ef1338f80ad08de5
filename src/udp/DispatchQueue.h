#pragma once

#include <functional>
#include <utility>

#include "platform/RunLoop.h"

namespace vantorel {

// Somewhere to run work later: the main run loop, or a pool of threads. Only the order of
// submission is promised for a serial queue; a concurrent one may run tasks side by side.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    // Safe to call from any thread.
    virtual void async(std::function<void()> work) = 0;
};

// The main queue: work runs on the main thread through the run loop, in submission order.
class RunLoopQueue final : public DispatchQueue {
public:
    explicit RunLoopQueue(RunLoop& loop) : loop_(loop) {}
    void async(std::function<void()> work) override { loop_.post(std::move(work)); }

private:
    RunLoop& loop_;
};

}  // namespace vantorel
