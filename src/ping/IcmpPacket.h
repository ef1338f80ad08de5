#pragma once

// Building echo requests and checking echo replies: pure functions on bytes, no sockets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::icmp {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kPayloadSize = 56;
inline constexpr std::uint8_t kPayloadByte = 0x07;
inline constexpr std::size_t kMinimumIPv4HeaderSize = 20;

inline constexpr std::uint8_t kEchoReply4 = 0;
inline constexpr std::uint8_t kEchoRequest4 = 8;
inline constexpr std::uint8_t kEchoRequest6 = 128;
inline constexpr std::uint8_t kEchoReply6 = 129;

// The Internet checksum (RFC 1071) of `bytes`, ready to store in network byte order.
std::uint16_t internetChecksum(Bytes bytes);

// `length` bytes of 0x07: the payload of every request.
std::vector<std::uint8_t> generateDataWithLength(std::size_t length);

// An echo request for AF_INET (type 8, with its checksum) or AF_INET6 (type 128, checksum left
// 0 for the kernel); empty for any other family.
std::vector<std::uint8_t> echoRequest(int family, std::uint16_t identifier, std::uint16_t sequenceNumber,
                                      Bytes payload);

// On an IPv4 packet that starts with its IP header: the source address (header bytes 12 to 15)
// as "a.b.c.d"; none when the packet is shorter than 20 bytes.
std::optional<std::string> sourceAddressInPacket(Bytes packet);
// The header length (low four bits of byte 0, times 4); none when the packet is shorter than
// 28 bytes or than that length plus an ICMP header.
std::optional<std::size_t> icmp4HeaderOffsetInPacket(Bytes packet);
// The ICMP message after the IP header; none where icmp4HeaderOffsetInPacket finds none.
std::optional<Bytes> icmp4InPacket(Bytes packet);

// What a reply to the ping under way must carry.
struct ReplyExpectation {
    int family = 0;  // AF_INET or AF_INET6
    bool ipHeaderIncluded = false;  // raw IPv4 sockets deliver the IP header, datagram sockets do not
    std::uint16_t identifier = 0;
    std::uint16_t sequenceNumber = 0;  // the number sent in the request under way
};

// Checksum, type 0, code 0, identifier and sequence number. Only one ping is outstanding at a
// time, so the reply must carry exactly the number of the request under way; this also accepts
// the reply to request 99 after the counter has wrapped to 0.
bool isValidPing4ResponsePacket(Bytes packet, const ReplyExpectation& expectation);
// At least 8 bytes, type 129, code 0, identifier. The kernel checks ICMPv6 checksums.
bool isValidPing6ResponsePacket(Bytes packet, const ReplyExpectation& expectation);
bool isValidPingResponsePacket(Bytes packet, const ReplyExpectation& expectation);

// One datagram as read from the socket.
struct ReceivedDatagram {
    Bytes packet;
    std::string sourceAddress;  // numeric text of the sender, as recvfrom gave it
    std::optional<int> receivedTtl;  // from IP_TTL / IPV6_HOPLIMIT ancillary data, when given
};

enum class ReplyVerdict { Valid, Empty, WrongHost, Invalid };

struct ReplyEvaluation {
    ReplyVerdict verdict = ReplyVerdict::Invalid;
    std::optional<std::string> host;  // set for a valid IPv4 reply
    std::optional<std::uint64_t> ttl;  // set for a valid reply that carries a TTL or hop limit
};

// The checks on one received datagram, in order: not empty, sent by `hostAddressString`, and
// a valid echo reply to the ping under way.
ReplyEvaluation evaluateReply(const ReceivedDatagram& datagram, const std::string& hostAddressString,
                              const ReplyExpectation& expectation);

}  // namespace vantorel::icmp
