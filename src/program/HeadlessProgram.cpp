#include "program/HeadlessProgram.h"

#include <QCoreApplication>

#include "base/StderrLogger.h"
#include "platform/qt/QtMessageLog.h"
#include "program/ConfigFolderClaim.h"
#include "program/ControllerOptions.h"
#include "program/StartBanner.h"
#include "program/SystemPlatform.h"
#include "program/UnixSignalWatcher.h"

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif

namespace vantorel {

HeadlessProgram::HeadlessProgram(Platform& platform, Settings& settings, connectionStatus::Options options,
                                 std::FILE* out)
    : files_(platform.files), controller_(platform, settings, *this, std::move(options)),
      writer_(controller_.activityLog(), platform.runLoop, out)
{
}

void HeadlessProgram::start()
{
    const auto banner = StartBanner::of(VANTOREL_VERSION, files_.layout(), controller_.connectionTestCenter());
    writer_.write("status", banner.text());
    controller_.applicationDidFinishLaunching();
}

void HeadlessProgram::outageLogChanged(const OutageLog&, const OutageLogEntry* added)
{
    // Entries carry their event's time: an outage is stamped with its first failed probe.
    if (added) writer_.write("outage", added->text, added->date);
}

void HeadlessProgram::showStatusMessage(const std::string& text)
{
    if (!text.empty()) writer_.write("status", text);
}

int HeadlessProgram::run(const CommandLine& options, int argc, char** argv)
{
    StderrLogger log;
    FolderLayout folders = FolderLayout::resolve(options.configDir, options.dataDir, processEnvironment);
    // Before anything reads or writes the preferences, so a refused start touches no file.
    const ConfigFolderClaim claim = ConfigFolderClaim::take(folders.configDirectory, log);
    if (claim.refusal) {
        log.error(*claim.refusal);
        return 1;
    }
    // Qt's own warnings (from creating the application object on) become log lines too.
    QtMessageLog qtMessages(log);
    QCoreApplication application(argc, argv);
    SystemPlatform system(log, std::move(folders), {.withWindows = false, .speakAloud = options.speak});
    Settings settings(system.preferences());
    HeadlessProgram program(system.platform(), settings, controllerOptions(system), stdout);
    UnixSignalWatcher signalWatcher([&](int) {
        program.quit();
        QCoreApplication::quit();
    });
    program.start();
    return QCoreApplication::exec();
}

}  // namespace vantorel
