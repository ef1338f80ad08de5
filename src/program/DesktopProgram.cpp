#include "program/DesktopProgram.h"

#include "app/Settings.h"
#include "base/StderrLogger.h"
#include "platform/qt/QtMessageLog.h"
#include "program/ConfigFolderClaim.h"
#include "program/ControllerOptions.h"
#include "program/SystemPlatform.h"
#include "program/UnixSignalWatcher.h"
#include "ui/DesktopShell.h"

#include <QApplication>

namespace vantorel {

int runDesktopProgram(const CommandLine& options, int argc, char** argv)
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
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantorel");
    QApplication::setQuitOnLastWindowClosed(false);
    SystemPlatform system(log, std::move(folders), {.withWindows = true, .speakAloud = true});
    Settings settings(system.preferences());
    DesktopShell shell(system.platform(), settings, controllerOptions(system), [] { QCoreApplication::quit(); });
    UnixSignalWatcher signalWatcher([&](int) { shell.quit(); });
    shell.start();
    return QApplication::exec();
}

}  // namespace vantorel
