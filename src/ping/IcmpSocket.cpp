/*
 * Opens and configures the ICMP sockets of a ping on Linux, and reads replies from them.
 * openIcmpSocket tries an unprivileged datagram socket first and falls back to a raw one, turning
 * errno into failure text. The other helpers each take the descriptor and family: bindIdentifier
 * suits a datagram socket, attachReplyFilter a raw one, and the rest set TTL, received-TTL
 * reporting and non-blocking mode. receiveDatagram then returns each packet with its numeric
 * sender and, when requested, its TTL or hop limit taken from the ancillary data.
 */
#include "ping/IcmpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

namespace vantorel::icmp {

namespace {
// Any family other than AF_INET6 gets plain ICMP, so AF_INET and unknown values alike map to
// IPPROTO_ICMP.
int protocolFor(int family) { return family == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP}; }

// Both values mean this socket kind is refused to the process, which makes the other kind worth
// trying.
bool isPermissionError(int error) { return error == EACCES || error == EPERM; }

// The kernel lacks unprivileged ICMP sockets altogether.
bool isUnsupportedError(int error)
{
    return error == EPROTONOSUPPORT || error == ESOCKTNOSUPPORT || error == EAFNOSUPPORT;
}

std::string errnoText(int error)
{
    // Appends the raw number to strerror's message so the exact code stays in the text.
    return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
}
}  // namespace

SocketOpener systemSocketOpener()
{
    // Wraps ::socket unchanged so openIcmpSocket can also be driven by a substitute opener.
    return [](int domain, int type, int protocol) { return ::socket(domain, type, protocol); };
}

std::string permissionDeniedText()
{
    return "Socket creation failed: this process may not open ICMP sockets. Unprivileged ICMP "
           "needs the process's group within net.ipv4.ping_group_range (now excluding it); widen it, "
           "for example with sysctl -w net.ipv4.ping_group_range=\"0 2147483647\" (and a file in "
           "/etc/sysctl.d/ to keep it), or give the program the CAP_NET_RAW capability.";
}

OpenedSocket openIcmpSocket(int family, const SocketOpener& opener)
{
    OpenedSocket result;
    const int protocol = protocolFor(family);

    // errno is cleared first so a failure reports the opener's own error rather than a leftover
    // one.
    errno = 0;
    result.fd.reset(opener(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol));
    if (result.fd) {
        result.kind = SocketKind::Datagram;
        return result;
    }
    const int datagramError = errno;
    // Only permission or unsupported errors warrant the raw attempt; anything else, such as
    // running out of descriptors, is reported at once.
    if (!isPermissionError(datagramError) && !isUnsupportedError(datagramError)) {
        result.failure = "Socket creation failed: " + errnoText(datagramError);
        return result;
    }

    errno = 0;
    result.fd.reset(opener(family, SOCK_RAW | SOCK_CLOEXEC, protocol));
    if (result.fd) {
        result.kind = SocketKind::Raw;
        return result;
    }
    const int rawError = errno;
    // permissionDenied depends only on the raw error: an unsupported raw socket gets the generic
    // errno text whatever the datagram error was.
    if (isPermissionError(rawError)) {
        result.permissionDenied = true;
        result.failure = permissionDeniedText();
    } else {
        result.failure = "Socket creation failed: " + errnoText(rawError);
    }
    return result;
}

// AF_INET binds a sockaddr_in and any other family a sockaddr_in6, each on the wildcard address
// with the identifier as port in network order.
int bindIdentifier(int fd, int family, std::uint16_t identifier)
{
    int status = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(identifier);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        status = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(identifier);
        address.sin6_addr = in6addr_any;
        status = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // errno is read right after bind, so the caller gets bind's own code.
    return status == 0 ? 0 : errno;
}

bool requestReceivedTtl(int fd, int family)
{
    const int on = 1;
    // receiveDatagram looks for the matching IP_TTL or IPV6_HOPLIMIT control message that these
    // options produce.
    if (family == AF_INET) return setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0;
    return setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0;
}

// The IPv4 program loads the IP header length (low four bits of byte 0, times four) into X; for a
// first byte of 0x45 that is 20, so the identifier is read at 24 and the type at 20. A mismatch
// jumps ahead to the return of 0, which drops the packet; a match returns the full length and
// keeps it.
bool attachReplyFilter(int fd, int family, std::uint16_t identifier)
{
    // Raw IPv4 packets start with the IP header, whose length is in its first byte; raw ICMPv6
    // packets start with the ICMPv6 header.
    sock_filter ipv4[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 3),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0 /* echo reply */, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffU),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    // The packet starts at the ICMPv6 header, so offsets are absolute: identifier at 4, type at 0,
    // with the same jump pattern as the IPv4 program.
    sock_filter ipv6[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 3),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 129 /* echo reply */, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffU), BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{};
    if (family == AF_INET) {
        program.len = static_cast<unsigned short>(std::size(ipv4));
        program.filter = ipv4;
    } else {
        program.len = static_cast<unsigned short>(std::size(ipv6));
        program.filter = ipv6;
    }
    // The kernel copies the program when attaching it, so the local arrays may go out of scope on
    // return.
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

bool setTimeToLive(int fd, int family, int ttl)
{
    // The same int serves as the IPv4 TTL or the IPv6 unicast hop limit.
    if (family == AF_INET) return setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0;
    return setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl) == 0;
}

bool setNonBlocking(int fd)
{
    int on = 1;
    return ioctl(fd, FIONBIO, &on) == 0;
}

std::string numericAddress(const sockaddr* address, socklen_t length)
{
    char text[INET6_ADDRSTRLEN] = {};
    // The length check keeps memcpy within the bytes the caller says are valid; a shorter address
    // yields an empty string.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, address, sizeof ipv4);
        if (inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text)) return text;
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 ipv6{};
        std::memcpy(&ipv6, address, sizeof ipv6);
        if (inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text)) return text;
    }
    return {};
}

ReceiveResult receiveDatagram(int fd, std::span<std::uint8_t> buffer)
{
    ReceiveResult result;
    sockaddr_storage source{};
    iovec vector{buffer.data(), buffer.size()};
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_name = &source;
    // msg_namelen is in-out: recvmsg sets it to the sender's real length, which numericAddress
    // then checks.
    message.msg_namelen = sizeof source;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    // With flags 0, blocking depends on setNonBlocking; on a non-blocking socket an empty queue
    // comes back as count -1 with EAGAIN or EWOULDBLOCK.
    const ssize_t count = recvmsg(fd, &message, 0);
    if (count < 0) {
        result.error = errno;
        return result;
    }
    result.count = count;
    result.sourceAddress = numericAddress(reinterpret_cast<const sockaddr*>(&source), message.msg_namelen);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        // Each value arrives as an int; when several match, the last one wins.
        const bool isTtl = (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_TTL) ||
                           (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_HOPLIMIT);
        if (isTtl && header->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int value = 0;
            std::memcpy(&value, CMSG_DATA(header), sizeof value);
            result.receivedTtl = value;
        }
    }
    return result;
}

}  // namespace vantorel::icmp
