/*
 * Keeps IPv4 or IPv6 socket addresses as raw sockaddr bytes in a fixed 128-byte buffer. The
 * factories copy a checked sockaddr or parse a numeric literal with getaddrinfo. The accessors
 * read the family and port straight from those bytes and format the host with getnameinfo, and
 * equality compares the bytes.
 */
#include "udp/SocketAddress.h"

#include <arpa/inet.h>
#include <cassert>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantorel {

static_assert(sizeof(sockaddr_storage) <= 128);

std::optional<SocketAddress> SocketAddress::fromSockaddr(const void* address, std::size_t length)
{
    if (address == nullptr || length < sizeof(sa_family_t)) return std::nullopt;
    sa_family_t family = 0;
    // Copying the family out avoids reading a field through a pointer of unknown alignment.
    std::memcpy(&family, address, sizeof family);
    if (family == AF_INET) {
        if (length < sizeof(sockaddr_in)) return std::nullopt;
        // The length is cut to the structure's size, so an address taken from a larger buffer such
        // as a sockaddr_storage stores and compares the same bytes as one of exact size.
        length = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        if (length < sizeof(sockaddr_in6)) return std::nullopt;
        length = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    SocketAddress result;
    std::memcpy(result.storage_.data(), address, length);
    result.length_ = length;
    return result;
}

std::optional<SocketAddress> SocketAddress::fromLiteral(std::string_view host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string hostText(host);
    const std::string portText = std::to_string(port);
    if (getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &list) != 0) return std::nullopt;
    std::optional<SocketAddress> result;
    // Only the first entry is kept.
    if (list != nullptr) result = fromSockaddr(list->ai_addr, list->ai_addrlen);
    freeaddrinfo(list);
    return result;
}

AddressFamily SocketAddress::family() const
{
    assert(length_ != 0);
    sa_family_t family = 0;
    std::memcpy(&family, storage_.data(), sizeof family);
    // Any family but AF_INET6 counts as IPv4, which matches every address, since fromSockaddr
    // admits only these two.
    return family == AF_INET6 ? AddressFamily::IPv6 : AddressFamily::IPv4;
}

std::string SocketAddress::host() const
{
    if (length_ == 0) return {};
    char text[NI_MAXHOST] = {};
    if (getnameinfo(static_cast<const ::sockaddr*>(sockaddr()), static_cast<socklen_t>(length_), text, sizeof text,
                    nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

std::uint16_t SocketAddress::port() const
{
    if (length_ == 0) return 0;
    if (family() == AddressFamily::IPv4) {
        sockaddr_in in{};
        std::memcpy(&in, storage_.data(), sizeof in);
        // sin_port is in network byte order: the bytes 0x00 0x35 read as 53.
        return ntohs(in.sin_port);
    }
    sockaddr_in6 in6{};
    std::memcpy(&in6, storage_.data(), sizeof in6);
    return ntohs(in6.sin6_port);
}

bool SocketAddress::operator==(const SocketAddress& other) const
{
    // Two empty addresses compare equal, while IPv6 addresses that differ only in their scope id
    // do not.
    return length_ == other.length_ && std::memcmp(storage_.data(), other.storage_.data(), length_) == 0;
}

}  // namespace vantorel
