// The test series of a URL Monitor: start, stop, the retest, countdown and autosave timers.
#include "urlmonitor/urlTester.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "base/LocalTime.h"
#include "urlmonitor/LastUsedSettings.h"

namespace vantorel {

// Requires a non-null probe. It reads the outage threshold from the host, then applies config_ to
// the protocol controls, the graph type and the intervals.
urlTester::urlTester(URLMonitorContext context, std::unique_ptr<URLMonitorProbe> probe)
    : context_(context), probe_(std::move(probe))
{
    assert(probe_);
    URLfailureOutageThreshhold = context_.host.URLfailureOutageThreshhold();
    showProtocolControls(config_.testProtocolIsPingNotHTTP);
    setGraphTypeFromPopup(config_.graphTypeTag);
    readIntervalsFromMenus();
}

// Cancels the probe before the tester goes away.
urlTester::~urlTester() { probe_->cancel(); }

std::optional<Date> urlTester::retestDate() const
{
    // A retest date exists only while a post timer is scheduled.
    if (!postTimer_) return std::nullopt;
    return postTimer_->fireDate();
}

// goForever is set to true before setTestDuration on every read of the menus.
void urlTester::readIntervalsFromMenus()
{
    setRetryInterval(config_.retryIntervalTag);
    goForever = true;
    setTestDuration(config_.testDurationTag);
    testInterval = testIntervalForTag(config_.testIntervalTag);
    setPrimaryTimeOut(config_.primaryTimeOutTag);
    setSecondaryTimeOut(config_.secondaryTimeOutTag);
}

// A press from the user passes false, so a start also announces that the URL and protocol controls
// are locked.
void urlTester::startButtonPressed(bool pressedOn)
{
    controls_.startButtonOn = pressedOn;
    toggleTestActivityState(false);
}

// Called by the monitor itself. Whether it actually autosaves depends on config_.autosaveOn,
// checked in stop().
void urlTester::stopAndAutosave()
{
    controls_.startButtonOn = false;
    toggleTestActivityState(true);
}

// Drops any pending delayed start and re-reads intervals and threshold. It then follows the start
// button's state.
void urlTester::toggleTestActivityState(bool fromMonitorItself)
{
    if (startTimer_) startTimer_->invalidate();
    startTimer_.reset();
    readIntervalsFromMenus();
    URLfailureOutageThreshhold = context_.host.URLfailureOutageThreshhold();
    if (controls_.startButtonOn)
        start(fromMonitorItself);
    else
        stop();
}

// on is raised before the URLs are checked and lowered again when they fail, so an invalid start
// leaves on false.
void urlTester::start(bool fromMonitorItself)
{
    on = true;
    pingCount = 0;
    if (!urlsAreValid()) {
        // Nothing runs, so the monitor does not count as testing.
        on = false;
        return;
    }
    // Asks the host for a directory only when autosaving is on and none is set yet.
    if (config_.autosaveOn && !context_.host.hasAutosaveDirectory()) context_.host.getAutosaveDirectory();

    // Clears any earlier request and retest, so that a previous series cannot fire into this one.
    probe_->cancel();
    postTimer_.reset();
    // Results survive across stops and starts; the list is created only on the first start.
    if (!testResults) {
        testResults.emplace();
        testResults->reserve(1000);
    }
    readIntervalsFromMenus();
    controls_.windowTitle = config_.primaryURL;

    countdownTimer_ = context_.runLoop.scheduleTimer(kCountdownInterval, true, [this] { updateCountdown(); });
    autosaveTimer_.reset();
    if (config_.autosaveOn) startAutosaveTimer();
    urlOutageLogEntry(" Device Outage Log Started", urlcolor::outageLogStarted);

    // The first request goes out before the controls are locked and the settings are stored.
    sendPrimaryURL();
    lockControls();
    if (!fromMonitorItself) notifyURL_and_ProtocolControlsLocked();
    context_.settings.storeLastUsedURLMonitorSettings(lastUsedSettingsOf(config_));
}

// Logs the stop before autosaving, so the saved session includes that entry.
void urlTester::stop()
{
    urlOutageLogEntry(" Outage Logging Stopped", urlcolor::outageLogStarted);
    if (config_.autosaveOn) {
        autosaveTimer_.reset();
        autoSaveSession();
    }
    on = false;
    probe_->cancel();
    postTimer_.reset();
    countdownTimer_.reset();
    controls_.progressVisible = false;
    controls_.countdownText = "Stopped";
    context_.host.reportStoppingURLTester();
}

// Unlike stop(), this only tears down timers and the probe. It does not log, autosave or report to
// the host.
void urlTester::windowWillClose()
{
    on = false;
    probe_->cancel();
    postTimer_.reset();
    countdownTimer_.reset();
    autosaveTimer_.reset();
    startTimer_.reset();
}

void urlTester::lockControls()
{
    controls_.urlFieldsEditable = false;
    controls_.pingItemVisible = config_.testProtocolIsPingNotHTTP;
    controls_.httpItemVisible = !config_.testProtocolIsPingNotHTTP;
    controls_.primaryInternetItemVisible = config_.primaryURLisOnTheOpenInternet;
    controls_.primaryPrivateItemVisible = !config_.primaryURLisOnTheOpenInternet;
    controls_.secondaryInternetItemVisible = config_.secondaryURLisOnTheOpenInternet;
    controls_.secondaryPrivateItemVisible = !config_.secondaryURLisOnTheOpenInternet;
}

// Leaves countdownTimer_ running. The next updateCountdown then finds no post timer with on false,
// and finishes the series: it autosaves, writes "Finished" and logs completion.
void urlTester::endSeries()
{
    on = false;
    postTimer_.reset();
    controls_.startButtonOn = false;
    urlOutageLogEntry(std::string(config_.testProtocolIsPingNotHTTP ? " Ping Test Series Completed for "
                                                                    : "HTTP Test Series Completed for ") +
                          config_.primaryURL,
                      urlcolor::outageLogStarted);
    context_.host.reportStoppingURLTester();
}

void urlTester::rescheduleNextHTTPNetworkTest()
{
    // Moves the pending retest to 3.5 s from now. It does nothing while stopped or when no retest
    // is scheduled.
    if (on && postTimer_) postTimer_->setFireDate(context_.runLoop.now().addingTimeInterval(3.5));
}

// For example, a fire date 12.6 s ahead shows "Test in: 13", since %1.0f rounds. Once the date has
// passed, it shows "Testing" until the timer is rescheduled.
void urlTester::updateCountdown()
{
    if (postTimer_) {
        const double secondsLeft = postTimer_->fireDate().timeIntervalSince(context_.runLoop.now());
        if (secondsLeft > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Test in: %1.0f", secondsLeft);
            controls_.countdownText = text;
        } else {
            controls_.countdownText = "Testing";
        }
        return;
    }
    // On but with no retest scheduled: a request is in progress, so the text is left as it is.
    if (on) return;
    // The series ended by itself.
    if (config_.autosaveOn) {
        autosaveTimer_.reset();
        autoSaveSession();
    }
    controls_.countdownText = "Finished";
    urlOutageLogEntry("\n" + dateStamp(context_.runLoop.now()) + ": Scheduled URL Tests Completed \n",
                      urlcolor::errorCondition);
    // Stopping the countdown makes the completion entry get logged only once.
    countdownTimer_.reset();
}

// Walks from the newest sample backwards, marking the unbroken run of failures whose value is
// exactly "YES" as network-down. It stops at the first success, non-dictionary or other failure
// value.
void urlTester::reEvaluateSamplesAfterACT_ConnectionOutageDeclaration()
{
    if (!testResults) return;
    for (auto it = testResults->rbegin(); it != testResults->rend(); ++it) {
        pl::Dict* sample = it->asDict();
        if (!sample) break;
        const pl::Value* failure = it->find("urlFailure");
        if (!failure || !failure->asString() || *failure->asString() != "YES") break;
        (*sample)["networkUp"] = pl::Value("0");
    }
}

bool urlTester::isConnectionTesting() const
{
    // True only while running, with the secondary URL on the open Internet and the primary not
    // given as an IP address.
    return on && config_.secondaryURLisOnTheOpenInternet && !primaryAddressIs_IP;
}

namespace {

// Characters as a reader counts them: UTF-8 continuation bytes do not start one.
std::size_t characterCount(const std::string& text)
{
    // Counts only bytes that begin a character, so "µs" counts as 2.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A line-ending entry counts one more for its newline.
std::size_t entryCharacters(const URLMonitorLogEntry& entry)
{
    return characterCount(entry.stamp) + characterCount(entry.text) + (entry.endsLine ? 1 : 0);
}

// Newest first; a log that grows past the cap keeps only its newest entry.
void insertLogEntry(std::vector<URLMonitorLogEntry>& log, std::size_t& characters, URLMonitorLogEntry entry)
{
    // The newest entry goes in front. When the total passes kMaxLogCharacters, everything older is
    // dropped and the count restarts from that single entry.
    characters += entryCharacters(entry);
    log.insert(log.begin(), std::move(entry));
    if (characters > urlTester::kMaxLogCharacters) {
        log.resize(1);
        characters = entryCharacters(log.front());
    }
}

}  // namespace

// The stored entry carries a date stamp, but the listener receives only the bare text.
void urlTester::urlOutageLogEntry(const std::string& text, const std::string& colorName)
{
    const Date now = context_.runLoop.now();
    insertLogEntry(outageLog_, outageLogCharacters_,
                   URLMonitorLogEntry{now, text, colorName, dateStamp(now), true, {}});
    if (URLMonitorLogListener* listener = context_.host.monitorLogListener())
        listener->monitorOutageLogged(*this, text);
}

// Activity entries carry no stamp string.
void urlTester::activityLogEntry(const std::string& text, const std::string& colorName)
{
    insertLogEntry(activityLog_, activityLogCharacters_,
                   URLMonitorLogEntry{context_.runLoop.now(), text, colorName, {}, true, {}});
    if (URLMonitorLogListener* listener = context_.host.monitorLogListener())
        listener->monitorActivityLogged(*this, text);
}

// Rebuilds both totals from scratch, so the caps compare against what the logs actually hold.
void urlTester::recountLogCharacters()
{
    outageLogCharacters_ = 0;
    for (const URLMonitorLogEntry& entry : outageLog_) outageLogCharacters_ += entryCharacters(entry);
    activityLogCharacters_ = 0;
    for (const URLMonitorLogEntry& entry : activityLog_) activityLogCharacters_ += entryCharacters(entry);
}

// endsLine is false because the styled text carries its own newlines. The entry takes its colour
// from the first run.
void urlTester::activityLogEntryWithAttributedString(const URLMonitorStyledText& text)
{
    URLMonitorLogEntry entry{context_.runLoop.now(), {}, {}, {}, false, text};
    for (const URLMonitorTextRun& run : text) entry.text += run.text;
    if (!text.empty()) entry.colorName = text.front().colorName;
    // Copied before the entry is moved into the log, so the listener still gets the text.
    const std::string plain = entry.text;
    insertLogEntry(activityLog_, activityLogCharacters_, std::move(entry));
    if (URLMonitorLogListener* listener = context_.host.monitorLogListener())
        listener->monitorActivityLogged(*this, plain);
}

std::string urlTester::dateStamp(Date date) const { return logDateStamp(date, context_.host.use12HourTimeFormat()); }

}  // namespace vantorel
