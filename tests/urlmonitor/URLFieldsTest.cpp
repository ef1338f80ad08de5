/*
 * Table-driven tests of the URL field helpers: cleaning typed text for HTTP or ping, checking
 * whether text parses as a URL, validating the primary and secondary pair, and recognising numeric
 * IPv4 and IPv6 addresses. Each loop streams the failing input into the assertion message so that
 * the bad row can be named.
 */
#include "urlmonitor/URLFields.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// One row: the raw text, whether the protocol is ping, and the expected cleaned text.
struct CleaningCase {
    const char* text;
    bool ping;
    const char* cleaned;
};

TEST(URLFieldsTest, CleaningFollowsTheProtocol)
{
    const std::vector<CleaningCase> cases{
        // HTTP: a bare host gets the scheme and is escaped; a text with a scheme only loses blanks.
        {"example.test", false, "http://example.test"},
        {"  example.test/a b \n", false, "http://example.test/a%20b"},
        {" http://x.test/a b\t", false, "http://x.test/a b"},
        {"\r\nhttps://x.test/ ", false, "https://x.test/"},
        {"", false, "http://"},
        {"caf\xC3\xA9.test", false, "http://caf%C3%A9.test"},
        {"100% up", false, "http://100%25%20up"},
        {"x.test/%41{b}", false, "http://x.test/%41%7Bb%7D"},
        // Ping: a scheme and whatever stands before it go, the rest is escaped; a bare host stays.
        {"http://10.0.0.1", true, "10.0.0.1"},
        {" https://host.test ", true, "host.test"},
        {"see http://host.test", true, "host.test"},
        {"http://host test", true, "host%20test"},
        {"  host.test  ", true, "host.test"},
        {"host test", true, "host test"},
        {"https://http://a.test", true, "a.test"},
    };
    for (const auto& c : cases) {
        // The message shows the text and the ping flag, so that a failing row can be found.
        EXPECT_EQ(conditionStringURL(c.text, c.ping), c.cleaned) << '"' << c.text << "\" ping " << c.ping;
        // Cleaning runs at every protocol change and start: a second pass changes nothing more.
        EXPECT_EQ(conditionStringURL(c.cleaned, c.ping), c.cleaned) << '"' << c.cleaned << '"';
    }
}

TEST(URLFieldsTest, ParsingRejectsCharactersAURLCannotHold)
{
    for (const char* good : {"http://", "http://x.test/a?b=c#d", "10.0.0.1", "[::1]", "http://x.test/%7E"})
        EXPECT_TRUE(urlParses(good)) << good;
    for (const char* bad :
         {"", "http://x.test/a b", "host test", "http://x.test/%7", "http://x.test/%zz", "a\"b", "caf\xC3\xA9", "a\nb"})
        EXPECT_FALSE(urlParses(bad)) << bad;
}

// One validation row: the two field texts, the expected verdict and the expected alert.
struct ValidationCase {
    const char* primary;
    const char* secondary;
    bool valid;
    const char* message;  // none when null
};

TEST(URLFieldsTest, ValidationNamesTheFirstProblem)
{
    const std::vector<ValidationCase> cases{
        {"http://a.test", "http://b.test", true, nullptr},
        {"10.0.0.1", "b.test", true, nullptr},
        // An untouched primary field is judged by parsing alone, silently.
        {"http://", "http://b.test", true, nullptr},
        {"http://", "b c", false, nullptr},
        {"http://a.test", "http://a.test", false, "Error, matching URLs"},
        {"a b", "a b", false, "Error, matching URLs"},
        {"", "", false, "Error, matching URLs"},
        {"a b", "c d", false, "Bad Secondary URL"},
        {"http://a.test", "", false, "Bad Secondary URL"},
        {"http://a b", "http://b.test", false, "Bad Primary URL"},
    };
    for (const auto& c : cases) {
        const URLValidation v = validateURLs(c.primary, c.secondary);
        EXPECT_EQ(v.valid, c.valid) << c.primary << " / " << c.secondary;
        // A null expected message means no alert at all, not an empty one.
        EXPECT_EQ(v.alertMessage, c.message ? std::optional<std::string>(c.message) : std::nullopt)
            << c.primary << " / " << c.secondary;
    }
}

TEST(URLFieldsTest, NumericAddresses)
{
    // Compressed forms, an IPv4-mapped tail and a trailing "::" count as numeric.
    for (const char* address : {"10.0.0.1", "255.255.255.255", "0.0.0.0", "::1", "::", "fe80::1",
                                "2001:db8:0:0:0:0:0:1", "::ffff:192.0.2.1", "2001:db8::"})
        EXPECT_TRUE(isNumericIPAddress(address)) << address;
    // Rejected: leading zeros, an octet over 255, a trailing blank, a scheme, brackets, nine
    // groups, two "::", a group of five digits, and a lone leading or trailing colon.
    for (const char* other : {"", "example.test", "10.0.0", "10.0.0.256", "10.0.0.1.2", "010.0.0.1", "1.2.3.4 ",
                              "http://10.0.0.1", "1:2:3:4:5:6:7:8:9", "1::2::3", "12345::1", ":1", "1:", "[::1]"})
        EXPECT_FALSE(isNumericIPAddress(other)) << other;
}

}  // namespace
}  // namespace vantorel
