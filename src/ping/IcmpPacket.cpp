/*
 * Builds ICMP echo requests and judges received datagrams against the ping under way, working only
 * on byte spans. A request is an 8-byte header followed by the payload, and only IPv4 requests get
 * a computed checksum. evaluateReply checks that a datagram is not empty and that its sender
 * matches, then dispatches by family to the validity checks. For an IPv4 packet that includes its
 * IP header, it reads the host and TTL from that header.
 */
#include "ping/IcmpPacket.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantorel::icmp {

namespace {
std::uint16_t readBigEndian16(Bytes bytes, std::size_t offset)
{
    // Fields are big-endian (network order); the caller must keep offset + 1 inside the span.
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

void writeBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xff);
}

// The ICMP message of an IPv4 packet as the socket delivered it.
std::optional<Bytes> icmp4Message(Bytes packet, bool ipHeaderIncluded)
{
    // A raw socket delivers the IP header first, so the message starts past that header's length;
    // otherwise the packet already starts at the ICMP header and only needs the 8-byte minimum.
    if (ipHeaderIncluded) return icmp4InPacket(packet);
    if (packet.size() < kHeaderSize) return std::nullopt;
    return packet;
}
}  // namespace

// The checksum with the 16-bit word at `skippedOffset` (even) taken as 0.
static std::uint16_t checksumSkipping(Bytes bytes, std::size_t skippedOffset)
{
    std::uint32_t sum = 0;
    std::size_t index = 0;
    // Sums 16-bit big-endian words; an odd trailing byte counts as the high byte of a word padded
    // with 0. Skipping a word lets a received checksum be recomputed without first zeroing its
    // field.
    for (; index + 1 < bytes.size(); index += 2)
        if (index != skippedOffset) sum += readBigEndian16(bytes, index);
    if (index < bytes.size()) sum += static_cast<std::uint32_t>(bytes[index]) << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

// The loop index is always even and never reaches SIZE_MAX, so no word is skipped.
std::uint16_t internetChecksum(Bytes bytes) { return checksumSkipping(bytes, SIZE_MAX); }

std::vector<std::uint8_t> generateDataWithLength(std::size_t length)
{
    return std::vector<std::uint8_t>(length, kPayloadByte);
}

std::vector<std::uint8_t> echoRequest(int family, std::uint16_t identifier, std::uint16_t sequenceNumber, Bytes payload)
{
    if (family != AF_INET && family != AF_INET6) return {};
    std::vector<std::uint8_t> message(kHeaderSize + payload.size(), 0);
    message[0] = family == AF_INET ? kEchoRequest4 : kEchoRequest6;
    message[1] = 0;
    writeBigEndian16(message, 4, identifier);
    writeBigEndian16(message, 6, sequenceNumber);
    std::copy(payload.begin(), payload.end(), message.begin() + kHeaderSize);
    // The header was zero-filled, so the checksum is computed while its own field is still 0.
    if (family == AF_INET) writeBigEndian16(message, 2, internetChecksum(message));
    return message;
}

std::optional<std::string> sourceAddressInPacket(Bytes packet)
{
    if (packet.size() < kMinimumIPv4HeaderSize) return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", packet[12], packet[13], packet[14], packet[15]);
    return std::string(text);
}

std::optional<std::size_t> icmp4HeaderOffsetInPacket(Bytes packet)
{
    if (packet.size() < kMinimumIPv4HeaderSize + kHeaderSize) return std::nullopt;
    // The header length counts 32-bit words: a first byte of 0x45 gives 5 × 4 = 20 bytes.
    const std::size_t offset = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    // IP options can put the ICMP header beyond the 28 bytes checked above, so the length is
    // checked again.
    if (packet.size() < offset + kHeaderSize) return std::nullopt;
    return offset;
}

std::optional<Bytes> icmp4InPacket(Bytes packet)
{
    const auto offset = icmp4HeaderOffsetInPacket(packet);
    if (!offset) return std::nullopt;
    return packet.subspan(*offset);
}

bool isValidPing4ResponsePacket(Bytes packet, const ReplyExpectation& expectation)
{
    const auto message = icmp4Message(packet, expectation.ipHeaderIncluded);
    if (!message) return false;
    if (checksumSkipping(*message, 2) != readBigEndian16(*message, 2)) return false;
    return (*message)[0] == kEchoReply4 && (*message)[1] == 0 &&
           readBigEndian16(*message, 4) == expectation.identifier &&
           readBigEndian16(*message, 6) == expectation.sequenceNumber;
}

bool isValidPing6ResponsePacket(Bytes packet, const ReplyExpectation& expectation)
{
    if (packet.size() < kHeaderSize) return false;
    return packet[0] == kEchoReply6 && packet[1] == 0 && readBigEndian16(packet, 4) == expectation.identifier;
}

bool isValidPingResponsePacket(Bytes packet, const ReplyExpectation& expectation)
{
    switch (expectation.family) {
    case AF_INET: return isValidPing4ResponsePacket(packet, expectation);
    case AF_INET6: return isValidPing6ResponsePacket(packet, expectation);
    default: return false;
    }
}

ReplyEvaluation evaluateReply(const ReceivedDatagram& datagram, const std::string& hostAddressString,
                              const ReplyExpectation& expectation)
{
    ReplyEvaluation result;
    if (datagram.packet.empty()) {
        result.verdict = ReplyVerdict::Empty;
        return result;
    }
    if (datagram.sourceAddress != hostAddressString) {
        result.verdict = ReplyVerdict::WrongHost;
        return result;
    }
    if (!isValidPingResponsePacket(datagram.packet, expectation)) {
        result.verdict = ReplyVerdict::Invalid;
        return result;
    }
    result.verdict = ReplyVerdict::Valid;
    // Only a raw IPv4 socket hands over the IP header, whose byte 8 is the TTL. Other sockets give
    // the TTL only through ancillary data, and a negative value is dropped. An IPv6 reply gets no
    // host.
    if (expectation.family == AF_INET && expectation.ipHeaderIncluded) {
        result.host = sourceAddressInPacket(datagram.packet);
        result.ttl = datagram.packet[8];
    } else {
        if (expectation.family == AF_INET) result.host = datagram.sourceAddress;
        if (datagram.receivedTtl && *datagram.receivedTtl >= 0)
            result.ttl = static_cast<std::uint64_t>(*datagram.receivedTtl);
    }
    return result;
}

}  // namespace vantorel::icmp
