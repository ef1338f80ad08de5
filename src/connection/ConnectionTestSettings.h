#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

// The stored settings of automatic connection testing. The application's settings table
// provides them; absent values read as their defaults.
class ConnectionTestSettings {
public:
    virtual ~ConnectionTestSettings() = default;

    // The testing switch: on unless switched off.
    virtual bool connectionTestingSwitch() const = 0;
    virtual void setConnectionTestingSwitch(bool on) = 0;
    virtual std::int64_t connectionTestMethodTag() const = 0;
    virtual void setConnectionTestMethodTag(std::int64_t tag) = 0;
    virtual std::int64_t connectionTestIntervalTag() const = 0;
    virtual void setConnectionTestIntervalTag(std::int64_t tag) = 0;
    // The user's regime; none means the built-in one.
    virtual std::optional<std::string> currentTestRegimeName() const = 0;
    virtual void setCurrentTestRegimeName(const std::string& name) = 0;
    virtual void forgetCurrentTestRegimeName() = 0;
};

}  // namespace vantorel
