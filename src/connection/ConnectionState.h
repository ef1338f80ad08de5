#pragma once

#include <cstdint>

namespace vantorel {

// The connection states. Their numbers are the ones outage records and the windows' indicator
// use; the code names them.
enum class ConnectionState : std::int32_t {
    Up = 0,
    Testing = 1,
    TestingDNS = 2,
    DNSOutage = 3,
    ConnectionOutage = 4,
    NotTesting = 5,
    IPTrafficOnly = 6,
};

// The kinds of outage log event ("logEntryType" in the records).
enum class OutageEventType : std::int64_t {
    TestingStarted = 1,
    ConnectionOnline = 2,
    TestingStopped = 3,
    ConnectionOutage = 4,
    OutageEnded = 5,
    DNSOutage = 6,
    DNSOnline = 7,
    IPTrafficFlowing = 8,
    OutageEndedByIPTraffic = 9,
};

}  // namespace vantorel
