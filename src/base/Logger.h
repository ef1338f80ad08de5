#pragma once

#include <string_view>

namespace vantorel {

enum class LogLevel { Debug, Info, Warning, Error };

// The system log: fixed diagnostic messages, never user-facing texts. Implementations must be
// safe to call from any thread.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(LogLevel level, std::string_view message) = 0;

    void debug(std::string_view message) { log(LogLevel::Debug, message); }
    void info(std::string_view message) { log(LogLevel::Info, message); }
    void warning(std::string_view message) { log(LogLevel::Warning, message); }
    void error(std::string_view message) { log(LogLevel::Error, message); }
};

}  // namespace vantorel
