#pragma once

#include "platform/RunLoop.h"

#include <QObject>

namespace vantorel {

// The run loop of the Qt main thread. Timers are precise QTimers; posted work is queued to the
// main thread's event loop, so it runs there whichever thread posted it.
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    Date now() const override;
    std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void()> action) override;
    void post(std::function<void()> work) override;
    void postAfter(double delay, std::function<void()> work) override;

private:
    QObject* context_;  // lives on the main thread; owns delayed calls
};

}  // namespace vantorel
