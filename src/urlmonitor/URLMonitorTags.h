#pragma once

#include <cstdint>

namespace vantorel {

// The pop-up menus of a URL Monitor hold their choices as integer tags; configurations, session
// files and the last-used settings store the tags. These functions turn tags into the values in
// force. Unknown tags fall back as the menus always have.

// Protocol: tag 1 is ping, every other tag HTTP.
enum class ProtocolTag : std::int64_t { HTTP = 0, Ping = 1 };
constexpr bool protocolTagIsPing(std::int64_t tag) { return tag == static_cast<std::int64_t>(ProtocolTag::Ping); }
constexpr std::int64_t protocolTag(bool testProtocolIsPingNotHTTP)
{
    return static_cast<std::int64_t>(testProtocolIsPingNotHTTP ? ProtocolTag::Ping : ProtocolTag::HTTP);
}

// Where a URL lives: tag 1 on the Internet, tag 2 on a private network (any tag but 1 reads private).
enum class LocationTag : std::int64_t { Internet = 1, PrivateNetwork = 2 };
constexpr bool locationTagIsInternet(std::int64_t tag)
{
    return tag == static_cast<std::int64_t>(LocationTag::Internet);
}
constexpr std::int64_t locationTag(bool onTheOpenInternet)
{
    return static_cast<std::int64_t>(onTheOpenInternet ? LocationTag::Internet : LocationTag::PrivateNetwork);
}

// Pause between tests after a success: 101 = 10 s, 102 = 30 s, any other tag n = n minutes.
double testIntervalForTag(std::int64_t tag);
// Pause before a retest after a failure: 0..8 = 5, 10, 20, 30, 45, 60, 120, 180, 300 s; else 10 s.
double retryIntervalForTag(std::int64_t tag);
// HTTP request time-out: 1..8 = 10, 20, 30, 45, 60, 120, 180, 300 s; else 30 s.
double timeOutForTag(std::int64_t tag);

// How long a series runs. The no-end choice keeps the 30-day length beside `goForever`.
struct TestDuration {
    double seconds;
    bool goForever;
};
inline constexpr double kDefaultTestDurationSeconds = 2'592'000.0;  // 30 days
inline constexpr std::int64_t kGoForeverDurationTag = 13;
TestDuration testDurationForTag(std::int64_t tag);

// Graph type 1..4: speed linear, speed logarithmic, response time linear, response time
// logarithmic. Speed for every tag but 3 and 4; logarithmic for 2 and 4.
enum class GraphTypeTag : std::int64_t { SpeedLinear = 1, SpeedLog = 2, ResponseTimeLinear = 3, ResponseTimeLog = 4 };
struct GraphType {
    bool graphTypeSpeedNotResponseTime;
    bool graphIsLogType;
};
GraphType graphTypeForTag(std::int64_t tag);

// The choices a new monitor starts with.
inline constexpr std::int64_t kDefaultTestIntervalTag = 5;  // 5 minutes
inline constexpr std::int64_t kDefaultRetryIntervalTag = 1;  // 10 s
inline constexpr std::int64_t kDefaultTestDurationTag = 7;  // 30 days
inline constexpr std::int64_t kDefaultTimeOutTag = 3;  // 30 s
inline constexpr double kDefaultTimeOutSeconds = 30.0;

}  // namespace vantorel
