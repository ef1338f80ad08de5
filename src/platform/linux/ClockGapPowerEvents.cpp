/*
 * Detects a suspend by polling the gap between the boot-time and monotonic clocks on a repeating
 * timer. When the gap grows by at least kMinimumSuspend, it reports the sleep and the wake
 * together. setHandlers sets the baseline and starts the timer, so it must come first.
 */
#include "platform/linux/ClockGapPowerEvents.h"

#include <time.h>

namespace vantorel {

double bootTimeMinusMonotonicSeconds()
{
    timespec boot{}, mono{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // For example, boot 1005.2 s and monotonic 1000.0 s give a gap of 5.2. A negative nanosecond
    // difference is absorbed by adding the two parts as doubles.
    return static_cast<double>(boot.tv_sec - mono.tv_sec) + static_cast<double>(boot.tv_nsec - mono.tv_nsec) * 1e-9;
}

ClockGapPowerEvents::ClockGapPowerEvents(RunLoop& runLoop, double checkInterval, std::function<double()> readGap)
    : runLoop_(runLoop), checkInterval_(checkInterval),
      readGap_(readGap ? std::move(readGap) : std::function<double()>(bootTimeMinusMonotonicSeconds))
{
}

void ClockGapPowerEvents::setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake)
{
    willSleep_ = std::move(willSleep);
    didWake_ = std::move(didWake);
    // Baseline taken now, so a suspend that happened before the handlers were set is never
    // reported.
    lastGap_ = readGap_();
    timer_ = runLoop_.scheduleTimer(checkInterval_, true, [this] { check(); });
}

void ClockGapPowerEvents::check()
{
    const double gap = readGap_();
    const double suspendedSeconds = gap - lastGap_;
    lastGap_ = gap;
    // For example, with lastGap 5.2 and gap 65.2, the system was suspended for 60 s. The sleep is
    // then reported at now minus 60, and the wake at now.
    if (suspendedSeconds < kMinimumSuspend) return;
    const Date wake = runLoop_.now();
    if (willSleep_) willSleep_(wake.addingTimeInterval(-suspendedSeconds));
    if (didWake_) didWake_(wake);
}

}  // namespace vantorel
