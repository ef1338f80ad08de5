#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plist/Value.h"

namespace vantorel {

// One test address with its counters: {"a": address, "t": total, "s": successful, "f": failed}.
// Kept as a property-list dictionary because it is saved as it is in regime files.
using AddressRecord = pl::Dict;
using AddressList = std::vector<AddressRecord>;

inline constexpr const char* kAddressKey = "a";
inline constexpr const char* kTotalTestsKey = "t";
inline constexpr const char* kSuccessfulTestsKey = "s";
inline constexpr const char* kFailedTestsKey = "f";

AddressRecord makeAddressRecord(std::string address);

// One record with zero counters per address, in the addresses' order.
AddressList makeAddressList(std::span<const std::string> addresses);
AddressList makeAddressList(std::span<const char* const> addresses);

// The record's address, empty when it has none.
const std::string& recordAddress(const AddressRecord& record);

// A record read from a file, with exactly the four keys: none unless `value` is a dictionary
// whose "a" is a string. Missing or non-numeric counters read as 0; counters beyond the signed
// 64-bit range read as its largest value.
std::optional<AddressRecord> addressRecordFromValue(const pl::Value& value);

// Adds one to a counter unless it already holds the largest signed 64-bit value.
void incrementCounter(AddressRecord& record, const char* key);

}  // namespace vantorel
