#include "app/MainInterface.h"
#include "app/connectionStatus.h"
#include "base/StderrLogger.h"
#include "platform/HeadlessDialogs.h"
#include "platform/PlistPreferencesStore.h"
#include "platform/linux/ClockGapPowerEvents.h"
#include "platform/linux/LinuxInterfaceCounters.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/qt/LogindPowerEvents.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtRunLoop.h"
#include "platform/qt/QtSpeech.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/DBusNotifier.h"
#include "platform/linux/NetlinkReachability.h"
#include "connection/PingEngine.h"
#include "program/CommandLine.h"
#include "program/HeadlessLogWriter.h"
#include "program/ResourceFolder.h"
#include "program/UnixSignalWatcher.h"
#include "themes/ColorLookup.h"
#include "ui/ActivityWindow.h"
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

// The services the controller takes beyond the platform bundle, made once the Qt application
// object exists.
struct ControllerServices {
    ControllerServices(RunLoop& runLoop, Logger& log)
        : http(makeHttpClient(VANTOREL_VERSION)), speech(makeSpeech(log, runLoop)), notifier(makeNotifier(log)),
          internetReach(makeReachability(runLoop, log, Reachability::kDefaultRouteAddress)),
          wifiReach(makeReachability(runLoop, log, Reachability::kLinkLocalAddress)), runLoop_(runLoop), log_(log)
    {
    }

    connectionStatus::Options options()
    {
        connectionStatus::Options options;
        options.resourceDirectory = findResourceFolder();
        options.numberLocale = userLocale();
        options.httpClient = http.get();
        options.pingEngineFactory = systemPingEngineFactory(runLoop_, log_);
        options.synthesizer = {[this](const std::string& text) { speech->speak(text); },
                               [this] { return speech->isSpeaking(); }};
        options.notify = [this](const std::string& title, const std::string& text) { notifier->post(title, text); };
        return options;
    }

    // Connects the callbacks that reach the controller; before it is destroyed, disconnect().
    void connect(connectionStatus& controller)
    {
        speech->setFinishedHandler([&controller] { controller.speechSynthesizerDidFinishSpeaking(); });
        internetReach->setChangeHandler([&controller](const ReachabilityFlags&) { controller.networkChanged(); });
        wifiReach->setChangeHandler([&controller](const ReachabilityFlags&) { controller.networkChanged(); });
    }
    void disconnect()
    {
        speech->setFinishedHandler({});
        internetReach->setChangeHandler({});
        wifiReach->setChangeHandler({});
        notifier->setActivationHandler({});
    }

    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Speech> speech;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Reachability> internetReach, wifiReach;

private:
    RunLoop& runLoop_;
    Logger& log_;
};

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
    LinuxInterfaceCounters interfaceCounters;
    std::unique_ptr<PowerEvents> powerEvents;
};

// Without windows the outage log's entries go to standard output, stamped with their event's time.
class HeadlessInterface final : public HeadlessMainInterface {
public:
    void setWriter(HeadlessLogWriter* writer) { writer_ = writer; }
    void outageLogChanged(const OutageLog&, const OutageLogEntry* added) override
    {
        if (added && writer_) writer_->write("outage", added->text, added->date);
    }
    void showStatusMessage(const std::string& text) override
    {
        if (!text.empty() && writer_) writer_->write("status", text);
    }

private:
    HeadlessLogWriter* writer_ = nullptr;
};

int runHeadless(const CommandLine& options, int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Services services(options);
    HeadlessDialogs dialogs(services.log);
    LoggingDesktop desktop(services.log);
    HeadlessInterface mainInterface;
    Platform platform{services.runLoop, services.preferences, services.files,   dialogs,
                      services.systemInfo, *services.powerEvents, desktop, services.log, services.interfaceCounters};
    ControllerServices controllerServices(services.runLoop, services.log);
    connectionStatus controller(platform, mainInterface, controllerServices.options());
    controllerServices.connect(controller);
    HeadlessLogWriter logWriter(controller.activityLog(), services.runLoop, stdout);
    mainInterface.setWriter(&logWriter);

    UnixSignalWatcher signalWatcher([&](int) {
        controller.applicationShouldTerminate();
        QCoreApplication::quit();
    });
    controller.applicationDidFinishLaunching();
    const int status = QCoreApplication::exec();
    controllerServices.disconnect();
    return status;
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
                      services.systemInfo, *services.powerEvents, desktop, services.log, services.interfaceCounters};

    connectionStatus* controllerPointer = nullptr;
    auto quit = [&controllerPointer] {
        if (controllerPointer) controllerPointer->applicationShouldTerminate();
        QCoreApplication::quit();
    };
    PreferencesWindow preferencesWindow;
    DefaultColorTheme colors;
    std::unique_ptr<ActivityWindow> activityWindow;
    StatusPanel* panelPointer = nullptr;
    auto refreshChecks = [&] {
        if (controllerPointer && panelPointer)
            panelPointer->setAnnouncementChecks(controllerPointer->announceNetworkStatus(), controllerPointer->webStatusSounds,
                                                controllerPointer->pingSounds);
    };
    StatusPanel panel({
        .showPreferences = [&] { if (controllerPointer) controllerPointer->showPrefsWindow(); },
        .viewDocumentation = [&] { if (controllerPointer) controllerPointer->viewDocumentation(); },
        .emailTechSupport = [&] { if (controllerPointer) controllerPointer->emailTechSupport(); },
        .launchTutorialVideo = [&] { if (controllerPointer) controllerPointer->launchTutorialVideo(); },
        .quit = quit,
        .setAutoScrollRealtimeGraphs = {},
        .frameMoved = [&](const std::string& frame) { services.preferences.set("NetworkStatusPanelLocation", frame); },
        .exportOutageLog = [&] { if (controllerPointer) controllerPointer->exportNetworkOutageLog(); },
        .showActivityWindow = [&] {
            if (!controllerPointer) return;
            if (!activityWindow) activityWindow = std::make_unique<ActivityWindow>(controllerPointer->activityLog());
            activityWindow->show();
            activityWindow->raise();
        },
        .toggleAnnounceNetworkStatus = [&] { if (controllerPointer) controllerPointer->toggleAnnounceNetworkStatus(); refreshChecks(); },
        .toggleWebStatusSounds = [&] { if (controllerPointer) controllerPointer->toggleWebStatusSounds(); refreshChecks(); },
        .togglePingSounds = [&] { if (controllerPointer) controllerPointer->togglePingSounds(); refreshChecks(); },
    }, colors);
    panelPointer = &panel;
    QtMainInterface mainInterface(panel, preferencesWindow, {});
    ControllerServices controllerServices(services.runLoop, services.log);
    connectionStatus controller(platform, mainInterface, controllerServices.options());
    controllerPointer = &controller;
    controllerServices.connect(controller);
    controllerServices.notifier->setActivationHandler([&] { services.runLoop.post([&] { controller.applicationDidBecomeActive(); }); });
    auto* generalTab = new GeneralPreferencesTab(controller);
    preferencesWindow.addTab(generalTab, "General");
    preferencesWindow.addTab(new TestRegimeTab(controller.connectionTestCenter()), "Test Regime");
    controller.setPreferencesView(generalTab);

    UnixSignalWatcher signalWatcher([&](int) { quit(); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, [&](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && controller.startupFinished()) controller.applicationDidBecomeActive();
    });
    controller.applicationDidFinishLaunching();
    // The switches are read during start-up; show them once it has run.
    services.runLoop.postAfter(0.5, refreshChecks);
    const int status = QApplication::exec();
    controllerServices.disconnect();
    activityWindow.reset();
    return status;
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
