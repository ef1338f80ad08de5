#pragma once

#include "ping/GBPingSummary.h"

#include <string>

namespace vantorel {

class GBZOPing;

// An error of the ping engine: a POSIX error number (0 for set-up failures) and a text saying
// what went wrong.
struct PingError {
    static constexpr const char* kPOSIXDomain = "POSIX";

    std::string domain = kPOSIXDomain;
    int code = 0;
    std::string message;

    // "<message> (POSIX error <code>)": the form written to activity logs.
    std::string description() const { return message + " (" + domain + " error " + std::to_string(code) + ")"; }
};

// Receives the outcome of each queued ping, on the main thread, after the engine has finished
// with the ping. Every method is optional. Exactly one of the reply, unexpected reply, failure
// to send and failure callbacks ends each ping; pingDidSendPingWithSummary comes before it when
// the request went out.
class GBZOPingDelegate {
public:
    virtual void pingDidSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    virtual void pingDidReceiveReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    // Also the outcome of a ping whose reply did not come within the time-out.
    virtual void pingDidReceiveUnexpectedReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    // Set-up failures (resolution, socket) come here with code 0.
    virtual void pingDidFailToSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary,
                                                  const PingError& error);
    virtual void pingDidFailWithError(GBZOPing& ping, const PingError& error);
    // Declared for delegates; this engine reports time-outs as unexpected replies and set-up
    // errors as failures to send.
    virtual void pingDidTimeoutWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    virtual void pingReportPingSetupError(GBZOPing& ping, const PingError& error);

protected:
    GBZOPingDelegate() = default;
    GBZOPingDelegate(const GBZOPingDelegate&) = default;
    GBZOPingDelegate& operator=(const GBZOPingDelegate&) = default;
    virtual ~GBZOPingDelegate() = default;
};

}  // namespace vantorel
