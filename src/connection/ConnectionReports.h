#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "connection/ConnectionObserver.h"

namespace vantorel {

// What the connection tester tells the application controller, whose state machine turns the
// probe results into connection states. Every call is made on the main thread.
class ConnectionReports {
public:
    virtual ~ConnectionReports() = default;
    virtual void reportGoodURLResponse() = 0;
    virtual void reportURLRequestFailure() = 0;
    virtual void reportGoodIPAddressResponse() = 0;
    virtual void reportIPAddressRequestFailure() = 0;
    virtual void reportStoppingURLTester() = 0;
    // Every probe's result, whether or not testing is still on, for observers (metrics).
    virtual void reportProbeResult(const ConnectionProbeResult& result) { (void)result; }
    // The user agent HTTP probes send; none for the platform's own.
    virtual std::optional<std::string> customUserAgent() const = 0;
};

// What the state machine asks of the connection tester.
class ConnectionTesterControl {
public:
    virtual ~ConnectionTesterControl() = default;
    virtual bool currentlyTesting() const = 0;
    virtual void setCurrentConnectionTestIntervalSeconds(double seconds) = 0;
    virtual void invokeIP_AddressBasedTesting() = 0;
    virtual void revokeIP_AddressBasedTesting() = 0;
    // Testing is on and the method probes by ICMP (tags below 3).
    virtual bool shouldPerformIP_AddressBasedPingTesting() const = 0;
    virtual void activityLogEntry(std::string_view text) = 0;
};

}  // namespace vantorel
