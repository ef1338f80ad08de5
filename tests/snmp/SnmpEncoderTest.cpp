/*
 * Checks the BER bytes of SNMP requests: the VarBind list built from OID texts, the whole message
 * with its version, community and PDU, and the length form used at every level. Each VarBind is a
 * SEQUENCE of the OID and a NULL; each OID is written as a 2B byte followed by the text's own
 * components in base 128. Lengths up to 127 take one byte and longer ones the 82 form with two
 * bytes, and encoders return either the bytes or an error text.
 */
#include "snmp/SnmpEncoder.h"

#include <gtest/gtest.h>

#include "SnmpBytes.h"

namespace vantorel {
namespace {

using test::Bytes;
using test::hex;
using test::hexText;

// Returns the list's hex, or an empty string after recording a failure when encoding fails.
std::string varBindListHex(const std::vector<std::string>& oids)
{
    auto list = generateMasterOID_VarBindingListData(oids);
    EXPECT_TRUE(list) << list.error();
    return list ? hexText(list.value()) : std::string();
}

TEST(SnmpEncoderTest, VarBindsAreOidThenNullWithOneByteComponentsBelow128)
{
    // For 6.1.2.1.1.5.0, seven components give OID length 8 and VarBind length 12 (0C); 200 is 1 ×
    // 128 + 72, written 81 48 with the high bit marking a byte that continues; 16384 is 128 × 128,
    // written 81 80 00.
    const struct {
        const char* oid;
        const char* varBind;
    } cases[] = {
        // n one-byte components: OID length n + 1, VarBind length n + 5.
        {"6.1.2.1.1.5.0", "30 0C 06 08 2B 06 01 02 01 01 05 00 05 00"},
        {"6.1.2.1.2.2.1.10.3", "30 0E 06 0A 2B 06 01 02 01 02 02 01 0A 03 05 00"},
        {"6.1.2.1.2.2.1.16.127", "30 0E 06 0A 2B 06 01 02 01 02 02 01 10 7F 05 00"},
        // Components of 128 and more take the multi-byte base-128 form.
        {"6.1.2.1.2.2.1.10.128", "30 0F 06 0B 2B 06 01 02 01 02 02 01 0A 81 00 05 00"},
        {"6.1.2.1.2.2.1.10.200", "30 0F 06 0B 2B 06 01 02 01 02 02 01 0A 81 48 05 00"},
        {"6.1.2.1.2.2.1.10.16384", "30 10 06 0C 2B 06 01 02 01 02 02 01 0A 81 80 00 05 00"},
        {"6.4294967295", "30 0B 06 07 2B 06 8F FF FF FF 7F 05 00"},
        {"0", "30 06 06 02 2B 00 05 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oid);
        const std::string list = varBindListHex({c.oid});
        ASSERT_GE(list.size(), 6u);
        EXPECT_EQ(list.substr(6), c.varBind);  // after the list's own "30 xx "
    }
}

TEST(SnmpEncoderTest, NineOidsNeedTwoByteLengthsForTheListThePduAndTheMessage)
{
    // One OID plus four pairs make nine VarBinds whose list body is 142 bytes, over 127, so the
    // list header is 30 82 00 8E.
    std::vector<std::string> oids{"6.1.2.1.1.3.0"};
    for (int i = 1; i <= 4; ++i) {
        oids.push_back("6.1.2.1.2.2.1.10." + std::to_string(i));
        oids.push_back("6.1.2.1.2.2.1.16." + std::to_string(i));
    }
    auto list = generateMasterOID_VarBindingListData(oids);
    ASSERT_TRUE(list);
    EXPECT_EQ(hexText(Bytes(list.value().begin(), list.value().begin() + 4)), "30 82 00 8E");
    EXPECT_EQ(list.value().size(), 4u + 142u);

    auto message = encodeSnmpRequest(SnmpPduType::GetRequest, "public", 9, oids);
    ASSERT_TRUE(message);
    const Bytes& m = message.value();
    // 30 82 00 AD | 02 01 00 | 04 06 "public" | A0 82 00 9E | 02 04 00 00 00 09 ...
    EXPECT_EQ(hexText(Bytes(m.begin(), m.begin() + 4)), "30 82 00 AD");
    // The PDU starts at byte 15, after 4 message header bytes, 3 version bytes and 8 community
    // bytes; request id 9 is written as four bytes.
    EXPECT_EQ(hexText(Bytes(m.begin() + 15, m.begin() + 25)), "A0 82 00 9E 02 04 00 00 00 09");
    EXPECT_EQ(m.size(), 4u + 0xADu);
}

TEST(SnmpEncoderTest, WholeRequestByteForByte)
{
    auto get = encodeSnmpRequest(SnmpPduType::GetRequest, "public", 0x01020304, {"6.1.2.1.1.5.0"});
    ASSERT_TRUE(get) << get.error();
    EXPECT_EQ(hexText(get.value()),
              "30 29 02 01 00 04 06 70 75 62 6C 69 63 A0 1C 02 04 01 02 03 04 02 01 00 02 01 00 "
              "30 0E 30 0C 06 08 2B 06 01 02 01 01 05 00 05 00");

    // GetNextRequest differs only in the PDU tag.
    auto next = encodeSnmpRequest(SnmpPduType::GetNextRequest, "public", 0x01020304, {"6.1.2.1.1.5.0"});
    ASSERT_TRUE(next);
    Bytes expected = get.value();
    // Byte 13 is the PDU tag, after 2 header bytes, 3 version bytes and 8 community bytes.
    expected[13] = 0xA1;
    EXPECT_EQ(next.value(), expected);
}

TEST(SnmpEncoderTest, CommunityUpTo127BytesGoesOutWithOneLengthByteLongerIsRefused)
{
    auto longest = encodeSnmpRequest(SnmpPduType::GetRequest, std::string(127, 'c'), 1, {"6.1.2.1.1.5.0"});
    ASSERT_TRUE(longest) << longest.error();
    // 30 82 00 A2 | 02 01 00 | 04 7F ccc... | A0 ...
    EXPECT_EQ(longest.value()[7], 0x04);
    EXPECT_EQ(longest.value()[8], 0x7F);
    // The PDU tag follows the 127 community bytes that start at byte 9.
    EXPECT_EQ(longest.value()[9 + 127], 0xA0);

    auto tooLong = encodeSnmpRequest(SnmpPduType::GetRequest, std::string(128, 'c'), 1, {"6.1.2.1.1.5.0"});
    ASSERT_FALSE(tooLong);
    // The error names both the actual length and the limit.
    EXPECT_NE(tooLong.error().find("128 bytes"), std::string::npos) << tooLong.error();
    EXPECT_NE(tooLong.error().find("127"), std::string::npos) << tooLong.error();

    // Bytes, not characters, count: 64 two-byte characters are 128 bytes.
    std::string wide;
    for (int i = 0; i < 64; ++i) wide += "\xC3\xA9";
    EXPECT_FALSE(encodeSnmpRequest(SnmpPduType::GetRequest, wide, 1, {"6.1.2.1.1.5.0"}));
}

TEST(SnmpEncoderTest, OidTextsThatAreNotOidsAreRefusedWithTheirText)
{
    // Empty, leading, trailing or doubled dots, non-digits, signs, spaces and components above
    // 4294967295 are refused, even after a valid OID, and the error quotes the bad text.
    for (const char* text : {"", ".", "6..1", "6.1.", ".6.1", "6.a.1", "6.-1", "6. 1", "6.4294967296",
                             "6.99999999999999999999"}) {
        SCOPED_TRACE(text);
        auto result = encodeSnmpRequest(SnmpPduType::GetRequest, "public", 1, {"6.1.2.1.1.5.0", text});
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find('"' + std::string(text) + '"'), std::string::npos) << result.error();
    }
}

TEST(SnmpEncoderTest, EmptyOidListIsAnEmptyVarBindList)
{
    EXPECT_EQ(varBindListHex({}), "30 00");
}

TEST(SnmpEncoderTest, BerLengthsShortAndTwoByteForms)
{
    const struct {
        std::size_t length;
        const char* bytes;
    } cases[] = {{0, "00"}, {127, "7F"}, {128, "82 00 80"}, {142, "82 00 8E"}, {65535, "82 FF FF"}};
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_TRUE(appendBerLength(out, c.length));
        EXPECT_EQ(hexText(out), c.bytes);
    }
    Bytes out;
    EXPECT_FALSE(appendBerLength(out, 65536));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace vantorel
