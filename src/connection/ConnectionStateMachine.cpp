/*
 * Turns probe reports into connection states and carries out what entering each state does. Each
 * report method updates the URL-failure, IP-failure and IP-success counters, then picks a
 * goToState method from the current state, those counters and whether the tester is running. The
 * goToState methods show the state, write outage records through logEvent, set the tester's
 * interval and IP-address-based testing, and reset counters. An outage is declared on entering
 * state 3 or 4 and ended by endOutage on entering state 0 or 6, or dropped by setCompletePrompt.
 */
#include "connection/ConnectionStateMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/AlertDateText.h"
#include "base/LocalTime.h"
#include "base/MainThreadCheck.h"
#include "connection/EnglishDuration.h"

namespace vantorel {

namespace {

// Seconds between tests while a state is being checked or an outage lasts; states 1 to 4 set it on
// entry.
constexpr double kTestingInterval = 1.0;
// Seconds between declaring an outage and speaking it, used by announceLater.
constexpr double kAnnouncementDelay = 1.0;

// Theme entries for the status text's colour.
const char* const kStatusOnline = "Status Connection Online";
const char* const kStatusTesting = "Status Testing Connection";
const char* const kStatusOffline = "Status Connection Offline";
const char* const kStatusReady = "Status Ready To Test";
// Status images: green for up, caution for testing DNS or IP traffic only, red for either outage.
const char* const kGreen = "Green-Pearl-32.png";
const char* const kCaution = "Caution-Pearl-32.png";
const char* const kRed = "Red-Pearl-32.png";

}  // namespace

ConnectionStateMachine::ConnectionStateMachine(RunLoop& runLoop, ConnectionTesterControl& tester,
                                               const ConnectionStateEnvironment& environment,
                                               ConnectionStateEffects& effects, Announcer& announcer)
    : runLoop_(runLoop), tester_(tester), environment_(environment), effects_(effects), announcer_(announcer)
{
}

std::uint64_t ConnectionStateMachine::threshold() const
{
    // A negative setting reads as 0. With 0, the first counted failure in state Testing already
    // exceeds it.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(environment_.outageThreshold(), 0));
}

void ConnectionStateMachine::capCounters()
{
    // Every report except a good URL response or a stop ends here, so no counter rises past
    // kCounterCap.
    urlFailureReports = std::min(urlFailureReports, kCounterCap);
    ipFailureReports = std::min(ipFailureReports, kCounterCap);
    ipSuccessReports = std::min(ipSuccessReports, kCounterCap);
}

void ConnectionStateMachine::setOutageStartDateWhenMissing()
{
    // The first failure fixes the outage's start, and later failures keep it. Only entering state
    // 0 or 6 clears it.
    if (!networkOutageStartDate) networkOutageStartDate = runLoop_.now();
}

void ConnectionStateMachine::startFlickerWhenIdle()
{
    // Checking first keeps a flicker that is already running from being restarted.
    if (!environment_.statusLightIsFlickering()) effects_.startStatusLightFlicker();
}

void ConnectionStateMachine::logEvent(OutageEventType type,
                                      std::initializer_list<std::pair<const char*, pl::Value>> members)
{
    pl::Dict event;
    // The type goes in first, so a member named "logEntryType" would replace it.
    event["logEntryType"] = static_cast<std::int64_t>(type);
    for (const auto& [key, value] : members) event[key] = value;
    effects_.logOutageEvent(std::move(event));
}

void ConnectionStateMachine::announceLater(std::string text)
{
    // The switch is read now: an outage declared while speech is on is announced a second later.
    if (!announcer_.speaksFor(AnnouncementSource::InternetConnection)) return;
    // The handle is kept in announcementTimer_, and a later declaration assigns its own handle
    // over it.
    announcementTimer_ =
        runLoop_.scheduleTimer(kAnnouncementDelay, false, [this, text = std::move(text)] { announcer_.speak(text); });
}

// ---- Reports --------------------------------------------------------------------------------

void ConnectionStateMachine::reportGoodURLResponse()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // In any other state, a good URL response ends testing or an outage by entering state 0. In Up
    // it changes nothing, and no counters are reset.
    if (networkTestingState != ConnectionState::Up) goToState0_ConnectionUp();
}

void ConnectionStateMachine::reportURLRequestFailure()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // The start date is set before the wake check, so a failure ignored after a wake still dates
    // the outage.
    setOutageStartDateWhenMissing();
    // Within 60 s of the last wake the failure is not counted and nothing else happens: no state
    // change, no flicker, no capping.
    if (const auto wake = environment_.lastWakeDate();
        wake && runLoop_.now().timeIntervalSince(*wake) <= kIgnoreFailuresAfterWake)
        return;
    ++urlFailureReports;
    const std::uint64_t t = threshold();
    const ConnectionState state = networkTestingState;
    if (tester_.currentlyTesting()) {
        // While the tester runs, ipSuccessReports only rises in state 2. Any success there means
        // addresses answer while names fail.
        if (ipSuccessReports > 0) {
            goToState3_DNSOutage();
        } else if (urlFailureReports == 1 && (state == ConnectionState::Up || state == ConnectionState::NotTesting)) {
            // The first failure after Up or NotTesting starts testing at the 1 s interval.
            goToState1_TestingConnection();
        } else if (!networkOutageDeclared && urlFailureReports > t && state == ConnectionState::Testing) {
            // With threshold 3, the fourth counted failure in Testing declares. Ping methods check
            // addresses in state 2 first instead of declaring a connection outage at once.
            if (tester_.shouldPerformIP_AddressBasedPingTesting())
                goToState2_TestingDNS();
            else
                goToState4_ConnectionOutage();
        }
    } else {
        // The tester is off here, so the reports come from URL Monitors.
        if (urlFailureReports == 1 && (state == ConnectionState::Up || state == ConnectionState::NotTesting)) {
            goToState1_TestingConnection();
        } else if (ipSuccessReports >= 3 && state != ConnectionState::DNSOutage && urlFailureReports >= t) {
            // Three IP successes and at least threshold URL failures make a DNS outage. Example:
            // threshold 2 with two failures gives state 3.
            goToState3_DNSOutage();
        } else if (!networkOutageDeclared && urlFailureReports > t && state == ConnectionState::Testing) {
            goToState4_ConnectionOutage();
        }
    }
    // Flicker starts on every counted failure, whatever state was chosen.
    startFlickerWhenIdle();
    capCounters();
}

void ConnectionStateMachine::reportGoodIPAddressResponse()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (tester_.currentlyTesting()) {
        if (networkTestingState != ConnectionState::TestingDNS) {
            // A success outside state 2 only turns IP probing off.
            tester_.revokeIP_AddressBasedTesting();
        } else if (++ipSuccessReports == 2) {
            // Addresses answer: ask by name again to tell a DNS outage from a passing fault.
            tester_.revokeIP_AddressBasedTesting();
            // Keeps the 1 s interval for the name requests that follow. The next URL failure, with
            // ipSuccessReports above 0, enters state 3.
            tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
        }
    } else {
        ++ipSuccessReports;
        // With no URL failures since the last reset, an address success means traffic flows, so
        // every state except Up and DNS outage becomes IP traffic only.
        if (urlFailureReports == 0 && networkTestingState != ConnectionState::Up &&
            networkTestingState != ConnectionState::DNSOutage)
            goToState6_GoodIP_Traffic();
        // This can follow state 6 in the same call, but entering state 6 zeroed the counters, so
        // it only fires with URL failures on record.
        if (ipSuccessReports > threshold() && networkTestingState != ConnectionState::DNSOutage &&
            urlFailureReports >= threshold())
            goToState3_DNSOutage();
    }
    // Any IP success clears the run of IP failures, so the threshold below counts consecutive
    // failures.
    ipFailureReports = 0;
    capCounters();
}

void ConnectionStateMachine::reportIPAddressRequestFailure()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    ++ipFailureReports;
    setOutageStartDateWhenMissing();
    const ConnectionState state = networkTestingState;
    if (tester_.currentlyTesting()) {
        // A failure outside state 2 is still counted but only turns IP probing off.
        if (state != ConnectionState::TestingDNS) {
            tester_.revokeIP_AddressBasedTesting();
        } else {
            // Equality means only the failure whose count meets the threshold declares; with
            // threshold 3 that is the third.
            if (!networkOutageDeclared && ipFailureReports == threshold()) goToState4_ConnectionOutage();
            startFlickerWhenIdle();
        }
    } else {
        // Without the tester, the first IP failure from Up, NotTesting or IP traffic only starts
        // testing.
        if (ipFailureReports == 1 && (state == ConnectionState::Up || state == ConnectionState::NotTesting ||
                                      state == ConnectionState::IPTrafficOnly)) {
            goToState1_TestingConnection();
        } else if (!networkOutageDeclared && ipFailureReports >= threshold() && state == ConnectionState::Testing) {
            // Here reaching the threshold is enough (>=), unlike the URL path's strict >.
            goToState4_ConnectionOutage();
        }
    }
    capCounters();
}

void ConnectionStateMachine::reportStoppingURLTester(bool anyMonitorIsConnectionTesting)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // Already stopped (a monitor stopping after the tester did, as at quit): a second
    // "testing stopped" event would only repeat the first in the outage log.
    if (networkTestingState == ConnectionState::NotTesting) return;
    // Testing only stops in state 5 once neither the tester nor any URL Monitor is testing.
    if (!tester_.currentlyTesting() && !anyMonitorIsConnectionTesting) setCompletePrompt();
}

// ---- States ---------------------------------------------------------------------------------

void ConnectionStateMachine::goToState0_ConnectionUp()
{
    // The previous state is read before the display changes, because the records written depend on
    // it.
    const ConnectionState previous = networkTestingState;
    const Date now = runLoop_.now();
    const bool testing = tester_.currentlyTesting();
    effects_.showConnectionState(
        {ConnectionState::Up, "Connection Online", kGreen, kStatusOnline, ConnectionState::Up});

    // Leaving a DNS outage or IP traffic only writes a DNS-online record.
    if (previous == ConnectionState::DNSOutage || previous == ConnectionState::IPTrafficOnly) {
        if (testing) tester_.activityLogEntry("=== DNS ONLINE\n");
        logEvent(OutageEventType::DNSOnline, {{"connectionOnlineDate", now}});
    }
    if (previous == ConnectionState::NotTesting) {
        if (testing) tester_.activityLogEntry("=== INTERNET CONNECTION ONLINE\n");
        // Both records carry the same time, since coming from NotTesting means testing began and
        // found the connection up.
        logEvent(OutageEventType::TestingStarted, {{"testingStartDate", now}});
        logEvent(OutageEventType::ConnectionOnline, {{"connectionOnlineDate", now}});
    }
    if (networkOutageDeclared) {
        if (testing) tester_.activityLogEntry("=== INTERNET CONNECTION ONLINE\n");
        // endOutage reads the counters and the start date, so it must run before the resets below.
        endOutage("Network Up. Outage lasted ", OutageEventType::OutageEnded, true);
    }

    tester_.revokeIP_AddressBasedTesting();
    networkOutageStartDate.reset();
    networkTestingState = ConnectionState::Up;
    // Zeroing all three counters makes the next failure count as the first, which starts testing
    // again.
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    effects_.markHistoryGraphForRedraw();
}

void ConnectionStateMachine::endOutage(const char* spokenPrefix, OutageEventType eventType, bool notify)
{
    const Date now = runLoop_.now();
    // Without a start date the duration is 0 ("0 seconds."). No outage record is written, though
    // email and speech still go out.
    const Date start = networkOutageStartDate.value_or(now);
    const std::string duration = englishDurationString(now.timeIntervalSince(start));
    // Each counter is capped at 100000, so the sum stays at or below 200000. Example: 3 IP and 4
    // URL failures give "7 tests failed during the outage."
    const std::uint64_t failures = ipFailureReports + urlFailureReports;
    char failuresText[96];
    std::snprintf(failuresText, sizeof failuresText, "\n%li tests failed during the outage.",
                  static_cast<long>(failures));
    const std::string spoken = spokenPrefix + duration + failuresText;

    if (networkOutageStartDate) {
        logEvent(eventType, {{"outageStartDate", *networkOutageStartDate},
                             {"outageEndDate", now},
                             {"totalTestFailuresDuringOutage", static_cast<std::int64_t>(failures)}});
    }
    if (environment_.hasEmailAlertTargets())
        effects_.sendNetworkRestoreEmails(restoreEmailDetails(start, now, failures));
    // Spoken at once, unlike the declaration's announcement a second after.
    announcer_.announce(AnnouncementSource::InternetConnection, spoken);
    if (notify)
        announcer_.notifyRestoration(AnnouncementSource::InternetConnection, "Connection Restored",
                                     "Server communication established.");
    // Clearing the flag lets the next threshold crossing declare a new outage.
    networkOutageDeclared = false;
}

RestoreEmailDetails ConnectionStateMachine::restoreEmailDetails(Date start, Date end, std::uint64_t failures) const
{
    const bool use12Hour = environment_.use12HourTimeFormat();
    RestoreEmailDetails details;
    details.startDate = alertDateText(start);
    details.startTime = alertTimeText(start, use12Hour);
    // Clamped to the field's 32-bit range.
    details.failures = static_cast<std::int32_t>(std::min<std::uint64_t>(failures, INT32_MAX));
    details.restoreDate = alertDateText(end);
    details.restoreTime = alertTimeText(end, use12Hour);
    details.outageDuration = englishDurationString(end.timeIntervalSince(start));
    return details;
}

void ConnectionStateMachine::goToState1_TestingConnection()
{
    // The empty optional fields keep the text, image and colour already shown. Only after three IP
    // failures does the text switch to "Testing Connection".
    ConnectionStateDisplay display{ConnectionState::Testing, std::nullopt, std::nullopt, std::nullopt,
                                   ConnectionState::Testing};
    if (networkTestingState == ConnectionState::NotTesting)
        logEvent(OutageEventType::TestingStarted, {{"connectionTestingStartedDate", runLoop_.now()}});
    if (ipFailureReports >= 3) {
        display.statusText = "Testing Connection";
        display.colorName = kStatusTesting;
    }
    effects_.showConnectionState(display);
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = ConnectionState::Testing;
}

void ConnectionStateMachine::goToState2_TestingDNS()
{
    // Activity log lines are written only while the tester runs, in this and the other states.
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== TESTING DOMAIN NAME SERVICE\n");
    // Turns on the IP probes whose results the IP report methods weigh in state 2.
    tester_.invokeIP_AddressBasedTesting();
    effects_.showConnectionState(
        {ConnectionState::TestingDNS, "Testing DNS", kCaution, kStatusTesting, ConnectionState::TestingDNS});
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = ConnectionState::TestingDNS;
}

void ConnectionStateMachine::goToState3_DNSOutage()
{
    // Monitor sessions are told before the state is shown or logged, in both outage states.
    effects_.tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== DOMAIN NAME SERVICE OUTAGE DECLARED\n");
    effects_.showConnectionState(
        {ConnectionState::DNSOutage, "DNS Outage", kRed, kStatusOffline, ConnectionState::DNSOutage});
    // The record carries a start date only if a failure set one.
    if (networkOutageStartDate)
        logEvent(OutageEventType::DNSOutage, {{"DNS_OutageStartDate", *networkOutageStartDate}});
    else
        logEvent(OutageEventType::DNSOutage, {});
    announceLater("DNS outage detected, Direct IP traffic is still flowing.");
    announcer_.notifyOutage(AnnouncementSource::InternetConnection, "DNS Outage",
                            "Domain names are not resolving but IP traffic is still flowing.");
    // The flag stops the report methods from declaring again until the outage ends.
    networkOutageDeclared = true;
    tester_.revokeIP_AddressBasedTesting();
    // IP successes restart from zero, so a later count of them belongs to this outage.
    ipSuccessReports = 0;
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    networkTestingState = ConnectionState::DNSOutage;
}

void ConnectionStateMachine::goToState4_ConnectionOutage()
{
    effects_.tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage();
    effects_.showConnectionState({ConnectionState::ConnectionOutage, "Connection Down", kRed, kStatusOffline,
                                  ConnectionState::ConnectionOutage});
    if (tester_.currentlyTesting()) tester_.activityLogEntry("=== INTERNET CONNECTION OUTAGE DECLARED\n");
    if (networkOutageStartDate)
        logEvent(OutageEventType::ConnectionOutage, {{"outageStartDate", *networkOutageStartDate}});
    else
        logEvent(OutageEventType::ConnectionOutage, {});
    announceLater("Connection Outage Detected");
    char text[96];
    // The attempts named are both counters added at the moment of declaring.
    std::snprintf(text, sizeof text, "Attempts to reach %lu servers have failed.",
                  static_cast<unsigned long>(ipFailureReports + urlFailureReports));
    announcer_.notifyOutage(AnnouncementSource::InternetConnection, "Connection Outage Detected", text);
    tester_.setCurrentConnectionTestIntervalSeconds(kTestingInterval);
    ipSuccessReports = 0;
    networkOutageDeclared = true;
    tester_.revokeIP_AddressBasedTesting();
    networkTestingState = ConnectionState::ConnectionOutage;
    effects_.markHistoryGraphForRedraw();
}

void ConnectionStateMachine::goToState6_GoodIP_Traffic()
{
    // The IP-traffic record is only written when coming from NotTesting.
    if (networkTestingState == ConnectionState::NotTesting)
        logEvent(OutageEventType::IPTrafficFlowing, {{"connectionOnlineDate", runLoop_.now()}});
    effects_.showConnectionState(
        {ConnectionState::IPTrafficOnly, "IP Traffic", kCaution, kStatusOnline, ConnectionState::Testing});
    if (networkOutageDeclared)
        endOutage("IP Traffic Detected.  The outage lasted ", OutageEventType::OutageEndedByIPTraffic, false);
    tester_.revokeIP_AddressBasedTesting();
    networkOutageStartDate.reset();
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    networkTestingState = ConnectionState::IPTrafficOnly;
}

void ConnectionStateMachine::setCompletePrompt()
{
    // Checked here too, since this is also called directly and not only from
    // reportStoppingURLTester.
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    effects_.showConnectionState(
        {ConnectionState::NotTesting, std::string(), std::string(), kStatusReady, ConnectionState::NotTesting});
    logEvent(OutageEventType::TestingStopped, {{"testingStopDate", runLoop_.now()}});
    // An outage still declared is dropped without an end record, email or announcement.
    networkOutageDeclared = false;
    urlFailureReports = ipFailureReports = ipSuccessReports = 0;
    networkTestingState = ConnectionState::NotTesting;
}

}  // namespace vantorel
