/*
 * Checks IPAddress parsing, increment and comparison against tables of cases. Validity goes
 * through both isValidIPAddressString and initWithIPString, which must agree on every case. Dotted
 * text passes with three or five dots and fails with four or six, and each group has at most three
 * digits and a value up to 255. IPv6 text may carry surrounding whitespace, an embedded dotted
 * tail and at most one ::.
 */
#include "snmp/IPAddress.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(IPAddressTest, ValidityFollowsTheAddressRules)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.1", true},
        {"192.168.1.1.5.6", true},  // five dots pass too
        {"192.168.1.", true},  // a trailing dot after the last group
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.1", false},
        {"192.168.1.256", false},
        {"192.168.1.1.", false},  // four dots
        {"1.2.3.4.5", false},
        {"1.2.3.4.5.6.7", false},
        {".1.2.3", false},
        {"1..2.3", false},
        {"1234.1.1.1", false},
        {"0001.1.1.1", false},
        {"a.b.c.d", false},
        {" 192.168.1.1", false},
        {"", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"FE80::ABCD", true},
        {"  2001:db8::1\t", true},
        {"2001:db8:0:0:0:0:0:1", true},
        {"::ffff:192.168.1.1", true},
        {"1:2:3:4:5:6:192.168.1.1", true},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1::2::3", false},
        {"12345::", false},
        {"1:2:3:4:5:6:7:", false},
        {":1:2:3:4:5:6:7", false},
        {"::ffff:192.168.1.256", false},
        {"g::1", false},
    };
    // Both entry points run on every case, so the validity check and the parser cannot drift
    // apart.
    for (const auto& c : cases) {
        EXPECT_EQ(IPAddress::isValidIPAddressString(c.text), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(IPAddress::initWithIPString(c.text).has_value(), c.valid) << '"' << c.text << '"';
    }
}

TEST(IPAddressTest, IncrementCarriesIntoEveryGroupButTheFirst)
{
    // Each case adds one to the last group; a group passing 255 becomes 0 and carries left. The
    // carry does reach the first group (10 becomes 11), but a first group already at 255 stays 255
    // while the rest become 0. Six-group addresses carry the same way.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"192.168.1.1", "192.168.1.2"},
        {"192.168.1.255", "192.168.2.0"},
        {"192.168.255.255", "192.169.0.0"},
        {"10.255.255.255", "11.0.0.0"},
        {"255.255.255.255", "255.0.0.0"},
        {"10.0.0.0.0.255", "10.0.0.0.1.0"},
    };
    for (const auto& c : cases) {
        auto address = IPAddress::initWithIPString(c.from);
        ASSERT_TRUE(address) << c.from;
        address->increment();
        EXPECT_EQ(address->ipAddressString(), c.to) << c.from;
    }
}

TEST(IPAddressTest, GreaterIsDecidedByTheFirstDifferingGroup)
{
    const struct {
        const char* a;
        const char* b;
        bool greater;
    } cases[] = {
        {"192.168.2.0", "192.168.1.255", true},
        {"192.168.1.255", "192.168.2.0", false},
        {"10.0.0.1", "9.255.255.255", true},
        {"192.168.1.1", "192.168.1.1", false},
        {"192.168.1.10", "192.168.1.9", true},  // by value, not by text
    };
    // The parse results are dereferenced unchecked, which relies on every string in this table
    // being valid.
    for (const auto& c : cases)
        EXPECT_EQ(IPAddress::initWithIPString(c.a)->isGreaterThan(*IPAddress::initWithIPString(c.b)), c.greater)
            << c.a << " > " << c.b;
}

}  // namespace
}  // namespace vantorel
