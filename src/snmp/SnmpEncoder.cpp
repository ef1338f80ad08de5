/*
 * Builds an SNMPv1 GetRequest or GetNextRequest message as BER bytes from a PDU type, a community,
 * a request id and OID texts. parseOIDText turns each text into numbers.
 * generateMasterOID_VarBindingListData puts 0x2B before each OID's components in base-128 form,
 * wraps each OID with a NULL value into a VarBind, and wraps all VarBinds in one SEQUENCE.
 * encodeSnmpRequest adds the request id, error fields, version and community, then wraps the PDU
 * and the message. Every length goes through appendBerLength, so an element above 65535 bytes
 * becomes a failure text naming it instead of bytes.
 */
#include "snmp/SnmpEncoder.h"

#include <limits>

namespace vantorel {

namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kNull = 0x05;
constexpr std::uint8_t kObjectIdentifier = 0x06;
constexpr std::uint8_t kIsoOrgPrefix = 0x2B;  // 40 * 1 + 3: the arcs "1.3"
// The largest length the two-byte long form (0x82 plus two bytes) can express.
constexpr std::size_t kMaxLength = 0xFFFF;

void appendComponent(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Five 7-bit groups are enough for 32 bits. Groups are collected least significant first and
    // written back most significant first. Example: 300 gives groups 0x2C and 0x02 and is written
    // as 0x82 0x2C. Zero still yields one group, 0x00, because of the do-while.
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

// Tag, length and content as one element; false when the content is too long to describe.
bool appendElement(std::vector<std::uint8_t>& out, std::uint8_t tag, const std::vector<std::uint8_t>& content)
{
    out.push_back(tag);
    // On failure the tag byte is already in `out`; every caller then returns a failure and never
    // uses that output.
    if (!appendBerLength(out, content.size())) return false;
    out.insert(out.end(), content.begin(), content.end());
    return true;
}

std::string tooLong(std::string_view what, std::size_t length)
{
    return std::string(what) + " is " + std::to_string(length) + " bytes long; an SNMP request holds at most " +
           std::to_string(kMaxLength) + ".";
}

}  // namespace

SnmpResult<std::vector<std::uint32_t>> parseOIDText(std::string_view text)
{
    using Result = SnmpResult<std::vector<std::uint32_t>>;
    const auto invalid = [&](std::string_view why) {
        return Result::failure("The OID \"" + std::string(text) + "\" is not valid: " + std::string(why) + ".");
    };
    if (text.empty()) return invalid("it is empty");
    std::vector<std::uint32_t> components;
    // Kept in 64 bits so the check below sees an overflow before it wraps: 4294967295 * 10 + 9
    // still fits.
    std::uint64_t value = 0;
    bool inNumber = false;
    for (const char c : text) {
        if (c == '.') {
            // Catches a leading dot and two dots in a row; a trailing dot is caught after the
            // loop.
            if (!inNumber) return invalid("it has an empty component");
            components.push_back(static_cast<std::uint32_t>(value));
            value = 0;
            inNumber = false;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros are accepted, so "06.1" gives {6, 1}.
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > std::numeric_limits<std::uint32_t>::max()) return invalid("a component is above 4294967295");
            inNumber = true;
        } else {
            return invalid("only digits and dots are allowed");
        }
    }
    if (!inNumber) return invalid("it ends with a dot");
    components.push_back(static_cast<std::uint32_t>(value));
    return components;
}

bool appendBerLength(std::vector<std::uint8_t>& out, std::size_t length)
{
    // Lengths 128 through 255 also take the 0x82 form, never 0x81. Example: 200 is written as 0x82
    // 0x00 0xC8.
    if (length <= 0x7F) {
        out.push_back(static_cast<std::uint8_t>(length));
        return true;
    }
    if (length > kMaxLength) return false;
    out.push_back(0x82);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    return true;
}

SnmpResult<std::vector<std::uint8_t>> generateMasterOID_VarBindingListData(const std::vector<std::string>& oids)
{
    using Result = SnmpResult<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> varBinds;
    std::vector<std::uint8_t> oid;
    std::vector<std::uint8_t> varBind;
    for (const std::string& text : oids) {
        auto components = parseOIDText(text);
        if (!components) return Result::failure(components.error());
        // The buffer is reused for each OID and reset to just the "1.3" prefix byte.
        oid.assign(1, kIsoOrgPrefix);
        for (const std::uint32_t component : components.value()) appendComponent(oid, component);
        varBind.clear();
        if (!appendElement(varBind, kObjectIdentifier, oid)) return Result::failure(tooLong("The OID " + text, oid.size()));
        // The value of a request VarBind is NULL: tag 0x05 with length zero.
        varBind.push_back(kNull);
        varBind.push_back(0x00);
        if (!appendElement(varBinds, kSequence, varBind)) {
            return Result::failure(tooLong("The VarBind of " + text, varBind.size()));
        }
    }
    std::vector<std::uint8_t> list;
    if (!appendElement(list, kSequence, varBinds)) return Result::failure(tooLong("The VarBindList", varBinds.size()));
    return list;
}

SnmpResult<std::vector<std::uint8_t>> encodeSnmpRequest(SnmpPduType type, std::string_view community,
                                                        std::uint32_t requestID, const std::vector<std::string>& oids)
{
    using Result = SnmpResult<std::vector<std::uint8_t>>;
    // Checked first because the community length is written below as a single short-form byte,
    // which holds at most 127.
    if (community.size() > kMaxCommunityBytes) {
        return Result::failure("The community is " + std::to_string(community.size()) +
                               " bytes long; an SNMP request can carry at most " + std::to_string(kMaxCommunityBytes) +
                               " bytes of community.");
    }
    auto varBindList = generateMasterOID_VarBindingListData(oids);
    if (!varBindList) return Result::failure(varBindList.error());

    // The request id is always written as four big-endian bytes. Example: 1 becomes 02 04 00 00 00
    // 01.
    std::vector<std::uint8_t> pdu = {
        kInteger, 0x04,
        static_cast<std::uint8_t>(requestID >> 24), static_cast<std::uint8_t>(requestID >> 16),
        static_cast<std::uint8_t>(requestID >> 8), static_cast<std::uint8_t>(requestID),
        kInteger, 0x01, 0x00,  // error-status
        kInteger, 0x01, 0x00,  // error-index
    };
    pdu.insert(pdu.end(), varBindList.value().begin(), varBindList.value().end());

    std::vector<std::uint8_t> body = {kInteger, 0x01, 0x00};  // version: SNMPv1
    body.push_back(kOctetString);
    body.push_back(static_cast<std::uint8_t>(community.size()));
    body.insert(body.end(), community.begin(), community.end());
    // The PDU's tag is the SnmpPduType value itself, 0xA0 or 0xA1.
    if (!appendElement(body, static_cast<std::uint8_t>(type), pdu)) return Result::failure(tooLong("The PDU", pdu.size()));

    std::vector<std::uint8_t> message;
    // Room for the tag and up to three length bytes.
    message.reserve(body.size() + 4);
    if (!appendElement(message, kSequence, body)) return Result::failure(tooLong("The message", body.size()));
    return message;
}

}  // namespace vantorel
