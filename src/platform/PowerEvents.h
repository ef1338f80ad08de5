#pragma once

#include <functional>

#include "base/Date.h"

namespace vantorel {

// System sleep and wake. Callbacks run on the main thread with the time of the event; a suspend
// noticed only afterwards reports both, the sleep with its estimated start.
class PowerEvents {
public:
    virtual ~PowerEvents() = default;
    virtual void setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake) = 0;
};

}  // namespace vantorel
