/*
 * Declares an adapter from the controller's MainInterface to a status panel and a preferences
 * window, both of which it only refers to.
 */
#pragma once

#include "app/MainInterface.h"

#include <functional>

namespace vantorel {

class StatusPanel;
class PreferencesWindow;

// The controller's view of the windows of the Qt program.
class QtMainInterface final : public MainInterface {
public:
    QtMainInterface(StatusPanel& panel, PreferencesWindow& preferences, std::function<void()> preparePreferences)
        : panel_(panel), preferences_(preferences), preparePreferences_(std::move(preparePreferences))
    {
    }
    void enableFullInterface() override;
    void showNetworkStatusPanel() override;
    void placeNetworkStatusPanel(const std::optional<std::string>& storedFrame) override;
    void markRealtimeGraphNeedsDisplay() override;
    void showAutoScrollRealtimeGraphs(bool on) override;
    void showPreferencesWindow() override;
    void showConnectionState(const ConnectionStateDisplay& display) override;
    void showStatusImage(const std::string& imageName) override;
    void outageLogChanged(const OutageLog& log, const OutageLogEntry* added) override;
    void showStatusMessage(const std::string& text) override;

private:
    // Held by reference, not owned: both windows must outlive this object.
    StatusPanel& panel_;
    PreferencesWindow& preferences_;
    // May be empty. When set, it runs at each showPreferencesWindow before the window shows.
    std::function<void()> preparePreferences_;
};

}  // namespace vantorel
