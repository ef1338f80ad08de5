#pragma once

#include <filesystem>
#include <string>

#include "program/CommandLine.h"

namespace vantorel {

// What an export of a session file prints: the text, or why there is none.
struct SessionExportResult {
    std::string text;
    // Empty when the export succeeded; one line otherwise.
    std::string error;
};

// Reads the session file and makes the export's text: the test results as CSV (24-hour dates,
// so a script's output does not depend on anyone's preferences) or the web outage log as stored,
// newest entry first. Touches no other file.
SessionExportResult exportSession(SessionExport kind, const std::filesystem::path& file);

}  // namespace vantorel
