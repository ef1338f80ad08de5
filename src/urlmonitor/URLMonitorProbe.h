#pragma once

#include <functional>
#include <string>

namespace vantorel {

// One test of a URL or address: an HTTP GET of `url` with its time-out, or an ICMP echo to it.
struct URLProbeRequest {
    std::string url;
    bool ping = false;
    double timeOut = 30.0;
};

struct URLProbeOutcome {
    bool success = false;
    // The error's description (HTTP) or the ping failure text; empty on success.
    std::string failureText;
};

// What sends a monitor's tests. At most one test is under way; `finished` runs on the main thread
// unless the test was cancelled first.
class URLMonitorProbe {
public:
    virtual ~URLMonitorProbe() = default;
    virtual void start(const URLProbeRequest& request, std::function<void(const URLProbeOutcome&)> finished) = 0;
    virtual bool isRunning() const = 0;
    // Drops the test under way; its callback does not run.
    virtual void cancel() = 0;
};

}  // namespace vantorel
