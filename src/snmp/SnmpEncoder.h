#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snmp/SnmpResult.h"

namespace vantorel {

// The request PDUs we send (SNMP version 1).
enum class SnmpPduType : std::uint8_t {
    GetRequest = 0xA0,
    GetNextRequest = 0xA1,
};

// The community goes out with a one-byte length.
inline constexpr std::size_t kMaxCommunityBytes = 127;

// The components of an OID text given without its first two arcs ("6.1.2.1.1.5.0" for
// 1.3.6.1.2.1.1.5.0): decimal numbers of 0..4294967295 separated by single dots.
SnmpResult<std::vector<std::uint32_t>> parseOIDText(std::string_view text);

// Appends a BER definite length: one byte for 0..127, else 0x82 and two bytes, most significant
// first. Returns false, appending nothing, for a length above 65535.
bool appendBerLength(std::vector<std::uint8_t>& out, std::size_t length);

// The VarBindList SEQUENCE: one {OID, NULL} VarBind per OID text, in the given order. The OID
// is 0x2B ("1.3") followed by the components; a component below 128 is one byte, a larger one
// the standard base-128 form (high bit set on every byte but the last).
SnmpResult<std::vector<std::uint8_t>> generateMasterOID_VarBindingListData(const std::vector<std::string>& oids);

// A whole SNMPv1 message: version 0, the community, and a request PDU with `requestID`, zero
// error-status and error-index and the VarBindList above. Refuses a community longer than
// kMaxCommunityBytes and OID texts that parseOIDText refuses.
SnmpResult<std::vector<std::uint8_t>> encodeSnmpRequest(SnmpPduType type, std::string_view community,
                                                        std::uint32_t requestID, const std::vector<std::string>& oids);

}  // namespace vantorel
