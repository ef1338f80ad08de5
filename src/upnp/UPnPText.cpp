/*
 * Text helpers for SSDP discovery and device descriptions: the search message, trimming,
 * case-blind search, simple tag extraction, the location line of a discovery answer, a hex dump, a
 * clamped integer reader and the host part of a URL. findNoCase is what the tag and location
 * parsers build on.
 */
#include "upnp/UPnPText.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace vantorel {

namespace {

// The same six characters the C locale's isspace accepts, checked without depending on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The cast to unsigned char keeps negative char values, such as bytes above 127, out of tolower,
// whose behaviour is undefined for them.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Empty parts are kept, and n separators always give n+1 parts: "a::b" split on ":" gives "a", ""
// and "b", and empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::string_view ssdpSearchText()
{
    return "M-SEARCH * HTTP/1.1\r\n"
           "HOST: 239.255.255.250:1900\r\n"
           "MAN: \"ssdp:discover\"\r\n"
           "MX: 3\r\n"
           "ST: ssdp:all\r\n"
           "USER-AGENT: Linux UPnP Vantorel\r\n"
           "\r\n";
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from)
{
    // An empty needle matches at `from` itself, as long as `from` is not past the end.
    if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (from > text.size()) return std::string_view::npos;
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                                   needle.end(), [](char a, char b) { return lower(a) == lower(b); });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

std::optional<std::string> valueForTagUntrimmed(std::string_view tag, std::string_view text)
{
    // The tags are built literally, so "<tag attr=...>" or "<ns:tag>" never match.
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t openAt = findNoCase(text, open);
    if (openAt == std::string_view::npos) return std::nullopt;
    const std::size_t valueAt = openAt + open.size();
    // The closing tag is searched from the value's start, so an earlier stray "</tag>" is not
    // taken.
    const std::size_t closeAt = findNoCase(text, close, valueAt);
    if (closeAt == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(valueAt, closeAt - valueAt));
}

std::optional<std::string> valueForTag(std::string_view tag, std::string_view text)
{
    auto value = valueForTagUntrimmed(tag, text);
    if (value) *value = trimmed(*value);
    return value;
}

std::optional<DiscoveryLocation> parseDiscoveryLocation(std::string_view response)
{
    std::optional<DiscoveryLocation> found;
    // Lines are split on CR LF only; a response using bare LF is a single line.
    for (std::string_view line : split(response, "\r\n")) {
        if (findNoCase(line, "location:") == std::string_view::npos) continue;
        const auto parts = split(line, "/");
        if (parts.size() < 3) continue;
        const auto hostParts = split(parts[2], ":");
        DiscoveryLocation location;
        location.address = trimmed(hostParts[0]);
        location.port = hostParts.size() > 1 ? trimmed(hostParts[1]) : std::string();
        if (location.port.empty()) location.port = "80";
        // Nine characters are dropped, the length of "location:", which takes the header name to
        // open the line.
        location.location = trimmed(line.size() > 9 ? line.substr(9) : std::string_view());
        // A location without "http:" gets the scheme put in front.
        if (location.location.find("http:") == std::string::npos) location.location.insert(0, "http://");
        // Lines with no address are passed over, and each later usable line replaces the one
        // before, so the last one wins.
        if (location.address.empty()) continue;
        found = std::move(location);
    }
    return found;
}

std::string hexDescription(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "<";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A space goes before every fourth byte after the first: eight bytes give "<3c3f786d
        // 6c207665>".
        if (i > 0 && i % 4 == 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    text += '>';
    return text;
}

std::int64_t leadingInteger(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // value > (max - digit) / 10 is exactly the case where value * 10 + digit would pass the
        // 64-bit maximum. With value 922337203685477580, digit 7 still fits and gives the maximum,
        // while digit 8 is clamped to it.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    // A clamped negative total becomes minus the maximum, not the type's lowest value.
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

std::optional<std::string> urlHostAndPort(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.empty()) return std::nullopt;
    return "http://" + std::string(rest);
}

}  // namespace vantorel
