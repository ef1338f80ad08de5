// The tests of a running URL Monitor: sending them, the success and failure paths, outage
// detection with its attribution, the schedule that follows, and the reports to the controller.
#include <algorithm>
#include <cstdio>

#include "base/AlertDateText.h"
#include "connection/EnglishDuration.h"
#include "urlmonitor/URLMonitorSessionFile.h"
#include "urlmonitor/URLSampleDisplay.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

namespace {

// Retry delay after a primary failure while the primary is not yet flagged down. Once
// `primaryURLdown` is set, failures wait `retryInterval` instead.
constexpr double kUnflaggedPrimaryRetryDelay = 15.0;
// Delay used in place of the normal one while `pingCount`, after its increment, is still below
// `kBaselineTests`. This gives the first results of a run quick follow-ups.
constexpr double kBaselineDelay = 10.0;
constexpr std::int64_t kBaselineTests = 3;
// `pingCount` stops growing here, so it cannot overflow however long the monitor runs.
constexpr std::int64_t kPingCountCap = 4;
// Transfers shorter than this many seconds count toward the speed note.
constexpr double kEstimatedSpeedDataTime = 5.0;
// If the body took less than three times as long as the wait for the header, the sample is marked
// as an estimated speed. For example, 2 s of data after a 1 s header wait gives a ratio of 2, so
// it is marked.
constexpr double kEstimatedSpeedRatio = 3.0;
// The speed note is written on the first short transfer of every ten. The count runs 0..9 and
// wraps.
constexpr std::int64_t kSpeedNoteCycle = 10;
// 20 characters drawn from the 62-character alphabet below.
constexpr std::size_t kTokenLength = 20;
constexpr const char* kTokenAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

const char* const kSpeedNote =
    "Note: This URL's data downloads too quickly to measure speed accurately.  Use a URL that takes at least 5 "
    "seconds to download for an accurate speed measurement.  For more details, see the User Manual in the Help "
    "menu.\n";

// "%1.3f", the sample's rate form.
std::string rateText(double bytesPerSecond)
{
    char text[64];
    // `snprintf` bounds the text to the 64-byte buffer. A rate of 500000 gives "500000.000".
    std::snprintf(text, sizeof text, "%1.3f", bytesPerSecond);
    return text;
}

std::string headerDescription(const HttpHeaderFields& fields)
{
    // Each field goes on its own indented line, in the map's iteration order. An empty map leaves
    // just the heading.
    std::string text = "  HTTP Header Fields:";
    for (const auto& [name, value] : fields) text += "\n    " + name + " = " + value;
    return text;
}

// The text entered when it says anything (two characters or more), else the standard one.
std::string announcementOr(const std::string& entered, const char* standard)
{
    // A one-character or empty entry falls back to the standard text.
    return entered.size() >= 2 ? entered : standard;
}

}  // namespace

// --- Sending --------------------------------------------------------------------------------------

void urlTester::sendPrimaryURL() { send(false); }
// Both entry points funnel into `send`, which records which URL is under test before any callback
// can read it.
void urlTester::sendTestURL() { send(true); }

void urlTester::send(bool secondary)
{
    // Exactly one of the two flags is set per test. The failure and success paths branch on them,
    // and `reportResultToController` uses them to pick which URL's settings apply.
    testingPrimaryURL = !secondary;
    testingSecondaryURL = secondary;
    lastURLRequested = secondary ? config_.secondaryURL : config_.primaryURL;
    // A test still under way (the interval changed during a slow request) gives way to this one,
    // so the schedule always goes on.
    probe_->cancel();
    controls_.progressVisible = false;
    // A ping test has no timeout or progress. Only the HTTP path is given the per-URL timeout.
    if (config_.testProtocolIsPingNotHTTP)
        performPingTestWithURL(lastURLRequested);
    else
        startDownloadingURL(lastURLRequested, secondary ? secondaryTimeOut : primaryTimeOut);
}

std::string urlTester::uniqifyingToken()
{
    // Computed at compile time from the literal, so `pick` spans indices 0..61.
    static constexpr std::size_t alphabetSize = std::char_traits<char>::length(kTokenAlphabet);
    std::uniform_int_distribution<std::size_t> pick(0, alphabetSize - 1);
    std::string token(kTokenLength, ' ');
    for (char& c : token) c = kTokenAlphabet[pick(tokenRandom_)];
    return token;
}

void urlTester::startDownloadingURL(const std::string& url, double timeOut)
{
    // The connection state is sampled at send time. `failureCountsAgainstServer` later judges the
    // failure by the state as it was when the request left.
    internetConnectionDown = context_.host.internetConnectionIsDown();
    // The token goes on unchanged, even after a query: the server sees a URL no cache has seen.
    lastLiteralURLRequested = config_.uniqueURLs ? url + "?uniqifyingToken=" + uniqifyingToken() : url;
    // Clears the previous request's state. Without this, a failure before any response would
    // report the last request's status code and header time, because the samples only write
    // `HeaderStatusCode` when `dataStartDate` is set.
    dataStartDate.reset();
    lastHTTPStatusCode = 0;
    latestResponseHeaderFields.clear();
    // -1 means the size is not yet known. It stays so if no response arrives.
    expectedBytes = -1;
    lastProgressUpdate_.reset();

    URLProbeRequest request;
    request.url = lastLiteralURLRequested;
    request.timeOut = timeOut;
    request.userAgent = context_.host.customUserAgent().value_or("");
    URLProbeCallbacks callbacks;
    // The callbacks capture `this`, so the probe must not outlive the tester. `send` cancels any
    // running probe before starting another.
    callbacks.didRedirect = [this] { lastRedirectDate = context_.runLoop.now(); };
    callbacks.didReceiveResponse = [this](const URLProbeResponse& response) { connectionDidReceiveResponse(response); };
    callbacks.didReceiveData = [this](std::uint64_t bytes) { connectionDidReceiveData(bytes); };
    callbacks.finished = [this](const URLProbeOutcome& outcome) {
        if (outcome.success)
            httpSuccessTasks(outcome);
        else
            generalFailureTasks(outcome.failureText, false);
    };
    // Stamped just before `start`, so the measured header and total times include only the probe's
    // own work.
    lastURLRequestDate = context_.runLoop.now();
    probe_->start(request, std::move(callbacks));
}

void urlTester::performPingTestWithURL(const std::string& host)
{
    // Counts ping tests sent, whether they succeed or fail.
    ++totalPingTests;
    internetConnectionDown = context_.host.internetConnectionIsDown();
    URLProbeRequest request;
    request.url = host;
    request.ping = true;
    URLProbeCallbacks callbacks;
    callbacks.finished = [this](const URLProbeOutcome& outcome) {
        if (outcome.success)
            pingSuccessTasks(outcome);
        else
            generalFailureTasks(outcome.failureText, true);
    };
    lastURLRequestDate = context_.runLoop.now();
    probe_->start(request, std::move(callbacks));
}

void urlTester::connectionDidReceiveResponse(const URLProbeResponse& response)
{
    // Only the first response sets the header-end time. A later response after a redirect leaves
    // it, but still replaces the status, fields and size.
    if (!dataStartDate) dataStartDate = context_.runLoop.now();
    lastHTTPStatusCode = response.statusCode;
    latestResponseHeaderFields = response.headerFields;
    expectedBytes = response.expectedBytes;
    controls_.progressVisible = true;
    // A maximum of 0 stands for an unknown length, such as when the response gives no size.
    controls_.progressMaximum = expectedBytes > 0 ? static_cast<double>(expectedBytes) : 0.0;
    controls_.progressValue = 0;
    reportResultToController(true, false);
}

void urlTester::connectionDidReceiveData(std::uint64_t bytesSoFar)
{
    const Date now = context_.runLoop.now();
    // Progress is throttled to one update per `kProgressUpdateInterval`. The first data after
    // `startDownloadingURL` always passes, since that method clears `lastProgressUpdate_`.
    if (lastProgressUpdate_ && now.timeIntervalSince(*lastProgressUpdate_) < kProgressUpdateInterval) return;
    lastProgressUpdate_ = now;
    controls_.progressValue = static_cast<double>(bytesSoFar);
}

// Only a running monitor whose URL under test is on the Internet says anything about the
// connection. A numeric address says nothing while the connection tester speaks for itself.
void urlTester::reportResultToController(bool good, bool ping)
{
    // Cases: a primary on the open Internet with a host name reports URL good or failure. A
    // primary given as an IP reports nothing while the connection tester runs; otherwise a ping
    // reports as an IP address and HTTP as a URL. A private URL, or neither flag set, reports
    // nothing.
    if (!on) return;
    const bool onInternet = testingPrimaryURL ? config_.primaryURLisOnTheOpenInternet
                                              : testingSecondaryURL && config_.secondaryURLisOnTheOpenInternet;
    if (!onInternet) return;
    URLMonitorHost& host = context_.host;
    const bool numeric = testingPrimaryURL ? primaryAddressIs_IP : secondaryAddressIs_IP;
    if (!numeric) {
        good ? host.reportGoodURLResponse() : host.reportURLRequestFailure();
        return;
    }
    if (host.connectionTesterIsTesting()) return;
    if (good)
        ping ? host.reportGoodIPAddressResponse() : host.reportGoodURLResponse();
    else
        ping ? host.reportIPAddressRequestFailure() : host.reportURLRequestFailure();
}

// --- Failure ---------------------------------------------------------------------------------------

void urlTester::checkForPrivateNetworkFailure()
{
    // Counts primary and secondary failures alike. Only a success resets it.
    ++totalConsecutiveURLFailures;
    // Equality makes the alert fire once per run of failures, at the threshold, not on every later
    // one.
    if (totalConsecutiveURLFailures != URLfailureOutageThreshhold) return;
    // A failure here is blamed on the private network only when neither URL reaches the open
    // Internet.
    if (config_.primaryURLisOnTheOpenInternet || config_.secondaryURLisOnTheOpenInternet) return;
    urlOutageLogEntry(" Private Network Devices Not Responding", urlcolor::errorCondition);
    privateNetworkDown = true;
    context_.announcer.announce(AnnouncementSource::URLMonitor, "Private Network Devices Not Responding");
}

void urlTester::privateNetworkCheckAndNotify()
{
    // Speaks only after a private-network outage was declared, then clears the flag so the notice
    // is given once.
    if (!privateNetworkDown) return;
    privateNetworkDown = false;
    urlOutageLogEntry(" Private Network Activity Detected", urlcolor::primaryURL);
    context_.announcer.announce(AnnouncementSource::URLMonitor, "Private Network Activity Detected");
}

// A failure is the server's fault only when nothing else explains it: neither the connection nor
// the private network was down, or the one that was down does not lie on the way to both URLs.
bool urlTester::failureCountsAgainstServer() const
{
    // Truth table, in order: neither down counts against the server. Private network down counts
    // only if the secondary is on the open Internet, because it should still get through.
    // Connection down counts only if both URLs are private. Both down never counts.
    if (!internetConnectionDown && !privateNetworkDown) return true;
    if (!internetConnectionDown && privateNetworkDown) return config_.secondaryURLisOnTheOpenInternet;
    if (internetConnectionDown && !privateNetworkDown)
        return !config_.primaryURLisOnTheOpenInternet && !config_.secondaryURLisOnTheOpenInternet;
    return false;
}

void urlTester::declarePrimaryOutage(bool ping)
{
    // The user's outage text is used for the log, the spoken announcement and the notification
    // alike.
    const std::string text =
        announcementOr(config_.serverOutageAnnouncement, ping ? "Device not responding" : "Server not responding");
    urlOutageLogEntry(" " + text + ": " + config_.primaryURL, urlcolor::errorCondition);
    primaryURLdown = true;
    if (observers_) observers_->notify([this](URLMonitorObserver& observer) { observer.monitorOutageDeclared(*this); });
    context_.announcer.announce(AnnouncementSource::URLMonitor, text);

    // The outage start is the first failure of the run, not the moment the threshold was reached.
    // It falls back to now if no start was stamped.
    const Date failureStart = initialPrimaryURLFailureDate.value_or(context_.runLoop.now());
    const std::string failureTime = alertTimeText(failureStart, context_.host.use12HourTimeFormat());
    const std::string failureDate = alertDateText(failureStart);
    // Alerts go out only when sending is switched on and at least one target is set. The failure
    // count passed is the threshold count at that moment.
    if (config_.emailAlertSendState && !config_.emailAlertTargets.empty())
        context_.alerts.sendFailureEmailsTo(config_.emailAlertTargets, config_.primaryURL, failureDate, failureTime,
                                            consecutivePrimaryURLFailures);
    if (config_.mobileAlertSendState && !config_.mobileAlertTargetsWithSelections.empty())
        context_.alerts.sendMobileOutageAlertsTo(config_.mobileAlertTargetsWithSelections, config_.primaryURL,
                                                 failureDate, failureTime, consecutivePrimaryURLFailures,
                                                 config_.serverOutageAnnouncement);
    context_.announcer.notifyOutage(AnnouncementSource::URLMonitor, ping ? "Device Outage" : "Outage Report", text);
}

void urlTester::generalFailureTasks(const std::string& failureText, bool ping)
{
    // Runs before the sample is built, so a private-network outage is logged ahead of the failed
    // sample.
    checkForPrivateNetworkFailure();
    controls_.progressVisible = false;
    needsSave = true;
    reportResultToController(false, ping);
    const Date now = context_.runLoop.now();
    // Only the first failure of a run stamps the start. The success paths clear it.
    if (testingPrimaryURL && !initialPrimaryURLFailureDate) initialPrimaryURLFailureDate = now;

    pl::Dict sample;
    // Neither URL flag is set. A minimal sample is still appended so the failure is not lost from
    // the history.
    if (!testingPrimaryURL && !testingSecondaryURL) {
        context_.log.error(ping ? "Vantorel: Unplanned case in generalPingFailureTasks"
                                : "Vantorel: Unexpected case occured in generalPingFailureTasks");
        if (!ping) sample[samplekey::URL] = pl::Value(lastURLRequested);
    } else {
        if (testingPrimaryURL && failureCountsAgainstServer()) {
            // The count stops at `kMaxCountedFailures`. Once there, the threshold comparison is
            // never reached again, so no second outage is declared in the same run.
            if (consecutivePrimaryURLFailures < kMaxCountedFailures) {
                ++consecutivePrimaryURLFailures;
                // Equality: the outage is declared once per run of failures.
                if (consecutivePrimaryURLFailures == URLfailureOutageThreshhold) declarePrimaryOutage(ping);
            }
            sample[samplekey::networkUp] = pl::Value("1");
        } else if (testingPrimaryURL) {
            // A primary failure explained by the network is recorded with network down and does
            // not add to the outage count.
            sample[samplekey::networkUp] = pl::Value("0");
        } else {
            sample[samplekey::secondaryURLFailed] = pl::Value("1");
            // A secondary failure carries its own flag, and its network state is the connection
            // state alone.
            sample[samplekey::networkUp] = pl::Value(internetConnectionDown ? "0" : "1");
        }
        sample[samplekey::URL] = pl::Value(lastURLRequested);
        if (lastURLRequestDate)
            sample[samplekey::requestStartDate] = pl::Value(lastURLRequestDate->timeIntervalSinceReferenceDate());
        sample[samplekey::urlFailure] = pl::Value("YES");
        if (ping) {
            sample[samplekey::failureMessage] = pl::Value(failureText);
        } else {
            if (lastLiteralURLRequested != lastURLRequested)
                sample[samplekey::uniqueURL] = pl::Value(lastLiteralURLRequested);
            // The status code is written only if a response arrived before the failure.
            if (dataStartDate)
                sample[samplekey::HeaderStatusCode] = pl::Value(std::to_string(lastHTTPStatusCode));
            sample[samplekey::dataEndDate] = pl::Value(now.timeIntervalSinceReferenceDate());
            if (!failureText.empty()) sample[samplekey::error] = pl::Value(failureText);
        }
    }
    sample[samplekey::testProtocolType] = pl::Value(ping ? "ping" : "http");
    appendSample(std::move(sample));

    lastURLTestFailureDate = now;
    // After a failure, the next expected test is at the retry interval.
    nextTestInterval = retryInterval;
    // Drops any pending timer, so exactly one retest is scheduled below.
    postTimer_.reset();
    logNewestSample();
    // A monitor switched off still records the failure, but schedules nothing.
    if (!on) return;
    // Example: a primary failing before it is flagged down retries in 15 s. Once
    // `declarePrimaryOutage` has set `primaryURLdown`, it waits `retryInterval`. Secondary
    // failures also use `retryInterval`.
    double delay = testingPrimaryURL && !primaryURLdown ? kUnflaggedPrimaryRetryDelay : retryInterval;
    if (pingCount < kPingCountCap) ++pingCount;
    if (pingCount < kBaselineTests) delay = kBaselineDelay;
    // The selector flips on each failure, so failures alternate between a secondary test after
    // `testURLDelay` and a primary retry after `delay`.
    urlSelector = !urlSelector;
    if (urlSelector)
        scheduleRetest(testURLDelay, true);
    else
        scheduleRetest(delay, false);
}

// --- Success -------------------------------------------------------------------------------------

void urlTester::endPrimaryOutage(bool ping)
{
    const Date now = context_.runLoop.now();
    const std::string text =
        announcementOr(config_.serverRestoreAnnouncement, ping ? "Device Online" : "Server online");
    // The duration runs from the first failure of the run to now. For example, a first failure 303
    // s ago is passed to `englishDurationString` as 303 seconds.
    const Date failureStart = initialPrimaryURLFailureDate.value_or(now);
    const std::string duration = englishDurationString(now.timeIntervalSince(failureStart));
    urlOutageLogEntry((ping ? " Device outage lasted " : " Outage lasted ") + duration, urlcolor::errorCondition);
    urlOutageLogEntry(" " + text + ": " + config_.primaryURL, urlcolor::primaryURL);
    urlOutageLogEntry(" ", urlcolor::primaryURL);
    if (observers_) observers_->notify([this](URLMonitorObserver& observer) { observer.monitorOutageEnded(*this); });
    context_.announcer.announce(AnnouncementSource::URLMonitor, text);
    if (config_.emailAlertSendState && !config_.emailAlertTargets.empty()) {
        const bool twelveHour = context_.host.use12HourTimeFormat();
        // For HTTP, `dataEndDate` is set to now just before this call. For ping, it is the request
        // start plus the round trip.
        const Date restored = dataEndDate.value_or(now);
        context_.alerts.sendURLrestoreEmailURLsTo(config_.emailAlertTargets, config_.primaryURL,
                                                  alertDateText(failureStart), alertTimeText(failureStart, twelveHour),
                                                  consecutivePrimaryURLFailures, alertDateText(restored),
                                                  alertTimeText(restored, twelveHour), duration);
    }
    context_.announcer.notifyRestoration(AnnouncementSource::URLMonitor, "Device Online", text);
}

void urlTester::httpSuccessTasks(const URLProbeOutcome& outcome)
{
    // Any success ends a run of failures for the private-network check, whichever URL answered.
    totalConsecutiveURLFailures = 0;
    privateNetworkCheckAndNotify();
    controls_.progressVisible = false;
    needsSave = true;
    const Date now = context_.runLoop.now();
    dataEndDate = now;
    nextTestInterval = testInterval;
    // Called before the failure count and start date are cleared, because `endPrimaryOutage` reads
    // both for the restore e-mail and the duration.
    if (primaryURLdown && testingPrimaryURL) endPrimaryOutage(false);
    if (testingPrimaryURL) {
        consecutivePrimaryURLFailures = 0;
        initialPrimaryURLFailureDate.reset();
    }

    // Missing stamps fall back to now. With no response recorded, both the header time and the
    // data time come out as zero.
    const Date requestStart = lastURLRequestDate.value_or(now);
    const Date headerEnd = dataStartDate.value_or(now);
    // Example: sent at t=0, header at t=2, done at t=4. This gives a header time of 2 and a data
    // time of 2; 1,000,000 bytes then give 500000 B/s, and a ratio of 1 marks the sample as
    // estimated.
    const double headerTime = headerEnd.timeIntervalSince(requestStart);
    const double dataTime = now.timeIntervalSince(headerEnd);
    const std::uint64_t bytes = outcome.bodyBytes;
    // A body that came with its header has no measurable rate.
    const double rate = dataTime > 0 ? static_cast<double>(bytes) / dataTime : 0.0;
    // The peak rate tracks only the primary URL.
    if (testingPrimaryURL) peakRequestBytesPerSecond = std::max(peakRequestBytesPerSecond, rate);
    if (dataTime < kEstimatedSpeedDataTime) {
        // The note is written only when the count is at 0 and the primary is under test. A
        // secondary short transfer still advances the count, and so can move a 0 past the primary.
        if (estimatedSpeedWarningCount == 0 && testingPrimaryURL)
            activityLogEntry(kSpeedNote, urlcolor::estimatedSpeedCondition);
        estimatedSpeedWarningCount = (estimatedSpeedWarningCount + 1) % kSpeedNoteCycle;
    }

    pl::Dict sample;
    sample[samplekey::URL] = pl::Value(lastURLRequested);
    if (lastLiteralURLRequested != lastURLRequested) sample[samplekey::uniqueURL] = pl::Value(lastLiteralURLRequested);
    if (dataStartDate) sample[samplekey::HeaderStatusCode] = pl::Value(std::to_string(lastHTTPStatusCode));
    if (config_.displayHeaderInfo)
        sample[samplekey::headerDescription] = pl::Value(headerDescription(latestResponseHeaderFields));
    if (testingSecondaryURL) sample[samplekey::secondaryURLResponded] = pl::Value("1");
    sample[samplekey::requestStartDate] = pl::Value(requestStart.timeIntervalSinceReferenceDate());
    sample[samplekey::headerEndDate] = pl::Value(headerEnd.timeIntervalSinceReferenceDate());
    sample[samplekey::dataEndDate] = pl::Value(now.timeIntervalSinceReferenceDate());
    sample[samplekey::dataSize] = pl::Value(std::to_string(bytes));
    sample[samplekey::bytesPerSecond] = pl::Value(rateText(rate));
    // Measured over too short a time compared with the wait for the header to say much.
    if (headerTime > 0 && dataTime / headerTime < kEstimatedSpeedRatio)
        sample[samplekey::speedIsEstimated] = pl::Value("1");
    sample[samplekey::testProtocolType] = pl::Value("http");
    // The total time passed on runs from request to end of data, including the header wait.
    successTasks(std::move(sample), now.timeIntervalSince(requestStart));
}

void urlTester::pingSuccessTasks(const URLProbeOutcome& outcome)
{
    totalConsecutiveURLFailures = 0;
    privateNetworkCheckAndNotify();
    // HTTP reports success when the response arrives, so only the ping path reports here.
    reportResultToController(true, true);
    needsSave = true;
    const Date requestStart = lastURLRequestDate.value_or(context_.runLoop.now());
    // The end time is derived from the round trip, not from when the callback ran.
    dataEndDate = requestStart.addingTimeInterval(outcome.roundTrip);
    nextTestInterval = testInterval;
    if (primaryURLdown && testingPrimaryURL) endPrimaryOutage(true);
    if (testingPrimaryURL) {
        consecutivePrimaryURLFailures = 0;
        initialPrimaryURLFailureDate.reset();
    }

    pl::Dict sample;
    sample[samplekey::URL] = pl::Value(lastURLRequested);
    if (testingSecondaryURL) sample[samplekey::secondaryURLResponded] = pl::Value("1");
    sample[samplekey::requestStartDate] = pl::Value(requestStart.timeIntervalSinceReferenceDate());
    sample[samplekey::dataEndDate] = pl::Value(dataEndDate->timeIntervalSinceReferenceDate());
    sample[samplekey::testProtocolType] = pl::Value("ping");
    successTasks(std::move(sample), outcome.roundTrip);
}

// What both protocols do once the sample is built.
void urlTester::successTasks(pl::Dict sample, double totalTime)
{
    appendSample(std::move(sample));
    // The graph scale follows only the primary's response time.
    if (testingPrimaryURL && totalTime > longestResponseTime) longestResponseTime = totalTime;
    // The axis grows only when a response exceeds it, or when it was never set. For example, a
    // longest response of 2 s with zoom 1 gives 2.6 s. It never shrinks here.
    if (longestResponseTime > graphYTimeSeconds || graphYTimeSeconds == 0)
        graphYTimeSeconds = longestResponseTime * graphYScaleZoomFactor * 1.3;

    // Only a success ends a series: a failure at the end keeps testing until the server answers.
    if (context_.runLoop.now() > testEndDate && !goForever) endSeries();

    // Saved so the flag read at the end is the one for the test that just finished.
    const bool primaryTest = testingPrimaryURL;
    if (on) {
        postTimer_.reset();
        double delay = testInterval;
        // After a secondary success, the primary is retried sooner (15 s) only if the connection
        // or private network was down. Otherwise it waits `retryInterval`.
        if (!primaryTest) {
            nextTestInterval = retryInterval;
            delay = internetConnectionDown || privateNetworkDown ? kUnflaggedPrimaryRetryDelay : retryInterval;
        }
        if (pingCount < kPingCountCap) ++pingCount;
        if (pingCount < kBaselineTests) delay = kBaselineDelay;
        // A private primary alternates with its secondary; the connection tester, when testing,
        // checks the way out itself.
        urlSelector =
            context_.host.connectionTesterIsTesting() ? false : !config_.primaryURLisOnTheOpenInternet && !urlSelector;
        if (urlSelector)
            scheduleRetest(testURLDelay, true);
        else
            scheduleRetest(delay, false);
    }
    // Cleared after scheduling. A secondary success leaves a flagged primary outage in place.
    if (primaryTest) primaryURLdown = false;
    logNewestSample();
}

// --- Samples and the schedule ----------------------------------------------------------------------

void urlTester::appendSample(pl::Dict sample)
{
    // The result list is created on the first sample.
    if (!testResults) testResults.emplace();
    testResults->push_back(pl::Value(std::move(sample)));
    if (observers_) {
        // Observers get a reference to the stored copy, taken before trimming. They must not keep
        // it, because trimming can erase it.
        const pl::Dict& added = *testResults->back().asDict();
        observers_->notify([&](URLMonitorObserver& observer) { observer.monitorSampleAdded(*this, added); });
    }
    // The file menu items turn on when the list goes from empty to one sample.
    if (testResults->size() == 1) context_.host.enableFileMenuItemsForLoadedURLMonitors(true);
    trimTestResults();
}

void urlTester::trimTestResults()
{
    const std::int64_t capacity = context_.host.maxHistoryGraphSamples();
    // A negative capacity means no limit.
    if (!testResults || capacity < 0 || testResults->size() <= static_cast<std::size_t>(capacity)) return;
    // Over capacity, the oldest 5% of samples are dropped, rounded down. For example, 1001 samples
    // lose 50.
    const auto excess = static_cast<std::ptrdiff_t>(static_cast<double>(testResults->size()) * 0.05);
    testResults->erase(testResults->begin(), testResults->begin() + excess);
}

void urlTester::logNewestSample()
{
    if (!testResults || testResults->empty()) return;
    activityLogEntryWithAttributedString(generateDisplayAttriStringForSampleIndex(testResults->size() - 1));
}

URLMonitorStyledText urlTester::generateDisplayAttriStringForSampleIndex(std::size_t index) const
{
    if (!testResults) return {};
    // The free function does the formatting. This one adds the time format and the header option,
    // and returns empty text when there are no results.
    return vantorel::generateDisplayAttriStringForSampleIndex(
        *testResults, index, SampleDisplayOptions{context_.host.use12HourTimeFormat(), config_.displayHeaderInfo});
}

void urlTester::scheduleRetest(double delay, bool secondary)
{
    // Assigning replaces, and so drops, any timer still held in `postTimer_`. The timer re-enters
    // `send` with the chosen URL.
    postTimer_ = context_.runLoop.scheduleTimer(delay, false, [this, secondary] { send(secondary); });
}

}  // namespace vantorel
