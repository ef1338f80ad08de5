/*
 * Checks how chooseAddress picks one address from a resolved list under an AddressPolicy, and how
 * host names and literals are treated before any lookup. Each SelectionCase gives IP literals that
 * are turned into SocketAddress values on port 161, a policy, and either the host expected back or
 * the error text expected. The parameterised test requires that exactly one of the choice's
 * address and error is set. The HostResolverTest cases call isReservedInvalidName, the shared
 * SystemHostResolver and resolveLiteralHost directly.
 */
#include "udp/AddressSelection.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include "udp/HostResolver.h"

namespace vantorel {
namespace {

using Preference = AddressPolicy::Preference;

// Dereferences the optional without checking, so every string in a case's resolved list must be a
// valid IP literal. The fixed port lets the test confirm that the chosen address keeps the port it
// was resolved with.
SocketAddress literal(const char* host) { return *SocketAddress::fromLiteral(host, 161); }

struct SelectionCase {
    // Also used as the generated test name by the lambda passed to INSTANTIATE_TEST_SUITE_P, so it
    // must be a valid gtest identifier.
    const char* name;
    std::vector<const char*> resolved;
    // As the cases use it, the brace order is {IPv4 enabled, IPv6 enabled, preferred family}. An
    // empty {} is the default policy, under which the first resolved address wins whatever its
    // family.
    AddressPolicy policy;
    const char* expectedHost;  // null: an error with `expectedError`
    const char* expectedError;
};

class AddressSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(AddressSelectionTest, PicksTheAddressThePolicyAsksFor)
{
    const SelectionCase& c = GetParam();
    std::vector<SocketAddress> resolved;
    for (const char* host : c.resolved) resolved.push_back(literal(host));

    // The same resolved list and policy give the same single choice; ASSERT on has_value stops the
    // test before dereferencing an empty optional.
    const AddressChoice choice = chooseAddress(resolved, c.policy);
    if (c.expectedHost != nullptr) {
        ASSERT_TRUE(choice.address.has_value());
        EXPECT_FALSE(choice.error.has_value());
        EXPECT_EQ(choice.address->host(), c.expectedHost);
        EXPECT_EQ(choice.address->port(), 161);
    } else {
        EXPECT_FALSE(choice.address.has_value());
        ASSERT_TRUE(choice.error.has_value());
        // Every error case in this table expects this domain and code 1, so only the text tells
        // the four failure reasons apart.
        EXPECT_EQ(choice.error->domain, GCDAsyncUdpSocketErrorDomain);
        EXPECT_EQ(choice.error->code, 1);
        EXPECT_EQ(choice.error->text, c.expectedError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSelectionTest,
    ::testing::Values(
        SelectionCase{"FirstResolvedWithoutPreference", {"::1", "127.0.0.1"}, {}, "::1", nullptr},
        SelectionCase{"FirstResolvedIPv4", {"10.0.0.1", "::1"}, {}, "10.0.0.1", nullptr},
        SelectionCase{
            "PreferIPv4", {"::1", "10.0.0.1", "10.0.0.2"}, {true, true, Preference::IPv4}, "10.0.0.1", nullptr},
        SelectionCase{"PreferIPv6", {"10.0.0.1", "fe80::1", "::1"}, {true, true, Preference::IPv6}, "fe80::1", nullptr},
        SelectionCase{
            "PreferenceFallsBackToOtherFamily", {"10.0.0.1"}, {true, true, Preference::IPv6}, "10.0.0.1", nullptr},
        SelectionCase{
            "IPv6DisabledSkipsIPv6", {"::1", "10.0.0.1"}, {true, false, Preference::None}, "10.0.0.1", nullptr},
        SelectionCase{"IPv6DisabledOnlyIPv6",
                      {"::1"},
                      {true, false, Preference::None},
                      nullptr,
                      "IPv6 has been disabled and DNS lookup found no IPv4 address(es)."},
        SelectionCase{"IPv4DisabledOnlyIPv4",
                      {"10.0.0.1"},
                      {false, true, Preference::None},
                      nullptr,
                      "IPv4 has been disabled and DNS lookup found no IPv6 address(es)."},
        SelectionCase{"BothDisabled",
                      {"10.0.0.1"},
                      {false, false, Preference::None},
                      nullptr,
                      "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."},
        SelectionCase{"NothingResolved", {}, {}, nullptr, "DNS lookup found no address(es)."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HostResolverTest, ReservedInvalidNamesAreRecognised)
{
    // Matching is expected to ignore case and allow a trailing root dot, both for the bare name
    // and for any name ending in that label.
    for (const char* name : {"invalid", "INVALID.", "router.invalid", "a.b.Invalid", "x.invalid."}) {
        EXPECT_TRUE(isReservedInvalidName(name)) << name;
    }
    // A name that merely contains or starts with the word, or has it as a non-final label, must
    // not match.
    for (const char* name : {"", "invalid.example", "notinvalid", "example.com", ".invalidx", "127.0.0.1"}) {
        EXPECT_FALSE(isReservedInvalidName(name)) << name;
    }
}

TEST(HostResolverTest, SystemResolverAnswersReservedNamesWithoutLookingThemUp)
{
    // A name under the reserved label is expected to come back with no addresses and an EAI_NONAME
    // error in the NetDB domain, with non-empty text.
    const HostResolution result = SystemHostResolver::shared().resolve("nothing-here.invalid", 53);
    EXPECT_TRUE(result.addresses.empty());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->domain, NetDBErrorDomain);
    EXPECT_EQ(result.error->code, EAI_NONAME);
    EXPECT_FALSE(result.error->text.empty());
}

TEST(HostResolverTest, LiteralsResolveWithoutLookupAndNamesDoNot)
{
    auto v4 = resolveLiteralHost("192.168.1.1", 161);
    ASSERT_TRUE(v4.has_value());
    ASSERT_EQ(v4->addresses.size(), 1u);
    EXPECT_EQ(v4->addresses[0].family(), AddressFamily::IPv4);
    EXPECT_EQ(v4->addresses[0].host(), "192.168.1.1");
    EXPECT_EQ(v4->addresses[0].port(), 161);

    auto v6 = resolveLiteralHost("::1", 1900);
    ASSERT_TRUE(v6.has_value());
    EXPECT_EQ(v6->addresses[0].family(), AddressFamily::IPv6);
    EXPECT_EQ(v6->addresses[0].port(), 1900);

    // Anything that is not exactly one IPv4 or IPv6 literal gets nullopt. This includes host
    // names, a malformed IPv6 form, a URL and a literal followed by extra text.
    for (const char* notLiteral : {"localhost", "router.invalid", "::::", "http://10.0.0.1/x", " 10.0.0.1 x"}) {
        EXPECT_FALSE(resolveLiteralHost(notLiteral, 1).has_value()) << notLiteral;
    }
}

}  // namespace
}  // namespace vantorel
