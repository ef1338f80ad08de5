#pragma once

// The ICMP socket of one ping and the Linux rules around it: an unprivileged datagram socket
// where the kernel allows one (net.ipv4.ping_group_range), else a raw socket where the process
// may open one.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/socket.h>

#include "base/UniqueFd.h"

namespace vantorel::icmp {

// socket(2) as the engine calls it: a descriptor, or -1 with errno set. Tests pass one that refuses.
using SocketOpener = std::function<int(int domain, int type, int protocol)>;
SocketOpener systemSocketOpener();

enum class SocketKind { Datagram, Raw };

struct OpenedSocket {
    UniqueFd fd;
    SocketKind kind = SocketKind::Datagram;
    bool permissionDenied = false;  // neither kind may be opened by this process
    std::string failure;  // empty when fd is valid
};

// Opens an ICMP (AF_INET) or ICMPv6 (AF_INET6) socket, preferring the datagram kind.
OpenedSocket openIcmpSocket(int family, const SocketOpener& opener);

// Says why a ping cannot open any ICMP socket, and how to allow it.
std::string permissionDeniedText();

// A datagram socket's identifier is its bound "port": the kernel writes it into every request
// and delivers only replies that carry it. Returns 0 or the errno of bind.
int bindIdentifier(int fd, int family, std::uint16_t identifier);
// Asks for the TTL (IPv4) or hop limit (IPv6) of received packets as ancillary data.
bool requestReceivedTtl(int fd, int family);
// Lets only echo replies carrying `identifier` reach a raw socket, which otherwise receives
// every ICMP packet of the host, the ping's own request on loopback included.
bool attachReplyFilter(int fd, int family, std::uint16_t identifier);
bool setTimeToLive(int fd, int family, int ttl);
bool setNonBlocking(int fd);

// Numeric text of a socket address (inet_ntop form, no port, no scope); empty when not IPv4/IPv6.
std::string numericAddress(const sockaddr* address, socklen_t length);

struct ReceiveResult {
    long count = -1;  // bytes read, or -1
    int error = 0;  // errno when count is -1
    std::string sourceAddress;
    std::optional<int> receivedTtl;
};

// Reads one datagram into `buffer` with its sender and received TTL / hop limit.
ReceiveResult receiveDatagram(int fd, std::span<std::uint8_t> buffer);

}  // namespace vantorel::icmp
