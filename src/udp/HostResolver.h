#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "udp/SocketAddress.h"
#include "udp/UdpError.h"

namespace vantorel {

// The addresses a host text stands for, in the resolver's order, or why there are none.
struct HostResolution {
    std::vector<SocketAddress> addresses;
    std::optional<UdpError> error;
};

// Turns a host name into addresses. resolve() may block; the socket calls it on a thread of its
// own, so implementations must be safe to call from any thread.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    virtual HostResolution resolve(const std::string& host, std::uint16_t port) = 0;
};

// The system resolver (getaddrinfo). Names under the reserved "invalid" top-level domain are
// answered "not found" at once, as they must never be looked up on the network.
class SystemHostResolver final : public HostResolver {
public:
    HostResolution resolve(const std::string& host, std::uint16_t port) override;
    // The process-wide instance that sockets use unless given another.
    static SystemHostResolver& shared();
};

// An address literal resolved without any lookup; none when `host` is a name.
std::optional<HostResolution> resolveLiteralHost(const std::string& host, std::uint16_t port);

// Whether `host` lies in the reserved "invalid" domain ("x.invalid", "invalid.", any case).
bool isReservedInvalidName(const std::string& host);

}  // namespace vantorel
