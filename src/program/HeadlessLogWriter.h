#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "connection/ActivityLog.h"
#include "platform/RunLoop.h"

namespace vantorel {

// Writes log entries of a run without windows to standard output, one line per entry:
// "<ISO 8601 local time with milliseconds and offset> <kind>: <text>", the text's line breaks
// folded into " | " and its leading and trailing blank lines dropped.
class HeadlessLogWriter {
public:
    HeadlessLogWriter(ActivityLog& activityLog, RunLoop& runLoop, std::FILE* out);
    ~HeadlessLogWriter();
    HeadlessLogWriter(const HeadlessLogWriter&) = delete;
    HeadlessLogWriter& operator=(const HeadlessLogWriter&) = delete;

    void write(std::string_view kind, std::string_view text);
    void write(std::string_view kind, std::string_view text, Date date);
    static std::string formatLine(Date date, std::string_view kind, std::string_view text);

private:
    ActivityLog& activityLog_;
    RunLoop& runLoop_;
    std::FILE* out_;
    ActivityLog::ObserverId observer_;
};

}  // namespace vantorel
