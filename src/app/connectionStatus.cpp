#include "app/connectionStatus.h"

#include <cassert>
#include "platform/Files.h"
#include <cstdio>

namespace vantorel {

namespace {

constexpr double kStartupDelay = 0.1;

// Without a synthesizer the texts go to the log, each finishing at once.
SpeechQueue::Synthesizer synthesizerOrLog(const SpeechQueue::Synthesizer& given, Logger& log)
{
    if (given.speak && given.isSpeaking) return given;
    return {[&log](const std::string& text) { log.info("speak: " + text); }, [] { return false; }};
}
constexpr double kGraphRefreshInterval = 1.0;
constexpr double kFirstAutoScrollDelay = 10.0;

// Percent-encodes a path for a "file://" URL, keeping the characters a path may show as they are.
std::string fileUrlForPath(const std::filesystem::path& path)
{
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

}  // namespace

// What the network history session asks of the controller.
class connectionStatus::HistorySessionHost final : public NetworkHistorySessionHost {
public:
    explicit HistorySessionHost(connectionStatus& controller) : c_(controller) {}
    TrafficMonitor& trafficMonitor() override { return *c_.traffic_; }
    std::int64_t maxNICsToSave() const override { return c_.maxNICsToSave; }
    std::int64_t maxHistoryGraphSamples() const override { return c_.maxHistoryGraphSamples; }
    std::int64_t hgSampleBufferIncrementSize() const override { return c_.hgSampleBufferIncrementSize; }
    pl::Array& networkOutageLogEvents() override { return c_.networkOutageLogEvents; }
    void generateOutageLog() override { c_.generateOutageLog(); }
    void showNetworkStatusPanel() override { c_.mainInterface_.showNetworkStatusPanel(); }
    void markHistoryGraphNeedsDisplay() override { c_.markHistoryGraphNeedsDisplay(); }
    void showNetworkHistoryStatus(std::string_view text) override { c_.mainInterface_.showStatusMessage(std::string(text)); }
    std::vector<std::string> autosavingURLMonitorSessionFileNames() const override
    {
        return c_.options_.urlMonitors ? c_.options_.urlMonitors->autosavingSessionFileNames() : std::vector<std::string>{};
    }
    void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData) override
    {
        if (c_.options_.urlMonitors) c_.options_.urlMonitors->loadMonitorFromSavedSessionURL(url, cancelAutoStart, includeData);
    }
    void showAutosaveState(bool on) override
    {
        if (c_.preferencesView_) c_.preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, on);
    }
    void showAutoloadPolicy(std::int64_t tag) override
    {
        if (c_.preferencesView_) c_.preferencesView_->selectPopupTag(PreferencesPopup::AutoloadPolicy, tag);
    }

private:
    connectionStatus& c_;
};

connectionStatus::connectionStatus(Platform& platform, MainInterface& mainInterface, Options options)
    : platform_(platform), mainInterface_(mainInterface), options_(std::move(options)), activityLog_(platform.runLoop),
      outageLog_([&platform] { return platform.runLoop.now(); }),
      speechQueue_(platform.runLoop, synthesizerOrLog(options_.synthesizer, platform.log)),
      flicker_(platform.runLoop, {[this](const std::string& image) { mainInterface_.showStatusImage(image); },
                                  [this] { return stateMachine_->networkOutageDeclared; },
                                  [this] { return stateMachine_->networkTestingState; }}),
      connectionTestCenter_(std::make_unique<connectionTester>(platform, activityLog_)),
      stateMachine_(std::make_unique<ConnectionStateMachine>(platform.runLoop, *connectionTestCenter_, *this)),
      traffic_(std::make_unique<TrafficMonitor>(
          platform, platform.interfaceCounters,
          TrafficSettings{testInterval, maxHistoryGraphSamples, hgSampleBufferIncrementSize, maxNICsToSave,
                          numberOfEmptySamplesUntilDeviceExpires, ipToDeviceNameDictionary,
                          userAssignedDevicePropertiesDict, statusMenuState},
          this))
{
    historySessionHost_ = std::make_unique<HistorySessionHost>(*this);
    historySession_ = std::make_unique<NetworkHistorySession>(
        platform, *historySessionHost_,
        NetworkHistorySessionVariables{NSH_AutoSaveState, NSH_AutoSaveFileName, networkStatusHistoryAutosaveFilenumber,
                                       autoloadPolicy});
    connectionTestCenter_->setConnectionStatusCenter(this);
    connectionTestCenter_->setHttpClient(options_.httpClient);
    if (options_.pingEngineFactory) connectionTestCenter_->setPingEngineFactory(options_.pingEngineFactory);
    outageLog_.setObserver([this](const OutageLogEntry* added) { mainInterface_.outageLogChanged(outageLog_, added); });
    platform_.powerEvents.setHandlers([this](Date when) { receiveSleepNote(when); },
                                      [this](Date when) { receiveWakeNote(when); });
}

connectionStatus::~connectionStatus()
{
    platform_.powerEvents.setHandlers({}, {});
}

void connectionStatus::applicationDidFinishLaunching()
{
    startupTimer_ = platform_.runLoop.scheduleTimer(kStartupDelay, false, [this] { startupTasks(); });
}

void connectionStatus::startupTasks()
{
    graphRefreshTimer_ = platform_.runLoop.scheduleTimer(kGraphRefreshInterval, true,
                                                         [this] { mainInterface_.markRealtimeGraphNeedsDisplay(); });

    // The rest runs as one block after the steps above, as queued main-thread work.
    platform_.runLoop.post([this] {
        testInterval = 2.0;
        readSettings();
        readAnnouncementSwitches();
        securityScopedBookMarksPresentOnSystem = false;
        readGraphAndStatusItemSettings();
        readHistoryBufferSettings();
        traffic_->buildNetworkInterfaceNameLookupList();
        if (launchCountAtStartup < 2) offerUserManual();
        mainInterface_.placeNetworkStatusPanel(platform_.preferences.string("NetworkStatusPanelLocation"));
        averageSampleFrequency = 60;
        peaksGraphYScaleZoomFactor = 1.5;
        traffic_->selectedRawArrayIndex = -1;
        startRealtimeScrollTimer();
        numberOfEmptySamplesUntilDeviceExpires = 1000;
        emailAlertTargets = platform_.preferences.array("internetOutageEmailAlertTargets").value_or(pl::Array{});
        maxNICsToSave = platform_.preferences.integer("maxNICsToSave").value_or(3);
        readDeviceNames();
        activate();
    });
}

void connectionStatus::readSettings()
{
    PreferencesStore& prefs = platform_.preferences;
    if (auto urls = prefs.array("recentMonitoringURLs")) recentMonitoringURLs = std::move(*urls);
    if (auto agent = prefs.string("User-agent")) customUserAgent_ = *agent;
    if (auto tag = prefs.integer("interfaceSampleIntervalTag")) setSampleIntervalFromTag(*tag);
    internetConnectionSystemNotificationPolicy =
        prefs.integer("internetConnectionSystemNotificationPolicy").value_or(0);
    URL_MonitoringSystemNotificationPolicy = prefs.integer("URL_MonitorSystemNotificationPolicy").value_or(0);
    routerDiscoveryInterval = 120.0;
    if (auto tag = prefs.integer("routerDiscoveryIntervalTag")) setRouterDiscoveryIntervalFromTag(*tag);
    URLfailureOutageThreshhold = prefs.integer("URLfailureOutageThreshhold").value_or(6);
    use12HourTimeFormat_ = prefs.boolean("use12HourTimeFormat").value_or(false);
    activityLog_.setUse12HourTimeFormat(use12HourTimeFormat_);
    outageLog_.setUse12HourTimeFormat(use12HourTimeFormat_);
}

void connectionStatus::readAnnouncementSwitches()
{
    PreferencesStore& prefs = platform_.preferences;
    announceNetworkStatus_ = prefs.boolean("announceNetworkStatus").value_or(true);
    pingSounds = prefs.boolean("pingSounds").value_or(false);
    webStatusSounds = prefs.boolean("webStatusSounds").value_or(true);
}

void connectionStatus::readGraphAndStatusItemSettings()
{
    PreferencesStore& prefs = platform_.preferences;
    graphIsLogType = prefs.boolean("NICgraphIsLogType").value_or(true);

    launchCountAtStartup = prefs.integer("totalAppLaunches").value_or(0);
    char launches[32];
    std::snprintf(launches, sizeof launches, "%li", static_cast<long>(launchCountAtStartup + 1));
    prefs.set("totalAppLaunches", std::string(launches));

    clippingSampleThreshhold = prefs.integer("clippingSampleThreshhold").value_or(4);
    outlierThreshhold = prefs.integer("outlierThreshhold").value_or(5);
    invertStatusItemTextColor = prefs.boolean("invertStatusItemTextColor").value_or(false);
    statusItemDrawingStyle = prefs.integer("statusItemDrawingStyle").value_or(0);
    statusMenuState = prefs.boolean("statusMenuState").value_or(true);
}

void connectionStatus::readHistoryBufferSettings()
{
    hgSampleBufferIncrementSize = 10000;
    maxHistoryGraphSamples = 3 * hgSampleBufferIncrementSize;
    if (auto tag = platform_.preferences.integer("maxHistoryGraphSamplesTag")) {
        historyLengthTag_ = *tag;
        set_maxHistoryGraphSamplesFromMenuTag(*tag);
    }
}

void connectionStatus::readDeviceNames()
{
    ipToDeviceNameDictionary.clear();
    userAssignedDevicePropertiesDict = platform_.preferences.dictionary("userAssignedDevicePropertiesDict").value_or(pl::Dict{});
    for (const auto& [key, properties] : userAssignedDevicePropertiesDict) {
        if (const pl::Value* name = properties.find("name")) ipToDeviceNameDictionary[key] = *name;
    }
}

void connectionStatus::offerUserManual()
{
    AlertRequest alert;
    alert.messageText = "Display User Manual?";
    alert.informativeText = "The User Manual can be found under the Help menu.";
    alert.buttons = {"Show", "Cancel"};
    alert.unattendedButton = 1;
    if (platform_.dialogs.runModalAlert(alert) == kAlertFirstButtonReturn) viewDocumentation();
}

void connectionStatus::startRealtimeScrollTimer()
{
    const auto stored = platform_.preferences.boolean("autoScrollRealtimeGraphs");
    const bool on = !stored.has_value() || *stored;
    if (on) {
        realtimeScrollTimer_ = platform_.runLoop.scheduleTimer(kFirstAutoScrollDelay, false,
                                                               [this] { autoScrollRealtimeGraphs(); });
        realTimeScrollMode = 2;
    }
    mainInterface_.showAutoScrollRealtimeGraphs(on);
}

void connectionStatus::activate()
{
    mainInterface_.enableFullInterface();
    mainInterface_.showNetworkStatusPanel();
    historySession_->loadLastNetworkHistorySessionOrStartFresh();
    initiateNetworkSampling();
    startupFinished_ = true;
}

void connectionStatus::applicationDidBecomeActive() { mainInterface_.showNetworkStatusPanel(); }

bool connectionStatus::applicationShouldTerminate()
{
    userEverChoseQuit = true;
    setCompletePrompt();
    if (NSH_AutoSaveState) autoSaveNetworkStatusHistory();
    if (options_.urlMonitors) options_.urlMonitors->tellMonitorSessionsToStopAndAutosave();
    statTimer_.reset();
    realtimeScrollTimer_.reset();
    graphRefreshTimer_.reset();
    return true;
}

void connectionStatus::initiateNetworkSampling()
{
    statTimer_ = platform_.runLoop.scheduleTimer(testInterval, false, [this] { getSamplesFromNetworkDevices(); });
}

void connectionStatus::getSamplesFromNetworkDevices()
{
    traffic_->getSamplesFromNetworkDevices();
    // Each round arms the next, so a changed interval takes effect from the next sample.
    initiateNetworkSampling();
}

void connectionStatus::autoScrollRealtimeGraphs()
{
    realtimeScrollTimer_.reset();
}

void connectionStatus::logOutageEvent(pl::Dict event)
{
    outageLog_.connectionOutageLogEntryForEvent(event);
    networkOutageLogEvents.emplace_back(std::move(event));
}

void connectionStatus::showConnectionState(const ConnectionStateDisplay& display)
{
    mainInterface_.showConnectionState(display);
}

void connectionStatus::postNotification(const std::string& title, const std::string& text)
{
    if (options_.notify)
        options_.notify(title, text);
    else
        platform_.log.info("notification: " + title + ": " + text);
}

void connectionStatus::sendNetworkRestoreEmails(const RestoreEmailDetails& details)
{
    RestoreEmailDetails withName = details;
    withName.computerName = platform_.systemInfo.computerName();
    if (options_.alertSender)
        options_.alertSender->sendNetworkRestoreEmailsTo(emailAlertTargets, withName);
    else
        platform_.log.info("no alert sender: restore e-mails for the outage of " + withName.outageDuration + " not sent");
}

void connectionStatus::exportNetworkOutageLog()
{
    FileRequest request;
    request.title = "Export Connection Outage Log";
    request.proposedPath = platform_.files.layout().documentsDirectory / "Connection Outage.log";
    request.extensions = {"log"};
    const auto path = platform_.dialogs.runSavePanel(request);
    if (!path) return;
    const auto bytes = OutageLog::utf16WithByteOrderMark(outageLog_.plainText());
    std::string error;
    // The design reports nothing here; a lost export is still worth a line in the system log.
    if (!Files::writeAtomically(*path, bytes, &error)) platform_.log.warning("outage log export failed: " + error);
}

void connectionStatus::toggleAnnounceNetworkStatus()
{
    announceNetworkStatus_ = !announceNetworkStatus_;
    platform_.preferences.set("announceNetworkStatus", announceNetworkStatus_ ? "1" : "0");
    if (announceNetworkStatus_ && !systemIsAsleep_) queueSpeechText("Connection outages will be announced.");
}

void connectionStatus::toggleWebStatusSounds()
{
    webStatusSounds = !webStatusSounds;
    platform_.preferences.set("webStatusSounds", webStatusSounds ? "1" : "0");
    if (webStatusSounds && !systemIsAsleep_) queueSpeechText("Web site outages will be announced.");
}

void connectionStatus::togglePingSounds()
{
    pingSounds = !pingSounds;
    platform_.preferences.set("pingSounds", pingSounds ? "1" : "0");
}

void connectionStatus::networkChanged()
{
    // Reachability never changes the connection state; it only has active URL Monitors test now.
    if (options_.urlMonitors && options_.urlMonitors->anyMonitorIsActive()) options_.urlMonitors->tellAllURLMonitorsToTest();
}

void connectionStatus::receiveSleepNote(Date when)
{
    sleepDate = when;
    systemIsAsleep_ = true;
}

void connectionStatus::receiveWakeNote(Date when)
{
    pl::Dict period;
    period["sleepDate"] = sleepDate.value_or(when);
    period["wakeDate"] = when;
    sleepWakeTimes.emplace_back(std::move(period));
    systemIsAsleep_ = false;
    lastWakeDate_ = when;
}

std::string connectionStatus::userManualUrl() const
{
    return fileUrlForPath(options_.resourceDirectory / "Help/page/vantorel_manual.html");
}

void connectionStatus::viewDocumentation()
{
    if (!platform_.desktop.openUrl(userManualUrl())) platform_.log.warning("could not open the user manual");
}

void connectionStatus::emailTechSupport()
{
    platform_.desktop.openUrl(std::string("mailto:") + kSupportAddress);
}

void connectionStatus::launchTutorialVideo() { platform_.desktop.openUrl(kTutorialVideoUrl); }

}  // namespace vantorel
