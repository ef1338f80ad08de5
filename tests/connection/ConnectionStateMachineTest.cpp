/*
 * Tests the connection state machine against fakes, and separately checks englishDurationString at
 * its boundaries. FakeTester stands in for the connection tester, and RecordingEnvironment both
 * supplies settings and records every effect: log events, displays, emails, flickers, monitor
 * re-evaluations, spoken texts and notifications. A VirtualRunLoop starting at Date(0) provides a
 * clock that only moves when a test advances it, so delayed announcements and outage durations are
 * deterministic. The fixture's failure helpers advance one second after each report, which is what
 * gives the traced durations below their exact values.
 */
#include "connection/ConnectionStateMachine.h"

#include <gtest/gtest.h>

#include "connection/EnglishDuration.h"
#include "support/Fakes.h"
#include "support/OffMainThread.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// Fake whose fields tests flip directly; interval records the last test interval the machine asked
// for, and ipMode tracks invoke/revoke of address-based testing.
class FakeTester final : public ConnectionTesterControl {
public:
    bool currentlyTesting() const override { return testing; }
    void setCurrentConnectionTestIntervalSeconds(double seconds) override { interval = seconds; }
    void invokeIP_AddressBasedTesting() override { ipMode = true; }
    void revokeIP_AddressBasedTesting() override { ipMode = false; }
    // Address probes are offered only while testing and with method below 3, so tests set method
    // to 3 to go from URL failures straight to an outage without the DNS stage.
    bool shouldPerformIP_AddressBasedPingTesting() const override { return testing && method < 3; }
    void activityLogEntry(std::string_view text) override { lines.emplace_back(text); }

    bool testing = true;
    int method = 0;
    double interval = 30.0;
    bool ipMode = false;
    std::vector<std::string> lines;
};

// Announcements are on and sounds always allowed; only the internet-connection notification policy
// varies, while the URL-monitoring policy is fixed at 0.
struct AnnouncementSwitches final : AnnouncementSettings {
    bool announceNetworkStatus() const override { return announce; }
    bool webStatusSounds() const override { return true; }
    std::int64_t internetConnectionSystemNotificationPolicy() const override { return policy; }
    std::int64_t URL_MonitoringSystemNotificationPolicy() const override { return 0; }
    bool announce = true;
    std::int64_t policy = 0;
};

// One object serves as both environment and effects sink, so the machine receives it twice.
class RecordingEnvironment final : public ConnectionStateEnvironment, public ConnectionStateEffects {
public:
    // The announcer is built from speech, notifier and switches, which are declared before it and
    // therefore constructed first; moving announcer above them would hand it unconstructed
    // members.
    explicit RecordingEnvironment(test::VirtualRunLoop& loop)
        : speech(loop), announcer(loop, speech, notifier, switches)
    {
    }

    // ConnectionStateEnvironment
    std::int64_t outageThreshold() const override { return threshold; }
    bool use12HourTimeFormat() const override { return false; }
    std::optional<Date> lastWakeDate() const override { return wake; }
    bool hasEmailAlertTargets() const override { return emailTargets; }
    bool statusLightIsFlickering() const override { return false; }

    // ConnectionStateEffects
    void logOutageEvent(pl::Dict event) override { events.push_back(std::move(event)); }
    void showConnectionState(const ConnectionStateDisplay& display) override { displays.push_back(display); }
    void startStatusLightFlicker() override { ++flickers; }
    void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() override { ++monitorReevaluations; }
    void sendNetworkRestoreEmails(const RestoreEmailDetails& details) override { emails.push_back(details); }
    void markHistoryGraphForRedraw() override {}

    // Texts handed to speech so far: spoken, or waiting in the speech queue.
    std::vector<std::string> announced() const
    {
        std::vector<std::string> texts = speech.spoken;
        const auto& queued = announcer.speechQueue().speechStringQueue();
        texts.insert(texts.end(), queued.begin(), queued.end());
        return texts;
    }
    const std::vector<std::pair<std::string, std::string>>& notifications() const { return notifier.posted; }

    // Default outage threshold of 6: in the tests, six address failures in TestingDNS, or six
    // after an IP-only Testing state, declare the outage.
    std::int64_t threshold = 6;
    bool emailTargets = false;
    std::optional<Date> wake;
    std::vector<pl::Dict> events;
    std::vector<ConnectionStateDisplay> displays;
    std::vector<RestoreEmailDetails> emails;
    int flickers = 0, monitorReevaluations = 0;
    AnnouncementSwitches switches;
    test::RecordingSpeech speech;
    test::RecordingNotifier notifier;
    Announcer announcer;

    // Collects each recorded event's logEntryType in order, so tests can compare whole sequences
    // such as {1, 2}.
    std::vector<std::int64_t> eventTypes() const
    {
        std::vector<std::int64_t> types;
        for (const auto& event : events) types.push_back(pl::integerMember(event, "logEntryType"));
        return types;
    }
};

class StateMachineTest : public ::testing::Test {
protected:
    // Each report is followed by one second of virtual time, so N failures span N seconds and any
    // timers that fall due run between reports.
    void failUrl(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            machine.reportURLRequestFailure();
            loop.advance(1.0);
        }
    }
    // Same pacing as failUrl, for address-request failures.
    void failIp(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            machine.reportIPAddressRequestFailure();
            loop.advance(1.0);
        }
    }
    bool logged(std::string_view line) const
    {
        return std::find(tester.lines.begin(), tester.lines.end(), line) != tester.lines.end();
    }

    test::VirtualRunLoop loop{Date(0)};
    FakeTester tester;
    RecordingEnvironment env{loop};
    // Declared after loop, tester and env so all three exist before the machine is constructed;
    // env is passed as both environment and effects.
    ConnectionStateMachine machine{loop, tester, env, env, env.announcer};
};

using StateMachineDeathTest = StateMachineTest;

// Skipped when main-thread checks are compiled out; otherwise each report from another thread must
// abort with a message naming the method.
TEST_F(StateMachineDeathTest, ReportsFromAnotherThreadFailAtOnce)
{
    if (!kMainThreadChecks) GTEST_SKIP() << test::kNoMainThreadChecks;
    EXPECT_DEATH(test::callOffTheMainThread([&] { machine.reportURLRequestFailure(); }),
                 "reportURLRequestFailure.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { machine.setCompletePrompt(); }),
                 "setCompletePrompt.*called off the main thread");
}

// Up to 120 seconds only whole seconds are shown (59.9 gives 59); up to 3600 it is minutes, with
// seconds only when nonzero (180 gives "3 minutes."); above that, hours and minutes with seconds
// dropped, and there are no days (90061 gives 25 hours).
TEST(EnglishDurationTest, FormsAtTheirBoundaries)
{
    const std::pair<double, const char*> cases[] = {{0, "0 seconds."},
                                                    {59.9, "59 seconds."},
                                                    {120, "120 seconds."},
                                                    {121, "2 minutes, 1 seconds."},
                                                    {125, "2 minutes, 5 seconds."},
                                                    {180, "3 minutes."},
                                                    {3600, "60 minutes."},
                                                    {3601, "1 hours."},
                                                    {3700, "1 hours, 1 minutes."},
                                                    {7260, "2 hours, 1 minutes."},
                                                    {90061, "25 hours, 1 minutes."}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(englishDurationString(seconds), text) << seconds;
}

// A first good response from start-up logs event 1 and then event 2, and shows the green online
// display.
TEST_F(StateMachineTest, FirstSuccessFromStartUpLogsTestingStartedAndOnline)
{
    machine.reportGoodURLResponse();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Up);
    EXPECT_EQ(env.eventTypes(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(logged("=== INTERNET CONNECTION ONLINE\n"));
    EXPECT_EQ(env.displays.back().statusText, "Connection Online");
    EXPECT_EQ(env.displays.back().imageName, "Green-Pearl-32.png");
}

// Trace: success at t=0, so the first failure is also t=0; six URL failures stay in Testing at a
// 1-second interval, and the seventh switches to TestingDNS with address mode on. Five address
// failures stay there, and the sixth declares the outage, revokes address mode and logs event 4
// with the first failure's date as its start.
TEST_F(StateMachineTest, SeventhFailureMovesToDnsTestingThenThresholdIpFailuresDeclareAnOutage)
{
    machine.reportGoodURLResponse();
    const Date firstFailure = loop.now();
    failUrl(6);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Testing);
    EXPECT_DOUBLE_EQ(tester.interval, 1.0);
    failUrl();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::TestingDNS);
    EXPECT_TRUE(tester.ipMode);
    EXPECT_TRUE(logged("=== TESTING DOMAIN NAME SERVICE\n"));

    failIp(5);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::TestingDNS);
    // Reported without advancing the loop, so the notification and monitor re-evaluation are
    // already visible while the announcement is not.
    machine.reportIPAddressRequestFailure();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::ConnectionOutage);
    EXPECT_TRUE(machine.networkOutageDeclared);
    EXPECT_FALSE(tester.ipMode);
    EXPECT_TRUE(logged("=== INTERNET CONNECTION OUTAGE DECLARED\n"));
    ASSERT_EQ(env.eventTypes().back(), 4);
    EXPECT_EQ(env.events.back().at("outageStartDate").asDate(), firstFailure);
    ASSERT_EQ(env.notifications().size(), 1u);
    EXPECT_EQ(env.notifications()[0], (std::pair<std::string, std::string>{
                                          "Connection Outage Detected", "Attempts to reach 13 servers have failed."}));
    EXPECT_EQ(env.monitorReevaluations, 1);
    // Announced one second after the declaration.
    EXPECT_TRUE(env.announced().empty());
    loop.advance(1.0);
    EXPECT_EQ(env.announced(), (std::vector<std::string>{"Connection Outage Detected"}));
}

// Method 3 skips DNS testing, so seven URL failures reach the outage directly; seven more during
// it make 14 counted failures.
TEST_F(StateMachineTest, OutageEndsWithDurationAndFailureCount)
{
    machine.reportGoodURLResponse();
    env.threshold = 6;
    tester.method = 3;  // no address probes: straight to an outage
    failUrl(7);
    ASSERT_EQ(machine.networkTestingState, ConnectionState::ConnectionOutage);
    failUrl(7);
    // Fourteen one-second steps plus 111 seconds put the recovery 125 seconds after the first
    // failure, which formats as "2 minutes, 5 seconds."
    loop.advance(125.0 - 14.0);
    const std::size_t announcedBefore = env.announced().size();
    machine.reportGoodURLResponse();

    EXPECT_EQ(machine.networkTestingState, ConnectionState::Up);
    EXPECT_FALSE(machine.networkOutageDeclared);
    EXPECT_TRUE(logged("=== INTERNET CONNECTION ONLINE\n"));
    const pl::Dict& ended = env.events.back();
    EXPECT_EQ(pl::integerMember(ended, "logEntryType"), 5);
    EXPECT_EQ(pl::integerMember(ended, "totalTestFailuresDuringOutage"), 14);
    const std::vector<std::string> announced = env.announced();
    EXPECT_EQ(
        std::vector<std::string>(announced.begin() + static_cast<std::ptrdiff_t>(announcedBefore), announced.end()),
        (std::vector<std::string>{
            "Network Up. Outage lasted 2 minutes, 5 seconds.\n14 tests failed during the outage."}));
    EXPECT_EQ(env.notifications().back(),
              (std::pair<std::string, std::string>{"Connection Restored", "Server communication established."}));
    // Recovery resets the URL failure counter and clears the outage start date.
    EXPECT_EQ(machine.urlFailureReports, 0u);
    EXPECT_FALSE(machine.networkOutageStartDate.has_value());
}

TEST_F(StateMachineTest, MethodThreeReachesAnOutageWithoutDnsTesting)
{
    tester.method = 3;
    machine.reportGoodURLResponse();
    failUrl(7);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::ConnectionOutage);
    EXPECT_FALSE(logged("=== TESTING DOMAIN NAME SERVICE\n"));
}

// In TestingDNS, the first good address response keeps address mode and the second returns to name
// lookups; a name failure after that declares a DNS outage (event 6). Recovery logs event 7 and
// then event 5.
TEST_F(StateMachineTest, AddressSuccessesThenANameFailureDeclareADnsOutageThatEndsWithDnsOnline)
{
    machine.reportGoodURLResponse();
    failUrl(7);
    ASSERT_EQ(machine.networkTestingState, ConnectionState::TestingDNS);
    machine.reportGoodIPAddressResponse();
    EXPECT_TRUE(tester.ipMode);
    machine.reportGoodIPAddressResponse();
    EXPECT_FALSE(tester.ipMode);  // back to names
    failUrl();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::DNSOutage);
    EXPECT_TRUE(logged("=== DOMAIN NAME SERVICE OUTAGE DECLARED\n"));
    EXPECT_EQ(env.eventTypes().back(), 6);
    failUrl(3);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::DNSOutage);  // stays declared while names keep failing

    machine.reportGoodURLResponse();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Up);
    EXPECT_TRUE(logged("=== DNS ONLINE\n"));
    const auto types = env.eventTypes();
    EXPECT_EQ(std::vector<std::int64_t>(types.end() - 2, types.end()), (std::vector<std::int64_t>{7, 5}));
}

// A failure 30 seconds after a wake is ignored entirely: nothing is counted, there is no state
// change and no flicker. At 61 seconds it counts, moves to Testing and flickers the status light.
TEST_F(StateMachineTest, FailuresSoonAfterAWakeAreNotCounted)
{
    machine.reportGoodURLResponse();
    env.wake = loop.now().addingTimeInterval(-30.0);
    machine.reportURLRequestFailure();
    EXPECT_EQ(machine.urlFailureReports, 0u);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Up);
    EXPECT_EQ(env.flickers, 0);
    env.wake = loop.now().addingTimeInterval(-61.0);
    machine.reportURLRequestFailure();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Testing);
    EXPECT_EQ(env.flickers, 1);
}

// Policy 0 shows both notifications, 1 only the outage, 2 only the restore, 3 neither. Each case
// builds its own loop, tester and environment so that no state carries over between cases.
TEST_F(StateMachineTest, NotificationPolicies)
{
    struct Case {
        std::int64_t policy;
        bool outage, restore;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) {
        test::VirtualRunLoop caseLoop{Date(0)};
        FakeTester caseTester;
        caseTester.method = 3;
        RecordingEnvironment caseEnv{caseLoop};
        caseEnv.switches.policy = c.policy;
        ConnectionStateMachine m{caseLoop, caseTester, caseEnv, caseEnv, caseEnv.announcer};
        m.reportGoodURLResponse();
        for (int i = 0; i < 7; ++i) m.reportURLRequestFailure();
        const bool outageShown = !caseEnv.notifications().empty();
        m.reportGoodURLResponse();
        // The restore notification is detected as any notification beyond the outage one, if that
        // was shown.
        const bool restoreShown = caseEnv.notifications().size() > (outageShown ? 1u : 0u);
        EXPECT_EQ(outageShown, c.outage) << c.policy;
        EXPECT_EQ(restoreShown, c.restore) << c.policy;
    }
}

// With the tester off, address results from monitors drive the state. A success enters
// IPTrafficOnly (event 8), one failure gives Testing, and five more (six in all) give an outage. A
// later success returns to IPTrafficOnly with event 9 and clears the outage. No activity lines are
// written.
TEST_F(StateMachineTest, TestingOffAddressResultsFromMonitorsDriveIpTrafficState)
{
    tester.testing = false;
    machine.reportGoodIPAddressResponse();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::IPTrafficOnly);
    EXPECT_EQ(env.eventTypes(), (std::vector<std::int64_t>{8}));
    machine.reportIPAddressRequestFailure();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Testing);
    for (int i = 0; i < 5; ++i) machine.reportIPAddressRequestFailure();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::ConnectionOutage);
    EXPECT_TRUE(tester.lines.empty());  // state lines only while the tester is on
    machine.reportGoodIPAddressResponse();
    EXPECT_EQ(machine.networkTestingState, ConnectionState::IPTrafficOnly);
    EXPECT_EQ(env.eventTypes().back(), 9);
    EXPECT_FALSE(machine.networkOutageDeclared);
}

// Passing true, meaning a URL Monitor still tests, keeps Testing. Passing false gives NotTesting
// with event 3 and a blank image while keeping the outage start. A repeated stop logs nothing new.
TEST_F(StateMachineTest, StoppingLogsTestingStoppedAndKeepsTheOutageStart)
{
    machine.reportGoodURLResponse();
    failUrl();
    const auto start = machine.networkOutageStartDate;
    tester.testing = false;
    machine.reportStoppingURLTester(true);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::Testing);  // a URL Monitor still tests
    machine.reportStoppingURLTester(false);
    EXPECT_EQ(machine.networkTestingState, ConnectionState::NotTesting);
    EXPECT_EQ(env.eventTypes().back(), 3);
    EXPECT_EQ(machine.networkOutageStartDate, start);
    EXPECT_EQ(env.displays.back().imageName, "");
    const std::size_t events = env.eventTypes().size();
    machine.reportStoppingURLTester(false);  // another monitor stops: nothing to repeat
    EXPECT_EQ(env.eventTypes().size(), events);
}

// State is set by hand to a declared outage with the tester off; 100005 address failures leave the
// counter at kCounterCap rather than growing past it.
TEST_F(StateMachineTest, CountersStopAtTheCap)
{
    tester.testing = false;
    machine.networkTestingState = ConnectionState::ConnectionOutage;
    machine.networkOutageDeclared = true;
    for (int i = 0; i < 100'005; ++i) machine.reportIPAddressRequestFailure();
    EXPECT_EQ(machine.ipFailureReports, ConnectionStateMachine::kCounterCap);
}

// TZ is pinned to UTC so the formatted start date and time are fixed. The first outage, without
// email targets, sends nothing. The second, with targets, has seven one-second failures, so it
// reports 7 failures and "7 seconds.".
TEST_F(StateMachineTest, RestoreEmailsGoOutOnlyWithTargets)
{
    test::ScopedEnvironment environment;
    environment.set("TZ", "UTC").setTimeLocale(nullptr);
    tester.method = 3;
    machine.reportGoodURLResponse();
    failUrl(7);
    machine.reportGoodURLResponse();
    EXPECT_TRUE(env.emails.empty());
    env.emailTargets = true;
    failUrl(7);
    machine.reportGoodURLResponse();
    ASSERT_EQ(env.emails.size(), 1u);
    EXPECT_EQ(env.emails[0].failures, 7);
    EXPECT_EQ(env.emails[0].startDate, "Mon, Jan 1, 2001");
    EXPECT_EQ(env.emails[0].startTime, "0:00AM");
    EXPECT_EQ(env.emails[0].outageDuration, "7 seconds.");
}

// Skipped when the Greek locale is missing; otherwise the day and month names and the AM/PM marker
// in the restore email follow the time locale.
TEST_F(StateMachineTest, RestoreEmailDatesNameDaysInTheTimeLocale)
{
    if (!test::timeLocaleIsInstalled("el_GR.UTF-8"))
        GTEST_SKIP() << "el_GR.UTF-8 is not installed (scripts/setup makes it)";
    test::ScopedEnvironment environment;
    environment.set("TZ", "UTC").setTimeLocale("el_GR.UTF-8");
    tester.method = 3;
    env.emailTargets = true;
    machine.reportGoodURLResponse();
    failUrl(7);
    machine.reportGoodURLResponse();
    ASSERT_EQ(env.emails.size(), 1u);
    EXPECT_EQ(env.emails[0].startDate, "Δευ, Ιαν 1, 2001");
    EXPECT_EQ(env.emails[0].startTime, "0:00πμ");
}

}  // namespace
}  // namespace vantorel
