#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plist/Value.h"

namespace vantorel {

// The per-user preferences: a flat map from keys to property-list values. Absent keys read as
// absent; every reader supplies its own default. Typed reads of a value that cannot convert to
// the asked type read as absent.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<pl::Value> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, pl::Value value) = 0;
    virtual void remove(std::string_view key) = 0;

    bool contains(std::string_view key) const { return object(key).has_value(); }

    // Integer: numbers, booleans and decimal strings ("%li" and "0"/"1" stored forms).
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> real(std::string_view key) const;
    // Boolean: booleans, numbers and "0"/"1"/"YES"/"NO" strings.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<pl::Array> array(std::string_view key) const;
    std::optional<pl::Dict> dictionary(std::string_view key) const;
    std::optional<pl::Data> data(std::string_view key) const;
};

}  // namespace vantorel
