#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A saved file's contents written to standard output instead of a run.
enum class SessionExport {
    None,
    TestResultsCSV,  // of a URL Monitor session
    OutageLog,  // of a URL Monitor session or a network history file, by the file's extension
    History,  // the sample records of a network history file
};

enum class HistoryTextFormat { CSV, JSON };

struct CommandLine {
    std::optional<std::filesystem::path> configDir;
    std::optional<std::filesystem::path> dataDir;
    bool headless = false;
    // Without windows, speak announcements aloud instead of logging them (windows always speak).
    bool speak = false;
    bool showVersion = false;
    bool showHelp = false;
    // URL Monitor session files (".vrms") to open as "Open Saved Session" does.
    std::vector<std::filesystem::path> sessionFiles;
    // --export-csv, --export-outage-log and --export-history: the export and its file.
    SessionExport sessionExport = SessionExport::None;
    std::filesystem::path exportFile;
    // --format and --interface, of --export-history only.
    HistoryTextFormat historyFormat = HistoryTextFormat::CSV;
    std::optional<std::string> historyInterface;
    // Set when the arguments could not be understood; says why.
    std::optional<std::string> error;

    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

}  // namespace vantorel
