/*
 * Converts a regime's three address lists to and from their file form, a dictionary with one array
 * of address records per key. Reading is all or nothing: one bad list or record rejects the whole
 * regime.
 */
#include "connection/TestRegime.h"

namespace vantorel {

namespace {

pl::Value arrayOf(const AddressList& list)
{
    pl::Array array;
    array.reserve(list.size());
    for (const auto& record : list) array.emplace_back(record);
    return pl::Value(std::move(array));
}

// None when the key is missing, its value is not an array, or any element is not an address
// record; an empty array gives an empty list.
std::optional<AddressList> listOf(const pl::Value& root, const char* key)
{
    const pl::Value* value = root.find(key);
    if (!value || !value->isArray()) return std::nullopt;
    AddressList list;
    list.reserve(value->asArray()->size());
    for (const auto& element : *value->asArray()) {
        auto record = addressRecordFromValue(element);
        if (!record) return std::nullopt;
        list.push_back(std::move(*record));
    }
    return list;
}

}  // namespace

pl::Value TestRegime::toPropertyList() const
{
    return pl::Value(pl::Dict{{kHttpURLArrayKey, arrayOf(httpURLArray)},
                              {kPingURLArrayKey, arrayOf(pingURLArray)},
                              {kPingIPAddressArrayKey, arrayOf(pingIPAddressArray)}});
}

std::optional<TestRegime> TestRegime::fromPropertyList(const pl::Value& root)
{
    if (!root.isDict()) return std::nullopt;
    auto http = listOf(root, kHttpURLArrayKey);
    auto pingHosts = listOf(root, kPingURLArrayKey);
    auto pingAddresses = listOf(root, kPingIPAddressArrayKey);
    if (!http || !pingHosts || !pingAddresses) return std::nullopt;
    // The name stays empty, since regime files hold only the lists.
    return TestRegime{std::nullopt, std::move(*http), std::move(*pingHosts), std::move(*pingAddresses)};
}

}  // namespace vantorel
