#pragma once

#include <string>

namespace vantorel::test {

// For test programs whose host name lookups must go to a DNS server the test runs. Call it first
// thing in main, while the process is still single-threaded: it moves the whole process into a
// network namespace and a mount namespace of its own, brings loopback up, and, in that mount
// namespace only, puts files over /etc/resolv.conf (nameserver 127.0.0.1 with `resolverOptions`),
// /etc/hosts (localhost only) and /etc/nsswitch.conf (files, then DNS). Nothing outside the
// process changes. False, with the reason in `whyNot`, when the process is not root or a step
// failed; tests then skip with that reason.
bool usePrivateResolver(const std::string& resolverOptions, std::string& whyNot);

// The options the resolver tests use: one try of 4 s per query, so a silent server holds a
// lookup well past any test request's time-out.
inline constexpr const char* kSlowResolverOptions = "timeout:4 attempts:1";

}  // namespace vantorel::test
