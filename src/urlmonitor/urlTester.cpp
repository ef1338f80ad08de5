// The test series of a URL Monitor: start, stop, the retest, countdown and autosave timers.
#include "urlmonitor/urlTester.h"

#include <cassert>
#include <cstdio>

#include "base/LocalTime.h"
#include "urlmonitor/LastUsedSettings.h"

namespace vantorel {

urlTester::urlTester(URLMonitorContext context, std::unique_ptr<URLMonitorProbe> probe)
    : context_(context), probe_(std::move(probe))
{
    assert(probe_);
    URLfailureOutageThreshhold = context_.host.URLfailureOutageThreshhold();
    showProtocolControls(config_.testProtocolIsPingNotHTTP);
    setGraphTypeFromPopup(config_.graphTypeTag);
    readIntervalsFromMenus();
}

urlTester::~urlTester() { probe_->cancel(); }

std::optional<Date> urlTester::retestDate() const
{
    if (!postTimer_) return std::nullopt;
    return postTimer_->fireDate();
}

void urlTester::readIntervalsFromMenus()
{
    setRetryInterval(config_.retryIntervalTag);
    goForever = true;
    setTestDuration(config_.testDurationTag);
    testInterval = testIntervalForTag(config_.testIntervalTag);
    setPrimaryTimeOut(config_.primaryTimeOutTag);
    setSecondaryTimeOut(config_.secondaryTimeOutTag);
}

void urlTester::startButtonPressed(bool pressedOn)
{
    controls_.startButtonOn = pressedOn;
    toggleTestActivityState(false);
}

void urlTester::stopAndAutosave()
{
    controls_.startButtonOn = false;
    toggleTestActivityState(true);
}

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

void urlTester::start(bool fromMonitorItself)
{
    on = true;
    pingCount = 0;
    if (!urlsAreValid()) {
        // Nothing runs, so the monitor does not count as testing.
        on = false;
        return;
    }
    if (config_.autosaveOn && !context_.host.hasAutosaveDirectory()) context_.host.getAutosaveDirectory();

    probe_->cancel();
    postTimer_.reset();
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

    sendPrimaryURL();
    lockControls();
    if (!fromMonitorItself) notifyURL_and_ProtocolControlsLocked();
    context_.settings.storeLastUsedURLMonitorSettings(lastUsedSettingsOf(config_));
}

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
    controls_.countdownText = "Stopped";
    context_.host.reportStoppingURLTester();
}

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

void urlTester::sendPrimaryURL() { send(false); }
void urlTester::sendTestURL() { send(true); }

void urlTester::send(bool secondary)
{
    testingPrimaryURL = !secondary;
    testingSecondaryURL = secondary;
    lastURLRequested = secondary ? config_.secondaryURL : config_.primaryURL;
    // A test still under way (the interval changed during a slow request) gives way to this one,
    // so the schedule always goes on.
    probe_->cancel();
    URLProbeRequest request;
    request.url = lastURLRequested;
    request.ping = config_.testProtocolIsPingNotHTTP;
    request.timeOut = secondary ? secondaryTimeOut : primaryTimeOut;
    lastURLRequestDate = context_.runLoop.now();
    URLProbeCallbacks callbacks;
    callbacks.finished = [this](const URLProbeOutcome& outcome) { testFinished(outcome); };
    probe_->start(request, std::move(callbacks));
}

void urlTester::scheduleRetest(double delay, bool secondary)
{
    postTimer_ = context_.runLoop.scheduleTimer(delay, false, [this, secondary] { send(secondary); });
}

// Until outage detection exists: a success waits the test interval, a failure the retry
// interval, and a success after the end date ends the series.
void urlTester::testFinished(const URLProbeOutcome& outcome)
{
    if (!on) return;
    needsSave = true;
    nextTestInterval = outcome.success ? testInterval : retryInterval;
    postTimer_.reset();
    if (outcome.success && context_.runLoop.now() > testEndDate && !goForever) {
        endSeries();
        return;
    }
    if (pingCount < 4) ++pingCount;
    scheduleRetest(nextTestInterval, false);
}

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
    if (on && postTimer_) postTimer_->setFireDate(context_.runLoop.now().addingTimeInterval(3.5));
}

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
    if (on) return;
    // The series ended by itself.
    if (config_.autosaveOn) {
        autosaveTimer_.reset();
        autoSaveSession();
    }
    controls_.countdownText = "Finished";
    urlOutageLogEntry("\n" + dateStamp(context_.runLoop.now()) + ": Scheduled URL Tests Completed \n",
                      urlcolor::errorCondition);
    countdownTimer_.reset();
}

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
    return on && config_.secondaryURLisOnTheOpenInternet && !primaryAddressIs_IP;
}

void urlTester::urlOutageLogEntry(const std::string& text, const std::string& colorName)
{
    const Date now = context_.runLoop.now();
    outageLog_.insert(outageLog_.begin(), URLMonitorLogEntry{now, text, colorName, dateStamp(now), true, {}});
}

void urlTester::activityLogEntry(const std::string& text, const std::string& colorName)
{
    activityLog_.insert(activityLog_.begin(), URLMonitorLogEntry{context_.runLoop.now(), text, colorName, {}, true, {}});
}

std::string urlTester::dateStamp(Date date) const { return logDateStamp(date, context_.host.use12HourTimeFormat()); }

}  // namespace vantorel
