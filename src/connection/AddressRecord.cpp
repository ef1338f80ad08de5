/*
 * Creates, reads and updates address records, which are dictionaries of an address string and
 * three counters. Counters are read through one helper that maps missing or non-numeric values to
 * 0 and over-range unsigned values to the signed 64-bit maximum. Incrementing stops at that
 * maximum instead of overflowing.
 */
#include "connection/AddressRecord.h"

#include <cstdint>
#include <limits>

namespace vantorel {

namespace {

constexpr std::int64_t kCounterLimit = std::numeric_limits<std::int64_t>::max();

std::int64_t counterFromValue(const pl::Value* value)
{
    // A missing value counts as zero, which incrementCounter relies on for a record that lacks the
    // counter.
    if (!value) return 0;
    if (auto number = value->integerValue()) return *number;
    // Unsigned numbers above the signed range do not convert to int64; they are at the cap.
    if (value->asUInt64()) return kCounterLimit;
    return 0;
}

}  // namespace

AddressRecord makeAddressRecord(std::string address)
{
    // Built in key order with hints: the built-in regime makes some 15,000 of these at a time.
    AddressRecord record;
    // The keys "a", "f", "s", "t" are inserted in sorted order, so a hint at end() fits each
    // insertion.
    auto end = record.end();
    record.emplace_hint(end, kAddressKey, pl::Value(std::move(address)));
    record.emplace_hint(end, kFailedTestsKey, pl::Value(0));
    record.emplace_hint(end, kSuccessfulTestsKey, pl::Value(0));
    record.emplace_hint(end, kTotalTestsKey, pl::Value(0));
    return record;
}

AddressList makeAddressList(std::span<const std::string> addresses)
{
    AddressList list;
    list.reserve(addresses.size());
    for (const auto& address : addresses) list.push_back(makeAddressRecord(address));
    return list;
}

AddressList makeAddressList(std::span<const char* const> addresses)
{
    AddressList list;
    list.reserve(addresses.size());
    for (const char* address : addresses) list.push_back(makeAddressRecord(address));
    return list;
}

const std::string& recordAddress(const AddressRecord& record)
{
    // A function-local static gives a reference that outlives the call, for records with no string
    // address.
    static const std::string none;
    auto it = record.find(kAddressKey);
    if (it == record.end()) return none;
    const std::string* address = it->second.asString();
    return address ? *address : none;
}

std::optional<AddressRecord> addressRecordFromValue(const pl::Value& value)
{
    const pl::Dict* dict = value.asDict();
    if (!dict) return std::nullopt;
    const pl::Value* address = value.find(kAddressKey);
    if (!address || !address->isString()) return std::nullopt;
    AddressRecord record = makeAddressRecord(*address->asString());
    // Overwrites the zero counters that makeAddressRecord set. Keys in `value` beyond these four
    // are not copied.
    for (const char* key : {kTotalTestsKey, kSuccessfulTestsKey, kFailedTestsKey})
        record[key] = pl::Value(counterFromValue(value.find(key)));
    return record;
}

void incrementCounter(AddressRecord& record, const char* key)
{
    auto it = record.find(key);
    const std::int64_t current = counterFromValue(it == record.end() ? nullptr : &it->second);
    if (current == kCounterLimit) return;
    record[key] = pl::Value(current + 1);
}

}  // namespace vantorel
