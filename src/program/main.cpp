/*
 * Program entry: parses the command line, then settles one case in this order: an option error
 * (exit 2), help, version, a session export, and finally a run with or without windows. An export
 * returns before any folder is claimed or any platform built. A run goes headless when asked to or
 * when no display is reachable.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/StderrLogger.h"
#include "platform/Files.h"
#include "program/CommandLine.h"
#include "program/DesktopProgram.h"
#include "program/HeadlessProgram.h"
#include "program/SessionExport.h"

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif

namespace {

bool displayReachable()
{
    using vantorel::processEnvironment;
    // Any value counts, since Qt then picks its platform plugin from the variable rather than from
    // a display.
    if (processEnvironment("QT_QPA_PLATFORM")) return true;
    return processEnvironment("DISPLAY") || processEnvironment("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace vantorel;
    // Standard error carries only log lines, the refusal of the options included.
    StderrLogger log;
    const CommandLine options = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.error) {
        // Exit status 2 marks a command line that was refused.
        log.error(*options.error + " (vantorel --help lists the options)");
        return 2;
    }
    if (options.showHelp) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("vantorel %s\n", VANTOREL_VERSION);
        return 0;
    }
    // Before any folder is claimed or read: an export only reads its session file.
    if (options.sessionExport != SessionExport::None) {
        const SessionExportResult exported = exportSession(options.sessionExport, options.exportFile, {options.historyFormat, options.historyInterface});
        if (!exported.error.empty()) {
            log.error(exported.error);
            return 1;
        }
        // The text is written byte for byte, and no newline is added.
        std::fwrite(exported.text.data(), 1, exported.text.size(), stdout);
        // A failed flush, such as to a closed pipe, exits with 1, so a script sees that the output
        // was lost.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // argc and argv go on to the program, which makes the Qt application from them.
    if (options.headless) return HeadlessProgram::run(options, argc, argv);
    if (!displayReachable()) {
        log.info("no display reachable; running headless");
        return HeadlessProgram::run(options, argc, argv);
    }
    return runDesktopProgram(options, argc, argv);
}
