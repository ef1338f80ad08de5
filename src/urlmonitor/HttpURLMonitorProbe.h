#pragma once

#include <cstdint>

#include "base/LivenessToken.h"
#include "connection/HttpProbe.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel {

// A URL Monitor's HTTP tests: a GET of the whole body, never from a cache, with the request's
// time-out and user agent, redirects followed. Any response whose body loads is a success,
// whatever its status; only transport trouble (time-outs included) fails, in the client's words.
//
// Main thread. Cancelling, starting another test or destroying the probe drops the test under
// way: none of its callbacks runs afterwards.
class HttpURLMonitorProbe final : public URLMonitorProbe {
public:
    HttpURLMonitorProbe(HttpClient& client, RunLoop& runLoop);
    ~HttpURLMonitorProbe() override;
    HttpURLMonitorProbe(const HttpURLMonitorProbe&) = delete;
    HttpURLMonitorProbe& operator=(const HttpURLMonitorProbe&) = delete;

    // "Content-Length" as a byte count; -1 when absent or not a number.
    static std::int64_t expectedBytes(const HttpResponse& response);

    // --- URLMonitorProbe ------------------------------------------------------------------------
    void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) override;
    bool isRunning() const override { return running_; }
    void cancel() override;

private:
    void probeDidEnd(const HttpProbe::Outcome& outcome);
    // Ends the test under way and hands its outcome on.
    void finish(const URLProbeOutcome& outcome);

    RunLoop& runLoop_;
    HttpProbe probe_;
    URLProbeCallbacks callbacks_;
    // From start to `finished` or a cancel, also while a test that could not be sent waits for
    // its failure to be delivered.
    bool running_ = false;
    // A failure posted for a test that is no longer the one under way is dropped.
    std::uint64_t generation_ = 0;
    LivenessToken alive_;
};

}  // namespace vantorel
