/*
 * Wraps getaddrinfo for UDP. Names resolve to any address family, and numeric literals resolve
 * without a lookup. Names in the reserved invalid domain are refused before any system call.
 * Results keep the resolver's order and hold only IPv4 and IPv6 entries.
 */
#include "udp/HostResolver.h"

#include <algorithm>
#include <cctype>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantorel {

namespace {

// AI_NUMERICSERV lets the decimal port text skip service lookup. A getaddrinfo failure becomes a
// resolver error with its text. A success whose entries all fail fromSockaddr gives an empty list
// with no error.
HostResolution getAddresses(const std::string& host, std::uint16_t port, int extraFlags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICSERV | extraFlags;
    addrinfo* list = nullptr;
    const std::string portText = std::to_string(port);
    HostResolution result;
    const int status = getaddrinfo(host.c_str(), portText.c_str(), &hints, &list);
    if (status != 0) {
        result.error = UdpError::resolverError(status, gai_strerror(status));
        return result;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (auto address = SocketAddress::fromSockaddr(entry->ai_addr, entry->ai_addrlen)) {
            result.addresses.push_back(*address);
        }
    }
    freeaddrinfo(list);
    return result;
}

}  // namespace

bool isReservedInvalidName(const std::string& host)
{
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!name.empty() && name.back() == '.') name.pop_back();
    constexpr std::string_view suffix = ".invalid";
    // For example "Host.INVALID." lowers to "host.invalid", which ends with ".invalid" and is
    // longer than it, so it matches.
    return name == "invalid" || (name.size() > suffix.size() && name.ends_with(suffix));
}

HostResolution SystemHostResolver::resolve(const std::string& host, std::uint16_t port)
{
    if (isReservedInvalidName(host)) {
        HostResolution result;
        result.error = UdpError::resolverError(EAI_NONAME, gai_strerror(EAI_NONAME));
        return result;
    }
    return getAddresses(host, port, 0);
}

SystemHostResolver& SystemHostResolver::shared()
{
    // Built once on first use; the language makes that initialisation thread-safe.
    static SystemHostResolver resolver;
    return resolver;
}

std::optional<HostResolution> resolveLiteralHost(const std::string& host, std::uint16_t port)
{
    HostResolution result = getAddresses(host, port, AI_NUMERICHOST);
    // AI_NUMERICHOST makes a name fail here, and any failure answers none instead of an error.
    if (result.error) return std::nullopt;
    return result;
}

}  // namespace vantorel
