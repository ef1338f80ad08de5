#pragma once

#include <functional>
#include <memory>

#include "app/MainInterface.h"
#include "app/Settings.h"
#include "app/connectionStatus.h"
#include "themes/ZOColorTheme.h"
#include "ui/ActivityWindow.h"
#include "ui/PreferencesWindow.h"
#include "ui/StatusPanel.h"
#include "ui/graphs/HistoryGraphPanel.h"
#include "ui/graphs/RealtimeGraphPanel.h"
#include "ui/statusitem/TrayStatusItem.h"
#include "ui/urlmonitor/URLMonitorWindows.h"

namespace vantorel {

class AlertOwner;
class AlertsPopover;
class ColorThemeEditorWindow;
class SnmpWindow;
class UPnPWindow;
class GeneralPreferencesTab;

// The program with windows: builds the controller, then the status panel, the preferences window
// and the activity window around it, and is the controller's view of them. Main thread only.
class DesktopShell final : public MainInterface {
public:
    // `quitApplication` ends the event loop once the quit sequence has run; `trayAvailable` says
    // whether the desktop has a tray for the status item.
    DesktopShell(Platform& platform, Settings& settings, connectionStatus::Options options,
                 std::function<void()> quitApplication, bool trayAvailable = TrayStatusItem::desktopHasTray());
    ~DesktopShell() override;
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // Starts the controller; the caller then runs the event loop.
    void start();
    // The Quit menu item, SIGINT and SIGTERM, and closing the status panel while there is no tray
    // item: the quit sequence (once), then the event loop ends.
    void quit();
    // Another start on the same configuration folder: the status panel comes forward. Before
    // start-up has finished it shows by itself.
    void activate();

    connectionStatus& controller() { return controller_; }
    StatusPanel& statusPanel() { return panel_; }
    PreferencesWindow& preferencesWindow() { return preferencesWindow_; }
    URLMonitorWindows& urlMonitorWindows() { return *urlMonitorWindows_; }
    // Options menu: the colour theme editor, made when first shown.
    void showColorThemeEditor();
    ColorThemeEditorWindow* colorThemeEditorWindow() const { return themeEditorWindow_.get(); }
    ActivityWindow* activityWindow() const { return activityWindow_.get(); }
    // Options menu: the router monitoring windows, made when first shown.
    void showSnmpWindow();
    void showUPnPWindow();
    // The alerts pop-over on one owner's recipients, beside the control that was clicked; made when
    // first shown.
    void showAlerts(AlertOwner& owner, int desiredTab, const QWidget* anchor);
    AlertsPopover* alertsPopover() const { return alertsPopover_.get(); }
    SnmpWindow* snmpWindow() const { return snmpWindow_.get(); }
    UPnPWindow* upnpWindow() const { return upnpWindow_.get(); }
    TrayStatusItem& trayStatusItem() { return *trayItem_; }
    HistoryGraphPanel& historyGraph() { return *historyGraph_; }
    RealtimeGraphPanel& realtimeGraph() { return *realtimeGraph_; }

    // MainInterface
    void enableFullInterface() override;
    void showNetworkStatusPanel() override;
    void placeNetworkStatusPanel(const std::optional<std::string>& storedFrame) override;
    void markRealtimeGraphNeedsDisplay() override;
    void markHistoryGraphNeedsDisplay() override;
    void showAutoScrollRealtimeGraphs(bool on) override;
    void showPreferencesWindow() override;
    void showConnectionState(const ConnectionStateDisplay& display) override;
    void showStatusImage(const std::string& imageName) override;
    void outageLogChanged(const OutageLog& log, const OutageLogEntry* added) override;
    void showStatusMessage(const std::string& text) override;
    void activateSaveSessionMenuItem() override;
    void enableFileMenuItemsForLoadedURLMonitors(bool enable) override;
    void terminateApplication() override;

private:
    StatusPanel::Actions panelActions();
    // Without a tray item a closed status panel would leave a process with no window and no way
    // back, so closing it quits. A shown tray item keeps the program running.
    bool hasTrayItem() const { return trayItem_->trayIcon() != nullptr; }
    void statusPanelClosed();
    void attachStatusItem(bool trayAvailable);
    void attachTrafficGraphs(Platform& platform);
    // File menu: the history graph as a one-page PDF where the user says.
    void exportNetworkHistoryGraph(Platform& platform);
    void showActivityWindow();
    void showAnnouncementChecks();
    // Every themed view takes the selected theme's colours; the outage log is rebuilt in them.
    void updateUIColors();

    Settings& settings_;
    std::function<void()> quitApplication_;
    // The controller comes first: every window below is built on it and goes before it.
    connectionStatus controller_;
    PreferencesWindow preferencesWindow_;
    StatusPanel panel_;
    std::unique_ptr<URLMonitorWindows> urlMonitorWindows_;
    GeneralPreferencesTab* generalTab_ = nullptr;  // owned by the preferences window
    RealtimeGraphPanel* realtimeGraph_ = nullptr;  // owned by the status panel
    HistoryGraphPanel* historyGraph_ = nullptr;  // owned by the status panel
    std::unique_ptr<ActivityWindow> activityWindow_;
    std::unique_ptr<ColorThemeEditorWindow> themeEditorWindow_;
    std::unique_ptr<SnmpWindow> snmpWindow_;
    std::unique_ptr<UPnPWindow> upnpWindow_;
    std::unique_ptr<AlertsPopover> alertsPopover_;
    // A monitor closing while the pop-over shows its lists leaves the pop-over without an owner.
    class ClosingMonitorWatcher final : public URLMonitorObserver {
    public:
        explicit ClosingMonitorWatcher(MobileNotificationsViewController& alerts) : alerts_(alerts) {}
        void monitorClosed(const urlTester& monitor) override;

    private:
        MobileNotificationsViewController& alerts_;
    };
    std::unique_ptr<ClosingMonitorWatcher> closingMonitors_;
    ObserverHandle closingMonitorsHandle_;
    std::unique_ptr<TrayStatusItem> trayItem_;
    ZOColorTheme::Subscription themeChanges_;
    bool quitting_ = false;
};

}  // namespace vantorel
