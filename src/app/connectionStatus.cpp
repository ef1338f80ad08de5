/*
 * Wires the application's parts together and drives start-up, the sampling loop and quitting. The
 * constructor builds the tester, state machine, traffic monitor, history session, UPnP and SNMP
 * managers and URL Monitor list, hands each nested host class a reference back to the controller,
 * and registers platform handlers, which the destructor clears. After launch, a 0.1 s timer runs
 * startupTasks. That reads the settings, shows the panel and ends in activate, which loads the
 * history and starts the self-rearming sample timer. Quitting saves the regime and the history,
 * stops the monitors and releases the timers.
 */
#include "app/connectionStatus.h"

#include <cstdio>

#include "base/MainThreadCheck.h"
#include "platform/Files.h"
#include "traffic/NetworkHistoryFile.h"
#include "upnp/UdpSsdpSocket.h"
#include "urlmonitor/DualURLMonitorProbe.h"

namespace vantorel {

namespace {

constexpr double kStartupDelay = 0.1;

// The realtime graph is only marked for redraw on this one-second period; auto-scrolling first
// fires ten seconds after start-up.
constexpr double kGraphRefreshInterval = 1.0;
constexpr double kFirstAutoScrollDelay = 10.0;

// Percent-encodes a path for a "file://" URL, keeping the characters a path may show as they are.
std::string fileUrlForPath(const std::filesystem::path& path)
{
    std::string url = "file://";
    // Each byte is judged on its own, so a multibyte UTF-8 character becomes several %XX escapes.
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            // %02X writes two uppercase hex digits; four bytes hold the '%', both digits and the
            // terminator. Example: a space becomes %20.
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
    // Dereferences traffic_ unchecked; the constructor creates it before this host.
    TrafficMonitor& trafficMonitor() override { return *c_.traffic_; }
    pl::Array& networkOutageLogEvents() override { return c_.networkOutageLogEvents; }
    void generateOutageLog() override { c_.generateOutageLog(); }
    void showNetworkStatusPanel() override { c_.mainInterface_.showNetworkStatusPanel(); }
    void markHistoryGraphNeedsDisplay() override { c_.markHistoryGraphNeedsDisplay(); }
    void showNetworkHistoryStatus(std::string_view text) override
    {
        c_.mainInterface_.showStatusMessage(std::string(text));
    }
    // The monitors name their files as URLs in the autosave folder; the history file keeps the
    // names, joined to that folder when it is written.
    std::vector<std::string> autosavingURLMonitorSessionFileNames() const override
    {
        std::vector<std::string> names;
        // URLs that pathForFileURLString cannot turn into a path are skipped, and of the others
        // only the file name is kept.
        for (const std::string& url : c_.urlMonitors_->autosavingSessionFileNames())
            if (const auto path = pathForFileURLString(url)) names.push_back(path->filename().string());
        return names;
    }
    void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData) override
    {
        c_.urlMonitors_->loadMonitorFromSavedSessionURL(url, cancelAutoStart, includeData);
    }
    void showAutosaveState(bool on) override
    {
        // Without a preferences view, the state is simply not shown.
        if (c_.preferencesView_) c_.preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, on);
    }
    void showAutoloadPolicy(std::int64_t tag) override
    {
        if (c_.preferencesView_) c_.preferencesView_->selectPopupTag(PreferencesPopup::AutoloadPolicy, tag);
    }

private:
    connectionStatus& c_;
};

// What the URL Monitors and their list ask of the controller.
class connectionStatus::MonitorHost final : public URLMonitorHost {
public:
    explicit MonitorHost(connectionStatus& controller) : c_(controller) {}
    std::int64_t URLfailureOutageThreshhold() const override { return c_.URLfailureOutageThreshhold(); }
    void reportStoppingURLTester() override { c_.reportStoppingURLTester(); }
    bool use12HourTimeFormat() const override { return c_.use12HourTimeFormat(); }

    // historySession_ is created in the constructor before the URL Monitor list, so it exists
    // whenever the monitors ask.
    bool hasAutosaveDirectory() const override { return c_.historySession_->autosaveDirectoryURL.has_value(); }
    void getAutosaveDirectory() override { c_.historySession_->getAutosaveDirectory(); }
    std::optional<std::string> autosaveDirectoryURL() const override
    {
        const auto& folder = c_.historySession_->autosaveDirectoryURL;
        if (!folder) return std::nullopt;
        std::string url = fileURLStringForPath(*folder);
        // The trailing slash marks the URL as a folder, so a file name appended to it lands inside
        // the folder.
        if (!url.ends_with('/')) url += '/';
        return url;
    }
    std::string getULMonitorAutosaveFilename() override { return c_.historySession_->getULMonitorAutosaveFilename(); }
    void activateSaveSessionMenuItem() override { c_.mainInterface_.activateSaveSessionMenuItem(); }
    void enableFileMenuItemsForLoadedURLMonitors(bool enable) override
    {
        c_.mainInterface_.enableFileMenuItemsForLoadedURLMonitors(enable);
    }

    bool internetConnectionIsDown() const override
    {
        const ConnectionState state = c_.networkState();
        // Only the two outage states count as down; the testing states do not.
        return state == ConnectionState::DNSOutage || state == ConnectionState::ConnectionOutage;
    }
    bool connectionTesterIsTesting() const override { return c_.connectionTestCenter_->currentlyTesting(); }
    void reportGoodURLResponse() override { c_.reportGoodURLResponse(); }
    void reportURLRequestFailure() override { c_.reportURLRequestFailure(); }
    void reportGoodIPAddressResponse() override { c_.reportGoodIPAddressResponse(); }
    void reportIPAddressRequestFailure() override { c_.reportIPAddressRequestFailure(); }
    std::optional<std::string> customUserAgent() const override { return c_.customUserAgent(); }
    std::int64_t maxHistoryGraphSamples() const override { return c_.maxHistoryGraphSamples(); }

    bool userEverChoseQuit() const override { return c_.userEverChoseQuit; }
    void terminateApplication() override { c_.mainInterface_.terminateApplication(); }
    URLMonitorLogListener* monitorLogListener() const override { return c_.urlMonitors_->logListener(); }

private:
    connectionStatus& c_;
};

// What the SNMP manager asks of the controller: the device names and properties of the traffic
// monitor.
class connectionStatus::SnmpHost final : public SnmpManagerHost {
public:
    explicit SnmpHost(connectionStatus& controller) : c_(controller) {}
    const pl::Dict& userAssignedDevicePropertiesDict() const override
    {
        return c_.traffic_->userAssignedDevicePropertiesDict;
    }
    // Sets only the name: the stored properties are left alone and nothing is written to settings.
    void setDeviceNameForKey(const std::string& key, const std::string& name) override
    {
        c_.traffic_->ipToDeviceNameDictionary[key] = name;
    }
    void forgetDeviceKey(const std::string& key) override
    {
        // The key leaves both dictionaries, and the shrunken properties are stored at once.
        c_.traffic_->ipToDeviceNameDictionary.erase(key);
        c_.traffic_->userAssignedDevicePropertiesDict.erase(key);
        c_.settings_.storeUserAssignedDeviceProperties(c_.traffic_->userAssignedDevicePropertiesDict);
    }
    void setDeviceProperties(const std::string& key, pl::Dict record) override
    {
        // insert_or_assign replaces any existing record for the key as a whole instead of merging
        // its fields.
        c_.traffic_->userAssignedDevicePropertiesDict.insert_or_assign(key, pl::Value(std::move(record)));
        c_.settings_.storeUserAssignedDeviceProperties(c_.traffic_->userAssignedDevicePropertiesDict);
    }
    void renameDeviceWithIP_Port(const std::string& key, const std::string& name) override
    {
        c_.traffic_->renameDeviceWithIP_Port(key, name);
    }

private:
    connectionStatus& c_;
};

// The flicker's lambdas read stateMachine_ only when its timer ticks, which happens after the
// constructor has created the state machine.
connectionStatus::connectionStatus(Platform& platform, Settings& settings, MainInterface& mainInterface,
                                   Options options)
    : platform_(platform), settings_(settings), mainInterface_(mainInterface), options_(std::move(options)),
      activityLog_(platform.runLoop), outageLog_([&platform] { return platform.runLoop.now(); }),
      announcer_(platform.runLoop, platform.speech, platform.notifier, settings),
      flicker_(platform.runLoop, {[this](const std::string& image) { mainInterface_.showStatusImage(image); },
                                  [this] { return stateMachine_->networkOutageDeclared; },
                                  [this] { return static_cast<int>(stateMachine_->networkTestingState); }}),
      statusItem_(settings, platform.appearance.colorScheme()),
      connectionTestCenter_(
          std::make_unique<connectionTester>(platform, settings, activityLog_, this, options_.pingEngineFactory)),
      stateMachine_(
          std::make_unique<ConnectionStateMachine>(platform.runLoop, *connectionTestCenter_, *this, *this, announcer_)),
      traffic_(std::make_unique<TrafficMonitor>(
          platform, platform.interfaceCounters,
          TrafficParameters{.maxNICsToSave = settings.integer(Setting::maxNICsToSave)}, this)),
      historySessionHost_(std::make_unique<HistorySessionHost>(*this)),
      historySession_(std::make_unique<NetworkHistorySession>(platform, settings, *historySessionHost_)),
      upnpHost_(std::make_unique<UPnPControllerHost>(*traffic_, settings)),
      upnpManager_(std::make_unique<KZ_UPnP_Manager>(UPnPManagerServices{
          platform.runLoop, platform.http, platform.dialogs, settings, settings, *upnpHost_,
          options_.upnpSocketFactory ? options_.upnpSocketFactory : UdpSsdpSocket::factory(platform.runLoop),
          kSupportAddress})),
      mobileNotificationsVC_(std::make_unique<MobileNotificationsViewController>(
          AlertServices{platform.runLoop, platform.http, platform.dialogs, platform.log, settings})),
      monitorHost_(std::make_unique<MonitorHost>(*this)),
      urlMonitors_(std::make_unique<URLMonitorList>(
          URLMonitorServices{platform.runLoop, platform.dialogs, platform.log, *monitorHost_, settings, announcer_,
                             alertSender()},
          options_.urlMonitorProbeFactory ? options_.urlMonitorProbeFactory : URLMonitorList::ProbeFactory([this] {
              // The list asks for a new DualURLMonitorProbe per monitor, sharing the platform's
              // HTTP, run loop and log, unless the options supply a factory.
              return std::make_unique<DualURLMonitorProbe>(platform_.http, platform_.runLoop,
                                                           options_.pingEngineFactory, platform_.log);
          })))
{
    // An empty resource directory leaves the built-in theme folder empty; user themes always come
    // from the application data directory.
    ZOColorTheme::Folders themeFolders{
        .builtIn = options_.resourceDirectory.empty() ? std::filesystem::path()
                                                      : options_.resourceDirectory / ZOColorTheme::kFolderName,
        .user = platform_.files.layout().applicationDataDirectory / ZOColorTheme::kFolderName};
    colorThemes_ =
        std::make_unique<ZOColorTheme>(std::move(themeFolders), settings_, platform_.appearance.colorScheme());
    colorThemeEditor_ =
        std::make_unique<ColorThemeEditor>(*colorThemes_, settings_, platform_.runLoop, platform_.dialogs, platform_.log);
    // One handler serves both the colour themes and the status item, so the status text colour
    // follows the desktop.
    platform_.appearance.setChangeHandler([this](ColorScheme scheme) {
        colorThemes_->desktopSchemeChanged(scheme);
        statusItem_.darkModeChanged(scheme);
    });
    // Every change to the outage log is passed to the interface together with the log itself.
    outageLog_.setObserver([this](const OutageLogEntry* added) { mainInterface_.outageLogChanged(outageLog_, added); });
    // The manager applies the stored device properties to the manual devices it loads now.
    traffic_->userAssignedDevicePropertiesDict = settings_.userAssignedDeviceProperties();
    // A factory from the options is used as given; otherwise a two-worker pool is created, kept in
    // snmpDecodePool_ and used by the requestor channels.
    SnmpChannelFactory channels = options_.snmpChannelFactory;
    if (!channels) {
        snmpDecodePool_ = std::make_unique<WorkerPool>(2);
        channels = requestorChannelFactory(SnmpRequestorContext{platform_.runLoop, *snmpDecodePool_});
    }
    snmpHost_ = std::make_unique<SnmpHost>(*this);
    snmpManager_ = std::make_unique<KZ_SNMP_Manager>(
        SnmpManagerServices{platform_.runLoop, platform_.dialogs, settings_, *snmpHost_, std::move(channels)});
    // Traffic sampling is given both managers as router samplers, so this waits until the SNMP
    // manager exists.
    traffic_->setRouterSamplers(upnpManager_.get(), snmpManager_.get());
    // The sleep and wake notices pass their dates on to receiveSleepNote and receiveWakeNote.
    platform_.powerEvents.setHandlers([this](Date when) { receiveSleepNote(when); },
                                      [this](Date when) { receiveWakeNote(when); });
    // Both reachability sources lead to networkChanged; the flags themselves are ignored.
    platform_.internetReachability.setChangeHandler([this](const ReachabilityFlags&) { networkChanged(); });
    platform_.wifiReachability.setChangeHandler([this](const ReachabilityFlags&) { networkChanged(); });
    // A click on one of our notifications brings the status panel forward, after the click's own
    // handling is done.
    platform_.notifier.setActivationHandler(
        [this] { platform_.runLoop.post([this] { applicationDidBecomeActive(); }); });
}

// Each handler registered in the constructor captures this, so all of them are cleared before the
// controller goes away.
connectionStatus::~connectionStatus()
{
    platform_.appearance.setChangeHandler({});
    platform_.notifier.setActivationHandler({});
    platform_.wifiReachability.setChangeHandler({});
    platform_.internetReachability.setChangeHandler({});
    platform_.powerEvents.setHandlers({}, {});
}

void connectionStatus::applicationDidFinishLaunching()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Start-up work runs on a short timer instead of inside the launch call.
    startupTimer_ = platform_.runLoop.scheduleTimer(kStartupDelay, false, [this] { startupTasks(); });
}

void connectionStatus::startupTasks()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    graphRefreshTimer_ = platform_.runLoop.scheduleTimer(kGraphRefreshInterval, true,
                                                         [this] { mainInterface_.markRealtimeGraphNeedsDisplay(); });

    // The rest runs as one block after the steps above, as queued main-thread work.
    platform_.runLoop.post([this] {
        // Set to 2 s before readSettings runs; the SNMP and UPnP managers below take whatever
        // testInterval holds by then.
        traffic_->parameters.testInterval = 2.0;
        readSettings();
        securityScopedBookMarksPresentOnSystem = false;
        // Reads the launch count that the manual offer below checks, and stores it raised by one.
        readGraphAndStatusItemSettings();
        readHistoryBufferSettings();
        traffic_->buildNetworkInterfaceNameLookupList();
        // The panel is on screen before any question, so a new user sees what is asking.
        mainInterface_.placeNetworkStatusPanel(settings_.string(Setting::NetworkStatusPanelLocation));
        mainInterface_.showNetworkStatusPanel();
        // Only launches whose count read 0 or 1 before incrementing are asked about the manual.
        if (launchCountAtStartup < 2) offerUserManual();
        if (settings_.boolean(Setting::SNMPstate)) snmpManager_->delayedAutoStart();
        averageSampleFrequency = 60;
        peaksGraphYScaleZoomFactor = 1.5;
        traffic_->historyGraph().selectedRawArrayIndex = -1;
        snmpManager_->setSampleInterval(traffic_->parameters.testInterval);
        snmpManager_->setRouterDiscoveryInterval(routerDiscoveryInterval);
        startRealtimeScrollTimer();
        traffic_->parameters.numberOfEmptySamplesUntilDeviceExpires = 1000;
        internetOutageEmailAlertTargets_ = settings_.array(Setting::internetOutageEmailAlertTargets);
        internetOutageEmailAlertSwitchState_ = settings_.boolean(Setting::internetOutageEmailAlertSwitchState);
        traffic_->parameters.maxNICsToSave = settings_.integer(Setting::maxNICsToSave);
        // Reloads the stored properties, replacing what the constructor put in the dictionary, and
        // rebuilds the names from them.
        readDeviceNames();
        upnpManager_->setSampleInterval(traffic_->parameters.testInterval);
        upnpManager_->setRouterDiscoveryInterval(routerDiscoveryInterval);
        if (settings_.UPnPscanState()) upnpManager_->delayedAutoStart();
        // activate runs last, so sampling starts with the interval and parameters set above.
        activate();
    });
}

void connectionStatus::readSettings()
{
    // A stored tag is applied only when present; otherwise the current interval stays.
    if (auto tag = settings_.storedInteger(Setting::interfaceSampleIntervalTag)) setSampleIntervalFromTag(*tag);
    // Discovery defaults to 120 s unless a stored tag changes it.
    routerDiscoveryInterval = 120.0;
    if (auto tag = settings_.storedInteger(Setting::routerDiscoveryIntervalTag))
        setRouterDiscoveryIntervalFromTag(*tag);
    applyTimeFormat();
}

void connectionStatus::applyTimeFormat()
{
    // Both logs get the same setting, so they format times alike.
    activityLog_.setUse12HourTimeFormat(use12HourTimeFormat());
    outageLog_.setUse12HourTimeFormat(use12HourTimeFormat());
}

void connectionStatus::readGraphAndStatusItemSettings()
{
    launchCountAtStartup = settings_.integer(Setting::totalAppLaunches);
    // launchCountAtStartup keeps the value from before this launch's increment.
    settings_.setInteger(Setting::totalAppLaunches, launchCountAtStartup + 1);
    statusItem_.readStatusMenuState();
    // The traffic monitor keeps its own copy of the shown state, so it is refreshed after each
    // read or toggle.
    traffic_->parameters.statusMenuState = statusItem_.statusMenuState();
}

void connectionStatus::toggleStatusMenu()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    statusItem_.toggleStatusMenu();
    traffic_->parameters.statusMenuState = statusItem_.statusMenuState();
}

void connectionStatus::readHistoryBufferSettings()
{
    traffic_->parameters.hgSampleBufferIncrementSize = 10000;
    // Buffers grow by 10,000 samples, and the default cap is three increments, 30,000, unless a
    // stored tag sets another.
    traffic_->parameters.maxHistoryGraphSamples = 3 * traffic_->parameters.hgSampleBufferIncrementSize;
    if (auto tag = settings_.storedInteger(Setting::maxHistoryGraphSamplesTag)) {
        historyLengthTag_ = *tag;
        set_maxHistoryGraphSamplesFromMenuTag(*tag);
    }
}

void connectionStatus::readDeviceNames()
{
    // Clearing first drops the names of devices that are no longer in the stored properties.
    traffic_->ipToDeviceNameDictionary.clear();
    traffic_->userAssignedDevicePropertiesDict = settings_.userAssignedDeviceProperties();
    for (const auto& [key, properties] : traffic_->userAssignedDevicePropertiesDict) {
        // Only records with a "name" entry produce a name, copied as stored.
        if (const pl::Value* name = properties.find("name")) traffic_->ipToDeviceNameDictionary[key] = *name;
    }
}

void connectionStatus::offerUserManual()
{
    AlertRequest alert;
    alert.messageText = "Display User Manual?";
    alert.informativeText = "The User Manual can be found under the Help menu.";
    alert.buttons = {"Show", "Cancel"};
    alert.unattendedButton = 1;
    // Only the first button, Show, opens the manual; any other answer does nothing.
    if (platform_.dialogs.runModalAlert(alert) == kAlertFirstButtonReturn) viewDocumentation();
}

void connectionStatus::startRealtimeScrollTimer()
{
    // The menu shows the stored state either way, but the first scroll step is armed only when it
    // is on.
    const bool on = settings_.boolean(Setting::autoScrollRealtimeGraphs);
    if (on) {
        realtimeScrollTimer_ =
            platform_.runLoop.scheduleTimer(kFirstAutoScrollDelay, false, [this] { autoScrollRealtimeGraphs(); });
        realtimeGraph.realTimeScrollMode = 2;
    }
    mainInterface_.showAutoScrollRealtimeGraphs(on);
}

void connectionStatus::activate()
{
    mainInterface_.enableFullInterface();
    mainInterface_.showNetworkStatusPanel();
    // The history is loaded before sampling starts.
    historySession_->loadLastNetworkHistorySessionOrStartFresh();
    initiateNetworkSampling();
    startupFinished_ = true;
    openSessionFilesOfTheCommandLine();
}

void connectionStatus::openSessionFilesOfTheCommandLine()
{
    for (const std::filesystem::path& file : options_.sessionFiles) {
        // The monitor count before loading tells whether this file added a monitor.
        const std::size_t before = urlMonitors_->monitors().size();
        std::error_code error;
        // A path that cannot be made absolute is passed on as given.
        std::filesystem::path path = std::filesystem::absolute(file, error);
        if (error) path = file;
        urlMonitors_->loadMonitorFromSavedSessionURL(fileURLStringForPath(path), true, true);
        // A file that could not be opened left no monitor behind (and a line in the system log).
        if (urlMonitors_->monitors().size() == before) continue;
        // The monitor just loaded is taken to be the last in the list.
        urlTester& monitor = *urlMonitors_->monitors().back();
        // An opened session is locked already, so this start shows no lock notice.
        if (options_.startSessionFiles && !monitor.on) monitor.startButtonPressed(true);
    }
}

void connectionStatus::applicationDidBecomeActive() { mainInterface_.showNetworkStatusPanel(); }

bool connectionStatus::applicationShouldTerminate()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Set first, so monitors asking userEverChoseQuit during the shutdown below see it.
    userEverChoseQuit = true;
    // Asked first, while every window is still there.
    colorThemeEditor_->applicationWillTerminate();
    setCompletePrompt();
    // A user regime's per-address counters are kept across runs, not only when rows change.
    connectionTester& tester = *connectionTestCenter_;
    if (!tester.currentRegimeIsDefault()) tester.saveTestRegime(tester.currentTestRegimeName());
    // The history file is written while the monitors still run, so it lists their session files
    // and the next launch reopens and restarts them.
    if (historySession_->NSH_AutoSaveState) autoSaveNetworkStatusHistory();
    urlMonitors_->tellMonitorSessionsToStopAndAutosave();
    upnpManager_->cleanUp();
    statTimer_.reset();
    realtimeScrollTimer_.reset();
    graphRefreshTimer_.reset();
    // Always returns true: quitting is never refused here.
    return true;
}

void connectionStatus::initiateNetworkSampling()
{
    // Reads testInterval each time it arms, so the value at that moment sets the next wait.
    statTimer_ = platform_.runLoop.scheduleTimer(traffic_->parameters.testInterval, false,
                                                 [this] { getSamplesFromNetworkDevices(); });
}

void connectionStatus::getSamplesFromNetworkDevices()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    traffic_->getSamplesFromNetworkDevices();
    // Each round arms the next, so a changed interval takes effect from the next sample.
    initiateNetworkSampling();
}

void connectionStatus::autoScrollRealtimeGraphs()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The step decides whether to redraw and how long to wait; the next one-shot is armed from its
    // delay.
    const AutoScrollStep step = autoScrollRealtimeGraphsStep(realtimeGraph, traffic_->realtimeDisplaySamplesDict.size());
    if (step.redraw) mainInterface_.markRealtimeGraphNeedsDisplay();
    realtimeScrollTimer_ = platform_.runLoop.scheduleTimer(step.delay, false, [this] { autoScrollRealtimeGraphs(); });
}

void connectionStatus::toggleAutoScrollRealtimeGraphs()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // A running timer counts as on; the stored setting and the menu are both set to the opposite
    // of that.
    const bool running = hasRealtimeScrollTimer();
    if (running) {
        realtimeScrollTimer_.reset();
    } else {
        realtimeGraph.realTimeScrollMode = 2;
        // Turning on resets the scroll target and runs a step at once instead of waiting the first
        // ten seconds.
        realtimeGraph.nextRealtimeGraphPercentScrollTarget = 1.0;
        autoScrollRealtimeGraphs();
    }
    settings_.setBoolean(Setting::autoScrollRealtimeGraphs, !running);
    mainInterface_.showAutoScrollRealtimeGraphs(!running);
}

void connectionStatus::logOutageEvent(pl::Dict event)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The event goes to the outage log and the observers before it is moved into
    // networkOutageLogEvents, because the move empties it.
    outageLog_.connectionOutageLogEntryForEvent(event);
    connectionObservers_.notify([&](ConnectionObserver& observer) { observer.outageEventLogged(event); });
    networkOutageLogEvents.emplace_back(std::move(event));
}

void connectionStatus::showConnectionState(const ConnectionStateDisplay& display)
{
    mainInterface_.showConnectionState(display);
    // The status item gets display.indicator, while the observers get display.state.
    statusItem_.drawStatusItemIndicatorForState(display.indicator);
    connectionObservers_.notify([&](ConnectionObserver& observer) { observer.connectionStateShown(display.state); });
}

void connectionStatus::sendNetworkRestoreEmails(const RestoreEmailDetails& details)
{
    RestoreEmailDetails withName = details;
    // The copy gets this computer's name; the caller's details stay unchanged.
    withName.computerName = platform_.systemInfo.computerName();
    alertSender().sendNetworkRestoreEmailsTo(internetOutageEmailAlertTargets_, withName);
}

std::vector<std::string> connectionStatus::emailAlertTargets() const
{
    std::vector<std::string> targets;
    // Entries in the stored array that are not strings are skipped.
    for (const pl::Value& target : internetOutageEmailAlertTargets_)
        if (const std::string* address = target.asString()) targets.push_back(*address);
    return targets;
}

void connectionStatus::setMobileAlertTargets(pl::Array targets, bool sendState)
{
    mobileAlertTargets_ = std::move(targets);
    mobileAlertSendState_ = sendState;
    // Saved through the history file only; unlike the email targets, nothing is written to
    // settings.
    autoSaveNetworkStatusHistory();
}

void connectionStatus::setEmailAlertTargets(std::vector<std::string> targets, bool sendState)
{
    internetOutageEmailAlertTargets_.clear();
    for (std::string& target : targets) internetOutageEmailAlertTargets_.emplace_back(std::move(target));
    internetOutageEmailAlertSwitchState_ = sendState;
    settings_.setArray(Setting::internetOutageEmailAlertTargets, internetOutageEmailAlertTargets_);
    settings_.setBoolean(Setting::internetOutageEmailAlertSwitchState, sendState);
    autoSaveNetworkStatusHistory();
}

void connectionStatus::setEmailAlertSwitchState(bool on)
{
    internetOutageEmailAlertSwitchState_ = on;
    // Unlike setEmailAlertTargets, this stores the switch but does not rewrite the history file.
    settings_.setBoolean(Setting::internetOutageEmailAlertSwitchState, on);
}

void connectionStatus::exportNetworkOutageLog()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    FileRequest request;
    request.title = "Export Connection Outage Log";
    request.proposedPath = platform_.files.layout().documentsDirectory / "Connection Outage.log";
    request.extensions = {"log"};
    const auto path = platform_.dialogs.runSavePanel(request);
    // A cancelled save panel writes nothing.
    if (!path) return;
    const auto bytes = OutageLog::utf16WithByteOrderMark(outageLog_.plainText());
    std::string error;
    // A lost export is worth a line in the system log, though no window reports it.
    if (!Files::writeAtomically(*path, bytes, &error)) platform_.log.warning("outage log export failed: " + error);
}

void connectionStatus::toggleAnnounceNetworkStatus()
{
    settings_.setBoolean(Setting::announceNetworkStatus, !announceNetworkStatus());
    announcer_.announce(AnnouncementSource::InternetConnection, "Connection outages will be announced.");
}

void connectionStatus::toggleWebStatusSounds()
{
    settings_.setBoolean(Setting::webStatusSounds, !webStatusSounds());
    announcer_.announce(AnnouncementSource::URLMonitor, "Web site outages will be announced.");
}

void connectionStatus::togglePingSounds() { settings_.setBoolean(Setting::pingSounds, !pingSounds()); }

void connectionStatus::networkChanged()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Reachability never changes the connection state; it only has active URL Monitors test now.
    if (urlMonitors_->anyMonitorIsActive()) urlMonitors_->tellAllURLMonitorsToTest();
}

void connectionStatus::receiveSleepNote(Date when)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    sleepDate = when;
    announcer_.setSystemIsAsleep(true);
}

void connectionStatus::receiveWakeNote(Date when)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    pl::Dict period;
    // Before any sleep notice, the wake date also stands in for the sleep date.
    period["sleepDate"] = sleepDate.value_or(when);
    period["wakeDate"] = when;
    sleepWakeTimes.emplace_back(std::move(period));
    announcer_.setSystemIsAsleep(false);
    lastWakeDate_ = when;
}

std::string connectionStatus::userManualUrl() const
{
    // The manual's path is percent-encoded, so a space in the resource directory becomes %20 in
    // the URL.
    return fileUrlForPath(options_.resourceDirectory / "Help/page/vantorel_manual.html");
}

void connectionStatus::viewDocumentation()
{
    // A failed open is only logged.
    if (!platform_.desktop.openUrl(userManualUrl())) platform_.log.warning("could not open the user manual");
}

void connectionStatus::emailTechSupport() { platform_.desktop.openUrl(std::string("mailto:") + kSupportAddress); }

void connectionStatus::launchTutorialVideo() { platform_.desktop.openUrl(kTutorialVideoUrl); }

}  // namespace vantorel
