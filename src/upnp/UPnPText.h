#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

// The SSDP search for every device and service, sent to 239.255.255.250:1900. Its user agent
// names the system it runs on.
std::string_view ssdpSearchText();

// Surrounding blanks and line ends removed.
std::string trimmed(std::string_view text);
// Position of `needle` in `text` at or after `from`, compared without regard to ASCII case.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// The text between the first "<tag>" and the first "</tag>" after it, tags matched without regard
// to case. No opening tag, or no closing tag after it, means no value. Only plain tags match (no
// attributes, no namespace prefixes).
std::optional<std::string> valueForTagUntrimmed(std::string_view tag, std::string_view text);
// The same value with its surrounding blanks and line ends removed.
std::optional<std::string> valueForTag(std::string_view tag, std::string_view text);

// What the location line of a discovery response says.
struct DiscoveryLocation {
    std::string address;  // "192.168.1.1"
    std::string port;  // "5000"; the HTTP port "80" when the location names none
    std::string location;  // "http://192.168.1.1:5000/rootDesc.xml"
    // The device key: "address:port".
    std::string deviceKey() const { return address + ":" + port; }
};

// The location of a discovery response (the last "location:" line that has a host part), none
// when it has no usable one.
//
// A location without a port is keyed as port 80, the port its description is fetched from, so
// the device key, the description's base and the polling address all name the same place.
std::optional<DiscoveryLocation> parseDiscoveryLocation(std::string_view response);

// The bytes as "<3c3f786d 6c207665>": lower-case hexadecimal in groups of four bytes.
std::string hexDescription(std::span<const std::uint8_t> bytes);

// The leading integer of a text (blanks skipped, an optional sign, then digits), 0 when there is
// none; totals beyond the 64-bit range are held at its limit.
std::int64_t leadingInteger(std::string_view text);

// "http://host:port" of an http URL (the port left out when the URL names none), none when the
// URL has no host.
std::optional<std::string> urlHostAndPort(std::string_view url);

}  // namespace vantorel
