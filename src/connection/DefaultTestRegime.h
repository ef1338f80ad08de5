#pragma once

#include <cstddef>
#include <span>

namespace vantorel {

inline constexpr std::size_t kDefaultHttpHostCount = 7589;
inline constexpr std::size_t kDefaultPingHostCount = 7148;
inline constexpr std::size_t kDefaultPingIPAddressCount = 16;

// The built-in regime's lists, in their fixed order: popular public host names for HTTP and for
// ping tests, and public DNS resolvers of several operators for IPv4 ping tests.
std::span<const char* const> defaultHttpHostNames();
std::span<const char* const> defaultPingHostNames();
std::span<const char* const> defaultPingIPAddresses();

}  // namespace vantorel
