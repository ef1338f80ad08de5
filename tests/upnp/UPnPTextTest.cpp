/*
 * Checks the pure text helpers that UPnP discovery and polling are built from: the SSDP search
 * message, parsing a LOCATION line into address, port and device key, extracting element values,
 * hex dumps, integer parsing, and the exact bytes of the two SOAP counter requests. None of these
 * tests use fakes or a run loop; each compares a function's output with a literal.
 */
#include "upnp/UPnPText.h"

#include <gtest/gtest.h>

#include "upnp/UPnPSoapRequests.h"

namespace vantorel {
namespace {

// Byte-exact check: every header line ends in CRLF and an empty CRLF line ends the request.
TEST(UPnPText, SearchIsTheSixLinesWithCrLfAndAnEmptyLine)
{
    EXPECT_EQ(ssdpSearchText(), "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                                "MX: 3\r\nST: ssdp:all\r\nUSER-AGENT: Linux UPnP Vantorel\r\n\r\n");
}

// One parsing case; when address is null the port and location fields are not read.
struct LocationCase {
    const char* response;
    const char* address;  // null: no location
    const char* port;
    const char* location;
};

TEST(UPnPText, LocationLines)
{
    const LocationCase cases[] = {
        {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1:5000/rootDesc.xml\r\n\r\n", "192.168.1.1", "5000",
         "http://192.168.1.1:5000/rootDesc.xml"},
        // Any case, no blank after the colon.
        {"HTTP/1.1 200 OK\r\nlocation:http://10.0.0.138:49152/desc.xml\r\n", "10.0.0.138", "49152",
         "http://10.0.0.138:49152/desc.xml"},
        // Without a port the description comes from port 80, and so does the key.
        {"HTTP/1.1 200 OK\r\nLocation: http://192.168.0.1/igd.xml\r\n", "192.168.0.1", "80",
         "http://192.168.0.1/igd.xml"},
        // Fewer than three "/"-separated parts: ignored.
        {"HTTP/1.1 200 OK\r\nLOCATION: 192.168.1.1:5000\r\n", nullptr, nullptr, nullptr},
        {"HTTP/1.1 200 OK\r\nLOCATION: /a\r\n", nullptr, nullptr, nullptr},
        // No location line at all.
        {"HTTP/1.1 200 OK\r\nST: ssdp:all\r\n\r\n", nullptr, nullptr, nullptr},
        // The last usable line wins.
        {"HTTP/1.1 200 OK\r\nLOCATION: http://1.1.1.1:1/a\r\nLOCATION: http://2.2.2.2:2/b\r\n", "2.2.2.2", "2",
         "http://2.2.2.2:2/b"},
        // Blanks around the port are trimmed; the location itself keeps what follows the label.
        {"LOCATION: http://192.168.1.1: 5000 /x.xml\r\n", "192.168.1.1", "5000", "http://192.168.1.1: 5000 /x.xml"},
    };
    for (const LocationCase& c : cases) {
        // Labels any failure with the response text, because the cases share one loop.
        SCOPED_TRACE(c.response);
        const auto found = parseDiscoveryLocation(c.response);
        if (!c.address) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->address, c.address);
        EXPECT_EQ(found->port, c.port);
        // The key is always address and port joined by a colon, so a location without a port gives
        // a key ending in ":80".
        EXPECT_EQ(found->deviceKey(), std::string(c.address) + ":" + c.port);
        EXPECT_EQ(found->location, c.location);
    }
}

TEST(UPnPText, ElementValues)
{
    // Tag names match case-insensitively, so "modelname" finds "<ModelName>" closed by
    // "</MODELNAME>". The trimmed form strips the surrounding newlines and blanks, and the
    // untrimmed form keeps them.
    const std::string text = "<root><ModelName>\n  Gateway 2 \n</MODELNAME><x>1</x><a b=\"c\">v</a><open>no end";
    EXPECT_EQ(valueForTag("modelname", text), "Gateway 2");
    EXPECT_EQ(valueForTagUntrimmed("modelname", text), "\n  Gateway 2 \n");
    EXPECT_EQ(valueForTag("x", text), "1");
    // Attributes are not matched; a missing closing tag means no value.
    EXPECT_EQ(valueForTag("a", text), std::nullopt);
    EXPECT_EQ(valueForTag("open", text), std::nullopt);
    EXPECT_EQ(valueForTagUntrimmed("open", text), std::nullopt);
    EXPECT_EQ(valueForTag("missing", text), std::nullopt);
    // The first closing tag after the first opening tag.
    EXPECT_EQ(valueForTag("x", "<x>1</y></x><x>2</x>"), "1</y>");
    // An empty element gives an empty string, not an absent value.
    EXPECT_EQ(valueForTag("e", "<e></e>"), "");
}

TEST(UPnPText, HexDescriptionGroupsFourBytes)
{
    // Nine bytes make two full groups of four and a last group of one. Each byte is two lowercase
    // hex digits, the groups are separated by blanks, and the whole dump sits in angle brackets,
    // so no bytes give "<>".
    const std::uint8_t bytes[] = {0x48, 0x54, 0x54, 0x50, 0x2f, 0x31, 0xff, 0x00, 0x0a};
    EXPECT_EQ(hexDescription(bytes), "<48545450 2f31ff00 0a>");
    EXPECT_EQ(hexDescription({}), "<>");
}

TEST(UPnPText, LeadingIntegerReadsSixtyFourBits)
{
    // Needs 64 bits. Leading whitespace, newlines included, is skipped and parsing stops at the
    // first non-digit. No digits gives 0, a minus sign is honoured, and overflow clamps to
    // INT64_MAX.
    EXPECT_EQ(leadingInteger("5000000000"), 5'000'000'000);
    EXPECT_EQ(leadingInteger(" \n 42abc"), 42);
    EXPECT_EQ(leadingInteger("abc"), 0);
    EXPECT_EQ(leadingInteger("-7"), -7);
    EXPECT_EQ(leadingInteger("99999999999999999999999"), INT64_MAX);
}

TEST(UPnPText, StandardRequestByteForByte)
{
    const HttpRequest request =
        standardCounterRequest(UPnPRequestProfile(), "192.168.1.1:5000", "ctl/CmnIfCfg", "GetTotalBytesReceived");
    EXPECT_EQ(request.method, HttpMethod::Post);
    EXPECT_EQ(request.url, "http://192.168.1.1:5000/ctl/CmnIfCfg");
    const HttpHeaderFields headers{
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"SOAPACTION", "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1#GetTotalBytesReceived"}};
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:GetTotalBytesReceived "
              "xmlns:u=\"urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1\"></u:GetTotalBytesReceived>"
              "</s:Body></s:Envelope>");
    // SOAP polls use a 10 second timeout and bypass the cache, so every poll reads a fresh
    // counter.
    EXPECT_DOUBLE_EQ(request.timeout, 10.0);
    EXPECT_TRUE(request.bypassCache);
}

TEST(UPnPText, AddonInfosRequestByteForByte)
{
    // The control path is fixed. The request differs from the standard one in content type, header
    // spelling, attribute order and a self-closing action element, yet keeps the same timeout and
    // cache rule.
    const HttpRequest request = addonInfosRequest("192.168.178.1:49000");
    EXPECT_EQ(request.method, HttpMethod::Post);
    EXPECT_EQ(request.url, "http://192.168.178.1:49000/igdupnp/control/WANCommonIFC1");
    const HttpHeaderFields headers{
        {"Content-Type", "text/xml; charset=\"utf-8\""},
        {"SoapAction", "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1#GetAddonInfos"}};
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.body, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><s:Envelope "
                            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetAddonInfos "
                            "xmlns:u=\"urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1\" /></s:Body>"
                            "</s:Envelope>");
    EXPECT_DOUBLE_EQ(request.timeout, 10.0);
    EXPECT_TRUE(request.bypassCache);
}

}  // namespace
}  // namespace vantorel
