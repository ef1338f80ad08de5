#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Logger.h"
#include "ping/GBZOPingDelegate.h"
#include "platform/RunLoop.h"

namespace vantorel {

// The part of the ICMP engine a prober uses: a queue of pings whose outcomes come back through
// the delegate, on the main thread. The program uses `GBZOPing`; tests put a recording engine
// here and play the delegate callbacks themselves.
class PingEngine {
public:
    virtual ~PingEngine() = default;
    // Seconds to wait for each reply.
    virtual void setTimeout(double seconds) = 0;
    // The delegate must outlive the engine or the ping.
    virtual void addPingToQueue(std::optional<std::string> host, GBZOPingDelegate* delegate) = 0;
};

// Makes an engine when a prober first needs one.
using PingEngineFactory = std::function<std::unique_ptr<PingEngine>()>;

// Engines on the system's ICMP sockets.
PingEngineFactory systemPingEngineFactory(RunLoop& runLoop, Logger& logger);

}  // namespace vantorel
