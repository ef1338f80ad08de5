#pragma once

#include "base/Logger.h"

#include <mutex>

namespace vantorel {

// Writes "vantorel: <level>: <message>" lines to standard error.
class StderrLogger final : public Logger {
public:
    explicit StderrLogger(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
    void log(LogLevel level, std::string_view message) override;

private:
    LogLevel minimum_;
    std::mutex mutex_;
};

}  // namespace vantorel
