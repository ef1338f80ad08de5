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
    // A URL Monitor's log text: one line per line of text, each "[<title>] <line>" with the
    // line's surrounding blanks removed; blank lines are left out.
    void writeMonitorText(std::string_view kind, std::string_view title, std::string_view text);
    static std::string formatMonitorLines(Date date, std::string_view kind, std::string_view title,
                                          std::string_view text);
    static std::string formatLine(Date date, std::string_view kind, std::string_view text);

private:
    ActivityLog& activityLog_;
    RunLoop& runLoop_;
    std::FILE* out_;
    ActivityLog::ObserverId observer_;
};

}  // namespace vantorel
