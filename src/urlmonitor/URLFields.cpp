/*
 * Cleans and checks the URL fields of a monitor: trimming, adding or removing the HTTP scheme,
 * percent-escaping, and checking characters and numeric IP addresses.
 */
#include "urlmonitor/URLFields.h"

#include <array>
#include <cstdint>

namespace vantorel {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// The same six whitespace characters that std::isspace accepts in the C locale, without depending
// on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved and reserved characters of a URI; "%" is judged with what follows it.
bool isURLCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Needs two characters after the '%'. For example "%4" at the end of text is not an escape, but
// "%41" is.
bool isEscapeAt(std::string_view text, std::size_t i)
{
    return text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

bool parseIPv4(std::string_view text)
{
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            // Rejects a fourth digit at once, before the value is checked.
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255 || (digits > 1 && text[0] == '0')) return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) return parts == 4;
        if (text.front() != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

bool parseIPv6(std::string_view text)
{
    int groups = 0;
    bool compressed = false;
    if (text.starts_with("::")) {
        compressed = true;
        text.remove_prefix(2);
        // "::" alone is the unspecified address and passes.
        if (text.empty()) return true;
    }
    while (true) {
        // An IPv4 tail counts as two groups.
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos && text.find('.') != std::string_view::npos) {
            if (!parseIPv4(text)) return false;
            groups += 2;
            break;
        }
        const std::string_view group = text.substr(0, colon);
        if (group.empty() || group.size() > 4) return false;
        for (char c : group)
            if (!isHexDigit(c)) return false;
        ++groups;
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
        if (text.starts_with(":")) {
            // A second "::" is rejected.
            if (compressed) return false;
            compressed = true;
            text.remove_prefix(1);
            if (text.empty()) break;
        } else if (text.empty()) {
            return false;
        }
    }
    // Without "::" exactly eight groups are needed; with it, fewer than eight, because "::" stands
    // for at least one zero group.
    return compressed ? groups < 8 : groups == 8;
}

}  // namespace

// Copies URL characters and existing valid escapes as they are and writes every other byte as '%'
// plus two uppercase hex digits. A space becomes "%20", the UTF-8 bytes of "é" become "%C3%A9",
// and a stray "%zz" becomes "%25zz".
std::string percentEscapeForURL(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The input length is only a lower bound; each escaped byte adds two characters.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isURLCharacter(c) || isEscapeAt(text, i)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

std::string conditionStringURL(std::string_view text, bool testProtocolIsPingNotHTTP)
{
    const std::string_view clean = trimmed(text);
    std::string changed;
    if (const auto at = clean.find(kHttp); at != std::string_view::npos) {
        if (!testProtocolIsPingNotHTTP) return std::string(clean);
        changed = clean.substr(at + kHttp.size());
    } else if (const auto sat = clean.find(kHttps); sat != std::string_view::npos) {
        if (!testProtocolIsPingNotHTTP) return std::string(clean);
        changed = clean.substr(sat + kHttps.size());
    } else {
        if (testProtocolIsPingNotHTTP) return std::string(clean);
        changed = std::string(kHttp) + std::string(clean);
    }
    return percentEscapeForURL(changed);
}

// Characters are checked one at a time and the structure is not parsed. "a b" fails on the space,
// and "%2" fails because the escape is too short.
bool urlParses(std::string_view text)
{
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (!isEscapeAt(text, i)) return false;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

bool isNumericIPAddress(std::string_view text)
{
    // Any colon routes the text to the IPv6 parser.
    if (text.find(':') != std::string_view::npos) return parseIPv6(text);
    return parseIPv4(text);
}

URLValidation validateURLs(std::string_view primary, std::string_view secondary)
{
    const bool primaryParses = urlParses(primary);
    const bool secondaryParses = urlParses(secondary);
    if (primary == kHttp) return {primaryParses && secondaryParses, std::nullopt};
    if (primary == secondary) return {false, "Error, matching URLs"};
    if (!secondaryParses) return {false, "Bad Secondary URL"};
    if (!primaryParses) return {false, "Bad Primary URL"};
    return {true, std::nullopt};
}

}  // namespace vantorel
