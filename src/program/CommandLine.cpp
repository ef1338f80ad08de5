#include "program/CommandLine.h"

namespace vantorel {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> attached;
        if (argument.starts_with("--")) {
            if (auto equals = argument.find('='); equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        auto folderValue = [&](std::optional<std::filesystem::path>& target) {
            if (attached) {
                target = *attached;
            } else if (i + 1 < arguments.size()) {
                target = arguments[++i];
            } else {
                result.error = argument + " needs a folder";
                return;
            }
            if (target->empty()) result.error = argument + " needs a folder";
        };
        if (argument == "--config-dir") {
            folderValue(result.configDir);
        } else if (argument == "--data-dir") {
            folderValue(result.dataDir);
        } else if (argument == "--headless" && !attached) {
            result.headless = true;
        } else if (argument == "--speak" && !attached) {
            result.speak = true;
        } else if ((argument == "--version" || argument == "-v") && !attached) {
            result.showVersion = true;
        } else if ((argument == "--help" || argument == "-h") && !attached) {
            result.showHelp = true;
        } else {
            result.error = "unknown option " + arguments[i];
        }
        if (result.error) break;
    }
    return result;
}

std::string CommandLine::usage()
{
    return "Usage: vantorel [options]\n"
           "Watches this machine's Internet connection, interface traffic, web sites and devices.\n"
           "\n"
           "Options:\n"
           "  --config-dir DIR  keep preferences.plist in DIR\n"
           "  --data-dir DIR    keep Test Regimes, Color Themes and Documents in DIR\n"
           "  --headless        run without windows (chosen by itself when no display is reachable)\n"
           "  --speak           without windows, speak announcements aloud instead of logging them\n"
           "  --version         print the version and exit\n"
           "  --help            print this text and exit\n";
}

}  // namespace vantorel
