/*
 * Builds SNMP BER messages for tests. hex and hexText convert between spaced hex text and bytes,
 * tlv wraps content in a tag and a length, and getResponse nests tlv calls into a whole
 * GetResponse message.
 */
#include "SnmpBytes.h"

#include <cctype>
#include <stdexcept>

namespace vantorel::test {

Bytes hex(std::string_view text)
{
    Bytes out;
    int high = -1;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        // Letters past F map above 15 and most non-alphanumeric characters map below 0, and both
        // are rejected. An odd final digit is left in high and dropped.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (digit < 0 || digit > 15) throw std::invalid_argument("not hexadecimal");
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return out;
}

std::string hexText(const Bytes& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // Prints uppercase pairs separated by single spaces; for example, {0x30, 0x0C} gives "30
        // 0C".
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes tlv(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    const std::size_t n = content.size();
    // The short form covers up to 127 bytes. 200 bytes give 81 C8, and 300 bytes give 82 01 2C,
    // high byte first.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes octets(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes varBind(const Bytes& oidContent, const Bytes& value) { return tlv(0x30, concat({tlv(0x06, oidContent), value})); }

Bytes getResponse(std::string_view community, std::uint32_t requestID, std::uint8_t errorStatus,
                  std::uint8_t errorIndex, std::initializer_list<Bytes> varBinds)
{
    Bytes list;
    for (const Bytes& v : varBinds) list.insert(list.end(), v.begin(), v.end());
    // The request ID is always written as four bytes, so 7 becomes 02 04 00 00 00 07; errorStatus
    // and errorIndex each take one byte.
    const Bytes pdu = concat({
        tlv(0x02, {static_cast<std::uint8_t>(requestID >> 24), static_cast<std::uint8_t>(requestID >> 16),
                   static_cast<std::uint8_t>(requestID >> 8), static_cast<std::uint8_t>(requestID)}),
        tlv(0x02, {errorStatus}),
        tlv(0x02, {errorIndex}),
        tlv(0x30, list),
    });
    // The outer sequence holds the version INTEGER 0, the community OCTET STRING, then the PDU
    // under tag A2.
    return tlv(0x30, concat({tlv(0x02, {0x00}), tlv(0x04, octets(community)), tlv(0xA2, pdu)}));
}

}  // namespace vantorel::test
