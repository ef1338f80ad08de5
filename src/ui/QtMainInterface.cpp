/*
 * Forwards each controller request to the status panel or the preferences window; the panel's own
 * methods do the work.
 */
#include "ui/QtMainInterface.h"

#include "ui/PreferencesWindow.h"
#include "ui/StatusPanel.h"

namespace vantorel {

void QtMainInterface::enableFullInterface() { panel_.enableFullInterface(); }

void QtMainInterface::showNetworkStatusPanel()
{
    panel_.show();
    panel_.raise();
    panel_.activateWindow();
}

void QtMainInterface::placeNetworkStatusPanel(const std::optional<std::string>& storedFrame)
{
    panel_.place(storedFrame);
}

// update() schedules a repaint of the whole panel rather than painting at once.
void QtMainInterface::markRealtimeGraphNeedsDisplay() { panel_.update(); }

void QtMainInterface::showAutoScrollRealtimeGraphs(bool on) { panel_.setAutoScrollChecked(on); }

// The preparation callback, when set, runs before the window comes forward; an empty one is
// skipped.
void QtMainInterface::showPreferencesWindow()
{
    if (preparePreferences_) preparePreferences_();
    preferences_.bringToFront();
}

}  // namespace vantorel

namespace vantorel {

void QtMainInterface::showConnectionState(const ConnectionStateDisplay& display) { panel_.showConnectionState(display); }

void QtMainInterface::showStatusImage(const std::string& imageName) { panel_.showStatusImage(imageName); }

void QtMainInterface::outageLogChanged(const OutageLog& log, const OutageLogEntry* added) { panel_.showOutageLog(log, added); }

void QtMainInterface::showStatusMessage(const std::string& text) { panel_.showStatusMessage(text); }

}  // namespace vantorel
