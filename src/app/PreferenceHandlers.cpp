// The preferences window's handlers of the application controller.
#include "app/PreferenceTables.h"
#include "app/connectionStatus.h"

#include <cstdio>

namespace vantorel {

namespace {
constexpr std::int64_t kRestoredOutageThreshold = 4;
constexpr std::int64_t kRestoredOutlierThreshold = 6;
constexpr std::int64_t kRestoredClippingThreshold = 4;
constexpr std::int64_t kDefaultSamplingTag = 4;
constexpr std::int64_t kDefaultHistoryLengthTag = 2;
constexpr std::int64_t kDefaultRouterDiscoveryTag = 3;

// Spaces and tabs only: a user agent may legitimately hold other characters at its ends.
std::string trimSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
}  // namespace

void connectionStatus::showPrefsWindow()
{
    PreferencesStore& prefs = platform_.preferences;
    connectionTestCenter_->setupTestRegimeView();
    if (preferencesView_) {
        const std::int64_t samplingTag = prefs.integer("interfaceSampleIntervalTag").value_or(kDefaultSamplingTag);
        setSampleIntervalFromTag(samplingTag);
        preferencesView_->selectPopupTag(PreferencesPopup::SamplingInterval, samplingTag);
        updateAllEntitiesWithSamplingInterval();
        preferencesView_->selectPopupTag(PreferencesPopup::RouterDiscoveryInterval,
                                         prefs.integer("routerDiscoveryIntervalTag").value_or(kDefaultRouterDiscoveryTag));
        if (auto tag = prefs.integer("maxHistoryGraphSamplesTag"))
            preferencesView_->selectPopupTag(PreferencesPopup::HistoryLength, *tag);
        preferencesView_->selectPopupTag(PreferencesPopup::StatusItemStyle, statusItemDrawingStyle);
        handleStatusItemSizePopup(statusItemDrawingStyle);
        if (auto agent = prefs.string("User-agent")) {
            preferencesView_->setUserAgentText(*agent);
            customUserAgent_ = *agent;
        }
        preferencesView_->selectPopupTag(PreferencesPopup::InterfacesToSave, maxNICsToSave);
        preferencesView_->selectPopupTag(PreferencesPopup::OutageThreshold, URLfailureOutageThreshhold);
        preferencesView_->selectPopupTag(PreferencesPopup::ConnectionNotificationPolicy,
                                         internetConnectionSystemNotificationPolicy);
        preferencesView_->selectPopupTag(PreferencesPopup::URLMonitorNotificationPolicy,
                                         URL_MonitoringSystemNotificationPolicy);
        preferencesView_->selectPopupTag(PreferencesPopup::TimeFormat, use12HourTimeFormat_ ? 1 : 0);
        preferencesView_->selectPopupTag(PreferencesPopup::AutoloadPolicy, autoloadPolicy);
        preferencesView_->selectPopupTag(PreferencesPopup::ClippingThreshold, clippingSampleThreshhold);
        preferencesView_->selectPopupTag(PreferencesPopup::OutlierThreshold, outlierThreshhold);
        preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, NSH_AutoSaveState);
        preferencesView_->setCheckbox(PreferencesCheckbox::InvertStatusItemText, invertStatusItemTextColor);
        updateSamplesFileSizeLabel();
    }
    mainInterface_.showPreferencesWindow();
}

void connectionStatus::setSampleIntervalFromTag(std::int64_t tag)
{
    if (auto interval = samplingIntervalForTag(tag)) testInterval = *interval;
}

void connectionStatus::setRouterDiscoveryIntervalFromTag(std::int64_t tag)
{
    if (auto interval = routerDiscoveryIntervalForTag(tag)) routerDiscoveryInterval = *interval;
}

void connectionStatus::set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag)
{
    maxHistoryGraphSamples = historyCapacity(testInterval, tag);
    traffic_->cutSampleBuffersToCapacity();
    traffic_->recalculateHistoryGraphDrawBuffer = true;
}

std::int64_t connectionStatus::selectedHistoryLengthTag()
{
    return preferencesView_ ? preferencesView_->selectedPopupTag(PreferencesPopup::HistoryLength) : historyLengthTag_;
}

void connectionStatus::updateAllEntitiesWithSamplingInterval()
{
    // The router samplers take the interval here once they exist; interface sampling picks it up
    // when its one-shot timer is re-armed after the next sample.
}

void connectionStatus::updateSamplesFileSizeLabel()
{
    const std::int64_t tag = selectedHistoryLengthTag();
    if (tag >= 0) set_maxHistoryGraphSamplesFromMenuTag(tag);
    if (preferencesView_)
        preferencesView_->setSampleFileSizeLabel(
            sampleFileSizeLabel(maxHistoryGraphSamples, maxNICsToSave, options_.numberLocale));
}

void connectionStatus::syncSamplingMonitorsToChangedPrefValues()
{
    if (options_.urlMonitors) options_.urlMonitors->setURLfailureOutageThreshhold(URLfailureOutageThreshhold);
}

void connectionStatus::handleSamplingIntervalPopup(std::int64_t tag)
{
    setSampleIntervalFromTag(tag);
    updateAllEntitiesWithSamplingInterval();
    platform_.preferences.set("interfaceSampleIntervalTag", tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleRouterDiscoveryPopup(std::int64_t tag)
{
    platform_.preferences.set("routerDiscoveryIntervalTag", tag);
    setRouterDiscoveryIntervalFromTag(tag);
}

void connectionStatus::handlemaxHistoryGraphSamplesPopup(std::int64_t tag)
{
    historyLengthTag_ = tag;
    set_maxHistoryGraphSamplesFromMenuTag(tag);
    platform_.preferences.set("maxHistoryGraphSamplesTag", tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleNICsDevicesToSavePopup(std::int64_t tag)
{
    maxNICsToSave = tag;
    platform_.preferences.set("maxNICsToSave", tag);
    updateSamplesFileSizeLabel();
}

void connectionStatus::handleURLfailureOutageThreshholdPopup(std::int64_t tag)
{
    URLfailureOutageThreshhold = tag;
    syncSamplingMonitorsToChangedPrefValues();
    platform_.preferences.set("URLfailureOutageThreshhold", tag);
}

void connectionStatus::handleInternetConnectionSystemNotificationPrefsPopup(std::int64_t tag)
{
    internetConnectionSystemNotificationPolicy = tag;
    platform_.preferences.set("internetConnectionSystemNotificationPolicy", tag);
}

void connectionStatus::handleURL_MonitoringSystemNotificationPrefsPopup(std::int64_t tag)
{
    URL_MonitoringSystemNotificationPolicy = tag;
    platform_.preferences.set("URL_MonitorSystemNotificationPolicy", tag);
}

void connectionStatus::handleTimeFormatPopup(std::int64_t tag)
{
    use12HourTimeFormat_ = tag != 0;
    activityLog_.setUse12HourTimeFormat(use12HourTimeFormat_);
    outageLog_.setUse12HourTimeFormat(use12HourTimeFormat_);
    platform_.preferences.set("use12HourTimeFormat", use12HourTimeFormat_);
}

void connectionStatus::handleAutoloadPolicyPopup(std::int64_t tag)
{
    // Takes effect at the next start-up.
    platform_.preferences.set("autoloadPolicyPopupButtonTag", tag);
}

void connectionStatus::handleAutosaveCheckboxButton(bool on)
{
    NSH_AutoSaveState = on;
    platform_.preferences.set("autosaveOff", !on);
    historySession_->autosaveStateChanged(on);
}

void connectionStatus::handleStatusItemSizePopup(std::int64_t tag)
{
    statusItemDrawingStyle = tag;
    platform_.preferences.set("statusItemDrawingStyle", tag);
}

void connectionStatus::handleInvertStatusItemTextCheckbox(bool on)
{
    invertStatusItemTextColor = on;
    platform_.preferences.set("invertStatusItemTextColor", on);
}

void connectionStatus::handleClippingSampleThreshholdPopup(std::int64_t tag)
{
    clippingSampleThreshhold = tag;
    platform_.preferences.set("clippingSampleThreshhold", tag);
}

void connectionStatus::handleOutlierThreshholdPopup(std::int64_t tag)
{
    outlierThreshhold = tag;
    platform_.preferences.set("outlierThreshhold", tag);
}

void connectionStatus::saveCustomUserAgent(const std::string& fieldText)
{
    const std::string agent = trimSpacesAndTabs(fieldText);
    if (agent.empty()) return;
    customUserAgent_ = agent;
    platform_.preferences.set("User-agent", agent);
}

void connectionStatus::handleRestoreDefaultsButton()
{
    PreferencesStore& prefs = platform_.preferences;
    auto select = [this](PreferencesPopup popup, std::int64_t tag) {
        if (preferencesView_) preferencesView_->selectPopupTag(popup, tag);
    };

    connectionTestCenter_->ACTonOffSwitch(true);
    connectionTestCenter_->handleConnectionTestMethodPopup(0);
    connectionTestCenter_->handleConnectionTestIntervalPopup(3);

    select(PreferencesPopup::OutageThreshold, kRestoredOutageThreshold);
    handleURLfailureOutageThreshholdPopup(kRestoredOutageThreshold);

    if (preferencesView_) preferencesView_->setCheckbox(PreferencesCheckbox::Autosave, true);
    handleAutosaveCheckboxButton(true);

    select(PreferencesPopup::AutoloadPolicy, 1);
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

    testInterval = 2.0;
    setSampleIntervalFromTag(kDefaultSamplingTag);
    select(PreferencesPopup::SamplingInterval, kDefaultSamplingTag);
    updateAllEntitiesWithSamplingInterval();
    prefs.set("interfaceSampleIntervalTag", kDefaultSamplingTag);

    select(PreferencesPopup::HistoryLength, kDefaultHistoryLengthTag);
    handlemaxHistoryGraphSamplesPopup(kDefaultHistoryLengthTag);

    setRouterDiscoveryIntervalFromTag(kDefaultRouterDiscoveryTag);
    select(PreferencesPopup::RouterDiscoveryInterval, kDefaultRouterDiscoveryTag);
    prefs.set("routerDiscoveryIntervalTag", kDefaultRouterDiscoveryTag);

    select(PreferencesPopup::StatusItemStyle, 0);
    handleStatusItemSizePopup(0);

    if (preferencesView_) preferencesView_->setUserAgentText("");
    prefs.remove("User-agent");
    customUserAgent_.reset();
}

void connectionStatus::incrementAutosaveFileNumber() { historySession_->incrementAutosaveFileNumber(); }

void connectionStatus::autoSaveNetworkStatusHistory() { historySession_->autoSaveNetworkStatusHistory(); }

}  // namespace vantorel
