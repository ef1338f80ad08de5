#pragma once

#include <cstdint>
#include <string>

#include "base/LivenessToken.h"
#include "base/Logger.h"
#include "connection/PingEngine.h"
#include "connection/PingProbe.h"
#include "platform/RunLoop.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel {

// A URL Monitor's ping tests: one ICMP echo to the host the request names, through the
// monitor's own engine (made on the first test) with a fixed 3.0 s time-out; the request's
// time-out is for HTTP only. A reply is a success with its round trip; every other outcome a
// failure with the monitor's text for it.
//
// Main thread. Cancelling, starting another test or destroying the probe drops the test under
// way: none of its callbacks runs afterwards.
class PingURLMonitorProbe final : public URLMonitorProbe {
public:
    static constexpr double kPingTimeoutSeconds = 3.0;

    PingURLMonitorProbe(PingEngineFactory engines, RunLoop& runLoop, Logger& log);
    ~PingURLMonitorProbe() override;
    PingURLMonitorProbe(const PingURLMonitorProbe&) = delete;
    PingURLMonitorProbe& operator=(const PingURLMonitorProbe&) = delete;

    // The failure text of an outcome that is not a reply: "Ping timed out", ...
    static std::string failureText(const PingProbe::Outcome& outcome);

    // --- URLMonitorProbe ------------------------------------------------------------------------
    void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) override;
    bool isRunning() const override { return running_; }
    void cancel() override;

private:
    void probeDidEnd(const PingProbe::Outcome& outcome);
    // Ends the test under way and hands its outcome on.
    void finish(const URLProbeOutcome& outcome);

    RunLoop& runLoop_;
    URLProbeCallbacks callbacks_;
    // From start to `finished` or a cancel, also while a test that could not be sent waits for
    // its failure to be delivered.
    bool running_ = false;
    // A failure posted for a test that is no longer the one under way is dropped.
    std::uint64_t generation_ = 0;
    LivenessToken alive_;
    // Last: it goes first, and its engine with it, so no outcome reaches a probe being destroyed.
    PingProbe probe_;
};

}  // namespace vantorel
