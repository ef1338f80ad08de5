#pragma once

#include <functional>
#include <memory>

#include "platform/PowerEvents.h"
#include "platform/RunLoop.h"

namespace vantorel {

// Notices a suspend after the fact: the boot-time clock counts time spent suspended and the
// monotonic clock does not, so a growing difference between them means the system slept.
// Reports the sleep and the wake together, on the first check after resuming.
class ClockGapPowerEvents final : public PowerEvents {
public:
    // `readGap` returns boot-time minus monotonic seconds; the default reads the kernel clocks.
    explicit ClockGapPowerEvents(RunLoop& runLoop, double checkInterval = 5.0, std::function<double()> readGap = {});
    void setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake) override;

    // A gap growth below this many seconds is clock jitter, not a suspend.
    static constexpr double kMinimumSuspend = 2.0;

private:
    void check();
    RunLoop& runLoop_;
    double checkInterval_;
    std::function<double()> readGap_;
    double lastGap_ = 0;
    std::function<void(Date)> willSleep_, didWake_;
    std::unique_ptr<Timer> timer_;
};

double bootTimeMinusMonotonicSeconds();

}  // namespace vantorel
