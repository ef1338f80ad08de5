#pragma once

#include <QObject>
#include <thread>

#include "platform/RunLoop.h"

namespace vantorel {

// The run loop of the Qt main thread. Timers are precise QTimers; posted work is queued to the
// main thread's event loop, so it runs there whichever thread posted it. The main thread is the
// one that creates the loop (the Qt main thread, which runs the application's event loop).
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    Date now() const override;
    bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
    std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> action) override;
    void post(std::function<void()> work) override;
    void postAfter(double delay, std::function<void()> work) override;

private:
    const std::thread::id mainThread_ = std::this_thread::get_id();
    QObject* context_;  // lives on the main thread; owns delayed calls
};

}  // namespace vantorel
