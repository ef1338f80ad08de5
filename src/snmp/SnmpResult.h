#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vantorel {

// What an SNMP operation gives back: a value, or a text that says why there is none. Nothing in
// snmp/ throws; only running out of memory can still raise std::bad_alloc.
template <typename T>
class SnmpResult {
public:
    SnmpResult(T value) : value_(std::move(value)) {}
    static SnmpResult failure(std::string error) { return SnmpResult(std::move(error), 0); }

    explicit operator bool() const { return value_.has_value(); }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    // Empty when there is a value.
    const std::string& error() const { return error_; }

private:
    SnmpResult(std::string error, int) : error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

// The same for operations that give back nothing but success.
template <>
class SnmpResult<void> {
public:
    SnmpResult() = default;
    static SnmpResult failure(std::string error)
    {
        SnmpResult result;
        result.error_ = std::move(error);
        result.failed_ = true;
        return result;
    }

    explicit operator bool() const { return !failed_; }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace vantorel
