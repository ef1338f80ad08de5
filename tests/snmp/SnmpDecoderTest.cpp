/*
 * Checks decodeSnmpDatagram against messages built byte by byte with the SnmpBytes helpers. A
 * decoded SnmpResponse maps five header keys, one dotted key per VarBind OID and intN/stringN keys
 * for bare values to their values. varBindOIDs lists every OID in order, even those whose value
 * was not stored. The tests pin number and OID decoding, long-form lengths, UTF-8 filtering,
 * skipping of other element types, and keeping what was read before a truncation; the last two
 * test BufferIndex and isValidUTF8 directly.
 */
#include "snmp/SnmpDecoder.h"

#include <gtest/gtest.h>

#include "SnmpBytes.h"
#include "snmp/SnmpEncoder.h"

namespace vantorel {
namespace {

using test::Bytes;
using test::concat;
using test::getResponse;
using test::hex;
using test::octets;
using test::tlv;
using test::varBind;

// These are OID contents as they appear inside tag 06. The leading 2B stands for 1.3, so kIfIn1 is
// 1.3.6.1.2.1.2.2.1.10.1 and kIfOut1 ends in .16.1.
const Bytes kSysUpTime = hex("2B 06 01 02 01 01 03 00");
const Bytes kSysName = hex("2B 06 01 02 01 01 05 00");
const Bytes kIfIn1 = hex("2B 06 01 02 01 02 02 01 0A 01");
const Bytes kIfOut1 = hex("2B 06 01 02 01 02 02 01 10 01");

// A message header, a community, and a PDU holding `inner` after its three integers.
Bytes withVarBinds(std::initializer_list<Bytes> varBinds) { return getResponse("public", 7, 0, 0, varBinds); }

SnmpResponse decode(const Bytes& bytes) { return decodeSnmpDatagram(bytes); }

TEST(SnmpDecoderTest, TypicalPollReplyGivesTheHeaderKeysAndOneKeyPerOid)
{
    // 00 A1 B2 C3 is 10597059, and the leading zero in 00 FF FF FF FF leaves 4294967295. The
    // expected size of 8 is five header keys plus three OIDs.
    const SnmpResponse r = decode(withVarBinds({
        varBind(kSysUpTime, hex("43 04 00 A1 B2 C3")),
        varBind(kIfIn1, hex("41 05 00 FF FF FF FF")),
        varBind(kIfOut1, hex("41 01 2A")),
    }));
    EXPECT_EQ(r.integer("SNMP Version"), 0u);
    ASSERT_NE(r.string("Community"), nullptr);
    EXPECT_EQ(*r.string("Community"), "public");
    EXPECT_EQ(r.integer("PDU Msg ID"), 7u);
    EXPECT_EQ(r.integer("PDU Error Code"), 0u);
    EXPECT_EQ(r.integer("PDU Error Index"), 0u);
    EXPECT_EQ(r.integer("1.3.6.1.2.1.1.3.0"), 10597059u);
    EXPECT_EQ(r.integer("1.3.6.1.2.1.2.2.1.10.1"), 4294967295u);
    EXPECT_EQ(r.integer("1.3.6.1.2.1.2.2.1.16.1"), 42u);
    EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(r.varBindOIDs(), (std::vector<std::string>{"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.1",
                                                         "1.3.6.1.2.1.2.2.1.16.1"}));
}

TEST(SnmpDecoderTest, OidsRenderWithTheirFirstTwoArcsAsOneThreeAndBase128Components)
{
    // Each OID gets the value 02 01 05, so finding 5 under the expected text proves the rendering.
    // 81 48 decodes as 1×128 + 0x48 = 200, and 8F FF FF FF 7F decodes as 2^32 − 1.
    const struct {
        const char* content;
        const char* text;
    } cases[] = {
        {"2B 06 01 02 01 01 03 00", "1.3.6.1.2.1.1.3.0"},
        {"2B 06 01 02 01 02 02 01 0A 81 00", "1.3.6.1.2.1.2.2.1.10.128"},
        {"2B 06 01 02 01 02 02 01 0A 81 48", "1.3.6.1.2.1.2.2.1.10.200"},
        {"2B 8F FF FF FF 7F", "1.3.4294967295"},
        {"2B", "1.3"},
        // The first byte stands for "1.3" whatever it holds.
        {"2C 06", "1.3.6"},
        // The OID's end also ends a subidentifier that says it continues.
        {"2B 06 81", "1.3.6.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const SnmpResponse r = decode(withVarBinds({varBind(hex(c.content), hex("02 01 05"))}));
        EXPECT_EQ(r.integer(c.text), 5u);
    }
}

TEST(SnmpDecoderTest, NumbersAreUnsignedBigEndian)
{
    // Every case sits under sysUpTime, so only the value element changes. In the last case, 0x81 &
    // 0x7F gives length 1 with content 07.
    const struct {
        const char* element;
        std::uint64_t value;
    } cases[] = {
        {"02 01 FF", 255},  // not -1
        {"02 01 00", 0},
        {"02 02 01 00", 256},
        {"02 05 00 FF FF FF FF", 4294967295u},
        {"43 04 00 A1 B2 C3", 10597059},
        {"41 05 00 FF FF FF FF", 4294967295u},
        {"41 00", 0},
        // Only the low 7 bits of a number's length byte count.
        {"02 81 07", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const SnmpResponse r = decode(withVarBinds({varBind(kSysUpTime, hex(c.element))}));
        EXPECT_EQ(r.integer("1.3.6.1.2.1.1.3.0"), c.value);
    }
}

TEST(SnmpDecoderTest, LongFormLengthsAreRead)
{
    // A message whose own length is written 81 9C: pick the sysName length that makes it so.
    Bytes message;
    std::string fitted;
    // The outer length must read 81 9C, which is 156. n % 156 sets the sysName length, and n / 156
    // adds 'x' to the community when a total is skipped. The first n that hits 156 wins, and
    // fitted records its string.
    for (std::size_t n = 0; n < 156 * 3 && message.empty(); ++n) {
        // Some totals are skipped as inner lengths grow a byte; a longer community fills the gap.
        Bytes candidate = getResponse("public" + std::string(n / 156, 'x'), 7, 0, 0,
                                      {varBind(kSysName, tlv(0x04, octets(std::string(n % 156, 'n'))))});
        if (candidate[1] == 0x81 && candidate[2] == 0x9C) {
            message = candidate;
            fitted.assign(n % 156, 'n');
        }
    }
    ASSERT_FALSE(message.empty());
    // The message is the bytes 30, 81 and 9C plus 156 content bytes.
    ASSERT_EQ(message.size(), 3u + 156u);
    SnmpResponse r = decode(message);
    ASSERT_NE(r.string("1.3.6.1.2.1.1.5.0"), nullptr);
    EXPECT_EQ(*r.string("1.3.6.1.2.1.1.5.0"), fitted);

    const std::string long156(156, 'x');
    // 04 81 9C declares the 156-byte string with a long-form length inside an otherwise ordinary
    // message.
    r = decode(withVarBinds({varBind(kSysName, concat({hex("04 81 9C"), octets(long156)}))}));
    ASSERT_NE(r.string("1.3.6.1.2.1.1.5.0"), nullptr);
    EXPECT_EQ(r.string("1.3.6.1.2.1.1.5.0")->size(), 156u);

    // Two length bytes, and a zero-length long form.
    r = decode(withVarBinds({varBind(kSysName, concat({hex("04 82 00 03"), octets("abc")})),
                             varBind(kSysUpTime, hex("43 01 09"))}));
    EXPECT_EQ(*r.string("1.3.6.1.2.1.1.5.0"), "abc");
    EXPECT_EQ(r.integer("1.3.6.1.2.1.1.3.0"), 9u);
}

TEST(SnmpDecoderTest, UnnamedValuesGetRunningNumbersThatCountNamedOnesToo)
{
    // After the PDU's three integers: a named integer, a bare one, a bare string, a named string.
    const Bytes message = withVarBinds({
        varBind(kSysUpTime, hex("02 01 01")),
        hex("02 01 02"),
        tlv(0x04, octets("loose")),
        varBind(kSysName, tlv(0x04, octets("router"))),
        hex("02 01 03"),
        tlv(0x04, octets("last")),
    });
    // The named integer takes index 0, so the bare ones are int1 and int2. Likewise the named
    // string takes index 1 between string0 and string2.
    const SnmpResponse r = decode(message);
    EXPECT_EQ(r.integer("1.3.6.1.2.1.1.3.0"), 1u);
    EXPECT_EQ(r.integer("int1"), 2u);
    EXPECT_EQ(r.integer("int2"), 3u);
    EXPECT_FALSE(r.contains("int0"));
    EXPECT_EQ(*r.string("string0"), "loose");
    EXPECT_EQ(*r.string("1.3.6.1.2.1.1.5.0"), "router");
    EXPECT_EQ(*r.string("string2"), "last");
}

TEST(SnmpDecoderTest, TextStopsAtAZeroByteAndBytesThatAreNotUtf8StoreNothing)
{
    // 61 62 00 63 stops at the zero, giving "ab". FF and the surrogate ED A0 80 are not valid
    // UTF-8, so their OIDs store nothing, yet all four OIDs still appear in varBindOIDs.
    const SnmpResponse r = decode(withVarBinds({
        varBind(kSysName, tlv(0x04, hex("61 62 00 63"))),
        varBind(kIfIn1, tlv(0x04, hex("C3 A9 E2 82 AC F0 9F 98 80"))),
        varBind(kIfOut1, tlv(0x04, hex("61 FF 62"))),
        varBind(kSysUpTime, tlv(0x04, hex("ED A0 80"))),  // a surrogate
    }));
    EXPECT_EQ(*r.string("1.3.6.1.2.1.1.5.0"), "ab");
    EXPECT_EQ(*r.string("1.3.6.1.2.1.2.2.1.10.1"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_FALSE(r.contains("1.3.6.1.2.1.2.2.1.16.1"));
    EXPECT_FALSE(r.contains("1.3.6.1.2.1.1.3.0"));
    EXPECT_EQ(r.varBindOIDs().size(), 4u);
}

TEST(SnmpDecoderTest, ElementsOfOtherTypesAreSteppedOverAndTheRestIsRead)
{
    // IpAddress, Gauge32, Counter64, the three exception tags, an unknown tag and NULL store no
    // value. Each is stepped over by its length, so the sysUpTime after them still reads as 43 02
    // 01 00 = 256.
    const SnmpResponse r = decode(withVarBinds({
        varBind(hex("2B 06 01 02 01 04 14 01 01 7F 00 00 01"), hex("40 04 7F 00 00 01")),  // IpAddress
        varBind(hex("2B 06 01 02 01 02 02 01 05 01"), hex("42 04 3B 9A CA 00")),  // Gauge32
        varBind(hex("2B 06 01 02 01 1F 01 01 01 06 01"), hex("46 09 00 FF FF FF FF FF FF FF FF")),  // Counter64
        varBind(hex("2B 06 01 02 01 01 63 00"), hex("80 00")),  // noSuchObject
        varBind(hex("2B 06 01 02 01 01 64 00"), hex("81 00")),  // noSuchInstance
        varBind(hex("2B 06 01 02 01 01 65 00"), hex("82 00")),  // endOfMibView
        varBind(hex("2B 06 01 02 01 01 66 00"), hex("9F 78 01 00")),  // a tag nothing knows
        varBind(kSysName, hex("05 00")),
        varBind(kSysUpTime, hex("43 02 01 00")),
    }));
    EXPECT_EQ(r.integer("1.3.6.1.2.1.1.3.0"), 256u);
    EXPECT_EQ(r.size(), 6u) << "only the header keys and sysUpTime";
    EXPECT_EQ(r.varBindOIDs().size(), 9u);
}

TEST(SnmpDecoderTest, AnotherPduTypeIsSteppedOverWhole)
{
    // A trap PDU (A4) holds integers that must not become the PDU keys.
    const Bytes message = tlv(0x30, concat({hex("02 01 00"), tlv(0x04, octets("public")),
                                            tlv(0xA4, concat({hex("02 01 09"), varBind(kSysUpTime, hex("43 01 01"))})),
                                            hex("02 01 04")}));
    // The whole A4 element is skipped, including its 09 and its sysUpTime, and the bare integer
    // after it becomes int0.
    const SnmpResponse r = decode(message);
    EXPECT_FALSE(r.contains("PDU Msg ID"));
    EXPECT_FALSE(r.contains("1.3.6.1.2.1.1.3.0"));
    EXPECT_EQ(r.integer("int0"), 4u);
}

TEST(SnmpDecoderTest, NoSuchNameErrorStatusEndsAColumnWalk)
{
    // Error status 2 is noSuchName, and error index 1 points at the only VarBind. Its NULL value
    // leaves the OID listed but without a key.
    const SnmpResponse r =
        decode(getResponse("public", 12, 2, 1, {varBind(hex("2B 06 01 02 01 02 02 01 02 81 48"), hex("05 00"))}));
    EXPECT_TRUE(r.hasErrorStatus(SnmpErrorStatus::noSuchName));
    EXPECT_EQ(r.integer("PDU Error Index"), 1u);
    EXPECT_EQ(r.varBindOIDs(), std::vector<std::string>{"1.3.6.1.2.1.2.2.1.2.200"});
    EXPECT_FALSE(r.contains("1.3.6.1.2.1.2.2.1.2.200"));

    const SnmpResponse fine = decode(withVarBinds({}));
    EXPECT_TRUE(fine.hasErrorStatus(SnmpErrorStatus::noError));
    // A bare integer is not a message, so no error code is decoded at all.
    EXPECT_FALSE(decode(hex("02 01 00")).errorCode().has_value());
}

TEST(SnmpDecoderTest, MessagesThatDoNotStartWithASequenceDecodeToNothing)
{
    // Empty input, a bare PDU, an integer first, and a SET (31) in place of a SEQUENCE each yield
    // an empty response.
    for (const char* bytes : {"", "A2 00", "02 01 00 30 00", "31 03 02 01 00"}) {
        SCOPED_TRACE(bytes);
        EXPECT_TRUE(decode(hex(bytes)).empty());
    }
}

TEST(SnmpDecoderTest, LengthsPastTheEndStopTheWalkAndKeepWhatCameBefore)
{
    // The head declares an outer length of 256 and a PDU length of 32, both more than present,
    // then request ID 5 and error status 0. Each tail stands where the error index belongs, so
    // decoding must stop there, keeping the first two PDU keys and no error index.
    const Bytes head = hex("30 82 01 00 02 01 00 04 06 70 75 62 6C 69 63 A2 20 02 01 05 02 01 00");
    const struct {
        const char* tail;
        const char* why;
    } cases[] = {
        {"02 01", "integer content missing"},
        {"02 04 00 00", "integer shorter than its length"},
        {"30 82 00", "sequence length bytes missing"},
        {"30 88 FF FF FF FF FF FF FF FF", "sequence length of eight bytes, nothing after it"},
        {"30 89 01 01 01 01 01 01 01 01 01", "nine length bytes"},
        {"04 05 61 62", "string shorter than its length"},
        {"04 84 FF FF FF FF 61", "huge string length"},
        {"04 88 FF FF FF FF FF FF FF FF 61", "string length near 2^64"},
        {"06 09 2B 06", "oid shorter than its length"},
        {"05 02 00", "null shorter than its length"},
        {"42 85 00 00 00 00 10", "unknown element past the end"},
        {"43 04 00 01", "ticks shorter than their length"},
        {"02", "tag without length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const SnmpResponse r = decode(concat({head, hex(c.tail)}));
        EXPECT_EQ(r.integer("PDU Msg ID"), 5u);
        EXPECT_EQ(r.integer("PDU Error Code"), 0u);
        EXPECT_FALSE(r.contains("PDU Error Index"));
    }
}

TEST(SnmpDecoderTest, EveryTruncationDecodesToAPartOfTheWholeReply)
{
    const Bytes whole = withVarBinds({
        varBind(kSysUpTime, hex("43 04 00 A1 B2 C3")),
        varBind(kSysName, tlv(0x04, octets("gateway"))),
        varBind(kIfIn1, hex("41 04 12 34 56 78")),
        varBind(kIfOut1, hex("42 01 01")),
    });
    // Every prefix from empty to one byte short may drop keys but must never add one or change a
    // value.
    const SnmpResponse full = decode(whole);
    ASSERT_EQ(full.size(), 8u);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const SnmpResponse part = decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        for (const auto& [key, value] : part.entries()) {
            const SnmpValue* expected = full.find(key);
            ASSERT_NE(expected, nullptr) << key;
            EXPECT_EQ(value, *expected) << key;
        }
    }
}

TEST(SnmpDecoderTest, OurOwnRequestDecodesToItsHeaderAndOids)
{
    // The OIDs passed to the encoder omit the leading 1.3, which the decoded text shows restored.
    // 65534 checks that a large request ID survives the round trip.
    auto request = encodeSnmpRequest(SnmpPduType::GetRequest, "c0mmunity", 65534,
                                     {"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.300", "6.1.2.1.2.2.1.16.300"});
    ASSERT_TRUE(request);
    const SnmpResponse r = decode(request.value());
    EXPECT_EQ(*r.string("Community"), "c0mmunity");
    EXPECT_EQ(r.integer("PDU Msg ID"), 65534u);
    EXPECT_EQ(r.varBindOIDs(), (std::vector<std::string>{"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.300",
                                                         "1.3.6.1.2.1.2.2.1.16.300"}));
}

TEST(SnmpDecoderTest, CursorReadsOnlyInsideTheDatagram)
{
    // 41 42 00 43 is "AB", a zero byte, then "C".
    const Bytes bytes = hex("41 42 00 43");
    BufferIndex cursor(bytes);
    EXPECT_EQ(cursor.snmpByteLength(), 4u);
    EXPECT_EQ(cursor.byteAtIndex(3), 0x43);
    // Substrings stop at a zero byte, and a range ending exactly at the end is allowed. A range
    // reaching past the end, starting past it, or whose length overflows when added to the start
    // gives no value.
    EXPECT_EQ(cursor.UTF8_subStringAtRange(0, 4), "AB");
    EXPECT_EQ(cursor.UTF8_subStringAtRange(3, 1), "C");
    EXPECT_EQ(cursor.UTF8_subStringAtRange(4, 0), "");
    EXPECT_FALSE(cursor.UTF8_subStringAtRange(3, 2).has_value());
    EXPECT_FALSE(cursor.UTF8_subStringAtRange(5, 0).has_value());
    EXPECT_FALSE(cursor.UTF8_subStringAtRange(1, ~std::uint64_t{0}).has_value());
}

TEST(SnmpDecoderTest, Utf8Validation)
{
    // The valid cases sit on the edges of each sequence length, up to U+10FFFF. The invalid ones
    // are a lone continuation byte, overlong forms, a surrogate, a value above U+10FFFF, lead
    // bytes that never occur (F5, FF), cut-off sequences and a bad continuation byte.
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},          {"7F", true},          {"C2 80", true},       {"DF BF", true},
        {"E0 A0 80", true},  {"EF BF BF", true},    {"F0 90 80 80", true}, {"F4 8F BF BF", true},
        {"80", false},       {"C0 80", false},      {"C1 BF", false},      {"C2", false},
        {"E0 80 80", false}, {"ED A0 80", false},   {"E1 80", false},      {"F0 80 80 80", false},
        {"F4 90 80 80", false}, {"F5 80 80 80", false}, {"FF", false},     {"C2 C0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(isValidUTF8(hex(c.bytes)), c.valid);
    }
}

}  // namespace
}  // namespace vantorel
