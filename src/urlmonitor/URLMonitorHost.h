#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "urlmonitor/URLMonitorLogListener.h"

namespace vantorel {

// What URL Monitors and their list ask of the application controller.
class URLMonitorHost {
public:
    virtual ~URLMonitorHost() = default;

    // The consecutive-failure count that declares an outage (copied at every start and stop).
    virtual std::int64_t URLfailureOutageThreshhold() const = 0;
    // A monitor stopped or closed: the controller learns whether anything still tests the connection.
    virtual void reportStoppingURLTester() = 0;
    virtual bool use12HourTimeFormat() const = 0;

    // The session autosave folder: whether one is chosen, asking for one, and its file URL with a
    // trailing "/" (none until chosen).
    virtual bool hasAutosaveDirectory() const = 0;
    virtual void getAutosaveDirectory() = 0;
    virtual std::optional<std::string> autosaveDirectoryURL() const = 0;
    // The next free session autosave name ("URL Monitor Session <n>.vrms").
    virtual std::string getULMonitorAutosaveFilename() = 0;
    // A session was opened: the File menu's Save Session item applies.
    virtual void activateSaveSessionMenuItem() = 0;

    // The URL Monitor items of the File menu.
    virtual void enableFileMenuItemsForLoadedURLMonitors(bool enable) = 0;
    // --- The connection, as the monitors' tests see it and report on it ----------------------------
    // The controller's state is a DNS or connection outage (3 or 4).
    virtual bool internetConnectionIsDown() const = 0;
    // The automatic connection tester is testing.
    virtual bool connectionTesterIsTesting() const = 0;
    virtual void reportGoodURLResponse() = 0;
    virtual void reportURLRequestFailure() = 0;
    virtual void reportGoodIPAddressResponse() = 0;
    virtual void reportIPAddressRequestFailure() = 0;
    virtual std::optional<std::string> customUserAgent() const = 0;
    // Samples a monitor keeps before it trims the oldest.
    virtual std::int64_t maxHistoryGraphSamples() const = 0;

    // Quit waits for the last monitor window to close.
    virtual bool userEverChoseQuit() const = 0;
    virtual void terminateApplication() = 0;

    // Who hears the monitors' log lines: none unless the program writes them out.
    virtual URLMonitorLogListener* monitorLogListener() const { return nullptr; }
};

}  // namespace vantorel
