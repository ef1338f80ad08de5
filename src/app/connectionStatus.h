#pragma once

#include "app/MainInterface.h"
#include "app/NetworkHistorySession.h"
#include "app/PreferencesView.h"
#include "base/Date.h"
#include "app/SpeechQueue.h"
#include "app/URLMonitorDirectory.h"
#include "connection/ActivityLog.h"
#include "connection/ConnectionReports.h"
#include "connection/ConnectionStateMachine.h"
#include "connection/PingEngine.h"
#include "connection/OutageLog.h"
#include "connection/connectionTester.h"
#include "platform/Platform.h"
#include "plist/Value.h"
#include "traffic/TrafficMonitor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

// Sends the e-mails that tell alert recipients an outage has ended.
class OutageAlertSender {
public:
    virtual ~OutageAlertSender() = default;
    virtual void sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details) = 0;
};

// The application controller: owns the long-lived subsystems, runs start-up and quit, keeps the
// shared settings and the connection state. Every member function runs on the main thread.
class connectionStatus final : public ConnectionReports, public ConnectionStateEnvironment, public TrafficMonitorDelegate {
public:
    struct Options {
        // Folder holding "Help/page/vantorel_manual.html".
        std::filesystem::path resourceDirectory;
        // Digit grouping of the size label; the user's locale in the program.
        std::locale numberLocale = std::locale::classic();
        // The speech synthesizer and the desktop notifications; unset ones log what they would do.
        SpeechQueue::Synthesizer synthesizer;
        std::function<void(const std::string& title, const std::string& text)> notify;
        // Sends outage e-mails; none until alert recipients exist.
        OutageAlertSender* alertSender = nullptr;
        // What the connection tester probes with. Without them every probe fails at once and
        // nothing leaves the machine (the tests' configuration).
        HttpClient* httpClient = nullptr;
        PingEngineFactory pingEngineFactory;
        // The open URL Monitors; none until URL Monitor documents exist.
        URLMonitorDirectory* urlMonitors = nullptr;
    };

    connectionStatus(Platform& platform, MainInterface& mainInterface, Options options);
    ~connectionStatus() override;
    connectionStatus(const connectionStatus&) = delete;
    connectionStatus& operator=(const connectionStatus&) = delete;

    // The automatic connection tester and its activity log, created with the controller.
    connectionTester& connectionTestCenter() { return *connectionTestCenter_; }
    ActivityLog& activityLog() { return activityLog_; }

    // Interface sampling, the interface entries and their history.
    TrafficMonitor& traffic() { return *traffic_; }

    // TrafficMonitorDelegate.
    void markHistoryGraphNeedsDisplay() override { mainInterface_.markRealtimeGraphNeedsDisplay(); }
    void markRealtimeGraphNeedsDisplay() override { mainInterface_.markRealtimeGraphNeedsDisplay(); }
    std::int64_t selectedHistoryLengthTag() override;

    // Application events.
    void applicationDidFinishLaunching();  // schedules startupTasks 0.1 s later
    void startupTasks();
    void applicationDidBecomeActive();
    // Runs the quit steps; the answer is always "terminate now".
    bool applicationShouldTerminate();

    // Sampling and timers.
    void initiateNetworkSampling();
    void getSamplesFromNetworkDevices();
    void autoScrollRealtimeGraphs();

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

    // Preferences window: the view is attached once the window exists (never in headless runs).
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

    // The connection state machine and the outage log it writes.
    ConnectionStateMachine& stateMachine() { return *stateMachine_; }
    const ConnectionStateMachine& stateMachine() const { return *stateMachine_; }
    std::int32_t networkState() const { return stateMachine_->networkState(); }
    OutageLog& outageLog() { return outageLog_; }
    void setCompletePrompt() { stateMachine_->setCompletePrompt(); }
    void generateOutageLog() { outageLog_.generateOutageLog(networkOutageLogEvents); }
    // File menu: writes the outage log's text as UTF-16 with a byte-order mark where the user says.
    void exportNetworkOutageLog();
    // Options menu switches; turning speech on confirms it aloud unless the system sleeps.
    void toggleAnnounceNetworkStatus();
    void toggleWebStatusSounds();
    void togglePingSounds();
    // The speech synthesizer finished a text.
    void speechSynthesizerDidFinishSpeaking() { speechQueue_.speechSynthesizerDidFinishSpeaking(); }
    const SpeechQueue& speechQueue() const { return speechQueue_; }
    bool statusLightIsFlickering() const override { return flicker_.isRunning(); }
    // A URL Monitor still tests the connection.
    bool anyMonitorIsConnectionTesting() const
    {
        return options_.urlMonitors && options_.urlMonitors->anyMonitorIsConnectionTesting();
    }
    // Reachability changed: URL Monitors test at once when any is active.
    void networkChanged();

    // ConnectionReports: the tester's probe results.
    void reportGoodURLResponse() override { stateMachine_->reportGoodURLResponse(); }
    void reportURLRequestFailure() override { stateMachine_->reportURLRequestFailure(); }
    void reportGoodIPAddressResponse() override { stateMachine_->reportGoodIPAddressResponse(); }
    void reportIPAddressRequestFailure() override { stateMachine_->reportIPAddressRequestFailure(); }
    void reportStoppingURLTester() override { stateMachine_->reportStoppingURLTester(anyMonitorIsConnectionTesting()); }
    std::optional<std::string> customUserAgent() const override { return customUserAgent_; }

    // ConnectionStateEnvironment: what entering a connection state does outside the machine.
    std::int64_t outageThreshold() const override { return URLfailureOutageThreshhold; }
    bool announceNetworkStatus() const override { return announceNetworkStatus_; }
    std::int64_t notificationPolicy() const override { return internetConnectionSystemNotificationPolicy; }
    bool use12HourTimeFormat() const override { return use12HourTimeFormat_; }
    bool systemIsAsleep() const override { return systemIsAsleep_; }
    std::optional<Date> lastWakeDate() const override { return lastWakeDate_; }
    bool hasEmailAlertTargets() const override { return !emailAlertTargets.empty(); }
    void logOutageEvent(pl::Dict event) override;
    void showConnectionState(const ConnectionStateDisplay& display) override;
    void queueSpeechText(const std::string& text) override { speechQueue_.queueSpeechText(text); }
    void announceOutageVerbally() override { queueSpeechText("Connection Outage Detected"); }
    void announceDNSOutageVerbally() override { queueSpeechText("DNS outage detected, Direct IP traffic is still flowing."); }
    void postNotification(const std::string& title, const std::string& text) override;
    void startStatusLightFlicker() override { flicker_.start(); }
    void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() override
    {
        if (options_.urlMonitors) options_.urlMonitors->tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    }
    void sendNetworkRestoreEmails(const RestoreEmailDetails& details) override;
    void markHistoryGraphForRedraw() override { markHistoryGraphNeedsDisplay(); }

    static constexpr const char* kSupportAddress = "support@vantorel.example";
    static constexpr const char* kTutorialVideoUrl = "https://vantorel.example/videos/getting-started";

    // State other subsystems and the windows read. Plain fields, as the controller's variables;
    // the few that an interface above also answers carry a trailing underscore.
    std::int64_t URLfailureOutageThreshhold = 6;
    pl::Array networkOutageLogEvents;
    pl::Array emailAlertTargets;
    bool announceNetworkStatus_ = true, pingSounds = false, webStatusSounds = true;
    std::int64_t internetConnectionSystemNotificationPolicy = 0;
    std::int64_t URL_MonitoringSystemNotificationPolicy = 0;
    bool use12HourTimeFormat_ = false;
    std::optional<std::string> customUserAgent_;
    std::optional<Date> sleepDate, lastWakeDate_;
    pl::Array sleepWakeTimes;
    double testInterval = 2.0;
    double routerDiscoveryInterval = 120.0;
    std::int64_t realTimeScrollMode = 0;
    std::int64_t hgSampleBufferIncrementSize = 10000;
    std::int64_t maxHistoryGraphSamples = 30000;
    std::int64_t maxNICsToSave = 3;
    std::int64_t numberOfEmptySamplesUntilDeviceExpires = 1000;
    pl::Dict ipToDeviceNameDictionary;
    pl::Dict userAssignedDevicePropertiesDict;
    pl::Array recentMonitoringURLs;
    // Security-scoped bookmarks do not exist on this platform; the autosave folder is kept as a path.
    bool securityScopedBookMarksPresentOnSystem = false;
    bool userEverChoseQuit = false;
    bool graphIsLogType = true;
    std::int64_t clippingSampleThreshhold = 4;
    std::int64_t outlierThreshhold = 5;
    bool invertStatusItemTextColor = false;
    std::int64_t statusItemDrawingStyle = 0;
    bool statusMenuState = true;
    std::int64_t averageSampleFrequency = 60;
    double peaksGraphYScaleZoomFactor = 1.5;
    bool NSH_AutoSaveState = true;
    std::optional<std::string> NSH_AutoSaveFileName;
    std::int64_t networkStatusHistoryAutosaveFilenumber = 0;
    std::int64_t autoloadPolicy = 1;
    // Launch count as read at this start-up, before it was increased.
    std::int64_t launchCountAtStartup = 0;

    bool hasStatTimer() const { return statTimer_ && statTimer_->isValid(); }
    bool hasRealtimeScrollTimer() const { return realtimeScrollTimer_ && realtimeScrollTimer_->isValid(); }
    bool startupFinished() const { return startupFinished_; }
    bool hasAutoSaveTimer() const { return historySession_->hasAutoSaveTimer(); }
    // The network history session file: autosave, file names, loading at start-up.
    NetworkHistorySession& historySession() { return *historySession_; }

private:
    void readSettings();
    void readAnnouncementSwitches();
    void readGraphAndStatusItemSettings();
    void readHistoryBufferSettings();
    void readDeviceNames();
    void offerUserManual();
    void startRealtimeScrollTimer();
    void activate();

    Platform& platform_;
    MainInterface& mainInterface_;
    Options options_;
    ActivityLog activityLog_;
    OutageLog outageLog_;
    SpeechQueue speechQueue_;
    StatusLightFlicker flicker_;
    std::unique_ptr<connectionTester> connectionTestCenter_;
    std::unique_ptr<ConnectionStateMachine> stateMachine_;
    std::unique_ptr<TrafficMonitor> traffic_;
    bool systemIsAsleep_ = false;
    bool startupFinished_ = false;
    std::unique_ptr<Timer> startupTimer_;
    std::unique_ptr<Timer> graphRefreshTimer_;
    std::unique_ptr<Timer> statTimer_;
    std::unique_ptr<Timer> realtimeScrollTimer_;
    class HistorySessionHost;
    std::unique_ptr<HistorySessionHost> historySessionHost_;
    std::unique_ptr<NetworkHistorySession> historySession_;
    PreferencesView* preferencesView_ = nullptr;
    // The history-length tag in force (the pop-up's selection when there is a window).
    std::int64_t historyLengthTag_ = -1;
};

}  // namespace vantorel
