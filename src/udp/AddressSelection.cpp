/*
 * Picks a send destination from a host's resolved addresses under an address-family policy.
 * chooseAddress finds the first IPv4 and first IPv6 entry, applies the disabled families, then the
 * preference. chosen wraps the pick, or a BadConfigError with its message, in an AddressChoice.
 */
#include "udp/AddressSelection.h"

#include <algorithm>

namespace vantorel {

namespace {

// Null when no entry has the family; otherwise it points into `addresses`, so it is valid only
// while that vector lives unchanged.
const SocketAddress* firstOf(const std::vector<SocketAddress>& addresses, AddressFamily family)
{
    auto it = std::find_if(addresses.begin(), addresses.end(),
                           [family](const SocketAddress& address) { return address.family() == family; });
    return it == addresses.end() ? nullptr : &*it;
}

// Exactly one field ends up set: a copy of the address, or an error carrying failureText.
AddressChoice chosen(const SocketAddress* address, const char* failureText)
{
    AddressChoice choice;
    if (address != nullptr) {
        choice.address = *address;
    } else {
        choice.error = UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError, failureText);
    }
    return choice;
}

}  // namespace

AddressChoice chooseAddress(const std::vector<SocketAddress>& resolved, const AddressPolicy& policy)
{
    const SocketAddress* ipv4 = firstOf(resolved, AddressFamily::IPv4);
    const SocketAddress* ipv6 = firstOf(resolved, AddressFamily::IPv6);

    if (!policy.ipv4Enabled && !policy.ipv6Enabled) {
        return chosen(nullptr, "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first.");
    }
    if (!policy.ipv4Enabled) return chosen(ipv6, "IPv4 has been disabled and DNS lookup found no IPv6 address(es).");
    if (!policy.ipv6Enabled) return chosen(ipv4, "IPv6 has been disabled and DNS lookup found no IPv4 address(es).");

    switch (policy.preference) {
    case AddressPolicy::Preference::IPv4: return chosen(ipv4 ? ipv4 : ipv6, "DNS lookup found no address(es).");
    case AddressPolicy::Preference::IPv6: return chosen(ipv6 ? ipv6 : ipv4, "DNS lookup found no address(es).");
    case AddressPolicy::Preference::None: break;
    }
    // With no preference the resolver's order decides: for [IPv6 a, IPv4 b] the result is a, and
    // an empty list yields the error.
    return chosen(resolved.empty() ? nullptr : &resolved.front(), "DNS lookup found no address(es).");
}

}  // namespace vantorel
