#pragma once

#include <cstdint>
#include <memory>

#include "base/LivenessToken.h"
#include "platform/RunLoop.h"
#include "urlmonitor/URLMonitorList.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel {

// Stands in for the probes that send HTTP and ping tests until they exist: every test fails on
// the next turn of the run loop with a text that says why, so a monitor runs its whole series
// logic and nothing reaches the network.
class PlaceholderURLProbe final : public URLMonitorProbe {
public:
    static constexpr const char* kFailureText = "URL Monitor tests are not available in this build";

    explicit PlaceholderURLProbe(RunLoop& runLoop) : runLoop_(runLoop) {}
    void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) override;
    bool isRunning() const override { return static_cast<bool>(pending_.finished); }
    void cancel() override { pending_ = {}; }

private:
    RunLoop& runLoop_;
    URLProbeCallbacks pending_;
    // Tells a late answer of a cancelled test from the answer of the test after it.
    std::uint64_t testNumber_ = 0;
    LivenessToken liveness_;
};

// Makes a placeholder probe for each new monitor.
URLMonitorList::ProbeFactory placeholderURLProbeFactory(RunLoop& runLoop);

}  // namespace vantorel
