#pragma once

#include <optional>

#include "connection/ConnectionState.h"
#include "plist/Value.h"

namespace vantorel {

// How a connection probe was sent.
enum class ConnectionProbeMethod { Http, PingHost, PingAddress };

// How it ended. A server that answered with another status than 200 answered, but does not show
// the connection works.
enum class ConnectionProbeOutcome { Success, OtherStatus, Failure, Timeout, SetupError };

struct ConnectionProbeResult {
    ConnectionProbeMethod method = ConnectionProbeMethod::Http;
    ConnectionProbeOutcome outcome = ConnectionProbeOutcome::Failure;
    // Seconds from sending to the answer; none when no answer came.
    std::optional<double> latency;
};

// Hears what connection testing does, for watchers that only look (metrics). Every call comes on
// the main thread; an observer must not change the connection state from inside a call.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    // The state machine showed a state: on entering it, and again when its texts change.
    virtual void connectionStateShown(ConnectionState state) { (void)state; }
    // An outage log event record as the state machine logged it ("logEntryType" and its dates).
    virtual void outageEventLogged(const pl::Dict& event) { (void)event; }
    virtual void connectionProbeEnded(const ConnectionProbeResult& result) { (void)result; }
};

}  // namespace vantorel
