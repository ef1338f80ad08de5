// The decoder's fuzz target: any bytes must decode without reading outside the datagram (the
// sanitizers watch), and the results must keep the decoder's own promises. The same input also
// drives an encode-then-decode round trip of OIDs made from its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "snmp/SnmpDecoder.h"
#include "snmp/SnmpEncoder.h"

namespace {

void require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void checkDecoding(const std::uint8_t* data, std::size_t size)
{
    vantorel::BufferIndex cursor({data, size});
    const vantorel::SnmpResponse response = vantorel::parseSimpleSNMPGetResponse(cursor);
    require(cursor.bufferIndex() <= size, "cursor past the end");
    require(size == 0 || data[0] == 0x30 || response.empty(), "decoded something without a SEQUENCE");
    for (const std::string& oid : response.varBindOIDs()) require(oid.rfind("1.3", 0) == 0, "OID without 1.3");
    for (const auto& [key, value] : response.entries()) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
            require(vantorel::isValidUTF8({bytes, text->size()}), "text that is not UTF-8");
            require(text->find('\0') == std::string::npos, "text with a zero byte");
        }
    }
}

// OIDs from the input: each group of up to four bytes is one component.
void checkRoundTrip(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> oids;
    std::string oid = "6.1";
    for (std::size_t i = 0; i < size && oids.size() < 8; i += 4) {
        std::uint32_t component = 0;
        for (std::size_t k = i; k < i + 4 && k < size; ++k) component = (component << 8) | data[k];
        oid += '.' + std::to_string(component);
        if (component % 3 == 0) {
            oids.push_back(oid);
            oid = "6.1";
        }
    }
    auto request = vantorel::encodeSnmpRequest(vantorel::SnmpPduType::GetRequest, "fuzz", 77, oids);
    require(static_cast<bool>(request), "encoding refused valid OIDs");
    const vantorel::SnmpResponse decoded = vantorel::decodeSnmpDatagram(request.value());
    require(decoded.varBindOIDs().size() == oids.size(), "round trip lost OIDs");
    for (std::size_t i = 0; i < oids.size(); ++i) {
        require(decoded.varBindOIDs()[i] == "1.3." + oids[i], "round trip changed an OID");
    }
    require(decoded.integer(vantorel::kPduMsgIdKey) == 77u, "round trip changed the request number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkDecoding(data, size);
    checkRoundTrip(data, size);
    return 0;
}
