#include "connection/DefaultTestRegime.h"

#include <iterator>

namespace vantorel {

namespace {

// Ordered by popularity; the HTTP list is the head, the ping list follows it.
constexpr const char* kPopularHosts[] = {
#include "PopularHosts.inc"
};
static_assert(std::size(kPopularHosts) >= kDefaultHttpHostCount + kDefaultPingHostCount,
              "the host list is too short for the built-in regime");

// Two anycast resolvers of each of eight operators, so one operator's trouble is not mistaken
// for an outage of the connection.
constexpr const char* kResolvers[] = {
    "8.8.8.8",        "8.8.4.4",  // Google Public DNS
    "1.1.1.1",        "1.0.0.1",  // Cloudflare
    "9.9.9.9",        "149.112.112.112",  // Quad9
    "208.67.222.222", "208.67.220.220",  // OpenDNS
    "4.2.2.1",        "4.2.2.2",  // Level 3 / Lumen
    "8.26.56.26",     "8.20.247.20",  // Comodo Secure DNS
    "185.228.168.9",  "185.228.169.9",  // CleanBrowsing
    "94.140.14.14",   "94.140.15.15",  // AdGuard DNS
};
static_assert(std::size(kResolvers) == kDefaultPingIPAddressCount);

}  // namespace

std::span<const char* const> defaultHttpHostNames() { return std::span(kPopularHosts).first(kDefaultHttpHostCount); }

std::span<const char* const> defaultPingHostNames()
{
    return std::span(kPopularHosts).subspan(kDefaultHttpHostCount, kDefaultPingHostCount);
}

std::span<const char* const> defaultPingIPAddresses() { return std::span(kResolvers); }

}  // namespace vantorel
