#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// One address of an SNMP scan: validated text that can be ordered and stepped.
class IPAddress {
public:
    // None for text that isValidIPAddressString rejects.
    static std::optional<IPAddress> initWithIPString(std::string_view text);

    // IPv6 text (it holds a ':') in its full or compressed forms, optionally ending in a dotted
    // IPv4 part, surrounding blanks allowed. Any other text: decimal groups of at most three
    // digits and at most 255, each dot after a non-empty group, exactly 3 or 5 dots; the last
    // group may be empty ("192.168.1." passes).
    static bool isValidIPAddressString(std::string_view text);

    const std::string& ipAddressString() const { return ipAddressString_; }

    // Adds one to the last group; 255 rolls over to 0 and carries into the group before it. The
    // first group never carries, so 255.255.255.255 becomes 255.0.0.0.
    void increment();
    // Group by group from the first; the first difference decides. Equal is not greater.
    bool isGreaterThan(const IPAddress& other) const;

    bool operator==(const IPAddress&) const = default;

private:
    explicit IPAddress(std::string text) : ipAddressString_(std::move(text)) {}
    std::string ipAddressString_;
};

}  // namespace vantorel
