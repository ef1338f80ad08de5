#include "base/StderrLogger.h"

#include <cstdio>

namespace vantorel {

namespace {
const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "log";
}
}  // namespace

void StderrLogger::log(LogLevel level, std::string_view message)
{
    if (level < minimum_) return;
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "vantorel: %s: %.*s\n", levelName(level), static_cast<int>(message.size()),
                 message.data());
}

}  // namespace vantorel
