/*
 * Runs the program without windows. run claims the configuration folder, builds the Qt core
 * application, the system platform and the settings, then a HeadlessProgram that owns the
 * controller and a log writer on standard output. The program serves as the controller's main
 * interface and as listener for URL Monitor logs, UPnP events, SNMP devices and alert activity,
 * turning each callback into a line of a given kind. start writes the banner and starts the
 * controller; a signal runs the quit sequence and ends the event loop.
 */
#include "program/HeadlessProgram.h"

#include <QCoreApplication>

#include "base/StderrLogger.h"
#include "platform/qt/QtMessageLog.h"
#include "program/ConfigFolderClaim.h"
#include "program/ControllerOptions.h"
#include "program/MetricsService.h"
#include "program/StartBanner.h"
#include "program/SystemPlatform.h"
#include "program/UnixSignalWatcher.h"
#include "snmp/SNMP_Interface.h"
#include "urlmonitor/urlTester.h"

#ifndef VANTOREL_VERSION
// Used in the start banner when the build gives no version.
#define VANTOREL_VERSION "0.0.0"
#endif

namespace vantorel {

// Members are built in declaration order, so the controller exists before the writer subscribes to
// its activity log; the listeners are registered only after both are made.
HeadlessProgram::HeadlessProgram(Platform& platform, Settings& settings, connectionStatus::Options options,
                                 std::FILE* out)
    : files_(platform.files), controller_(platform, settings, *this, std::move(options)),
      writer_(controller_.activityLog(), platform.runLoop, out)
{
    controller_.urlMonitors().setLogListener(this);
    controller_.upnpManager().setEventListener(this);
    controller_.snmpManager().setListener(this);
    alertActivity_ = controller_.mobileNotificationsVC().addActivityListener(*this);
}

// The writer goes before the controller and its monitors.
HeadlessProgram::~HeadlessProgram()
{
    // Clearing the listeners first keeps the monitors from calling back into a program whose
    // writer is already gone.
    controller_.upnpManager().setEventListener(nullptr);
    controller_.snmpManager().setListener(nullptr);
    controller_.urlMonitors().setLogListener(nullptr);
}

void HeadlessProgram::start()
{
    const auto banner = StartBanner::of(VANTOREL_VERSION, files_.layout(), controller_.connectionTestCenter());
    writer_.write("status", banner.text());
    // The banner is written before the controller starts, so it is the first line of a run.
    controller_.applicationDidFinishLaunching();
}

// A null entry means the log changed without a new entry; only added entries are written.
void HeadlessProgram::outageLogChanged(const OutageLog&, const OutageLogEntry* added)
{
    // Entries carry their event's time: an outage is stamped with its first failed probe.
    if (added) writer_.write("outage", added->text, added->date);
}

void HeadlessProgram::showStatusMessage(const std::string& text)
{
    if (!text.empty()) writer_.write("status", text);
}

void HeadlessProgram::monitorActivityLogged(const urlTester& monitor, const std::string& text)
{
    writer_.writeMonitorText("monitor-activity", monitor.controls().windowTitle, text);
}

void HeadlessProgram::monitorOutageLogged(const urlTester& monitor, const std::string& text)
{
    writer_.writeMonitorText("monitor-outage", monitor.controls().windowTitle, text);
}

void HeadlessProgram::routerEventLogged(const std::string& text) { writer_.write("router", text); }
// Empty status lines are skipped, while router event lines are written even when empty.
void HeadlessProgram::routerStatusLine(const std::string& text)
{
    if (!text.empty()) writer_.write("router", text);
}

void HeadlessProgram::routerInterfaceStatusChanged(const SNMP_Interface& row)
{
    // Each interface line is "[<interface number>] <status>".
    writer_.write("router", "[" + row.ip_InterfaceNumber() + "] " + row.userVisibleStatusString());
}

void HeadlessProgram::routerDeviceForgotten(const std::string& ipAddress, const std::string& reason)
{
    writer_.write("router", "[" + ipAddress + "] Dropped: " + reason);
}

void HeadlessProgram::alertActivity(AlertActivityKind, const std::string& text) { writer_.write("alert", text); }

int HeadlessProgram::run(const CommandLine& options, int argc, char** argv)
{
    StderrLogger log;
    FolderLayout folders = FolderLayout::resolve(options.configDir, options.dataDir, processEnvironment);
    // Before anything reads or writes the preferences, so a refused start touches no file.
    const ConfigFolderClaim claim = ConfigFolderClaim::take(folders.configDirectory, log);
    // A refused start exits with status 1 and asks nothing of the running program.
    if (claim.refusal) {
        log.error(*claim.refusal);
        return 1;
    }
    // Qt's own warnings (from creating the application object on) become log lines too.
    QtMessageLog qtMessages(log);
    QCoreApplication application(argc, argv);
    // Announcements are spoken only when --speak was given.
    SystemPlatform system(log, std::move(folders), {.withWindows = false, .speakAloud = options.speak});
    Settings settings(system.preferences());
    connectionStatus::Options controller = controllerOptions(system);
    // Nobody could press Start without windows.
    controller.sessionFiles = options.sessionFiles;
    controller.startSessionFiles = true;
    HeadlessProgram program(system.platform(), settings, std::move(controller), stdout);
    // Declared after the program, so the metrics go before the controller they watch.
    MetricsService::Started metrics = MetricsService::start(options.metricsListen, settings, program.controller());
    // A metrics start that fails ends the run with status 1 before the event loop turns.
    if (!metrics.error.empty()) {
        log.error(metrics.error);
        return 1;
    }
    if (metrics.service) log.info("serving metrics at " + metrics.service->url());
    // The quit sequence runs first, then the event loop is told to end, so exec returns and run
    // gives back its status.
    UnixSignalWatcher signalWatcher([&](int) {
        program.quit();
        QCoreApplication::quit();
    });
    program.start();
    return QCoreApplication::exec();
}

}  // namespace vantorel
