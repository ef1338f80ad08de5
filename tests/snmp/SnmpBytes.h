#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Small helpers to write SNMP messages in tests as nested elements.
namespace vantorel::test {

using Bytes = std::vector<std::uint8_t>;

// "30 0C 06" -> bytes; spaces are ignored.
Bytes hex(std::string_view text);
std::string hexText(const Bytes& bytes);

Bytes concat(std::initializer_list<Bytes> parts);
// tag, BER length (short form below 128, else 0x81/0x82 form), content.
Bytes tlv(std::uint8_t tag, const Bytes& content);
Bytes octets(std::string_view text);

// A GetResponse (tag 0xA2) with version 0, `community`, `requestID` (4-byte INTEGER),
// `errorStatus`, `errorIndex` and the given encoded VarBinds.
Bytes getResponse(std::string_view community, std::uint32_t requestID, std::uint8_t errorStatus,
                  std::uint8_t errorIndex, std::initializer_list<Bytes> varBinds);
// A VarBind of an OID given as its encoded content bytes (starting 2B) and a value element.
Bytes varBind(const Bytes& oidContent, const Bytes& value);

}  // namespace vantorel::test
