#include "base/LocalTime.h"
#include "connection/ConnectionStateMachine.h"

#include "base/MainThreadCheck.h"
#include "connection/EnglishDuration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantorel {

namespace {

constexpr double kTestingInterval = 1.0;
constexpr double kAnnouncementDelay = 1.0;

const char* const kStatusOnline = "Status Connection Online";
const char* const kStatusTesting = "Status Testing Connection";
const char* const kStatusOffline = "Status Connection Offline";
const char* const kStatusReady = "Status Ready To Test";
const char* const kGreen = "Green-Pearl-32.png";
const char* const kCaution = "Caution-Pearl-32.png";
const char* const kRed = "Red-Pearl-32.png";

// "Sat, Dec 12, 2026": the e-mail's dates, in the calendar year (a week-based year would name
// the wrong year in the last days of December).
std::string emailDate(Date date)
{
    const std::tm local = localCalendarFields(date);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %s %d, %d", weekdayAbbreviation(local), monthAbbreviation(local),
                  local.tm_mday, local.tm_year + 1900);
    return text;
}

// "3:04PM" or "15:04PM": the e-mail's times, hour without padding, then the day period.
std::string emailTime(Date date, bool use12Hour)
{
    const std::tm local = localCalendarFields(date);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d%s", displayHour(local, use12Hour), local.tm_min, dayPeriod(local));
    return text;
}

}  // namespace

ConnectionStateMachine::ConnectionStateMachine(RunLoop& runLoop, ConnectionTesterControl& tester,
                                               ConnectionStateEnvironment& environment)
    : runLoop_(runLoop), tester_(tester), environment_(environment)
{
}

std::uint64_t ConnectionStateMachine::threshold() const
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(environment_.outageThreshold(), 0));
}

void ConnectionStateMachine::capCounters()
{
    urlFailureReports = std::min(urlFailureReports, kCounterCap);
    ipFailureReports = std::min(ipFailureReports, kCounterCap);
    ipSuccessReports = std::min(ipSuccessReports, kCounterCap);
}

void ConnectionStateMachine::setOutageStartDateWhenMissing()
{
    if (!networkOutageStartDate) networkOutageStartDate = runLoop_.now();
}

void ConnectionStateMachine::startFlickerWhenIdle()
{
    if (!environment_.statusLightIsFlickering()) environment_.startStatusLightFlicker();
}

void ConnectionStateMachine::logEvent(std::int64_t type,
                                      std::initializer_list<std::pair<const char*, pl::Value>> members)
{
    pl::Dict event;
    event["logEntryType"] = type;
    for (const auto& [key, value] : members) event[key] = value;
    environment_.logOutageEvent(std::move(event));
}

// ---- Reports --------------------------------------------------------------------------------

void ConnectionStateMachine::reportGoodURLResponse()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (networkTestingState > 0) goToState0_ConnectionUp();
}

void ConnectionStateMachine::reportURLRequestFailure()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    setOutageStartDateWhenMissing();
    if (const auto wake = environment_.lastWakeDate(); wake && runLoop_.now().timeIntervalSince(*wake) <= kIgnoreFailuresAfterWake)
        return;
    ++urlFailureReports;
    const std::uint64_t t = threshold();
    const std::int32_t state = networkTestingState;
    if (tester_.currentlyTesting()) {
        if (ipSuccessReports > 0) {
            goToState3_DNSOutage();
        } else if (urlFailureReports == 1 && (state == 0 || state == 5)) {
            goToState1_TestingConnection();
        } else if (!networkOutageDeclared && urlFailureReports > t && state == 1) {
            if (tester_.shouldPerformIP_AddressBasedPingTesting())
                goToState2_TestingDNS();
            else
                goToState4_ConnectionOutage();
        }
    } else {
        if (urlFailureReports == 1 && (state == 0 || state == 5)) {
            goToState1_TestingConnection();
        } else if (ipSuccessReports >= 3 && state != 3 && urlFailureReports >= t) {
            goToState3_DNSOutage();
        } else if (!networkOutageDeclared && urlFailureReports > t && state == 1) {
            goToState4_ConnectionOutage();
        }
    }
    startFlickerWhenIdle();
    capCounters();
}

void ConnectionStateMachine::reportGoodIPAddressResponse()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (tester_.currentlyTesting()) {
        if (networkTestingState != 2) {
            tester_.revokeIP_AddressBasedTesting();
        } else if (++ipSuccessReports == 2) {
            // Addresses answer: ask by name again to tell a DNS outage from a passing fault.
            tester_.revokeIP_AddressBasedTesting();
            tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
        }
    } else {
        ++ipSuccessReports;
        if (urlFailureReports == 0 && networkTestingState != 0 && networkTestingState != 3) goToState6_GoodIP_Traffic();
        if (ipSuccessReports > threshold() && networkTestingState != 3 && urlFailureReports >= threshold())
            goToState3_DNSOutage();
    }
    ipFailureReports = 0;
    capCounters();
}

void ConnectionStateMachine::reportIPAddressRequestFailure()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    ++ipFailureReports;
    setOutageStartDateWhenMissing();
    const std::int32_t state = networkTestingState;
    if (tester_.currentlyTesting()) {
        if (state != 2) {
            tester_.revokeIP_AddressBasedTesting();
        } else {
            if (!networkOutageDeclared && ipFailureReports == threshold()) goToState4_ConnectionOutage();
            startFlickerWhenIdle();
        }
    } else {
        if (ipFailureReports == 1 && (state == 0 || state == 5 || state == 6)) {
            goToState1_TestingConnection();
        } else if (!networkOutageDeclared && ipFailureReports >= threshold() && state == 1) {
            goToState4_ConnectionOutage();
        }
    }
    capCounters();
}

void ConnectionStateMachine::reportStoppingURLTester(bool anyMonitorIsConnectionTesting)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (!tester_.currentlyTesting() && !anyMonitorIsConnectionTesting) setCompletePrompt();
}

// ---- States ---------------------------------------------------------------------------------

void ConnectionStateMachine::goToState0_ConnectionUp()
{
    const std::int32_t previous = networkTestingState;
    const Date now = runLoop_.now();
    const bool testing = tester_.currentlyTesting();
    environment_.showConnectionState({0, "Connection Online", kGreen, kStatusOnline, 0});

    if (previous == 3 || previous == 6) {
        if (testing) tester_.activityLogEntry("=== DNS ONLINE\n");
        logEvent(7, {{"connectionOnlineDate", now}});
    }
    if (previous == 5) {
        if (testing) tester_.activityLogEntry("=== INTERNET CONNECTION ONLINE\n");
        logEvent(1, {{"testingStartDate", now}});
        logEvent(2, {{"connectionOnlineDate", now}});
    }
    if (networkOutageDeclared) {
        if (testing) tester_.activityLogEntry("=== INTERNET CONNECTION ONLINE\n");
        endOutage("Network Up. Outage lasted ", 5, true);
    }

    tester_.revokeIP_AddressBasedTesting();
    networkOutageStartDate.reset();
    networkTestingState = 0;
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    environment_.markHistoryGraphForRedraw();
}

void ConnectionStateMachine::endOutage(const char* spokenPrefix, std::int64_t eventType, bool notify)
{
    const Date now = runLoop_.now();
    const Date start = networkOutageStartDate.value_or(now);
    const std::string duration = englishDurationString(now.timeIntervalSince(start));
    const std::uint64_t failures = ipFailureReports + urlFailureReports;
    char failuresText[96];
    std::snprintf(failuresText, sizeof failuresText, "\n%li tests failed during the outage.", static_cast<long>(failures));
    const std::string spoken = spokenPrefix + duration + failuresText;

    if (networkOutageStartDate) {
        logEvent(eventType, {{"outageStartDate", *networkOutageStartDate},
                             {"outageEndDate", now},
                             {"totalTestFailuresDuringOutage", static_cast<std::int64_t>(failures)}});
    }
    if (environment_.hasEmailAlertTargets()) environment_.sendNetworkRestoreEmails(restoreEmailDetails(start, now, failures));
    if (environment_.announceNetworkStatus() && !environment_.systemIsAsleep()) environment_.queueSpeechText(spoken);
    const std::int64_t policy = environment_.notificationPolicy();
    if (notify && (policy == 0 || policy == 2))
        environment_.postNotification("Connection Restored", "Server communication established.");
    networkOutageDeclared = false;
}

RestoreEmailDetails ConnectionStateMachine::restoreEmailDetails(Date start, Date end, std::uint64_t failures) const
{
    const bool use12Hour = environment_.use12HourTimeFormat();
    RestoreEmailDetails details;
    details.startDate = emailDate(start);
    details.startTime = emailTime(start, use12Hour);
    details.failures = static_cast<std::int32_t>(std::min<std::uint64_t>(failures, INT32_MAX));
    details.restoreDate = emailDate(end);
    details.restoreTime = emailTime(end, use12Hour);
    details.outageDuration = englishDurationString(end.timeIntervalSince(start));
    return details;
}

void ConnectionStateMachine::goToState1_TestingConnection()
{
    ConnectionStateDisplay display{1, std::nullopt, std::nullopt, std::nullopt, 1};
    if (networkTestingState == 5) logEvent(1, {{"connectionTestingStartedDate", runLoop_.now()}});
    if (ipFailureReports >= 3) {
        display.statusText = "Testing Connection";
        display.colorName = kStatusTesting;
    }
    environment_.showConnectionState(display);
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = 1;
}

void ConnectionStateMachine::goToState2_TestingDNS()
{
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== TESTING DOMAIN NAME SERVICE\n");
    tester_.invokeIP_AddressBasedTesting();
    environment_.showConnectionState({2, "Testing DNS", kCaution, kStatusTesting, 2});
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = 2;
}

void ConnectionStateMachine::goToState3_DNSOutage()
{
    environment_.tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== DOMAIN NAME SERVICE OUTAGE DECLARED\n");
    environment_.showConnectionState({3, "DNS Outage", kRed, kStatusOffline, 3});
    if (networkOutageStartDate)
        logEvent(6, {{"DNS_OutageStartDate", *networkOutageStartDate}});
    else
        logEvent(6, {});
    if (environment_.announceNetworkStatus() && !environment_.systemIsAsleep())
        announcementTimer_ = runLoop_.scheduleTimer(kAnnouncementDelay, false, [this] { environment_.announceDNSOutageVerbally(); });
    if (environment_.notificationPolicy() < 2)
        environment_.postNotification("DNS Outage", "Domain names are not resolving but IP traffic is still flowing.");
    networkOutageDeclared = true;
    tester_.revokeIP_AddressBasedTesting();
    ipSuccessReports = 0;
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = 3;
}

void ConnectionStateMachine::goToState4_ConnectionOutage()
{
    environment_.tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    environment_.showConnectionState({4, "Connection Down", kRed, kStatusOffline, 4});
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== INTERNET CONNECTION OUTAGE DECLARED\n");
    if (networkOutageStartDate)
        logEvent(4, {{"outageStartDate", *networkOutageStartDate}});
    else
        logEvent(4, {});
    if (environment_.announceNetworkStatus() && !environment_.systemIsAsleep())
        announcementTimer_ = runLoop_.scheduleTimer(kAnnouncementDelay, false, [this] { environment_.announceOutageVerbally(); });
    if (environment_.notificationPolicy() < 2) {
        char text[96];
        std::snprintf(text, sizeof text, "Attempts to reach %lu servers have failed.",
                      static_cast<unsigned long>(ipFailureReports + urlFailureReports));
        environment_.postNotification("Connection Outage Detected", text);
    }
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    ipSuccessReports = 0;
    networkOutageDeclared = true;
    tester_.revokeIP_AddressBasedTesting();
    networkTestingState = 4;
    environment_.markHistoryGraphForRedraw();
}

void ConnectionStateMachine::goToState6_GoodIP_Traffic()
{
    if (networkTestingState == 5) logEvent(8, {{"connectionOnlineDate", runLoop_.now()}});
    environment_.showConnectionState({6, "IP Traffic", kCaution, kStatusOnline, 1});
    if (networkOutageDeclared) endOutage("IP Traffic Detected.  The outage lasted ", 9, false);
    tester_.revokeIP_AddressBasedTesting();
    networkOutageStartDate.reset();
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    networkTestingState = 6;
}

void ConnectionStateMachine::setCompletePrompt()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    environment_.showConnectionState({5, std::string(), std::string(), kStatusReady, 5});
    logEvent(3, {{"testingStopDate", runLoop_.now()}});
    networkOutageDeclared = false;
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    networkTestingState = 5;
}

}  // namespace vantorel
