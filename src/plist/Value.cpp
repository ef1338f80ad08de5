/*
 * Holds one property-list value in a variant and reads it back two ways: exact accessors answer
 * only for the alternative held, while integerValue, doubleValue and boolValue also convert
 * booleans, the other number kinds and numeric strings. compare builds on both, ordering numbers
 * across kinds before ordering anything else by type, and integerMember and realMember read
 * dictionary members through the lenient conversions.
 */
#include "plist/Value.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace vantorel::pl {

Value::Value(unsigned long long u)
{
    // Only values above INT64_MAX take the unsigned alternative, so Value(5ull) holds int64 5 and
    // equals Value(5) under operator==, which compares the alternative first.
    if (u > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        v_ = static_cast<std::uint64_t>(u);
    else
        v_ = static_cast<std::int64_t>(u);
}

Type Value::type() const
{
    switch (v_.index()) {
    case 0: return Type::kBoolean;
    case 1:
    case 2: return Type::kInteger;
    case 3: return Type::kReal;
    case 4: return Type::kString;
    case 5: return Type::kDate;
    case 6: return Type::kData;
    case 7: return Type::kArray;
    default: return Type::kDict;
    }
}

std::optional<bool> Value::asBoolean() const
{
    if (auto b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInt64() const
{
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    return std::nullopt;
}

std::optional<std::uint64_t> Value::asUInt64() const
{
    if (auto u = std::get_if<std::uint64_t>(&v_)) return *u;
    if (auto i = std::get_if<std::int64_t>(&v_); i && *i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}

std::optional<double> Value::asReal() const
{
    if (auto d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

std::optional<vantorel::Date> Value::asDate() const
{
    if (auto d = std::get_if<vantorel::Date>(&v_)) return *d;
    return std::nullopt;
}

namespace {

// After leading spaces and tabs, takes YES, true, Y and y as 1 and NO, false, N and n as 0, then
// one optional '+' and a decimal number; trailing characters are ignored, so "12abc" reads 12,
// while empty text or a number outside int64 range gives nullopt.
std::optional<std::int64_t> parseIntegerString(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text == "YES" || text == "true" || text == "Y" || text == "y") return 1;
    if (text == "NO" || text == "false" || text == "N" || text == "n") return 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> Value::integerValue() const
{
    switch (v_.index()) {
    case 0: return std::get<bool>(v_) ? 1 : 0;
    case 1: return std::get<std::int64_t>(v_);
    // The uint64 alternative only holds values above INT64_MAX, so every one of them reads as
    // INT64_MAX.
    case 2: return std::numeric_limits<std::int64_t>::max();
    case 3: {
        const double d = std::get<double>(v_);
        // The negated test also rejects NaN; inside the bounds the cast truncates toward zero, so
        // 2.9 gives 2 and -2.9 gives -2.
        if (!(d >= -9.2e18 && d <= 9.2e18)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    case 4: return parseIntegerString(std::get<std::string>(v_));
    default: return std::nullopt;
    }
}

std::optional<double> Value::doubleValue() const
{
    switch (v_.index()) {
    case 0: return std::get<bool>(v_) ? 1.0 : 0.0;
    case 1: return static_cast<double>(std::get<std::int64_t>(v_));
    case 2: return static_cast<double>(std::get<std::uint64_t>(v_));
    case 3: return std::get<double>(v_);
    case 4: {
        const std::string& text = std::get<std::string>(v_);
        if (text.empty()) return std::nullopt;
        char* end = nullptr;
        // strtod skips leading white space and ignores trailing text, so "3.5kg" reads 3.5; unlike
        // integerValue, "YES" is not a number here and gives nullopt.
        const double d = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) return std::nullopt;
        return d;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> Value::boolValue() const
{
    // Goes through integerValue, so "YES" is true and a real 0.5, truncated to 0, is false.
    if (auto i = integerValue()) return *i != 0;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const
{
    const Dict* dict = asDict();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

std::partial_ordering Value::compare(const Value& other) const
{
    const bool bothNumbers =
        (isInteger() || isReal() || isBoolean()) && (other.isInteger() || other.isReal() || other.isBoolean());
    if (bothNumbers) {
        // Booleans count as numbers but have no integer accessor, so they compare as doubles: true
        // is equivalent to 1. Mixed signs such as -1 against a value above INT64_MAX also fall
        // through to doubles, and a NaN makes the result unordered.
        if (auto a = asUInt64(), b = other.asUInt64(); a && b) return *a <=> *b;
        if (auto a = asInt64(), b = other.asInt64(); a && b) return *a <=> *b;
        return doubleValue().value_or(0.0) <=> other.doubleValue().value_or(0.0);
    }
    if (type() != other.type()) return type() <=> other.type();
    if (const auto* a = asString(), *b = other.asString(); a && b) return *a <=> *b;
    if (auto a = asDate(), b = other.asDate(); a && b)
        return a->timeIntervalSinceReferenceDate() <=> b->timeIntervalSinceReferenceDate();
    if (const auto* a = asData(), *b = other.asData(); a && b) return *a <=> *b;
    return std::partial_ordering::unordered;
}

std::int64_t integerMember(const Dict& record, std::string_view key)
{
    auto it = record.find(key);
    if (it == record.end()) return 0;
    // A member that exists but does not convert, such as the string "abc", also reads as 0.
    return it->second.integerValue().value_or(0);
}

double realMember(const Dict& record, std::string_view key)
{
    auto it = record.find(key);
    if (it == record.end()) return 0.0;
    return it->second.doubleValue().value_or(0.0);
}

}  // namespace vantorel::pl
