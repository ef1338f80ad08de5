#pragma once

#include <cstdio>
#include <optional>

#include "alerts/MobileNotificationsViewController.h"
#include "app/MainInterface.h"
#include "app/Settings.h"
#include "app/connectionStatus.h"
#include "program/CommandLine.h"
#include "program/HeadlessLogWriter.h"
#include "upnp/UPnPManagerHost.h"
#include "snmp/SnmpManagerHost.h"
#include "urlmonitor/URLMonitorLogListener.h"

namespace vantorel {

// The program without windows: the controller with its monitoring, its activity, outage and status
// lines, its URL Monitors' and its SNMP devices' log lines and its alert requests on standard output,
// questions answered by policy.
class HeadlessProgram final : public HeadlessMainInterface,
                              public AlertActivityListener,
                              public URLMonitorLogListener,
                              public RouterMonitorListener,
                              public UPnPEventListener {
public:
    HeadlessProgram(Platform& platform, Settings& settings, connectionStatus::Options options, std::FILE* out);
    ~HeadlessProgram() override;
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;

    connectionStatus& controller() { return controller_; }
    // Writes the start banner as a status line and starts the controller; the caller then runs
    // the event loop.
    void start();
    // The quit sequence (SIGINT, SIGTERM).
    void quit() { controller_.applicationShouldTerminate(); }

    // Creates the Qt application object and the system's platform and runs until a signal ends it.
    static int run(const CommandLine& options, int argc, char** argv);

    // MainInterface
    void outageLogChanged(const OutageLog& log, const OutageLogEntry* added) override;
    void showStatusMessage(const std::string& text) override;

    // URLMonitorLogListener
    void monitorActivityLogged(const urlTester& monitor, const std::string& text) override;
    void monitorOutageLogged(const urlTester& monitor, const std::string& text) override;

    // UPnPEventListener
    void routerEventLogged(const std::string& text) override;
    // RouterMonitorListener
    void routerStatusLine(const std::string& text) override;
    void routerInterfaceStatusChanged(const SNMP_Interface& row) override;
    void routerDeviceForgotten(const std::string& ipAddress, const std::string& reason) override;

    // AlertActivityListener: "alert" lines.
    void alertActivity(AlertActivityKind kind, const std::string& text) override;

private:
    const Files& files_;
    connectionStatus controller_;
    // Made after the controller, whose activity log it watches; the controller's first lines come
    // from its start-up, which runs only once the event loop turns.
    HeadlessLogWriter writer_;
    ObserverHandle alertActivity_;
};

}  // namespace vantorel
