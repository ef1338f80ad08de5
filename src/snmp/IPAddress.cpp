/*
 * Validates IPv4 and IPv6 address text and steps or compares addresses by working on the stored
 * string. isValidIPAddressString sends any text containing a colon to the IPv6 check. Other text
 * passes when its digit groups have at most three digits, each at most 255, separated by three or
 * five dots. increment and isGreaterThan split the string at dots and read each group as a decimal
 * number.
 */
#include "snmp/IPAddress.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace vantorel {

namespace {

// Blanks are listed here instead of using isspace, so the locale cannot change them.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDottedQuad(std::string_view text)
{
    int groups = 0;
    std::size_t start = 0;
    while (groups < 4) {
        // The fourth group runs to the end, so extra text joins it and fails the digit check: in
        // "1.2.3.4.5" the last group is "4.5".
        const std::size_t end = groups < 3 ? text.find('.', start) : text.size();
        if (end == std::string_view::npos) return false;
        const std::string_view group = text.substr(start, end - start);
        // Three digits at most keep the value at or below 999 before the 255 test; leading zeros
        // pass, as in "010".
        if (group.empty() || group.size() > 3) return false;
        int value = 0;
        for (char c : group) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++groups;
        start = end + 1;
    }
    return true;
}

bool isHexGroup(std::string_view group)
{
    if (group.empty() || group.size() > 4) return false;
    for (char c : group)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Eight groups of 1 to 4 hexadecimal digits, or fewer around one "::"; a dotted IPv4 part may
// stand for the last two groups.
bool isIPv6(std::string_view text)
{
    // Blanks are trimmed only on this IPv6 path.
    text = trimmed(text);
    if (text.empty()) return false;
    int groups = 0;
    bool compressed = false;
    std::size_t i = 0;
    if (text.starts_with("::")) {
        compressed = true;
        i = 2;
        // "::" alone is a valid address.
        if (i == text.size()) return true;
    } else if (text.front() == ':') {
        return false;
    }
    while (i < text.size()) {
        std::size_t end = text.find(':', i);
        // The last group runs to the end of the text.
        const std::string_view group = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        if (end == std::string_view::npos) {
            // A dotted part is accepted only as the final group and counts as two groups.
            if (group.find('.') != std::string_view::npos) {
                if (!isDottedQuad(group)) return false;
                groups += 2;
            } else {
                if (!isHexGroup(group)) return false;
                ++groups;
            }
            break;
        }
        if (!isHexGroup(group)) return false;
        ++groups;
        i = end + 1;
        // A second colon right after a group is the "::"; a second "::" in the text is refused.
        if (i < text.size() && text[i] == ':') {
            if (compressed) return false;
            compressed = true;
            ++i;
            // Text may end in "::" after groups, as "fe80::" does.
            if (i == text.size()) break;
        } else if (i == text.size()) {
            return false;  // a single trailing ':'
        }
    }
    // "::" stands for at least one group, so compressed forms allow at most seven: "1::2" has two,
    // and "1:2:3:4:5:6:7::8" with eight fails.
    return compressed ? groups <= 7 : groups == 8;
}

std::vector<std::string> groupsOf(const std::string& text)
{
    std::vector<std::string> groups;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // Empty text yields one empty group, and "a..b" yields an empty middle group.
        groups.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return groups;
}

std::int64_t groupValue(const std::string& group)
{
    std::int64_t value = 0;
    for (char c : group) {
        // A group with any non-digit reads as 0, and so does an empty group.
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + (c - '0');
        // Accumulation stops past a million, so long digit strings cannot overflow; the value
        // returned is then well above 255.
        if (value > 1'000'000) return value;
    }
    return value;
}

}  // namespace

std::optional<IPAddress> IPAddress::initWithIPString(std::string_view text)
{
    if (!isValidIPAddressString(text)) return std::nullopt;
    // The text is stored exactly as given, blanks included.
    return IPAddress(std::string(text));
}

bool IPAddress::isValidIPAddressString(std::string_view text)
{
    if (text.find(':') != std::string_view::npos) return isIPv6(text);
    if (text.empty()) return false;
    int dots = 0;
    std::size_t groupLength = 0;
    int groupValue = 0;
    for (char c : text) {
        if (c == '.') {
            // An empty group before a dot, as in "1..2.3", fails.
            if (groupLength == 0) return false;
            ++dots;
            groupLength = 0;
            groupValue = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (++groupLength > 3) return false;
            groupValue = groupValue * 10 + (c - '0');
            if (groupValue > 255) return false;
        } else {
            return false;
        }
    }
    return dots == 3 || dots == 5;
}

void IPAddress::increment()
{
    std::vector<std::string> groups = groupsOf(ipAddressString_);
    for (std::size_t i = groups.size(); i-- > 0;) {
        const std::int64_t value = groupValue(groups[i]);
        if (value < 255 || i == 0) {
            groups[i] = std::to_string(value < 255 ? value + 1 : value);
            break;
        }
        groups[i] = "0";
    }
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) text += '.';
        text += groups[i];
    }
    ipAddressString_ = std::move(text);
}

bool IPAddress::isGreaterThan(const IPAddress& other) const
{
    const std::vector<std::string> mine = groupsOf(ipAddressString_);
    const std::vector<std::string> theirs = groupsOf(other.ipAddressString_);
    // Compares only the groups both addresses have, so equal leading groups return false whatever
    // follows.
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
        const std::int64_t a = groupValue(mine[i]);
        const std::int64_t b = groupValue(theirs[i]);
        // Compares numbers, so group "10" is greater than "9", which a string comparison would get
        // wrong.
        if (a != b) return a > b;
    }
    return false;
}

}  // namespace vantorel
