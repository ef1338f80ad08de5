#pragma once

#include <cstdint>
#include <filesystem>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/Announcer.h"
#include "alerts/AlertOwner.h"
#include "alerts/MobileNotificationsViewController.h"
#include "alerts/OutageAlertSender.h"
#include "app/MainInterface.h"
#include "app/NetworkHistorySession.h"
#include "app/PreferencesView.h"
#include "app/Settings.h"
#include "app/StatusItem.h"
#include "app/StatusLightFlicker.h"
#include "app/UPnPControllerHost.h"
#include "base/Date.h"
#include "base/ObserverList.h"
#include "connection/ActivityLog.h"
#include "connection/ConnectionObserver.h"
#include "connection/ConnectionReports.h"
#include "connection/ConnectionStateMachine.h"
#include "connection/OutageLog.h"
#include "connection/PingEngine.h"
#include "connection/connectionTester.h"
#include "platform/Platform.h"
#include "plist/Value.h"
#include "themes/ColorThemeEditor.h"
#include "themes/ZOColorTheme.h"
#include "traffic/RealtimeGraphModel.h"
#include "traffic/TrafficMonitor.h"
#include "upnp/KZ_UPnP_Manager.h"
#include "snmp/KZ_SNMP_Manager.h"
#include "traffic/TrafficMonitor.h"
#include "udp/WorkerPool.h"
#include "urlmonitor/URLMonitorList.h"

namespace vantorel {

// The application controller: owns the long-lived subsystems, runs start-up and quit, and keeps
// the connection state. Settings are read and written through the settings table; the values
// below are only those in force that no setting holds. Every member function runs on the main
// thread.
class connectionStatus final : public ConnectionReports,
                               public ConnectionStateEnvironment,
                               public ConnectionStateEffects,
                               public TrafficMonitorDelegate,
                               public AlertOwner {
public:
    struct Options {
        // Folder holding "Help/page/vantorel_manual.html" and the built-in "Color Themes/".
        std::filesystem::path resourceDirectory;
        // Digit grouping of the size label; the user's locale in the program.
        std::locale numberLocale = std::locale::classic();
        // Makes the ICMP engine of the connection tester. Without one every ping probe fails at
        // once (the tests' configuration).
        PingEngineFactory pingEngineFactory;
        // Sends outage e-mails and mobile alerts in place of the controller's own alert controller
        // (the tests' recorder); without one the alert controller sends them.
        OutageAlertSender* alertSender = nullptr;
        // Makes the probe that sends each URL Monitor's tests. Without one, the platform's HTTP
        // client and the ping engines above send them.
        URLMonitorList::ProbeFactory urlMonitorProbeFactory;
        // URL Monitor session files named on the command line: opened once start-up has finished,
        // as "Open Saved Session" opens them (not started by themselves)...
        std::vector<std::filesystem::path> sessionFiles;
        // ...and then started as by their Start button, in a program that has none.
        bool startSessionFiles = false;
        // Makes the UPnP manager's SSDP socket; without one, a UDP socket of the system.
        SsdpSocketFactory upnpSocketFactory;
        // Makes the requestor of each SNMP device. Without one, SNMP requestors over UDP sockets
        // whose replies are decoded on the controller's own worker threads.
        SnmpChannelFactory snmpChannelFactory;
    };

    connectionStatus(Platform& platform, Settings& settings, MainInterface& mainInterface, Options options);
    ~connectionStatus() override;
    connectionStatus(const connectionStatus&) = delete;
    connectionStatus& operator=(const connectionStatus&) = delete;

    // --- Subsystems ---------------------------------------------------------------------------
    // The automatic connection tester and its activity log, created with the controller.
    connectionTester& connectionTestCenter() { return *connectionTestCenter_; }
    ActivityLog& activityLog() { return activityLog_; }
    // Interface sampling, the interface entries and their history.
    TrafficMonitor& traffic() { return *traffic_; }
    // Spoken announcements and desktop notifications.
    Announcer& announcer() { return announcer_; }
    // Outage e-mails and pushes, the registered devices and the alerts pop-over.
    MobileNotificationsViewController& mobileNotificationsVC() { return *mobileNotificationsVC_; }
    // The connection state machine and the outage log it writes.
    ConnectionStateMachine& stateMachine() { return *stateMachine_; }
    const ConnectionStateMachine& stateMachine() const { return *stateMachine_; }
    OutageLog& outageLog() { return outageLog_; }
    // The network history session file: autosave, file names, loading at start-up.
    NetworkHistorySession& historySession() { return *historySession_; }
    // The open URL Monitors and the recent configurations they share.
    URLMonitorList& urlMonitors() { return *urlMonitors_; }
    const URLMonitorList& urlMonitors() const { return *urlMonitors_; }
    Settings& settings() { return settings_; }
    // Watchers of the connection states, outage events and probe results, for as long as the
    // handle lives.
    [[nodiscard]] ObserverHandle addConnectionObserver(ConnectionObserver& observer)
    {
        return connectionObservers_.add(observer);
    }
    // The colour theme store every window draws from, and the editor of its themes.
    ZOColorTheme& colorThemes() { return *colorThemes_; }
    ColorThemeEditor& colorThemeEditor() { return *colorThemeEditor_; }
    // UPnP router monitoring (the UPnP router sampler).
    KZ_UPnP_Manager& upnpManager() { return *upnpManager_; }
    // SNMP router monitoring.
    KZ_SNMP_Manager& snmpManager() { return *snmpManager_; }
    // The menu-bar status item; its view is attached by the program with windows.
    StatusItem& statusItem() { return statusItem_; }
    // Menu action: hides or shows the status item.
    void toggleStatusMenu();

    // --- Application events ---------------------------------------------------------------------
    void applicationDidFinishLaunching();  // schedules startupTasks 0.1 s later
    void startupTasks();
    void applicationDidBecomeActive();
    // Runs the quit steps; the answer is always "terminate now".
    bool applicationShouldTerminate();

    // Sampling and timers.
    void initiateNetworkSampling();
    void getSamplesFromNetworkDevices();
    // One step of the real-time graphs' automatic scrolling; each step arms the next.
    void autoScrollRealtimeGraphs();
    // The menu item: stops a running chain, or starts one going down at once; stores the choice.
    void toggleAutoScrollRealtimeGraphs();

    // Sleep and wake.
    void receiveSleepNote(Date when);
    void receiveWakeNote(Date when);

    // Options menu: brings the preferences window's controls in line with the store and shows it.
    void showPrefsWindow();

    // Help menu.
    void viewDocumentation();
    void emailTechSupport();
    void launchTutorialVideo();
    std::string userManualUrl() const;

    // --- Preferences window (the view is attached once the window exists; never headless) ------
    void setPreferencesView(PreferencesView* view) { preferencesView_ = view; }
    void setSampleIntervalFromTag(std::int64_t tag);
    void setRouterDiscoveryIntervalFromTag(std::int64_t tag);
    void set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag) override;
    void updateAllEntitiesWithSamplingInterval();
    void updateSamplesFileSizeLabel();
    void syncSamplingMonitorsToChangedPrefValues();
    void handleSamplingIntervalPopup(std::int64_t tag);
    void handleRouterDiscoveryPopup(std::int64_t tag);
    void handlemaxHistoryGraphSamplesPopup(std::int64_t tag);
    void handleNICsDevicesToSavePopup(std::int64_t tag);
    void handleURLfailureOutageThreshholdPopup(std::int64_t tag);
    void handleInternetConnectionSystemNotificationPrefsPopup(std::int64_t tag);
    void handleURL_MonitoringSystemNotificationPrefsPopup(std::int64_t tag);
    void handleTimeFormatPopup(std::int64_t tag);
    void handleAutoloadPolicyPopup(std::int64_t tag);
    void handleAutosaveCheckboxButton(bool on);
    void handleStatusItemSizePopup(std::int64_t tag);
    void handleInvertStatusItemTextCheckbox(bool on);
    void handleClippingSampleThreshholdPopup(std::int64_t tag);
    void handleOutlierThreshholdPopup(std::int64_t tag);
    void saveCustomUserAgent(const std::string& fieldText);
    void handleRestoreDefaultsButton();

    // Network history autosave numbering and saving.
    void incrementAutosaveFileNumber();
    void autoSaveNetworkStatusHistory();

    // --- Connection state and the outage log -----------------------------------------------------
    ConnectionState networkState() const { return stateMachine_->networkState(); }
    void setCompletePrompt() { stateMachine_->setCompletePrompt(); }
    void generateOutageLog() { outageLog_.generateOutageLog(networkOutageLogEvents); }
    // File menu: writes the outage log's text as UTF-16 with a byte-order mark where the user says.
    void exportNetworkOutageLog();
    // Options menu switches; turning speech on confirms it aloud unless the system sleeps.
    void toggleAnnounceNetworkStatus();
    void toggleWebStatusSounds();
    void togglePingSounds();
    // A URL Monitor still tests the connection.
    bool anyMonitorIsConnectionTesting() const { return urlMonitors_->anyMonitorIsConnectionTesting(); }
    // Reachability changed: URL Monitors test at once when any is active.
    void networkChanged();

    // --- Settings in force, as the windows and other subsystems read them ----------------------------
    std::int64_t URLfailureOutageThreshhold() const { return settings_.integer(Setting::URLfailureOutageThreshhold); }
    bool announceNetworkStatus() const { return settings_.announceNetworkStatus(); }
    bool pingSounds() const { return settings_.boolean(Setting::pingSounds); }
    bool webStatusSounds() const { return settings_.webStatusSounds(); }
    std::int64_t internetConnectionSystemNotificationPolicy() const
    {
        return settings_.internetConnectionSystemNotificationPolicy();
    }
    std::int64_t URL_MonitoringSystemNotificationPolicy() const
    {
        return settings_.URL_MonitoringSystemNotificationPolicy();
    }
    bool graphIsLogType() const { return settings_.boolean(Setting::NICgraphIsLogType); }
    std::int64_t clippingSampleThreshhold() const { return settings_.integer(Setting::clippingSampleThreshhold); }
    std::int64_t outlierThreshhold() const { return settings_.integer(Setting::outlierThreshhold); }
    bool invertStatusItemTextColor() const { return settings_.boolean(Setting::invertStatusItemTextColor); }
    std::int64_t statusItemDrawingStyle() const { return settings_.integer(Setting::statusItemDrawingStyle); }
    // The sampling values in force (the traffic monitor holds them).
    double testInterval() const { return traffic_->parameters.testInterval; }
    std::int64_t maxHistoryGraphSamples() const { return traffic_->parameters.maxHistoryGraphSamples; }
    std::int64_t maxNICsToSave() const { return traffic_->parameters.maxNICsToSave; }

    // --- ConnectionReports: the tester's probe results ------------------------------------------------
    void reportGoodURLResponse() override { stateMachine_->reportGoodURLResponse(); }
    void reportURLRequestFailure() override { stateMachine_->reportURLRequestFailure(); }
    void reportGoodIPAddressResponse() override { stateMachine_->reportGoodIPAddressResponse(); }
    void reportIPAddressRequestFailure() override { stateMachine_->reportIPAddressRequestFailure(); }
    void reportStoppingURLTester() override { stateMachine_->reportStoppingURLTester(anyMonitorIsConnectionTesting()); }
    void reportProbeResult(const ConnectionProbeResult& result) override
    {
        connectionObservers_.notify([&](ConnectionObserver& observer) { observer.connectionProbeEnded(result); });
    }
    std::optional<std::string> customUserAgent() const override { return settings_.string(Setting::userAgent); }

    // --- ConnectionStateEnvironment ---------------------------------------------------------------
    std::int64_t outageThreshold() const override { return URLfailureOutageThreshhold(); }
    bool use12HourTimeFormat() const override { return settings_.boolean(Setting::use12HourTimeFormat); }
    std::optional<Date> lastWakeDate() const override { return lastWakeDate_; }
    // A user who switched e-mail alerts off expects none, as from the URL Monitors.
    bool hasEmailAlertTargets() const override
    {
        return internetOutageEmailAlertSwitchState_ && !internetOutageEmailAlertTargets_.empty();
    }
    bool statusLightIsFlickering() const override { return flicker_.isRunning(); }

    // --- ConnectionStateEffects ---------------------------------------------------------------------
    void logOutageEvent(pl::Dict event) override;
    void showConnectionState(const ConnectionStateDisplay& display) override;
    void startStatusLightFlicker() override { flicker_.start(); }
    void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() override
    {
        urlMonitors_->tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    }
    void sendNetworkRestoreEmails(const RestoreEmailDetails& details) override;
    void markHistoryGraphForRedraw() override { markHistoryGraphNeedsDisplay(); }

    // --- TrafficMonitorDelegate ------------------------------------------------------------------------
    void markHistoryGraphNeedsDisplay() override { mainInterface_.markHistoryGraphNeedsDisplay(); }
    void markRealtimeGraphNeedsDisplay() override { mainInterface_.markRealtimeGraphNeedsDisplay(); }
    std::int64_t selectedHistoryLengthTag() override;
    void drawSpeedInStatusItemWithFirstString(std::string_view firstString, std::string_view secondString) override
    {
        statusItem_.drawSpeedInStatusItemWithFirstString(firstString, secondString);
    }

    // --- AlertOwner: the Internet connection's alert recipients --------------------------------------
    std::string alertOwnerTitle() const override { return "Internet connection"; }
    std::vector<std::string> emailAlertTargets() const override;
    pl::Array mobileAlertTargetsWithSelections() const override { return mobileAlertTargets_; }
    bool emailAlertSendState() const override { return internetOutageEmailAlertSwitchState_; }
    bool mobileAlertSendState() const override { return mobileAlertSendState_; }
    // Both setters store what the settings keep and autosave the network history.
    void setMobileAlertTargets(pl::Array targets, bool sendState) override;
    void setEmailAlertTargets(std::vector<std::string> targets, bool sendState) override;
    void setMobileAlertSwitchState(bool on) override { mobileAlertSendState_ = on; }
    void setEmailAlertSwitchState(bool on) override;

    static constexpr const char* kSupportAddress = "support@vantorel.example";
    static constexpr const char* kTutorialVideoUrl = "https://vantorel.example/videos/getting-started";

    // --- State other subsystems and the windows read (the controller's variables) -------------------
    pl::Array networkOutageLogEvents;
    std::optional<Date> sleepDate;
    pl::Array sleepWakeTimes;
    double routerDiscoveryInterval = 120.0;
    // The real-time graphs' scroll position and automatic scrolling.
    RealtimeGraphState realtimeGraph;
    // Security-scoped bookmarks do not exist on this platform; the autosave folder is kept as a path.
    bool securityScopedBookMarksPresentOnSystem = false;
    bool userEverChoseQuit = false;
    std::int64_t averageSampleFrequency = 60;
    double peaksGraphYScaleZoomFactor = 1.5;
    // Launch count as read at this start-up, before it was increased.
    std::int64_t launchCountAtStartup = 0;

    bool systemIsAsleep() const { return announcer_.systemIsAsleep(); }
    bool hasStatTimer() const { return statTimer_ && statTimer_->isValid(); }
    bool hasRealtimeScrollTimer() const { return realtimeScrollTimer_ && realtimeScrollTimer_->isValid(); }
    bool startupFinished() const { return startupFinished_; }
    bool hasAutoSaveTimer() const { return historySession_->hasAutoSaveTimer(); }

private:
    class HistorySessionHost;
    class MonitorHost;
    class SnmpHost;

    void readSettings();
    void readGraphAndStatusItemSettings();
    void readHistoryBufferSettings();
    void readDeviceNames();
    void offerUserManual();
    void startRealtimeScrollTimer();
    void activate();
    void applyTimeFormat();
    void openSessionFilesOfTheCommandLine();

    Platform& platform_;
    Settings& settings_;
    MainInterface& mainInterface_;
    Options options_;
    ActivityLog activityLog_;
    OutageLog outageLog_;
    Announcer announcer_;
    StatusLightFlicker flicker_;
    StatusItem statusItem_;
    std::unique_ptr<connectionTester> connectionTestCenter_;
    std::unique_ptr<ConnectionStateMachine> stateMachine_;
    std::unique_ptr<TrafficMonitor> traffic_;
    std::unique_ptr<HistorySessionHost> historySessionHost_;
    std::unique_ptr<NetworkHistorySession> historySession_;
    std::unique_ptr<ZOColorTheme> colorThemes_;
    std::unique_ptr<ColorThemeEditor> colorThemeEditor_;
    std::unique_ptr<UPnPControllerHost> upnpHost_;
    std::unique_ptr<KZ_UPnP_Manager> upnpManager_;
    // SNMP replies are decoded here; the manager goes before the pool and the traffic monitor.
    std::unique_ptr<WorkerPool> snmpDecodePool_;
    std::unique_ptr<SnmpHost> snmpHost_;
    std::unique_ptr<KZ_SNMP_Manager> snmpManager_;
    std::optional<Date> lastWakeDate_;
    bool startupFinished_ = false;
    std::unique_ptr<Timer> startupTimer_;
    std::unique_ptr<Timer> graphRefreshTimer_;
    std::unique_ptr<Timer> statTimer_;
    std::unique_ptr<Timer> realtimeScrollTimer_;
    PreferencesView* preferencesView_ = nullptr;
    ObserverList<ConnectionObserver> connectionObservers_;
    // The history-length tag in force (the pop-up's selection when there is a window).
    std::int64_t historyLengthTag_ = -1;
    // Alert recipients of the Internet connection ("internetOutageEmailAlertTargets" and its switch).
    pl::Array internetOutageEmailAlertTargets_;
    bool internetOutageEmailAlertSwitchState_ = false;
    pl::Array mobileAlertTargets_;
    bool mobileAlertSendState_ = false;
    // Before the monitors, which send through it.
    std::unique_ptr<MobileNotificationsViewController> mobileNotificationsVC_;
    OutageAlertSender& alertSender() { return options_.alertSender ? *options_.alertSender : *mobileNotificationsVC_; }
    std::unique_ptr<MonitorHost> monitorHost_;
    // Last, so the monitors go first: they hold on to nearly everything above.
    std::unique_ptr<URLMonitorList> urlMonitors_;
};

}  // namespace vantorel
