#pragma once

#include <cstdio>
#include <mutex>

#include "base/Logger.h"

namespace vantorel {

// Writes "vantorel: <level>: <message>" lines to standard error (or `out`), one line per message:
// its line breaks are folded, so every line there carries the prefix.
class StderrLogger final : public Logger {
public:
    explicit StderrLogger(LogLevel minimum = LogLevel::Info, std::FILE* out = stderr) : minimum_(minimum), out_(out) {}
    void log(LogLevel level, std::string_view message) override;

private:
    LogLevel minimum_;
    std::FILE* out_;
    std::mutex mutex_;
};

}  // namespace vantorel
