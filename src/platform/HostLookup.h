#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// One address of a host.
struct HostAddress {
    int family = 0;  // AF_INET or AF_INET6
    std::vector<std::uint8_t> socketAddress;  // sockaddr_in or sockaddr_in6, port 0
    std::string numeric;  // "192.0.2.1", "2001:db8::1"
};

// What a lookup found: the addresses in the resolver's order, or, when there are none, the
// resolver's words for why.
struct HostLookupResult {
    std::vector<HostAddress> addresses;
    std::string error;
};

// The address a numeric host text stands for, without any lookup; none for a name.
std::optional<HostAddress> numericHostAddress(const std::string& host);

// A host name lookup through the system resolver (getaddrinfo), asked afresh every time: no
// answer is kept here, so the only caching is whatever the system itself does.
//
// getaddrinfo cannot be interrupted, so its owner does not wait for it: the lookup runs on a
// thread of a process-wide pool, and the owner gives it up (destroys the handle) when its own
// time is up. A lookup given up runs on to the resolver's own time-out on its thread and its
// answer is dropped. At most kMaxThreads lookups run at once; later ones wait their turn, and one
// given up while waiting never runs. The threads are never joined, so a lookup held up by the
// resolver cannot keep the process from exiting.
class HostLookup {
public:
    static constexpr int kMaxThreads = 16;
    using Completion = std::function<void(HostLookupResult)>;

    // Starts looking `host` up. `done` runs once, on a pool thread, unless the lookup is given up
    // first; it must not give up its own lookup. When no thread can be started at all, `done`
    // runs before `start` returns, with the reason.
    static std::unique_ptr<HostLookup> start(std::string host, Completion done);

    // Gives the lookup up. When `done` is running at this moment, waits for it to return.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Lookups running now, given up or not (for tests and diagnostics).
    static int threadsUnderWay();

    struct State;

private:
    explicit HostLookup(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace vantorel
