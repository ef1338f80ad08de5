#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct CommandLine {
    std::optional<std::filesystem::path> configDir;
    std::optional<std::filesystem::path> dataDir;
    bool headless = false;
    // Without windows, speak announcements aloud instead of logging them (windows always speak).
    bool speak = false;
    bool showVersion = false;
    bool showHelp = false;
    // Set when the arguments could not be understood; says why.
    std::optional<std::string> error;

    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
};

}  // namespace vantorel
