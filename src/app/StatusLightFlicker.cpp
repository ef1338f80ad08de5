/*
 * A repeating 0.03 s timer counts down from 10, showing caution on odd counts and red on even
 * ones. It stops after count 1, or after count 2 when an outage is declared, resets the count to 0
 * and shows green if the testing state reads 0.
 */
#include "app/StatusLightFlicker.h"

namespace vantorel {

StatusLightFlicker::StatusLightFlicker(RunLoop& runLoop, Display display)
    : runLoop_(runLoop), display_(std::move(display))
{
}

void StatusLightFlicker::start()
{
    countdown_ = kTicks;
    statusLightFlickerTimer_ = runLoop_.scheduleTimer(kTick, true, [this] { testingStatusLightFlicker(); });
}

void StatusLightFlicker::testingStatusLightFlicker()
{
    display_.showImage(countdown_ % 2 == 1 ? "Caution-Pearl-32.png" : "Red-Pearl-32.png");
    if (countdown_ == 1 || (countdown_ == 2 && display_.outageDeclared())) {
        statusLightFlickerTimer_.reset();
        countdown_ = 0;
        if (display_.connectionState() == 0) display_.showImage("Green-Pearl-32.png");
        return;
    }
    --countdown_;
}

}  // namespace vantorel
