/*
 * Drops messages below the minimum level and writes each remaining message as one prefixed line,
 * with its line breaks folded. A mutex keeps lines from concurrent threads whole.
 */
#include "base/StderrLogger.h"

#include <cstdio>

#include "base/LogText.h"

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
    // Reached only for a value outside the four levels.
    return "log";
}
}  // namespace

void StderrLogger::log(LogLevel level, std::string_view message)
{
    if (level < minimum_) return;
    const std::string line = std::string("vantorel: ") + levelName(level) + ": " + foldLineBreaks(message) + "\n";
    // The line is built before locking, so only the write and the flush are serialized.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace vantorel
