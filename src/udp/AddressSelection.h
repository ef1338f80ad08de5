#pragma once

#include <optional>
#include <vector>

#include "udp/SocketAddress.h"
#include "udp/UdpError.h"

namespace vantorel {

// Which address families the socket may send on, and which it prefers.
struct AddressPolicy {
    enum class Preference { None, IPv4, IPv6 };
    bool ipv4Enabled = true;
    bool ipv6Enabled = true;
    Preference preference = Preference::None;
};

// The destination picked from a host's resolved addresses, or why none fits.
struct AddressChoice {
    std::optional<SocketAddress> address;
    std::optional<UdpError> error;
};

// With one family disabled, the first address of the other; with a preference, the first of the
// preferred family if there is one, else the first of the other; otherwise the first address.
AddressChoice chooseAddress(const std::vector<SocketAddress>& resolved, const AddressPolicy& policy);

}  // namespace vantorel
