#pragma once

#include <optional>
#include <string>

#include "connection/ConnectionStateMachine.h"
#include "connection/OutageLog.h"

namespace vantorel {

// What the controller asks of the windows. The Qt program implements it with its status panel
// and menus; the headless program and the tests implement it without any window.
class MainInterface {
public:
    virtual ~MainInterface() = default;

    // Enables the File, Options and Window menu items once start-up has finished.
    virtual void enableFullInterface() = 0;
    // Shows the status panel, bringing it to the front and making it key.
    virtual void showNetworkStatusPanel() = 0;
    // Places the status panel: at a stored frame string ("{{x, y}, {w, h}}"), or at its default
    // frame when none is stored or the string does not parse.
    virtual void placeNetworkStatusPanel(const std::optional<std::string>& storedFrame) = 0;
    // Marks the real-time graph as needing display (the 1 s refresh).
    virtual void markRealtimeGraphNeedsDisplay() = 0;
    // Marks the history graph as needing display: a sample of the displayed interface, or a
    // changed history.
    virtual void markHistoryGraphNeedsDisplay() {}
    // Shows whether the real-time graphs scroll by themselves (menu item check mark).
    virtual void showAutoScrollRealtimeGraphs(bool on) = 0;
    // Brings the controls of the preferences window in line with the controller.
    virtual void showPreferencesWindow() = 0;
    // The status light, text and text colour of a connection state.
    virtual void showConnectionState(const ConnectionStateDisplay& display) = 0;
    // The status light alone (the flicker on a failed test).
    virtual void showStatusImage(const std::string& imageName) = 0;
    // The outage log gained `added` on top, or (with none) must be shown anew from `log`.
    virtual void outageLogChanged(const OutageLog& log, const OutageLogEntry* added) = 0;
    // A line of progress or trouble under the outage log ("" clears it).
    virtual void showStatusMessage(const std::string& text) = 0;

    // --- URL Monitors: the menus of a program with windows ---------------------------------------
    // A session was opened: the File menu's Save Session item applies.
    virtual void activateSaveSessionMenuItem() {}
    // The URL Monitor items of the File menu (export, save session) apply, or no longer do.
    virtual void enableFileMenuItemsForLoadedURLMonitors(bool enable) { (void)enable; }
    // The last monitor closed after Quit was chosen: the application ends now.
    virtual void terminateApplication() {}
};

// A main interface with no windows, for the headless program.
class HeadlessMainInterface : public MainInterface {
public:
    void enableFullInterface() override {}
    void showNetworkStatusPanel() override {}
    void placeNetworkStatusPanel(const std::optional<std::string>&) override {}
    void markRealtimeGraphNeedsDisplay() override {}
    void showAutoScrollRealtimeGraphs(bool) override {}
    void showPreferencesWindow() override {}
    void showConnectionState(const ConnectionStateDisplay&) override {}
    void showStatusImage(const std::string&) override {}
    void outageLogChanged(const OutageLog&, const OutageLogEntry*) override {}
    void showStatusMessage(const std::string&) override {}
};

}  // namespace vantorel
