/*
 * Checks how ICMP echo packets are built and how replies are judged, using hand-made bytes and no
 * sockets. icmpMessage writes an echo message with identifier and sequence in network byte order
 * and a checksum over the whole message. withIPv4Header puts an IPv4 header in front of it, in the
 * way a raw socket delivers replies. The ReplyValidation table passes each packet, with its sender
 * and the TTL the socket reported, to evaluateReply along with the expected identifier and the
 * sequence under way, then compares verdict, host and TTL. The last test covers how a time-out in
 * seconds becomes a poll wait in milliseconds.
 */
#include "ping/IcmpPacket.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "ping/GBZOPing.h"

namespace vantorel::icmp {
namespace {

using Packet = std::vector<std::uint8_t>;

// The defaults describe a valid IPv4 echo reply carrying the identifier 0x1234 that Verdict
// expects; designated initializers change one field per case.
struct ReplyShape {
    std::uint8_t type = kEchoReply4;
    std::uint8_t code = 0;
    std::uint16_t identifier = 0x1234;
    std::uint16_t sequence = 7;
    bool corruptChecksum = false;
};

// An ICMP echo message as a peer would send it, with a correct checksum unless told otherwise.
Packet icmpMessage(const ReplyShape& shape)
{
    // The whole buffer starts as payload bytes, and the 8 header bytes are then overwritten.
    Packet message(kHeaderSize + kPayloadSize, kPayloadByte);
    message[0] = shape.type;
    message[1] = shape.code;
    // The checksum field must be zero while the sum is taken, or the stored checksum would depend
    // on whatever was there before.
    message[2] = message[3] = 0;
    message[4] = static_cast<std::uint8_t>(shape.identifier >> 8);
    message[5] = static_cast<std::uint8_t>(shape.identifier);
    message[6] = static_cast<std::uint8_t>(shape.sequence >> 8);
    message[7] = static_cast<std::uint8_t>(shape.sequence);
    std::uint16_t checksum = internetChecksum(message);
    // XOR with 0x0101 flips one bit in each checksum byte, so the stored value can never be the
    // correct one.
    if (shape.corruptChecksum) checksum ^= 0x0101;
    message[2] = static_cast<std::uint8_t>(checksum >> 8);
    message[3] = static_cast<std::uint8_t>(checksum);
    return message;
}

// The same message behind an IPv4 header from `source` with `ttl`.
Packet withIPv4Header(const Packet& message, std::array<std::uint8_t, 4> source = {127, 0, 0, 1}, std::uint8_t ttl = 64,
                      std::uint8_t headerWords = 5)
{
    // headerWords counts 32-bit words: 5 gives the 20-byte minimum header, and 6 gives 24 bytes
    // with four bytes of zeroed options.
    Packet packet(headerWords * 4u, 0);
    // The version sits in the high nibble and the header length in the low one, so 5 words gives
    // 0x45.
    packet[0] = static_cast<std::uint8_t>(0x40 | headerWords);
    // Byte 8 holds the TTL, byte 9 the protocol and bytes 12 to 15 the source; the remaining
    // header bytes stay zero.
    packet[8] = ttl;
    packet[9] = IPPROTO_ICMP;
    std::copy(source.begin(), source.end(), packet.begin() + 12);
    packet.insert(packet.end(), message.begin(), message.end());
    return packet;
}

TEST(IcmpChecksum, MatchesTheWorkedExampleOfRfc1071)
{
    const Packet bytes{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // Big-endian words 0x0001, 0xf203, 0xf4f5 and 0xf6f7 add, with each carry folded back in, to
    // 0xddf2, whose complement is 0x220d.
    EXPECT_EQ(internetChecksum(bytes), 0x220d);
    // An odd length pads with a zero byte.
    const Packet odd{0x00, 0x01, 0xf2};
    // The words become 0x0001 and 0xf200, which sum to 0xf201 with a complement of 0x0dfe.
    EXPECT_EQ(internetChecksum(odd), static_cast<std::uint16_t>(~(0x0001 + 0xf200) & 0xffff));
}

TEST(IcmpRequest, IPv4RequestCarriesFieldsPayloadAndAValidChecksum)
{
    // An 8-byte header plus a 56-byte payload makes 64 bytes.
    const Packet request = echoRequest(AF_INET, 0xbeef, 99, generateDataWithLength(kPayloadSize));
    ASSERT_EQ(request.size(), 64u);
    // Type 8 with code 0 is an IPv4 echo request; identifier and sequence follow in big-endian
    // order.
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    EXPECT_EQ(request[4], 0xbe);
    EXPECT_EQ(request[5], 0xef);
    EXPECT_EQ(request[6], 0);
    EXPECT_EQ(request[7], 99);
    for (std::size_t i = kHeaderSize; i < request.size(); ++i) ASSERT_EQ(request[i], 0x07) << i;
    // A message with a correct checksum sums to zero.
    EXPECT_EQ(internetChecksum(request), 0);
}

TEST(IcmpRequest, IPv6RequestLeavesTheChecksumToTheKernelAndOtherFamiliesGetNothing)
{
    // Type 128 is the ICMPv6 echo request, and bytes 2 and 3 of its checksum stay zero.
    const Packet request = echoRequest(AF_INET6, 1, 2, generateDataWithLength(kPayloadSize));
    ASSERT_EQ(request.size(), 64u);
    EXPECT_EQ(request[0], 128);
    EXPECT_EQ(request[2], 0);
    EXPECT_EQ(request[3], 0);
    // A family other than IPv4 or IPv6 gets an empty packet instead of a guess.
    EXPECT_TRUE(echoRequest(AF_UNIX, 1, 2, generateDataWithLength(kPayloadSize)).empty());
}

TEST(IPv4Header, SourceAddressAndIcmpOffsetFollowTheHeaderLengthAndRefuseShortPackets)
{
    const Packet packet = withIPv4Header(icmpMessage({}), {192, 0, 2, 200});
    EXPECT_EQ(GBZOPing::sourceAddressInPacket(packet), "192.0.2.200");
    EXPECT_EQ(GBZOPing::icmp4HeaderOffsetInPacket(packet), 20u);
    // 19 bytes cannot hold a 20-byte header, and 27 bytes cannot hold 20 header bytes plus the
    // 8-byte ICMP header.
    EXPECT_EQ(GBZOPing::sourceAddressInPacket(Packet(19, 0x45)), std::nullopt);
    EXPECT_EQ(GBZOPing::icmp4HeaderOffsetInPacket(Packet(27, 0x45)), std::nullopt);
    // With options the header is longer; the ICMP header must still fit after it.
    const Packet withOptions = withIPv4Header(icmpMessage({}), {127, 0, 0, 1}, 64, 6);
    EXPECT_EQ(GBZOPing::icmp4HeaderOffsetInPacket(withOptions), 24u);
    Packet claimsLongHeader(28, 0);
    claimsLongHeader[0] = 0x4f;  // 60-byte header in a 28-byte packet
    EXPECT_EQ(GBZOPing::icmp4HeaderOffsetInPacket(claimsLongHeader), std::nullopt);
    ASSERT_TRUE(GBZOPing::icmp4InPacket(packet));
    // The ICMP part is everything after the 20-byte header: 8 + 56 = 64 bytes.
    EXPECT_EQ(GBZOPing::icmp4InPacket(packet)->size(), kHeaderSize + kPayloadSize);
}

// host and ttl are the expected results; receivedTtl is what the socket reported alongside the
// datagram, and it stays empty when no such data arrived.
struct ReplyCase {
    const char* name;
    int family;
    bool ipHeaderIncluded;
    Packet packet;
    std::string source;  // recvfrom's sender
    std::uint16_t sentSequence;  // the number of the request under way
    ReplyVerdict verdict;
    std::optional<std::string> host = std::nullopt;
    std::optional<std::uint64_t> ttl = std::nullopt;
    std::optional<int> receivedTtl = std::nullopt;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const ReplyCase& c) { return out << c.name; }

class ReplyValidation : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyValidation, Verdict)
{
    const ReplyCase& c = GetParam();
    ReceivedDatagram datagram{c.packet, c.source, c.receivedTtl};
    // Every case expects identifier 0x1234; only the family, whether an IP header comes first, and
    // the sequence under way vary.
    ReplyExpectation expectation{c.family, c.ipHeaderIncluded, 0x1234, c.sentSequence};
    const std::string hostAddress = c.family == AF_INET ? "127.0.0.1" : "::1";
    const ReplyEvaluation result = evaluateReply(datagram, hostAddress, expectation);
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.host, c.host);
    EXPECT_EQ(result.ttl, c.ttl);
}

Packet truncated(Packet packet, std::size_t size)
{
    packet.resize(size);
    return packet;
}

// Every IPv6 case carries sequence 3 while 7 is under way, yet v6Valid is still judged valid, so
// IPv6 replies are not matched on sequence.
Packet reply6(std::uint8_t type, std::uint8_t code, std::uint16_t identifier)
{
    // ICMPv6 checksums cover a pseudo-header the socket never shows us; leave it wrong on purpose.
    return icmpMessage({type, code, identifier, 3, true});
}

// With an IP header present, host and TTL come from the header (61 in v4HeaderSourceFromHeader);
// without one, the TTL is the one the socket reported and stays empty when it reported none. An
// empty packet has its own verdict, Empty. A sender other than the queued host gives WrongHost,
// which is kept apart from malformed replies, which are Invalid. Both sequence bytes must match
// the one under way, so 0x0107 fails against 7.
const std::vector<ReplyCase> kReplyCases = {
    // IPv4 from a raw socket: the IP header comes first, its TTL and source are the reply's.
    {"v4HeaderValid", AF_INET, true, withIPv4Header(icmpMessage({})), "127.0.0.1", 7, ReplyVerdict::Valid, "127.0.0.1",
     64},
    {"v4HeaderSourceFromHeader", AF_INET, true, withIPv4Header(icmpMessage({}), {127, 0, 0, 1}, 61, 5), "127.0.0.1", 7,
     ReplyVerdict::Valid, "127.0.0.1", 61},
    {"v4HeaderShorterThan28", AF_INET, true, truncated(withIPv4Header(icmpMessage({})), 27), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderWrongChecksum", AF_INET, true, withIPv4Header(icmpMessage({.corruptChecksum = true})), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderEchoRequestType", AF_INET, true, withIPv4Header(icmpMessage({.type = kEchoRequest4})), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderUnreachableType", AF_INET, true, withIPv4Header(icmpMessage({.type = 3, .code = 1})), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderWrongCode", AF_INET, true, withIPv4Header(icmpMessage({.code = 1})), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderWrongIdentifier", AF_INET, true, withIPv4Header(icmpMessage({.identifier = 0x1235})), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4HeaderOtherSender", AF_INET, true, withIPv4Header(icmpMessage({}), {127, 0, 0, 2}), "127.0.0.2", 7,
     ReplyVerdict::WrongHost},
    {"v4Empty", AF_INET, true, Packet{}, "127.0.0.1", 7, ReplyVerdict::Empty},

    // IPv4 from a datagram socket: no IP header; source and TTL come from the socket.
    {"v4DatagramValid", AF_INET, false, icmpMessage({}), "127.0.0.1", 7, ReplyVerdict::Valid, "127.0.0.1", 64, 64},
    {"v4DatagramValidWithoutTtlData", AF_INET, false, icmpMessage({}), "127.0.0.1", 7, ReplyVerdict::Valid,
     "127.0.0.1"},
    {"v4DatagramShorterThanHeader", AF_INET, false, Packet(7, 0), "127.0.0.1", 7, ReplyVerdict::Invalid},
    {"v4DatagramHeaderOnly", AF_INET, false, truncated(icmpMessage({}), 8), "127.0.0.1", 7,
     ReplyVerdict::Invalid},  // the checksum covered the payload too
    {"v4DatagramWrongChecksum", AF_INET, false, icmpMessage({.corruptChecksum = true}), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4DatagramWrongType", AF_INET, false, icmpMessage({.type = kEchoRequest4}), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4DatagramWrongIdentifier", AF_INET, false, icmpMessage({.identifier = 1}), "127.0.0.1", 7,
     ReplyVerdict::Invalid},
    {"v4DatagramOtherSender", AF_INET, false, icmpMessage({}), "10.0.0.1", 7, ReplyVerdict::WrongHost},

    // Sequence numbers around the wrap: the reply must carry the number of the request under
    // way, whatever the counter now says.
    {"seq99AfterWrap", AF_INET, false, icmpMessage({.sequence = 99}), "127.0.0.1", 99, ReplyVerdict::Valid,
     "127.0.0.1"},
    {"seq0AfterWrap", AF_INET, false, icmpMessage({.sequence = 0}), "127.0.0.1", 0, ReplyVerdict::Valid, "127.0.0.1"},
    {"seq99WhenZeroWasSent", AF_INET, false, icmpMessage({.sequence = 99}), "127.0.0.1", 0, ReplyVerdict::Invalid},
    {"seqStaleBelowSent", AF_INET, false, icmpMessage({.sequence = 5}), "127.0.0.1", 6, ReplyVerdict::Invalid},
    {"seqAheadOfSent", AF_INET, false, icmpMessage({.sequence = 8}), "127.0.0.1", 7, ReplyVerdict::Invalid},
    {"seqHighByteDiffers", AF_INET, false, icmpMessage({.sequence = 0x0107}), "127.0.0.1", 7, ReplyVerdict::Invalid},

    // IPv6: type, code and identifier; the host stays as queued, the hop limit comes from the socket.
    {"v6Valid", AF_INET6, false, reply6(kEchoReply6, 0, 0x1234), "::1", 7, ReplyVerdict::Valid, std::nullopt, 64, 64},
    {"v6Short", AF_INET6, false, Packet(7, kEchoReply6), "::1", 7, ReplyVerdict::Invalid},
    {"v6EchoRequestType", AF_INET6, false, reply6(kEchoRequest6, 0, 0x1234), "::1", 7, ReplyVerdict::Invalid},
    {"v6IPv4ReplyType", AF_INET6, false, reply6(kEchoReply4, 0, 0x1234), "::1", 7, ReplyVerdict::Invalid},
    {"v6WrongCode", AF_INET6, false, reply6(kEchoReply6, 2, 0x1234), "::1", 7, ReplyVerdict::Invalid},
    {"v6WrongIdentifier", AF_INET6, false, reply6(kEchoReply6, 0, 0x4321), "::1", 7, ReplyVerdict::Invalid},
    {"v6OtherSender", AF_INET6, false, reply6(kEchoReply6, 0, 0x1234), "fe80::1", 7, ReplyVerdict::WrongHost},
};

// Each instance is named after its case, so a failure shows which row broke.
INSTANTIATE_TEST_SUITE_P(Table, ReplyValidation, ::testing::ValuesIn(kReplyCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(PollWait, TimeoutInMillisecondsTruncatedWithTwoSecondsForZero)
{
    // 3 s becomes 3000 ms; 0.0019 s is 1.9 ms, truncated to 1.
    EXPECT_EQ(GBZOPing::waitMilliseconds(3.0), 3000);
    EXPECT_EQ(GBZOPing::waitMilliseconds(0.0019), 1);
    // Zero picks a default wait of 2000 ms.
    EXPECT_EQ(GBZOPing::waitMilliseconds(0.0), 2000);
    // Below a millisecond, negative or not a number: never an endless wait or no wait at all.
    EXPECT_EQ(GBZOPing::waitMilliseconds(0.0004), 2000);
    EXPECT_EQ(GBZOPing::waitMilliseconds(-1.0), 2000);
    EXPECT_EQ(GBZOPing::waitMilliseconds(std::nan("")), 2000);
    // A wait too large for an int is capped at INT_MAX instead of overflowing.
    EXPECT_EQ(GBZOPing::waitMilliseconds(1e12), INT_MAX);
}

}  // namespace
}  // namespace vantorel::icmp
