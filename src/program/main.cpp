#include "app/MainInterface.h"
#include "app/connectionStatus.h"
#include "base/StderrLogger.h"
#include "platform/HeadlessDialogs.h"
#include "platform/PlistPreferencesStore.h"
#include "platform/linux/ClockGapPowerEvents.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/qt/LogindPowerEvents.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtRunLoop.h"
#include "program/CommandLine.h"
#include "program/HeadlessLogWriter.h"
#include "program/ResourceFolder.h"
#include "program/UnixSignalWatcher.h"
#include "ui/GeneralPreferencesTab.h"
#include "ui/PreferencesWindow.h"
#include "ui/QtMainInterface.h"
#include "ui/regimes/TestRegimeTab.h"
#include "ui/StatusPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <memory>

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif

namespace vantorel {
namespace {

// The user's locale for digit grouping; the classic one when the environment names none that exists.
std::locale userLocale()
{
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

connectionStatus::Options controllerOptions()
{
    connectionStatus::Options options;
    options.resourceDirectory = findResourceFolder();
    options.numberLocale = userLocale();
    return options;
}

bool displayReachable()
{
    if (processEnvironment("QT_QPA_PLATFORM")) return true;
    return processEnvironment("DISPLAY") || processEnvironment("WAYLAND_DISPLAY");
}

// The pieces both kinds of program share, built once the Qt application object exists.
struct Services {
    explicit Services(const CommandLine& options)
        : files(FolderLayout::resolve(options.configDir, options.dataDir, processEnvironment)),
          preferences(files.preferencesFile(), log)
    {
        if (auto logind = LogindPowerEvents::connect(runLoop)) {
            powerEvents = std::move(logind);
        } else {
            log.info("no logind on a system bus; sleep is noticed from the system clocks");
            powerEvents = std::make_unique<ClockGapPowerEvents>(runLoop);
        }
    }

    StderrLogger log;
    QtRunLoop runLoop;
    Files files;
    PlistPreferencesStore preferences;
    LinuxSystemInfo systemInfo;
    std::unique_ptr<PowerEvents> powerEvents;
};

int runHeadless(const CommandLine& options, int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Services services(options);
    HeadlessDialogs dialogs(services.log);
    LoggingDesktop desktop(services.log);
    HeadlessMainInterface mainInterface;
    Platform platform{services.runLoop, services.preferences, services.files,   dialogs,
                      services.systemInfo, *services.powerEvents, desktop, services.log};
    connectionStatus controller(platform, mainInterface, controllerOptions());
    HeadlessLogWriter logWriter(controller.activityLog(), services.runLoop, stdout);

    UnixSignalWatcher signalWatcher([&](int) {
        controller.applicationShouldTerminate();
        QCoreApplication::quit();
    });
    controller.applicationDidFinishLaunching();
    return QCoreApplication::exec();
}

int runWithWindows(const CommandLine& options, int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantorel");
    QApplication::setQuitOnLastWindowClosed(false);
    Services services(options);
    QtDialogs dialogs;
    QtDesktop desktop(services.log);
    Platform platform{services.runLoop, services.preferences, services.files, dialogs,
                      services.systemInfo, *services.powerEvents, desktop, services.log};

    connectionStatus* controllerPointer = nullptr;
    auto quit = [&controllerPointer] {
        if (controllerPointer) controllerPointer->applicationShouldTerminate();
        QCoreApplication::quit();
    };
    PreferencesWindow preferencesWindow;
    StatusPanel panel({
        .showPreferences = [&] { if (controllerPointer) controllerPointer->showPrefsWindow(); },
        .viewDocumentation = [&] { if (controllerPointer) controllerPointer->viewDocumentation(); },
        .emailTechSupport = [&] { if (controllerPointer) controllerPointer->emailTechSupport(); },
        .launchTutorialVideo = [&] { if (controllerPointer) controllerPointer->launchTutorialVideo(); },
        .quit = quit,
        .setAutoScrollRealtimeGraphs = {},
        .frameMoved = [&](const std::string& frame) { services.preferences.set("NetworkStatusPanelLocation", frame); },
    });
    QtMainInterface mainInterface(panel, preferencesWindow, {});
    connectionStatus controller(platform, mainInterface, controllerOptions());
    controllerPointer = &controller;
    auto* generalTab = new GeneralPreferencesTab(controller);
    preferencesWindow.addTab(generalTab, "General");
    preferencesWindow.addTab(new TestRegimeTab(controller.connectionTestCenter()), "Test Regime");
    controller.setPreferencesView(generalTab);

    UnixSignalWatcher signalWatcher([&](int) { quit(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && controller.startupFinished()) controller.applicationDidBecomeActive();
    });
    controller.applicationDidFinishLaunching();
    return QApplication::exec();
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    using namespace vantorel;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine options = CommandLine::parse(arguments);
    if (options.error) {
        std::fprintf(stderr, "vantorel: %s\n\n%s", options.error->c_str(), CommandLine::usage().c_str());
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
    if (options.headless) return runHeadless(options, argc, argv);
    if (!displayReachable()) {
        std::fputs("vantorel: no display reachable; running headless\n", stderr);
        return runHeadless(options, argc, argv);
    }
    return runWithWindows(options, argc, argv);
}
