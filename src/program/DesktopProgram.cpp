#include "program/DesktopProgram.h"

#include <QApplication>
#include <optional>

#include "app/Settings.h"
#include "base/StderrLogger.h"
#include "platform/qt/QtMessageLog.h"
#include "program/ConfigFolderClaim.h"
#include "program/ControllerOptions.h"
#include "program/InstanceActivation.h"
#include "program/SystemPlatform.h"
#include "program/UnixSignalWatcher.h"
#include "ui/DesktopShell.h"

namespace vantorel {

int runDesktopProgram(const CommandLine& options, int argc, char** argv)
{
    StderrLogger log;
    // Qt's own warnings become log lines too, from the first Qt call on.
    QtMessageLog qtMessages(log);
    FolderLayout folders = FolderLayout::resolve(options.configDir, options.dataDir, processEnvironment);
    const QString activationSocket =
        activationSocketName(folders.configDirectory, processEnvironment("XDG_RUNTIME_DIR"));
    // Before anything reads or writes the preferences, so a refused start touches no file.
    const ConfigFolderClaim claim = ConfigFolderClaim::take(folders.configDirectory, log);
    if (claim.refusal) {
        // The running program shows its status panel and this start is done; a program without
        // windows (or one that does not answer) has no panel to show.
        if (askToActivate(activationSocket)) {
            log.info(*claim.refusal + "; its status panel was brought forward");
            return 0;
        }
        log.error(*claim.refusal);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantorel");
    QApplication::setQuitOnLastWindowClosed(false);
    SystemPlatform system(log, std::move(folders), {.withWindows = true, .speakAloud = true});
    Settings settings(system.preferences());
    connectionStatus::Options controller = controllerOptions(system);
    controller.sessionFiles = options.sessionFiles;
    DesktopShell shell(system.platform(), settings, std::move(controller), [] { QCoreApplication::quit(); });
    UnixSignalWatcher signalWatcher([&](int) { shell.quit(); });
    // Only the holder of the folder may take over the socket; without a lock nobody answers.
    std::optional<ActivationServer> activation;
    if (claim.lock) {
        activation.emplace(
            activationSocket,
            [&] {
                log.info("another start on this configuration folder; bringing the status panel forward");
                shell.activate();
            },
            log);
    }
    shell.start();
    return QApplication::exec();
}

}  // namespace vantorel
