#pragma once

#include <memory>

#include "base/Logger.h"
#include "connection/PingEngine.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "urlmonitor/HttpURLMonitorProbe.h"
#include "urlmonitor/PingURLMonitorProbe.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel {

// The probe a URL Monitor owns. A monitor may switch between HTTP and ping from one test to the
// next, so each test goes to the HTTP or the ping probe as its request says; the ping probe (and
// with it the ICMP engine) is made on the first ping test.
//
// Main thread. Starting a test cancels the one under way, whichever protocol it used.
class DualURLMonitorProbe final : public URLMonitorProbe {
public:
    // The client, the run loop and the log must outlive the probe.
    DualURLMonitorProbe(HttpClient& client, RunLoop& runLoop, PingEngineFactory engines, Logger& log);
    ~DualURLMonitorProbe() override;
    DualURLMonitorProbe(const DualURLMonitorProbe&) = delete;
    DualURLMonitorProbe& operator=(const DualURLMonitorProbe&) = delete;

    // --- URLMonitorProbe ------------------------------------------------------------------------
    void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) override;
    bool isRunning() const override;
    void cancel() override;

private:
    RunLoop& runLoop_;
    Logger& log_;
    PingEngineFactory engines_;
    HttpURLMonitorProbe http_;
    std::unique_ptr<PingURLMonitorProbe> ping_;
};

}  // namespace vantorel
