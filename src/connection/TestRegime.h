#pragma once

#include <optional>
#include <string>

#include "connection/AddressRecord.h"

namespace vantorel {

inline constexpr const char* kHttpURLArrayKey = "httpURLArray";
inline constexpr const char* kPingURLArrayKey = "pingURLArray";
inline constexpr const char* kPingIPAddressArrayKey = "pingIPAddressArray";

// A regime's three address lists. `regimeName` is set only on the built-in regime; regime files
// hold just the three lists.
struct TestRegime {
    std::optional<std::string> regimeName;
    AddressList httpURLArray;
    AddressList pingURLArray;
    AddressList pingIPAddressArray;

    // The file form: a dictionary of the three arrays of address records.
    pl::Value toPropertyList() const;
    // None unless `root` is a dictionary holding the three arrays, each made of address records.
    static std::optional<TestRegime> fromPropertyList(const pl::Value& root);
};

}  // namespace vantorel
