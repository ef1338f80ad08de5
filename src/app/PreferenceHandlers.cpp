// The preferences window's handlers of the application controller.
#include <cstdio>

#include "app/PreferenceTables.h"
#include "app/connectionStatus.h"
#include "base/MainThreadCheck.h"

namespace vantorel {

namespace {
// The tags Restore Defaults selects in the outage, outlier and clipping pop-ups and stores.
constexpr std::int64_t kRestoredOutageThreshold = 4;
constexpr std::int64_t kRestoredOutlierThreshold = 6;
constexpr std::int64_t kRestoredClippingThreshold = 4;
// Restore Defaults' history length: 30 days. The sampling and discovery tags it restores are the
// settings' own defaults.
constexpr std::int64_t kRestoredHistoryLengthTag = 2;

// Spaces and tabs only: a user agent may legitimately hold other characters at its ends.
std::string trimSpacesAndTabs(const std::string& text)
{
    // "  Foo/1.0\t" becomes "Foo/1.0"; text of only spaces and tabs becomes empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
}  // namespace

void connectionStatus::showPrefsWindow()
{
    // Must run on the main thread, like every handler that touches the view.
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The test regime view is set up even when no preferences view exists.
    connectionTestCenter_->setupTestRegimeView();
    if (preferencesView_) {
        // The stored sampling interval is applied and pushed to the managers before the pop-up
        // shows it.
        const std::int64_t samplingTag = settings_.integer(Setting::interfaceSampleIntervalTag);
        setSampleIntervalFromTag(samplingTag);
        preferencesView_->selectPopupTag(PreferencesPopup::SamplingInterval, samplingTag);
        updateAllEntitiesWithSamplingInterval();
        preferencesView_->selectPopupTag(PreferencesPopup::RouterDiscoveryInterval,
                                         settings_.integer(Setting::routerDiscoveryIntervalTag));
        // The history length is selected only when a tag was stored; otherwise the pop-up keeps
        // its current selection.
        if (auto tag = settings_.storedInteger(Setting::maxHistoryGraphSamplesTag))
            preferencesView_->selectPopupTag(PreferencesPopup::HistoryLength, *tag);
        preferencesView_->selectPopupTag(PreferencesPopup::StatusItemStyle, statusItemDrawingStyle());
        // This stores the current style again and tells the status item the settings changed.
        handleStatusItemSizePopup(statusItemDrawingStyle());
        // The field is filled only when a custom agent is set; otherwise it keeps its text.
        if (auto agent = customUserAgent()) preferencesView_->setUserAgentText(*agent);
        preferencesView_->selectPopupTag(PreferencesPopup::InterfacesToSave, maxNICsToSave());
        preferencesView_->selectPopupTag(PreferencesPopup::OutageThreshold, URLfailureOutageThreshhold());
        preferencesView_->selectPopupTag(PreferencesPopup::ConnectionNotificationPolicy,
                                         internetConnectionSystemNotificationPolicy());
        preferencesView_->selectPopupTag(PreferencesPopup::URLMonitorNotificationPolicy,
                                         URL_MonitoringSystemNotificationPolicy());
        preferencesView_->selectPopupTag(PreferencesPopup::TimeFormat, use12HourTimeFormat() ? 1 : 0);
        preferencesView_->selectPopupTag(PreferencesPopup::AutoloadPolicy, historySession_->autoloadPolicy);
        preferencesView_->selectPopupTag(PreferencesPopup::ClippingThreshold, clippingSampleThreshhold());
        preferencesView_->selectPopupTag(PreferencesPopup::OutlierThreshold, outlierThreshhold());
        preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, historySession_->NSH_AutoSaveState);
        preferencesView_->setCheckbox(PreferencesCheckbox::InvertStatusItemText, invertStatusItemTextColor());
        // This runs last because it reads the history length tag back from the pop-up selected
        // above.
        updateSamplesFileSizeLabel();
    }
    mainInterface_.showPreferencesWindow();
}

void connectionStatus::setSampleIntervalFromTag(std::int64_t tag)
{
    // An unknown tag leaves the interval unchanged.
    if (auto interval = samplingIntervalForTag(tag)) traffic_->parameters.testInterval = *interval;
}

void connectionStatus::setRouterDiscoveryIntervalFromTag(std::int64_t tag)
{
    // An unknown tag keeps the previous interval, and UPnP is still given that interval.
    if (auto interval = routerDiscoveryIntervalForTag(tag)) routerDiscoveryInterval = *interval;
    upnpManager_->setRouterDiscoveryInterval(routerDiscoveryInterval);
}

void connectionStatus::set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag)
{
    // The capacity depends on the current test interval, so the sampling interval must be set
    // first. Buffers are cut to the new capacity and the draw buffer is rebuilt.
    traffic_->parameters.maxHistoryGraphSamples = historyCapacity(traffic_->parameters.testInterval, tag);
    traffic_->historyStorage().cutSampleBuffersToCapacity();
    traffic_->historyGraph().recalculateHistoryGraphDrawBuffer = true;
}

std::int64_t connectionStatus::selectedHistoryLengthTag()
{
    // Without a view, the tag last stored by handlemaxHistoryGraphSamplesPopup is used.
    return preferencesView_ ? preferencesView_->selectedPopupTag(PreferencesPopup::HistoryLength) : historyLengthTag_;
}

void connectionStatus::updateAllEntitiesWithSamplingInterval()
{
    // Interface sampling picks the interval up when its one-shot timer is re-armed after the next
    // sample.
    upnpManager_->setSampleInterval(traffic_->parameters.testInterval);
    snmpManager_->setSampleInterval(testInterval());
}

void connectionStatus::updateSamplesFileSizeLabel()
{
    const std::int64_t tag = selectedHistoryLengthTag();
    // A negative tag, no selection, skips the capacity update; the label is still refreshed.
    if (tag >= 0) set_maxHistoryGraphSamplesFromMenuTag(tag);
    if (preferencesView_)
        preferencesView_->setSampleFileSizeLabel(
            sampleFileSizeLabel(maxHistoryGraphSamples(), maxNICsToSave(), options_.numberLocale));
}

void connectionStatus::syncSamplingMonitorsToChangedPrefValues()
{
    // Only the outage threshold is pushed to the URL monitors.
    urlMonitors_->setURLfailureOutageThreshhold(URLfailureOutageThreshhold());
}

void connectionStatus::handleSamplingIntervalPopup(std::int64_t tag)
{
    // The interval is set before the label update, so the capacity is recomputed with the new
    // interval.
    setSampleIntervalFromTag(tag);
    updateAllEntitiesWithSamplingInterval();
    settings_.setInteger(Setting::interfaceSampleIntervalTag, tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleRouterDiscoveryPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::routerDiscoveryIntervalTag, tag);
    setRouterDiscoveryIntervalFromTag(tag);
    // SNMP gets the interval only after setRouterDiscoveryIntervalFromTag has settled it.
    snmpManager_->setRouterDiscoveryInterval(routerDiscoveryInterval);
}

void connectionStatus::handlemaxHistoryGraphSamplesPopup(std::int64_t tag)
{
    historyLengthTag_ = tag;
    set_maxHistoryGraphSamplesFromMenuTag(tag);
    settings_.setInteger(Setting::maxHistoryGraphSamplesTag, tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleNICsDevicesToSavePopup(std::int64_t tag)
{
    // The label shows the new interface count through updateSamplesFileSizeLabel.
    traffic_->parameters.maxNICsToSave = tag;
    settings_.setInteger(Setting::maxNICsToSave, tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleURLfailureOutageThreshholdPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::URLfailureOutageThreshhold, tag);
    syncSamplingMonitorsToChangedPrefValues();
}

void connectionStatus::handleInternetConnectionSystemNotificationPrefsPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::internetConnectionSystemNotificationPolicy, tag);
}

void connectionStatus::handleURL_MonitoringSystemNotificationPrefsPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::URL_MonitorSystemNotificationPolicy, tag);
}

void connectionStatus::handleTimeFormatPopup(std::int64_t tag)
{
    // Any nonzero tag means the 12-hour format.
    settings_.setBoolean(Setting::use12HourTimeFormat, tag != 0);
    applyTimeFormat();
}

void connectionStatus::handleAutoloadPolicyPopup(std::int64_t tag)
{
    // Takes effect at the next start-up.
    settings_.setInteger(Setting::autoloadPolicyPopupButtonTag, tag);
}

void connectionStatus::handleAutosaveCheckboxButton(bool on)
{
    // The state is set before autosaveStateChanged, and the setting stores the inverse: on stores
    // autosaveOff false.
    historySession_->NSH_AutoSaveState = on;
    settings_.setBoolean(Setting::autosaveOff, !on);
    historySession_->autosaveStateChanged(on);
}

void connectionStatus::handleStatusItemSizePopup(std::int64_t tag)
{
    settings_.setInteger(Setting::statusItemDrawingStyle, tag);
    statusItem_.statusItemSettingsChanged();
}

void connectionStatus::handleInvertStatusItemTextCheckbox(bool on)
{
    settings_.setBoolean(Setting::invertStatusItemTextColor, on);
    statusItem_.statusItemSettingsChanged();
}

void connectionStatus::handleClippingSampleThreshholdPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::clippingSampleThreshhold, tag);
}

void connectionStatus::handleOutlierThreshholdPopup(std::int64_t tag)
{
    settings_.setInteger(Setting::outlierThreshhold, tag);
}

void connectionStatus::saveCustomUserAgent(const std::string& fieldText)
{
    const std::string agent = trimSpacesAndTabs(fieldText);
    // An empty or blank field keeps the stored agent; only Restore Defaults removes it.
    if (agent.empty()) return;
    settings_.setString(Setting::userAgent, agent);
}

void connectionStatus::handleRestoreDefaultsButton()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The view is touched only when it exists; the handlers called after each select store the
    // settings either way.
    auto select = [this](PreferencesPopup popup, std::int64_t tag) {
        if (preferencesView_) preferencesView_->selectPopupTag(popup, tag);
    };

    connectionTestCenter_->ACTonOffSwitch(true);
    connectionTestCenter_->handleConnectionTestMethodPopup(0);
    connectionTestCenter_->handleConnectionTestIntervalPopup(3);

    select(PreferencesPopup::OutageThreshold, kRestoredOutageThreshold);
    handleURLfailureOutageThreshholdPopup(kRestoredOutageThreshold);

    if (preferencesView_) preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, true);
    // Even when autosave is already on, this starts a new autosave file number and a new timer.
    handleAutosaveCheckboxButton(true);

    select(PreferencesPopup::AutoloadPolicy, 1);
    // Policy 1 is the one where loadLastNetworkHistorySessionOrStartFresh asks the start-up
    // question.
    handleAutoloadPolicyPopup(1);

    select(PreferencesPopup::TimeFormat, 0);
    handleTimeFormatPopup(0);
    select(PreferencesPopup::ConnectionNotificationPolicy, 0);
    handleInternetConnectionSystemNotificationPrefsPopup(0);
    select(PreferencesPopup::URLMonitorNotificationPolicy, 0);
    handleURL_MonitoringSystemNotificationPrefsPopup(0);

    select(PreferencesPopup::OutlierThreshold, kRestoredOutlierThreshold);
    handleOutlierThreshholdPopup(kRestoredOutlierThreshold);
    select(PreferencesPopup::ClippingThreshold, kRestoredClippingThreshold);
    handleClippingSampleThreshholdPopup(kRestoredClippingThreshold);

    // Sampling is restored before the history length, so the 30-day capacity is computed with the
    // restored interval.
    const std::int64_t samplingTag = Settings::defaultInteger(Setting::interfaceSampleIntervalTag);
    setSampleIntervalFromTag(samplingTag);
    select(PreferencesPopup::SamplingInterval, samplingTag);
    updateAllEntitiesWithSamplingInterval();
    settings_.setInteger(Setting::interfaceSampleIntervalTag, samplingTag);

    select(PreferencesPopup::HistoryLength, kRestoredHistoryLengthTag);
    handlemaxHistoryGraphSamplesPopup(kRestoredHistoryLengthTag);

    const std::int64_t discoveryTag = Settings::defaultInteger(Setting::routerDiscoveryIntervalTag);
    setRouterDiscoveryIntervalFromTag(discoveryTag);
    select(PreferencesPopup::RouterDiscoveryInterval, discoveryTag);
    settings_.setInteger(Setting::routerDiscoveryIntervalTag, discoveryTag);
    // The SNMP scan rate pop-up is restored to tag 2, before the discovery interval is passed to
    // SNMP.
    snmpManager_->handleSNMPScanRatePopup(2);
    snmpManager_->setRouterDiscoveryInterval(routerDiscoveryInterval);

    select(PreferencesPopup::StatusItemStyle, 0);
    handleStatusItemSizePopup(0);

    if (preferencesView_) preferencesView_->setUserAgentText("");
    // The setting is removed rather than stored empty, because saveCustomUserAgent never stores
    // empty text.
    settings_.remove(Setting::userAgent);
}

// Both forward to the history session, which owns the numbering and the autosave.
void connectionStatus::incrementAutosaveFileNumber() { historySession_->incrementAutosaveFileNumber(); }

void connectionStatus::autoSaveNetworkStatusHistory() { historySession_->autoSaveNetworkStatusHistory(); }

}  // namespace vantorel
