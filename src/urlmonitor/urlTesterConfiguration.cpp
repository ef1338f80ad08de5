// The configuration side of a URL Monitor: fields, menus, the location question, the lock notice
// and applying saved configurations.
#include "urlmonitor/LastUsedSettings.h"
#include "urlmonitor/URLFields.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

}  // namespace

// While the lock makes the URL fields read-only, typing is ignored. Otherwise the text goes into
// the configuration exactly as typed; conditionURL_Fields tidies it later.
void urlTester::setURLFieldText(URLField field, const std::string& text)
{
    if (!controls_.urlFieldsEditable) return;
    (field == URLField::Primary ? config_.primaryURL : config_.secondaryURL) = text;
}

// A primary field always asks where the URL lives. A secondary field only asks when the primary is
// private. When the primary is on the Internet, the user just gets a reminder and the secondary is
// set to the Internet.
void urlTester::controlTextDidEndEditing(URLField field)
{
    if (field == URLField::Primary) {
        setPrimaryURLLocation(locationTag(askIfURLisOnTheInternet("Primary")));
    } else if (config_.primaryURLisOnTheOpenInternet) {
        askUserToVerifySecondaryURLisOnTheInternet();
    } else {
        setSecondaryURLLocation(locationTag(askIfURLisOnTheInternet("Secondary")));
    }
}

// True only when the first button is chosen. Any other answer counts as a private network,
// including whatever an unattended dialog returns.
bool urlTester::askIfURLisOnTheInternet(const std::string& which)
{
    AlertRequest alert;
    alert.messageText = "Specify " + which + " URL Location";
    alert.informativeText = "Is the " + which + " URL/Address on the Internet or part of a private network?";
    alert.buttons = {"On the Internet", "On a Private Network"};
    return context_.dialogs.runModalAlert(alert) == kAlertFirstButtonReturn;
}

// The reminder has a single OK button. Whatever happens, the secondary ends up on the Internet
// afterwards.
void urlTester::askUserToVerifySecondaryURLisOnTheInternet()
{
    AlertRequest alert;
    alert.messageText = "Verify URL Location";
    alert.informativeText =
        "Since the Primary URL is on the Internet, please double check to make sure the Secondary "
        "URL is on the Internet also.  (Not on a private network)";
    alert.buttons = {"OK"};
    context_.dialogs.runModalAlert(alert);
    setSecondaryURLLocation(locationTag(true));
}

// The one place that keeps the rule: a primary URL on the Internet has its secondary there too.
void urlTester::setPrimaryURLLocation(std::int64_t tag)
{
    config_.primaryURLisOnTheOpenInternet = locationTagIsInternet(tag);
    if (config_.primaryURLisOnTheOpenInternet) config_.secondaryURLisOnTheOpenInternet = true;
    // The secondary's private menu item is offered only while the primary is private, matching the
    // rule kept on the line above.
    controls_.secondaryPrivateItemVisible = !config_.primaryURLisOnTheOpenInternet;
}

void urlTester::setSecondaryURLLocation(std::int64_t tag)
{
    const bool internet = locationTagIsInternet(tag);
    // A private location for the secondary is refused silently while the primary is on the
    // Internet. This keeps the rule from setPrimaryURLLocation even when a saved configuration
    // asks otherwise.
    if (!internet && config_.primaryURLisOnTheOpenInternet) return;
    config_.secondaryURLisOnTheOpenInternet = internet;
}

void urlTester::setTestProtocolFromPopup(std::int64_t tag)
{
    // Any tag that is not ping selects HTTP.
    if (protocolTagIsPing(tag))
        setProtocolTypeToPing();
    else
        setProtocolTypeToHTTP();
}

void urlTester::setProtocolTypeToPing() { applyProtocolMode(true); }
void urlTester::setProtocolTypeToHTTP() { applyProtocolMode(false); }

// Only the visibility of the controls changes here; the configuration is left as it is.
void urlTester::showProtocolControls(bool ping)
{
    controls_.speedGraphItemsVisible = !ping;
    controls_.shortIntervalItemsVisible = ping;
    controls_.headerAndUniqueURLBoxesVisible = !ping;
}

void urlTester::applyProtocolMode(bool ping)
{
    // The protocol is frozen with the URLs once a series has started.
    if (sessionLocked && ping != config_.testProtocolIsPingNotHTTP) return;
    config_.testProtocolIsPingNotHTTP = ping;
    showProtocolControls(ping);
    // Every protocol change resets the graph type: ping gets linear response time and HTTP gets
    // logarithmic speed. setConfigWithDict relies on this reset and then restores a stored graph
    // type.
    setGraphTypeFromPopup(static_cast<std::int64_t>(ping ? GraphTypeTag::ResponseTimeLinear : GraphTypeTag::SpeedLog));
    // The URLs are conditioned again because conditionStringURL depends on the protocol.
    conditionURL_Fields();
}

void urlTester::setRequestInterval(std::int64_t tag)
{
    // The tag is kept for the saved configuration, and the seconds are derived from it for the
    // timers.
    config_.testIntervalTag = tag;
    testInterval = testIntervalForTag(tag);
    // A waiting retest moves to the new interval, and tests the primary URL whichever it was for.
    if (postTimer_ && postTimer_->isValid()) scheduleRetest(testInterval, false);
}

void urlTester::setRetryInterval(std::int64_t tag)
{
    config_.retryIntervalTag = tag;
    retryInterval = retryIntervalForTag(tag);
}

// The end date is measured from the moment of choosing. For example, a 3600-second duration picked
// when now is T ends at T plus 3600. goForever marks a duration that has no end.
void urlTester::setTestDuration(std::int64_t tag)
{
    config_.testDurationTag = tag;
    const TestDuration duration = testDurationForTag(tag);
    testDuration = duration.seconds;
    goForever = duration.goForever;
    testEndDate = context_.runLoop.now().addingTimeInterval(testDuration);
}

void urlTester::setPrimaryTimeOut(std::int64_t tag)
{
    config_.primaryTimeOutTag = tag;
    primaryTimeOut = timeOutForTag(tag);
}

void urlTester::setSecondaryTimeOut(std::int64_t tag)
{
    config_.secondaryTimeOutTag = tag;
    secondaryTimeOut = timeOutForTag(tag);
}

void urlTester::setGraphTypeFromPopup(std::int64_t tag)
{
    // The tag is stored for saving, and the two graph flags are derived from it.
    config_.graphTypeTag = tag;
    const GraphType type = graphTypeForTag(tag);
    graphTypeSpeedNotResponseTime = type.graphTypeSpeedNotResponseTime;
    graphIsLogType = type.graphIsLogType;
}

void urlTester::toggleAutosave(bool enabled)
{
    config_.autosaveOn = enabled;
    // The timer is dropped on every toggle. Turning autosave off stops the periodic saves, and
    // turning it on restarts the interval from now.
    autosaveTimer_.reset();
    // A running monitor saves at once and then every interval.
    if (enabled && on) {
        autoSaveSession();
        // autoSaveSession may already have started a timer while asking for the autosave folder,
        // so a second timer is started only when none exists.
        if (!autosaveTimer_) startAutosaveTimer();
    }
}
void urlTester::toggleUniqueURLs(bool enabled) { config_.uniqueURLs = enabled; }
void urlTester::toggleDisplayHeaderInfo(bool enabled) { config_.displayHeaderInfo = enabled; }

// Both fields are conditioned with the current protocol, so switching protocol rewrites them the
// same way.
void urlTester::conditionURL_Fields()
{
    config_.primaryURL = conditionStringURL(config_.primaryURL, config_.testProtocolIsPingNotHTTP);
    config_.secondaryURL = conditionStringURL(config_.secondaryURL, config_.testProtocolIsPingNotHTTP);
}

// The fields are conditioned before validation. An alert appears whenever the validation carries a
// message, whether or not the URLs are valid. An invalid result turns the start button off. Both
// IP-address flags are refreshed in every case.
bool urlTester::urlsAreValid()
{
    conditionURL_Fields();
    const URLValidation validation = validateURLs(config_.primaryURL, config_.secondaryURL);
    if (validation.alertMessage) {
        AlertRequest alert;
        alert.messageText = *validation.alertMessage;
        alert.informativeText = kURLValidationInformativeText;
        alert.buttons = {"OK"};
        context_.dialogs.runModalAlert(alert);
    }
    if (!validation.valid) controls_.startButtonOn = false;
    primaryAddressIs_IP = isNumericIPAddress(config_.primaryURL);
    secondaryAddressIs_IP = isNumericIPAddress(config_.secondaryURL);
    return validation.valid;
}

// The lock notice appears only once, on the first call before the session is locked. The
// configuration is recorded among the recent ones on every call, even when the session is already
// locked.
void urlTester::notifyURL_and_ProtocolControlsLocked()
{
    if (!sessionLocked) {
        AlertRequest alert;
        alert.messageText = "URL Fields & Protocol Type Menu Now Locked";
        alert.informativeText =
            "The URL fields are locked after a session is begun to ensure a consistent test "
            "baseline.  To use different URLs, open a new URL Monitor from the File menu.";
        alert.buttons = {"OK"};
        context_.dialogs.runModalAlert(alert);
        sessionLocked = true;
    }
    context_.recent.record(monitorConfigToDict());
}

// With dialogs allowed, the user is asked in two cases. If the dict offers two or more addresses,
// they are offered for use. Otherwise, if the monitor already holds two or more, the user is asked
// whether to clear them. In every other case the dict's list, even an empty one, replaces the
// monitor's silently.
void urlTester::takeEmailAlertTargets(const pl::Dict& dict, bool suppressUserDialogs)
{
    const std::vector<std::string> offered = emailAlertTargetsInDict(dict);
    bool take = true;
    if (!suppressUserDialogs && offered.size() >= 2) {
        AlertRequest alert;
        alert.messageText = "Would you like to use these saved email addreses for this session?";
        alert.informativeText = joined(offered, ", ");
        alert.buttons = {"OK", "No"};
        take = context_.dialogs.runModalAlert(alert) == kAlertFirstButtonReturn;
    } else if (!suppressUserDialogs && config_.emailAlertTargets.size() >= 2) {
        AlertRequest alert;
        alert.messageText = "Do you want to clear the entered email addresses?";
        alert.informativeText =
            "The config you are setting has no email addresses, but this URL Monitor already "
            "contains data in the Email Addresses field.";
        alert.buttons = {"Clear Email Addresses", "Keep Existing"};
        // With nobody to answer, the second button, Keep Existing, is taken.
        alert.unattendedButton = 1;
        take = context_.dialogs.runModalAlert(alert) == kAlertFirstButtonReturn;
    }
    if (!take) return;
    config_.emailAlertTargets = offered;
    // The send state is taken only together with the addresses, so a refusal keeps both as they
    // were.
    config_.emailAlertSendState = emailAlertSendStateInDict(dict);
}

// The email addresses are handled before anything else, so their dialogs see the monitor's old
// list.
void urlTester::setConfigWithDict(const pl::Dict& dict, bool suppressUserDialogs, bool setWindowPosition)
{
    takeEmailAlertTargets(dict, suppressUserDialogs);
    // The lock and the old configuration are captured before applyConfigDict overwrites the
    // fields.
    const bool lockedFieldsAndProtocol = sessionLocked;
    const URLMonitorConfig before = config_;
    applyConfigDict(dict, config_);
    if (lockedFieldsAndProtocol) {
        // A locked session keeps its URLs and protocol.
        config_.primaryURL = before.primaryURL;
        config_.secondaryURL = before.secondaryURL;
        config_.testProtocolIsPingNotHTTP = before.testProtocolIsPingNotHTTP;
    }
    // The stored graph tag is saved before applyProtocolMode resets it. For example, an HTTP
    // configuration with a linear response-time graph is first reset to logarithmic speed, then
    // restored on the next line.
    const std::int64_t graphTag = config_.graphTypeTag;
    // After the restore above, a locked session's protocol equals the configuration's.
    // applyProtocolMode therefore passes its lock check and only refreshes the controls.
    if (dict.contains(configkey::protocolType)) applyProtocolMode(config_.testProtocolIsPingNotHTTP);
    // The protocol picks its graph; a stored graph type overrides it.
    setGraphTypeFromPopup(dict.contains(configkey::graphType) ? graphTag : config_.graphTypeTag);
    // The locations are applied again, primary first, so a primary on the Internet forces the
    // secondary there too.
    if (dict.contains(configkey::primaryURLisOnTheOpenInternet))
        setPrimaryURLLocation(locationTag(config_.primaryURLisOnTheOpenInternet));
    if (dict.contains(configkey::secondaryURLisOnTheOpenInternet))
        setSecondaryURLLocation(locationTag(config_.secondaryURLisOnTheOpenInternet));
    // Each location menu shows only the item for the location in force, hiding the other.
    controls_.primaryInternetItemVisible = config_.primaryURLisOnTheOpenInternet;
    controls_.primaryPrivateItemVisible = !config_.primaryURLisOnTheOpenInternet;
    controls_.secondaryInternetItemVisible = config_.secondaryURLisOnTheOpenInternet;
    controls_.secondaryPrivateItemVisible = !config_.secondaryURLisOnTheOpenInternet;
    readIntervalsFromMenus();
    // The monitor now counts as configured, so loadLastUsedSettingsUnlessConfigured will do
    // nothing afterwards.
    controlValuesSetUp = true;
    // The window frame is taken only when the caller asks for it and the dict holds it as a
    // string.
    if (setWindowPosition && dict.contains(configkey::windowState)) {
        if (const std::string* frame = dict.at(configkey::windowState).asString())
            config_.windowFrame = windowFrameFromString(*frame);
    }
}

void urlTester::loadLastUsedSettingsUnlessConfigured()
{
    // A monitor already configured, by a dict or by an earlier call, keeps its settings.
    if (controlValuesSetUp) return;
    const LastUsedURLMonitorSettings lastUsed = context_.settings.lastUsedURLMonitorSettings();
    applyLastUsedSettings(lastUsed, config_);
    // The protocol controls and graph are refreshed only when the last-used settings include a
    // protocol type.
    if (lastUsed.protocolType) applyProtocolMode(config_.testProtocolIsPingNotHTTP);
    // The primary is set first, so the location rule decides what the secondary may be.
    setPrimaryURLLocation(locationTag(config_.primaryURLisOnTheOpenInternet));
    setSecondaryURLLocation(locationTag(config_.secondaryURLisOnTheOpenInternet));
    readIntervalsFromMenus();
}

void urlTester::loadPreviousConfig(std::size_t row)
{
    const pl::Array& recent = context_.recent.recentMonitoringURLs();
    // Rows past the end and entries that are not dicts are ignored.
    if (row >= recent.size()) return;
    if (const pl::Dict* dict = recent[row].asDict()) setConfigWithDict(*dict, false, false);
}

// --- Alert recipients ------------------------------------------------------------------------------

std::string urlTester::alertOwnerTitle() const
{
    // With no window title, the owner is named by its primary URL.
    return controls_.windowTitle.empty() ? config_.primaryURL : controls_.windowTitle;
}

void urlTester::alertRecipientsChanged()
{
    // Every recipient change marks the session unsaved. A running monitor also tries an autosave,
    // which does nothing while autosave is off.
    needsSave = true;
    if (on) autoSaveSession();
}

void urlTester::setMobileAlertTargets(pl::Array targets, bool sendState)
{
    config_.mobileAlertTargetsWithSelections = std::move(targets);
    config_.mobileAlertSendState = sendState;
    alertRecipientsChanged();
}

void urlTester::setEmailAlertTargets(std::vector<std::string> targets, bool sendState)
{
    config_.emailAlertTargets = std::move(targets);
    config_.emailAlertSendState = sendState;
    alertRecipientsChanged();
}

void urlTester::setMobileAlertSwitchState(bool state)
{
    config_.mobileAlertSendState = state;
    alertRecipientsChanged();
}

void urlTester::setEmailAlertSwitchState(bool state)
{
    config_.emailAlertSendState = state;
    alertRecipientsChanged();
}

}  // namespace vantorel
