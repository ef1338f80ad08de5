/*
 * Typed readers layered on object(). Number and boolean reads convert through the value's own
 * conversions. String, array, dictionary and data reads accept only that exact type, and anything
 * else reads as absent.
 */
#include "platform/PreferencesStore.h"

namespace vantorel {

std::optional<std::int64_t> PreferencesStore::integer(std::string_view key) const
{
    auto value = object(key);
    // Absent when the key is missing or the value cannot convert to an integer.
    return value ? value->integerValue() : std::nullopt;
}

std::optional<double> PreferencesStore::real(std::string_view key) const
{
    auto value = object(key);
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<bool> PreferencesStore::boolean(std::string_view key) const
{
    auto value = object(key);
    return value ? value->boolValue() : std::nullopt;
}

std::optional<std::string> PreferencesStore::string(std::string_view key) const
{
    auto value = object(key);
    // No conversion here: a number stored under the key reads as absent.
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

std::optional<pl::Array> PreferencesStore::array(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->asArray()) return std::nullopt;
    // object() returned a fresh copy, so its contents are moved out rather than copied again.
    return std::move(*value->asArray());
}

std::optional<pl::Dict> PreferencesStore::dictionary(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->asDict()) return std::nullopt;
    return std::move(*value->asDict());
}

std::optional<pl::Data> PreferencesStore::data(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->asData()) return std::nullopt;
    return std::move(*value->asData());
}

}  // namespace vantorel
