#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Date.h"

namespace vantorel::pl {

class Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
// Sorted keys, as property-list writers order them; heterogeneous lookup by string_view.
using Dict = std::map<std::string, Value, std::less<>>;

enum class Type { kBoolean, kInteger, kReal, kString, kDate, kData, kArray, kDict };

// One property-list value. Integers cover the signed and the unsigned 64-bit range: values
// above INT64_MAX are held as unsigned, everything else as signed, so equal numbers compare equal.
class Value {
public:
    Value() : v_(Dict{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned u) : v_(std::int64_t{u}) {}
    Value(unsigned long u) : Value(static_cast<unsigned long long>(u)) {}
    Value(unsigned long long u);
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(vantorel::Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dict d) : v_(std::move(d)) {}

    Type type() const;
    bool isBoolean() const { return type() == Type::kBoolean; }
    bool isInteger() const { return type() == Type::kInteger; }
    bool isReal() const { return type() == Type::kReal; }
    bool isString() const { return type() == Type::kString; }
    bool isDate() const { return type() == Type::kDate; }
    bool isData() const { return type() == Type::kData; }
    bool isArray() const { return type() == Type::kArray; }
    bool isDict() const { return type() == Type::kDict; }

    // Exact accessors: present only when the value has that type.
    std::optional<bool> asBoolean() const;
    std::optional<std::int64_t> asInt64() const;  // a signed integer (not above INT64_MAX)
    std::optional<std::uint64_t> asUInt64() const;  // a non-negative integer
    std::optional<double> asReal() const;
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    std::optional<vantorel::Date> asDate() const;
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    const Dict* asDict() const { return std::get_if<Dict>(&v_); }
    Data* asData() { return std::get_if<Data>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    Dict* asDict() { return std::get_if<Dict>(&v_); }

    // Number conversions as the platform's preference readers make them: booleans, integers,
    // reals and numeric strings ("12", "YES", "true") convert; anything else is absent.
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;

    // Dictionary member, or none when this is not a dictionary or the key is missing.
    const Value* find(std::string_view key) const;

    bool operator==(const Value& other) const { return v_ == other.v_; }

    // Values of the same kind compare by their own order (numbers by value, strings by bytes,
    // dates by time); values that cannot be compared order by type.
    std::partial_ordering compare(const Value& other) const;

private:
    std::variant<bool, std::int64_t, std::uint64_t, double, std::string, vantorel::Date, Data, Array, Dict> v_;
};

// Reads a number member of a record; missing or non-numeric members read as 0.
std::int64_t integerMember(const Dict& record, std::string_view key);
double realMember(const Dict& record, std::string_view key);

}  // namespace vantorel::pl
