#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "program/CommandLine.h"

namespace vantorel {

// What an export of a saved file prints: the text, or why there is none.
struct SessionExportResult {
    std::string text;
    // Empty when the export succeeded; one line otherwise.
    std::string error;
};

// What an export asks for besides its kind and file.
struct ExportChoices {
    HistoryTextFormat historyFormat = HistoryTextFormat::CSV;
    std::optional<std::string> historyInterface;
};

// Reads the file and makes the export's text. Of a URL Monitor session (".vrms"): the test
// results as CSV or the web outage log as stored, newest entry first. Of a network history file
// (".vrnh"): the sample records as CSV or JSON, or the connection outage log rebuilt from its
// events, newest first. The outage log export goes by the extension, letter case aside, and
// refuses any other. Dates and stamps use the 24-hour form, so a script's output does not depend
// on anyone's preferences; stamps are in local time (TZ). Touches no other file.
SessionExportResult exportSession(SessionExport kind, const std::filesystem::path& file,
                                  const ExportChoices& choices = {});

}  // namespace vantorel
