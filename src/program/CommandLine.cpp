/*
 * Turns the program's argument list into a CommandLine value in one left-to-right pass, then
 * checks how the chosen options combine. Options that take a value read it from "--name=value" or
 * from the next argument. The first problem found is kept in error and ends the pass. usage
 * returns the help text that goes with these options.
 */
#include "program/CommandLine.h"

#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments)
{
    // Fields that no argument sets keep the defaults declared in CommandLine.
    CommandLine result;
    // historyFormat already defaults to CSV, so only this flag tells whether --format was given,
    // which the check after the loop needs.
    bool formatGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> attached;
        // Only double-dash options are split at '=', so "--data-dir=/tmp/v" becomes the option
        // "--data-dir" with the attached value "/tmp/v", while "-v=1" stays whole and ends up an
        // unknown option.
        if (argument.starts_with("--")) {
            if (auto equals = argument.find('='); equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        // An attached value wins; otherwise the next argument is consumed whatever it looks like,
        // so "--config-dir --headless" takes "--headless" as the folder. An empty attached value
        // ("--config-dir=") or a missing last argument sets the error and gives no value.
        auto pathValue = [&](const char* what) -> std::optional<std::filesystem::path> {
            std::string value;
            if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value.empty()) {
                result.error = argument + " needs " + what;
                return std::nullopt;
            }
            return std::filesystem::path(value);
        };
        // Uses pathValue's reading and error rule and hands the value back as plain text.
        auto textValue = [&](const char* what) -> std::optional<std::string> {
            if (auto value = pathValue(what)) return value->string();
            return std::nullopt;
        };
        auto exportValue = [&](SessionExport kind) {
            // The check comes before the value is read, so a second export fails at once.
            if (result.sessionExport != SessionExport::None) {
                result.error = "only one export at a time";
                return;
            }
            if (auto file = pathValue(kind == SessionExport::History ? "a network history file" : "a session file")) {
                result.sessionExport = kind;
                result.exportFile = *file;
            }
        };
        // A repeated folder option replaces the earlier value.
        if (argument == "--config-dir") {
            result.configDir = pathValue("a folder");
        } else if (argument == "--data-dir") {
            result.dataDir = pathValue("a folder");
        } else if (argument == "--export-csv") {
            exportValue(SessionExport::TestResultsCSV);
        } else if (argument == "--export-outage-log") {
            exportValue(SessionExport::OutageLog);
        } else if (argument == "--export-history") {
            exportValue(SessionExport::History);
        } else if (argument == "--format") {
            if (auto format = textValue("csv or json")) {
                if (*format == "csv") {
                    result.historyFormat = HistoryTextFormat::CSV;
                    formatGiven = true;
                } else if (*format == "json") {
                    result.historyFormat = HistoryTextFormat::JSON;
                    formatGiven = true;
                } else {
                    result.error = "--format is csv or json, not " + *format;
                }
            }
        } else if (argument == "--interface") {
            result.historyInterface = textValue("an interface key");
        } else if (argument == "--headless" && !attached) {
            // Flags refuse an attached value: "--headless=yes" matches none of these branches and
            // is reported as an unknown option, by its full original text.
            result.headless = true;
        } else if (argument == "--speak" && !attached) {
            result.speak = true;
        } else if ((argument == "--version" || argument == "-v") && !attached) {
            result.showVersion = true;
        } else if ((argument == "--help" || argument == "-h") && !attached) {
            result.showHelp = true;
        } else if (!argument.starts_with("-") &&
                   std::filesystem::path(argument).extension() == "." + std::string(kURLMonitorSessionExtension)) {
            // An argument not starting with '-' is a file name, kept only when its extension
            // equals a dot followed by kURLMonitorSessionExtension.
            result.sessionFiles.emplace_back(argument);
        } else if (!argument.starts_with("-")) {
            // Any other plain argument is an error that names it as given.
            result.error =
                arguments[i] + " is not a URL Monitor session file (." + std::string(kURLMonitorSessionExtension) + ")";
        } else {
            result.error = "unknown option " + arguments[i];
        }
        // Stopping at the first error keeps that message and leaves later arguments unread.
        if (result.error) break;
    }
    // An export reads its one file and runs nothing, so there is nothing to open the others in.
    if (!result.error && result.sessionExport != SessionExport::None && !result.sessionFiles.empty())
        result.error = "an export takes no other session files";
    // The format and interface settings apply only to a history export, so giving either one with
    // another export, or with no export, is refused.
    if (!result.error && result.sessionExport != SessionExport::History && (formatGiven || result.historyInterface))
        result.error = "--format and --interface go with --export-history";
    return result;
}

// Static text; parse does not use it.
std::string CommandLine::usage()
{
    return "Usage: vantorel [options] [FILE.vrms...]\n"
           "       vantorel --export-csv FILE.vrms | --export-outage-log FILE.vrms|FILE.vrnh\n"
           "       vantorel --export-history FILE.vrnh [--format csv|json] [--interface KEY]\n"
           "Watches this machine's Internet connection, interface traffic, web sites and devices.\n"
           "URL Monitor session files named are opened (and, without windows, started).\n"
           "\n"
           "Options:\n"
           "  --config-dir DIR  keep preferences.plist in DIR\n"
           "  --data-dir DIR    keep Test Regimes, Color Themes and Documents in DIR\n"
           "  --headless        run without windows (chosen by itself when no display is reachable)\n"
           "  --speak           without windows, speak announcements aloud instead of logging them\n"
           "  --export-csv FILE.vrms\n"
           "                    print the session's test results as CSV and exit\n"
           "  --export-outage-log FILE.vrms\n"
           "                    print the session's web outage log, newest first, and exit\n"
           "  --export-outage-log FILE.vrnh\n"
           "                    print the network history's connection outage log, newest first,\n"
           "                    and exit (the file's extension tells which log)\n"
           "  --export-history FILE.vrnh\n"
           "                    print the network history's sample records and exit\n"
           "  --format csv|json with --export-history: CSV (the default) or JSON\n"
           "  --interface KEY   with --export-history: only this interface (\"eth0\")\n"
           "  --version         print the version and exit\n"
           "  --help            print this text and exit\n";
}

}  // namespace vantorel
