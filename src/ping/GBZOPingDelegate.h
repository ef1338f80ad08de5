#pragma once

#include <string>

#include "ping/GBPingSummary.h"

namespace vantorel {

class GBZOPing;

// An error of the ping engine: a POSIX error number (0 for set-up failures) and a text saying
// what went wrong.
struct PingError {
    static constexpr const char* kPOSIXDomain = "POSIX";

    std::string domain = kPOSIXDomain;
    int code = 0;
    std::string message;

    // The form written to activity logs, in plain words: the message, followed by the system's
    // words for the error number in parentheses unless the message says them already.
    std::string description() const;
};

// Receives the outcome of each queued ping, on the main thread, after the engine has finished
// with the ping. Every method is optional. Exactly one of the reply, unexpected reply, time-out,
// failure to send and failure callbacks ends each ping; pingDidSendPingWithSummary comes before
// it when the request went out.
class GBZOPingDelegate {
public:
    virtual void pingDidSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    virtual void pingDidReceiveReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    virtual void pingDidReceiveUnexpectedReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    // Set-up failures (resolution, also one that outlived the time-out; socket) come here with
    // code 0.
    virtual void pingDidFailToSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary, const PingError& error);
    virtual void pingDidFailWithError(GBZOPing& ping, const PingError& error);
    // The reply did not come within the time-out.
    virtual void pingDidTimeoutWithSummary(GBZOPing& ping, const GBPingSummary& summary);
    // Declared for delegates; this engine reports set-up errors as failures to send.
    virtual void pingReportPingSetupError(GBZOPing& ping, const PingError& error);

protected:
    GBZOPingDelegate() = default;
    GBZOPingDelegate(const GBZOPingDelegate&) = default;
    GBZOPingDelegate& operator=(const GBZOPingDelegate&) = default;
    virtual ~GBZOPingDelegate() = default;
};

}  // namespace vantorel
