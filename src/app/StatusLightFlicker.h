#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace vantorel {

// The status light's short flicker on a failed test: ten ticks of 0.03 s alternating the caution
// and red images, ending on caution, on red while an outage is declared, or on green when up.
class StatusLightFlicker {
public:
    static constexpr double kTick = 0.03;
    static constexpr int kTicks = 10;

    struct Display {
        std::function<void(const std::string& image)> showImage;
        std::function<bool()> outageDeclared;
        std::function<int()> connectionState;
    };

    StatusLightFlicker(RunLoop& runLoop, Display display);

    void start();
    bool isRunning() const { return statusLightFlickerTimer_ != nullptr; }
    void testingStatusLightFlicker();
    int statusLightFlickerCountdown() const { return countdown_; }

private:
    RunLoop& runLoop_;
    Display display_;
    int countdown_ = 0;
    std::unique_ptr<Timer> statusLightFlickerTimer_;
};

}  // namespace vantorel
