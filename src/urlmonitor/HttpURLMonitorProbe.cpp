/*
 * Runs one HTTP GET per test through HttpProbe and turns its events into the monitor's callbacks.
 * `start` clears any test under way, bumps the generation and hands HttpProbe lambdas that forward
 * to the current callbacks. The probe's end goes through `probeDidEnd` and a request that cannot
 * be sent goes through a posted failure, and both reach `finish`. `finish` clears the callbacks
 * and the running flag before it calls `finished`.
 */
#include "urlmonitor/HttpURLMonitorProbe.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "base/MainThreadCheck.h"

namespace vantorel {

HttpURLMonitorProbe::HttpURLMonitorProbe(HttpClient& client, RunLoop& runLoop) : runLoop_(runLoop), probe_(&client) {}

// Invalidating the token makes any failure task still queued on the run loop skip its body instead
// of touching a destroyed probe.
HttpURLMonitorProbe::~HttpURLMonitorProbe()
{
    // A posted failure may still be on its way.
    alive_.invalidate();
}

// Leading and trailing spaces and tabs are trimmed, then the whole remainder must be one
// non-negative decimal integer. For example " 1024 " gives 1024, while "12abc" (trailing text),
// "-5" (negative), "+5" (from_chars takes no plus sign) and an absent field all give -1.
std::int64_t HttpURLMonitorProbe::expectedBytes(const HttpResponse& response)
{
    const std::string field = response.headerField("Content-Length");
    std::string_view text = field;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::int64_t length = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || length < 0) return -1;
    return length;
}

void HttpURLMonitorProbe::start(const URLProbeRequest& request, URLProbeCallbacks callbacks)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // Clears the previous test's callbacks and running flag before the new ones are installed.
    cancel();
    callbacks_ = std::move(callbacks);
    running_ = true;
    // The posted failure below captures this number. If test 1 fails to send and test 2 starts
    // before the post runs, generation_ is 2 and the stale failure is dropped.
    const std::uint64_t generation = ++generation_;

    HttpProbe::Request httpRequest;
    httpRequest.url = request.url;
    httpRequest.method = HttpMethod::Get;
    httpRequest.userAgent = request.userAgent;
    httpRequest.timeout = request.timeOut;
    httpRequest.wholeBody = true;

    // Each handler is copied before it runs: it may cancel the test, which drops the callbacks.
    HttpProbe::Callbacks probeCallbacks;
    probeCallbacks.didRedirect = [this](const std::string&) {
        if (auto handler = callbacks_.didRedirect) handler();
    };
    probeCallbacks.didReceiveResponse = [this](const HttpResponse& response) {
        if (auto handler = callbacks_.didReceiveResponse)
            handler(URLProbeResponse{response.statusCode, response.headerFields, expectedBytes(response)});
    };
    probeCallbacks.didReceiveData = [this](std::uint64_t bytesSoFar) {
        if (auto handler = callbacks_.didReceiveData) handler(bytesSoFar);
    };
    probeCallbacks.didEnd = [this](const HttpProbe::Outcome& outcome) { probeDidEnd(outcome); };
    // On success every later event arrives through the lambdas above. The probe reports its end
    // through didEnd, which goes through `probeDidEnd` to `finish`.
    if (probe_.start(std::move(httpRequest), std::move(probeCallbacks))) return;

    // Nothing was sent. The monitor hears it as it hears any failure: later, never from inside
    // its own call.
    URLProbeOutcome failure;
    failure.failureText = "The URL is not valid: " + request.url;
    runLoop_.post([this, generation, failure = std::move(failure), life = alive_.observer()] {
        // All three checks must hold: the probe still exists, no cancel came in between, and no
        // newer test has started.
        if (life.ownerIsAlive() && running_ && generation == generation_) finish(failure);
    });
}

void HttpURLMonitorProbe::cancel()
{
    probe_.cancel();
    callbacks_ = {};
    running_ = false;
}

// A success carries only the body byte count and a failure only the client's error text.
void HttpURLMonitorProbe::probeDidEnd(const HttpProbe::Outcome& outcome)
{
    URLProbeOutcome result;
    result.success = outcome.succeeded;
    if (outcome.succeeded)
        result.bodyBytes = outcome.bodyByteCount;
    else
        result.failureText = outcome.error;
    finish(result);
}

void HttpURLMonitorProbe::finish(const URLProbeOutcome& outcome)
{
    // Taken out first: the handler may start the next test.
    auto finished = std::move(callbacks_.finished);
    callbacks_ = {};
    running_ = false;
    if (finished) finished(outcome);
}

}  // namespace vantorel
