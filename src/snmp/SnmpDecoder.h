#pragma once

#include <cstdint>
#include <span>

#include "snmp/BufferIndex.h"
#include "snmp/SnmpResponse.h"

namespace vantorel {

// Decodes a GetResponse (or any SNMPv1 message) in one walk from front to back, without
// building a tree: SEQUENCE and PDU headers are entered, primitive values are read as they come.
//
// - A message that does not start with a SEQUENCE decodes to an empty response.
// - INTEGER: "SNMP Version" first, then "PDU Msg ID", "PDU Error Code", "PDU Error Index" after a
//   GetRequest, GetResponse or SetRequest header, then the pending OID or "int<n>".
// - OCTET STRING: "Community" first, then the pending OID or "string<n>"; text that is not UTF-8
//   stores nothing. Counter32 and TimeTicks are stored only under a pending OID.
// - Any other element (NULL, IpAddress, Gauge32, Counter64, exceptions, other PDUs, tags in
//   the multi-byte form) is stepped over by its length; nothing is stored for it, and an OID
//   waiting for a value other than NULL is dropped.
// - An element whose length runs past the datagram ends the walk; what came before it stays.
//
// Moves the cursor; never reads outside the datagram.
SnmpResponse parseSimpleSNMPGetResponse(BufferIndex& cursor);

// The same for bytes at hand.
SnmpResponse decodeSnmpDatagram(std::span<const std::uint8_t> datagram);

}  // namespace vantorel
