#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorel {

// Keys the decoder gives the message and PDU fields of a reply.
inline constexpr std::string_view kSnmpVersionKey = "SNMP Version";
inline constexpr std::string_view kCommunityKey = "Community";
inline constexpr std::string_view kPduMsgIdKey = "PDU Msg ID";
inline constexpr std::string_view kPduErrorCodeKey = "PDU Error Code";
inline constexpr std::string_view kPduErrorIndexKey = "PDU Error Index";

// The error-status values of an SNMPv1 reply ("PDU Error Code"). noSuchName also ends a walk of
// a column with GetNextRequest on a version 1 agent.
enum class SnmpErrorStatus : std::uint64_t {
    noError = 0,
    tooBig = 1,
    noSuchName = 2,
    badValue = 3,
    readOnly = 4,
    genErr = 5,
};

// One decoded value: INTEGER, Counter32 and TimeTicks as unsigned numbers, OCTET STRING as text.
using SnmpValue = std::variant<std::uint64_t, std::string>;

// A decoded reply: a flat dictionary from key to value. Variable bindings are keyed by their
// full dotted OID ("1.3.6.1.2.1.1.5.0"); values that got no OID are keyed "int0", "string0", ...
class SnmpResponse {
public:
    using Entries = std::map<std::string, SnmpValue, std::less<>>;

    bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    // The number under `key`; none when absent or when it is text.
    std::optional<std::uint64_t> integer(std::string_view key) const;
    // The text under `key`; null when absent or when it is a number.
    const std::string* string(std::string_view key) const;
    const SnmpValue* find(std::string_view key) const;

    // "PDU Error Code", none when the reply had no PDU.
    std::optional<std::uint64_t> errorCode() const { return integer(kPduErrorCodeKey); }
    bool hasErrorStatus(SnmpErrorStatus status) const { return errorCode() == static_cast<std::uint64_t>(status); }

    void set(std::string key, SnmpValue value) { entries_.insert_or_assign(std::move(key), std::move(value)); }
    const Entries& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // The OID of every variable binding in reply order, also of those whose value was not
    // stored (NULL, other types, text that is not UTF-8). A GetNextRequest walk continues from
    // the last one.
    const std::vector<std::string>& varBindOIDs() const { return varBindOIDs_; }
    void addVarBindOID(std::string oid) { varBindOIDs_.push_back(std::move(oid)); }

    bool operator==(const SnmpResponse&) const = default;

private:
    Entries entries_;
    std::vector<std::string> varBindOIDs_;
};

// The response as text for logs and saved expectations: one "key = value" line per entry in
// key order (numbers in decimal, text quoted with bytes outside printable ASCII as \xHH), then
// one "varbind OID" line per binding in reply order.
std::string describeSnmpResponse(const SnmpResponse& response);

}  // namespace vantorel
