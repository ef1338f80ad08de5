#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/HttpClient.h"

namespace vantorel {

// One test of a URL or address: an HTTP GET of `url` (the whole body, from no cache) with its
// time-out, or an ICMP echo to the host `url` names.
struct URLProbeRequest {
    std::string url;
    bool ping = false;
    double timeOut = 30.0;
    // HTTP: sent as "User-Agent" when not empty.
    std::string userAgent;
};

// The response header of an HTTP test.
struct URLProbeResponse {
    int statusCode = 0;
    HttpHeaderFields headerFields;
    // From "Content-Length"; -1 when unknown.
    std::int64_t expectedBytes = -1;
};

struct URLProbeOutcome {
    bool success = false;
    // The error's description (HTTP) or the ping failure text; empty on success.
    std::string failureText;
    // HTTP: the body's length. Ping: unused.
    std::uint64_t bodyBytes = 0;
    // Ping: seconds from sending to the reply.
    double roundTrip = 0.0;
};

// What a test tells the monitor, always on the main thread and in this order: redirects and the
// response header (HTTP), data as it arrives (HTTP), then exactly one `finished`. Nothing follows
// a cancel. Optional callbacks may be empty.
struct URLProbeCallbacks {
    std::function<void()> didRedirect;
    std::function<void(const URLProbeResponse&)> didReceiveResponse;
    std::function<void(std::uint64_t bytesSoFar)> didReceiveData;
    std::function<void(const URLProbeOutcome&)> finished;
};

// What sends a monitor's tests. At most one test is under way.
class URLMonitorProbe {
public:
    virtual ~URLMonitorProbe() = default;
    virtual void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) = 0;
    virtual bool isRunning() const = 0;
    // Drops the test under way; none of its callbacks runs afterwards.
    virtual void cancel() = 0;
};

}  // namespace vantorel
