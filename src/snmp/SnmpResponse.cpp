/*
 * Looks up values in a decoded reply and renders the reply as text. Because the map has a
 * transparent comparator, find takes a string_view without building a std::string. integer and
 * string narrow the variant and give nothing both when the key is absent and when the value has
 * the other type.
 */
#include "snmp/SnmpResponse.h"

namespace vantorel {

const SnmpValue* SnmpResponse::find(std::string_view key) const
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::uint64_t> SnmpResponse::integer(std::string_view key) const
{
    const SnmpValue* value = find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* number = std::get_if<std::uint64_t>(value)) return *number;
    return std::nullopt;
}

const std::string* SnmpResponse::string(std::string_view key) const
{
    const SnmpValue* value = find(key);
    return value == nullptr ? nullptr : std::get_if<std::string>(value);
}

std::string describeSnmpResponse(const SnmpResponse& response)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto& [key, value] : response.entries()) {
        text += key;
        text += " = ";
        if (const auto* number = std::get_if<std::uint64_t>(&value)) {
            text += std::to_string(*number);
        } else {
            text += '"';
            for (const char c : std::get<std::string>(value)) {
                const auto byte = static_cast<unsigned char>(c);
                // Quote and backslash are escaped along with non-printable bytes, so the quoted
                // text cannot end early. Example: a line feed becomes \x0A and a quote becomes
                // \x22.
                if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
                    text += c;
                } else {
                    text += "\\x";
                    text += digits[byte >> 4];
                    text += digits[byte & 0x0F];
                }
            }
            text += '"';
        }
        text += '\n';
    }
    for (const std::string& oid : response.varBindOIDs()) {
        text += "varbind ";
        text += oid;
        text += '\n';
    }
    return text;
}

}  // namespace vantorel
