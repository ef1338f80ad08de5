#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/Date.h"

namespace vantorel {

enum class GBPingStatus : std::int32_t { Pending = 0, Success = 1, Fail = 2 };

// The outcome of one ICMP echo.
struct GBPingSummary {
    std::uint64_t sequenceNumber = 0;
    std::uint64_t payloadSize = 0;
    // The time-to-live set on the socket, or the TTL (IPv4) or hop limit (IPv6) of the reply
    // when the reply carries one.
    std::uint64_t ttl = 0;
    // The host as queued; for a valid IPv4 reply, the reply's source address in dotted-quad form.
    std::string host;
    std::optional<Date> sendDate;
    std::optional<Date> receiveDate;
    GBPingStatus status = GBPingStatus::Pending;

    // Round-trip time in seconds: receiveDate minus sendDate, 0 unless both are set.
    double rtt() const
    {
        if (!sendDate || !receiveDate) return 0.0;
        return receiveDate->timeIntervalSince(*sendDate);
    }
};

}  // namespace vantorel
