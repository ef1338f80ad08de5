#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A session file's contents written to standard output instead of a run.
enum class SessionExport { None, TestResultsCSV, OutageLog };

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
    // --export-csv and --export-outage-log: the export and its session file.
    SessionExport sessionExport = SessionExport::None;
    std::filesystem::path exportFile;
    // Set when the arguments could not be understood; says why.
    std::optional<std::string> error;

    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

}  // namespace vantorel
