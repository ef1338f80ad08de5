/*
 * Supplies engines on the system's ICMP sockets: each is a thin wrapper that hands the timeout and
 * every queued ping to its own GBZOPing.
 */
#include "connection/PingEngine.h"

#include "ping/GBZOPing.h"

namespace vantorel {

namespace {

class SystemPingEngine final : public PingEngine {
public:
    SystemPingEngine(RunLoop& runLoop, Logger& logger) : ping_(runLoop, logger) {}
    void setTimeout(double seconds) override { ping_.setTimeout(seconds); }
    void addPingToQueue(std::optional<std::string> host, GBZOPingDelegate* delegate) override
    {
        ping_.addPingToQueue(std::move(host), delegate);
    }

private:
    GBZOPing ping_;
};

}  // namespace

PingEngineFactory systemPingEngineFactory(RunLoop& runLoop, Logger& logger)
{
    // The run loop and logger are captured by reference, so both must outlive every engine the
    // factory makes.
    return [&runLoop, &logger]() -> std::unique_ptr<PingEngine> {
        return std::make_unique<SystemPingEngine>(runLoop, logger);
    };
}

}  // namespace vantorel
