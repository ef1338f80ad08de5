/*
 * Runs each URL Monitor test on one of two probes, chosen by the request's ping flag: the HTTP
 * probe is built with the object, and the ping probe only on the first ping test. Both are
 * cancelled before any start, so at most one test runs at a time.
 */
#include "urlmonitor/DualURLMonitorProbe.h"

#include <utility>

namespace vantorel {

DualURLMonitorProbe::DualURLMonitorProbe(HttpClient& client, RunLoop& runLoop, PingEngineFactory engines, Logger& log)
    : runLoop_(runLoop), log_(log), engines_(std::move(engines)), http_(client, runLoop)
{
}

DualURLMonitorProbe::~DualURLMonitorProbe() = default;

void DualURLMonitorProbe::start(const URLProbeRequest& request, URLProbeCallbacks callbacks)
{
    // Cancels both probes, not only the one about to run, so switching protocol between tests
    // leaves no older test able to report.
    cancel();
    if (!request.ping) {
        http_.start(request, std::move(callbacks));
        return;
    }
    if (!ping_) ping_ = std::make_unique<PingURLMonitorProbe>(engines_, runLoop_, log_);
    ping_->start(request, std::move(callbacks));
}

// Asks the ping probe only once it exists.
bool DualURLMonitorProbe::isRunning() const { return http_.isRunning() || (ping_ && ping_->isRunning()); }

void DualURLMonitorProbe::cancel()
{
    http_.cancel();
    if (ping_) ping_->cancel();
}

}  // namespace vantorel
