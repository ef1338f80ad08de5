#include "program/DesktopProgram.h"

#include "app/Settings.h"
#include "program/ControllerOptions.h"
#include "program/SystemPlatform.h"
#include "program/UnixSignalWatcher.h"
#include "ui/DesktopShell.h"

#include <QApplication>

namespace vantorel {

int runDesktopProgram(const CommandLine& options, int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantorel");
    QApplication::setQuitOnLastWindowClosed(false);
    SystemPlatform system(options, true);
    Settings settings(system.preferences());
    DesktopShell shell(system.platform(), settings, controllerOptions(system), [] { QCoreApplication::quit(); });
    UnixSignalWatcher signalWatcher([&](int) { shell.quit(); });
    shell.start();
    return QApplication::exec();
}

}  // namespace vantorel
