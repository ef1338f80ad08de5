/*
 * Unit tests of how the tester chooses, times and counts its probes, on the ProbeTest fixture's
 * fake run loop, HTTP client and ping engines. A tester is created from preferences and one
 * regime, steps are driven with failProbe, succeedProbe and runProbe, and sentSince and probesSent
 * read back what went out as "HEAD h1.test", "ping p1.test" and so on. The checks cover start-up
 * timing, the probes each method tag sends by host name and in IPv4-address mode, list order,
 * interval tags and limits, the on/off switch, the rule that probes never overlap, interval
 * growth, reporting, empty lists and lists edited while a probe is out.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"
#include "support/OffMainThread.h"

namespace vantorel {
namespace {

using test::ProbeTest;

// The death tests share the fixture under a name ending in DeathTest, which Google Test runs
// before the other tests.
class ConnectionProbingTest : public ProbeTest {};
using ConnectionProbingDeathTest = ProbeTest;

// One entry point of each kind: probing, the user's switch, the regime pop-up.
TEST_F(ConnectionProbingDeathTest, EntryPointsCalledFromAnotherThreadFailAtOnce)
{
    // Without main-thread checks built in, these calls would not abort.
    if (!kMainThreadChecks) GTEST_SKIP() << test::kNoMainThreadChecks;
    // A thread is started in each check, so the death test has to use a thread-safe style.
    test::useThreadsafeDeathTests();
    create();
    // The abort message names the entry point that was called off the main thread.
    EXPECT_DEATH(test::callOffTheMainThread([&] { tester->testNextURL(); }), "testNextURL.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { tester->ACTonOffSwitch(false); }),
                 "ACTonOffSwitch.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { tester->handleSelectTestRegimePopup(0); }),
                 "handleSelectTestRegimePopup.*called off the main thread");
}

TEST_F(ConnectionProbingTest, CreationWritesTheStatusLineThenSendsTheFirstProbe)
{
    tp.preferences.set("ConnectionTestMethodTag", pl::Value(2));
    create();
    // The status line appears at 0.5 s and the first probe at 1.0 s, each at the exact tick, with
    // the wait starting at 5 s.
    tp.runLoop.advance(0.49);
    EXPECT_TRUE(lines().empty());
    tp.runLoop.advance(0.01);
    EXPECT_EQ(lines(), std::vector<std::string>{" • Testing Mode: Ping Only\n"});
    tp.runLoop.advance(0.49);
    EXPECT_EQ(probesSent(), 0u);
    tp.runLoop.advance(0.01);
    EXPECT_EQ(sentSince(0, 0), "ping p1.test");
    EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 5.0);
}

TEST_F(ConnectionProbingTest, CreationWithTestingOffSaysSoAndNeverProbes)
{
    tp.preferences.set("ACT_state", pl::Value(false));
    create();
    // Ten minutes of run-loop time pass without a single probe.
    tp.runLoop.advance(600.0);
    EXPECT_EQ(lines(), std::vector<std::string>{"Automatic Connection Testing: OFF\n\n"});
    EXPECT_EQ(probesSent(), 0u);
    EXPECT_FALSE(tester->nextConnectionTestDate());
}

TEST_F(ConnectionProbingTest, MethodsChooseTheirProbes)
{
    struct Case {
        std::int64_t method;
        const char* statusLine;
        std::vector<std::string> byName;  // four probes, testing by host name
        std::vector<std::string> byAddress;  // three more, once the state machine asks for IPv4 probes
    };
    // Alternating starts with HTTP and takes the next entry of each list in turn.
    const std::vector<std::string> alternating{"HEAD h1.test", "ping p1.test", "HEAD h2.test", "ping p2.test"};
    const std::vector<std::string> byIPv4{"ping 10.0.0.1", "ping 10.0.0.2", "ping 10.0.0.3"};
    // Tags 0, 1 and the unknown 9 alternate; the HTTP-only tags 3 and 4 ignore address mode and
    // keep walking their list, going on with h2 after h1, h2, h3, h1.
    const Case cases[] = {
        {0, " • Testing Mode: Smart Ping & HTTP Header\n", alternating, byIPv4},
        {1, " • Testing Mode: Ping & HTTP Header\n", alternating, byIPv4},
        {2, " • Testing Mode: Ping Only\n", {"ping p1.test", "ping p2.test", "ping p3.test", "ping p1.test"}, byIPv4},
        {3,
         " • Testing Mode: HTTP Header Only\n",
         {"HEAD h1.test", "HEAD h2.test", "HEAD h3.test", "HEAD h1.test"},
         {"HEAD h2.test", "HEAD h3.test", "HEAD h1.test"}},
        {4,
         " • Testing Mode: HTTP Only\n",
         {"GET h1.test", "GET h2.test", "GET h3.test", "GET h1.test"},
         {"GET h2.test", "GET h3.test", "GET h1.test"}},
        {9, " • Testing Mode: Unrecognized\n", alternating, byIPv4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The fakes are reset so each case reads its probes from index 0.
        http = {};
        pings->queued.clear();
        createAndStart(c.method);
        EXPECT_EQ(lines().front(), c.statusLine);
        std::vector<std::string> sent{sentSince(0, 0)};
        // Failures keep every interval at 5 s and leave the IPv4 list as it is.
        for (int i = 0; i < 3; ++i) {
            failProbe();
            sent.push_back(runProbe());
        }
        EXPECT_EQ(sent, c.byName);
        // Only tags 0 to 2 call for IPv4-address pings, though tag 9 still sends them once address
        // mode is invoked.
        EXPECT_EQ(tester->shouldPerformIP_AddressBasedPingTesting(), c.method < 3);

        tester->invokeIP_AddressBasedTesting();
        sent.clear();
        for (int i = 0; i < 3; ++i) {
            failProbe();
            sent.push_back(runProbe());
        }
        EXPECT_EQ(sent, c.byAddress);
    }
}

TEST_F(ConnectionProbingTest, LeavingAddressModeStartsWithAPingToAHostName)
{
    for (std::int64_t method : {0, 1}) {
        SCOPED_TRACE(method);
        createAndStart(method);
        tester->invokeIP_AddressBasedTesting();
        failProbe();
        EXPECT_EQ(runProbe(), "ping 10.0.0.1");
        // The first probe after leaving address mode pings the ping-host list from its start, and
        // alternation then goes on with the HTTP list where it stopped.
        tester->revokeIP_AddressBasedTesting();
        failProbe();
        EXPECT_EQ(runProbe(), "ping p1.test");
        failProbe();
        EXPECT_EQ(runProbe(), "HEAD h2.test");
    }
    // Unless HTTP alone is wanted.
    createAndStart(0);
    tester->invokeIP_AddressBasedTesting();
    // With the HTTP-only override set, leaving address mode goes straight back to the HTTP list.
    tester->setOnlyDoHTTPTests(true);
    failProbe();
    tester->revokeIP_AddressBasedTesting();
    EXPECT_EQ(runProbe(), "HEAD h2.test");
}

TEST_F(ConnectionProbingTest, EachListIsWalkedRoundRobinFromItsStart)
{
    createAndStart(1);
    std::vector<std::string> sent{sentSince(0, 0)};
    for (int i = 0; i < 7; ++i) {
        // The flag turns true once the last ping host, p3, has been sent, the fifth probe after
        // h1, and stays true when the list starts again at p1.
        EXPECT_EQ(tester->pingURLArrayIndexHasReset(), i >= 5) << "after probe " << i;
        failProbe();
        sent.push_back(runProbe());
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"HEAD h1.test", "ping p1.test", "HEAD h2.test", "ping p2.test",
                                              "HEAD h3.test", "ping p3.test", "HEAD h1.test", "ping p1.test"}));
    EXPECT_TRUE(tester->pingURLArrayIndexHasReset());
    EXPECT_EQ(tester->currentURL(), "p1.test");

    // Loading a regime starts every list over.
    useRegime(names("x", ".test", 2), names("y", ".test", 2), names("10.1.0.", "", 2), "Other");
    // The view is set up again so that the new regime's name appears in testRegimeNames before it
    // is picked by index.
    tester->setupTestRegimeView();
    const auto& regimes = tester->testRegimeNames();
    tester->handleSelectTestRegimePopup(
        static_cast<int>(std::find(regimes.begin(), regimes.end(), "Other") - regimes.begin()));
    ASSERT_EQ(tester->currentTestRegimeName(), "Other");
    failProbe();
    // After the regime change each list starts from its first entry again.
    EXPECT_EQ(runProbe(), "HEAD x1.test");
    failProbe();
    EXPECT_EQ(runProbe(), "ping y1.test");
}

TEST_F(ConnectionProbingTest, IntervalTagsAndTheirSeconds)
{
    // Tags outside 1 to 13 fall back to 60 s, and the tag is stored as given.
    const std::pair<std::int64_t, double> table[] = {{1, 10},  {2, 20},  {3, 30},  {4, 60}, {5, 120}, {6, 180},
                                                     {7, 240}, {8, 300}, {9, 600}, {10, 1}, {11, 2},  {12, 3},
                                                     {13, 5},  {0, 60},  {14, 60}, {-1, 60}};
    create();
    for (const auto& [tag, seconds] : table) {
        tester->handleConnectionTestIntervalPopup(tag);
        EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(), seconds) << tag;
        EXPECT_EQ(tp.preferences.integer("ConnectionTestIntervalTag"), tag);
    }
    // The current wait is lowered to a shorter maximum, never raised.
    tester->handleConnectionTestIntervalPopup(9);
    // With a 600 s maximum a 200 s wait is allowed; lowering the maximum to 30 s cuts it to 30 s,
    // and raising it again leaves 30 s.
    tester->setCurrentConnectionTestIntervalSeconds(200.0);
    tester->handleConnectionTestIntervalPopup(3);
    EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 30.0);
    tester->handleConnectionTestIntervalPopup(9);
    EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 30.0);
}

TEST_F(ConnectionProbingTest, FullHttpRequestsAreNeverMoreFrequentThanEvery180Seconds)
{
    struct Case {
        std::int64_t intervalTag;
        int selectedTag;
        double seconds;
    };
    // Full HTTP requests raise any interval shorter than 180 s to tag 6; a longer one such as tag
    // 8, 300 s, is kept.
    const Case cases[] = {{4, 6, 180}, {1, 6, 180}, {10, 6, 180}, {13, 6, 180}, {6, 6, 180}, {8, 8, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intervalTag);
        tp.preferences.set("ConnectionTestMethodTag", pl::Value(1));
        tp.preferences.set("ConnectionTestIntervalTag", pl::Value(c.intervalTag));
        create();
        // The view is reset so that only what the method change pushes to it is seen.
        view = {};
        tester->handleConnectionTestMethodPopup(connectionTester::kFullHttpTestMethod);
        EXPECT_EQ(tester->ACT_TestMethod(), 4);
        EXPECT_EQ(tp.preferences.integer("ConnectionTestMethodTag"), 4);
        EXPECT_EQ(lines().back(), " • Testing Mode: HTTP Only\n");
        EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(), c.seconds);
        EXPECT_EQ(tp.preferences.integer("ConnectionTestIntervalTag"), c.selectedTag);
        // The view is told of a new selection only when the tag had to change.
        if (c.selectedTag != c.intervalTag) {
            EXPECT_EQ(view.selectedIntervalTag, c.selectedTag);
        }
        // All short intervals are disabled, while tags 6 to 9 are enabled or have no entry in the
        // map.
        for (int tag : {1, 2, 3, 4, 5, 10, 11, 12, 13}) EXPECT_FALSE(view.intervalItemEnabled.at(tag)) << tag;
        for (int tag : {6, 7, 8, 9})
            EXPECT_FALSE(view.intervalItemEnabled.contains(tag) && !view.intervalItemEnabled[tag]);

        // 60 s cannot be chosen while full requests are on.
        tester->handleConnectionTestIntervalPopup(4);
        // The request for 60 s is refused; the maximum stays 180 s and the view is set back to tag
        // 6.
        EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(), 180.0);
        EXPECT_EQ(view.selectedIntervalTag, 6);

        // Another method brings the short intervals back and sets 30 s.
        tester->handleConnectionTestMethodPopup(connectionTester::kSmartTestMethod);
        EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(), 30.0);
        EXPECT_EQ(tp.preferences.integer("ConnectionTestIntervalTag"), 3);
        EXPECT_EQ(view.selectedIntervalTag, 3);
        for (int tag = 1; tag <= 13; ++tag) EXPECT_TRUE(view.intervalItemEnabled.at(tag)) << tag;
        EXPECT_EQ(lines().back(), " • Testing Mode: Smart Ping & HTTP Header\n");
    }
    // Between two other methods nothing about the interval changes.
    tester->handleConnectionTestIntervalPopup(1);
    tester->handleConnectionTestMethodPopup(2);
    EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(), 10.0);
}

TEST_F(ConnectionProbingTest, SwitchingOffAndOn)
{
    // Method 3 sends HTTP header probes only; the first exchange is still under way when the
    // switch goes off.
    createAndStart(3);
    ASSERT_TRUE(http.exchange(0).active());
    clearLines();

    tester->ACTonOffSwitch(false);
    EXPECT_EQ(lines(), std::vector<std::string>{"Automatic Connection Testing Stopped\n"});
    EXPECT_TRUE(http.exchange(0).cancelled) << "the HTTP probe under way is cancelled";
    EXPECT_FALSE(tester->currentlyTesting());
    EXPECT_EQ(reports.reports, std::vector<std::string>{"stopping"});
    EXPECT_EQ(tp.preferences.object("ACT_state"), pl::Value(false));
    tp.runLoop.advance(600.0);
    // Only the probe sent before the switch went off was ever sent.
    EXPECT_EQ(probesSent(), 1u);

    // Off again: no line, the controller hears it again.
    clearLines();
    tester->ACTonOffSwitch(false);
    EXPECT_TRUE(lines().empty());
    // The second switch-off sends a second report though it writes no line.
    EXPECT_EQ(reports.reports.size(), 2u);

    tester->ACTonOffSwitch(true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Automatic Connection Testing Started\n",
                                                 " • Testing Mode: HTTP Header Only\n"}));
    EXPECT_TRUE(tester->currentlyTesting());
    EXPECT_EQ(tp.preferences.object("ACT_state"), pl::Value(true));
    tp.runLoop.advance(0.99);
    EXPECT_EQ(probesSent(), 1u);
    tp.runLoop.advance(0.01);
    // Switching on sends the first probe after one second, and the HTTP list goes on from h2
    // rather than starting over.
    EXPECT_EQ(sentSince(1, 0), "HEAD h2.test");

    // On again: no line; the next probe waits for the result of the one under way.
    clearLines();
    tester->ACTonOffSwitch(true);
    EXPECT_TRUE(lines().empty());
    // The h2 exchange is never completed, so nothing is scheduled while it is under way.
    tp.runLoop.advance(10.0);
    EXPECT_EQ(probesSent(), 2u);
}

TEST_F(ConnectionProbingTest, SwitchingOffClearsTheFailureRuns)
{
    createAndStart(0);
    // In smart mode the HTTP probe comes first and the ping second, so one failure of each gives
    // both runs a count of 1.
    failProbe();  // HTTP
    runProbe();
    failProbe();  // ping
    ASSERT_EQ(tester->consecutiveHTTPFailures(), 1);
    ASSERT_EQ(tester->consecutivePingFailures(), 1);
    tester->ACTonOffSwitch(false);
    EXPECT_EQ(tester->consecutiveHTTPFailures(), 0);
    EXPECT_EQ(tester->consecutivePingFailures(), 0);
}

TEST_F(ConnectionProbingTest, ProbesNeverOverlap)
{
    createAndStart(2);
    ASSERT_EQ(pings->queued.size(), 1u);
    // Nothing starts another probe while this one waits for its outcome.
    tester->performUnscheduledConnectionTest();
    tester->ACTonOffSwitch(true);
    tp.runLoop.advance(3600.0);
    EXPECT_EQ(pings->queued.size(), 1u);
    EXPECT_TRUE(tester->probeIsUnderWay());

    pingReply();
    EXPECT_FALSE(tester->probeIsUnderWay());
    ASSERT_TRUE(tester->nextConnectionTestDate());
    // An outcome that belongs to no probe is ignored rather than starting a second chain.
    const Date scheduled = *tester->nextConnectionTestDate();
    tp.runLoop.advance(1.0);
    // No probe is out when this reply arrives, so the schedule and the "t" count of p1 stay as
    // they were.
    pingReply();
    EXPECT_EQ(tester->nextConnectionTestDate(), scheduled);
    EXPECT_EQ(tester->pingURLArray().at(0).at("t"), pl::Value(1));

    // Unscheduled: at once, and the scheduled one is gone.
    tester->performUnscheduledConnectionTest();
    EXPECT_EQ(sentSince(0, 1), "ping p2.test");
    EXPECT_FALSE(tester->nextConnectionTestDate());
}

TEST_F(ConnectionProbingTest, TheIntervalGrowsWithSuccessesUpToTheChosenMaximum)
{
    tp.preferences.set("ConnectionTestIntervalTag", pl::Value(3));  // 30 s
    createAndStart(1);
    auto wait = [this] { return tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()); };

    // A finished HTTP load schedules with the old wait and grows it afterwards.
    http.complete(0, 200);
    EXPECT_EQ(wait(), 5.0);
    EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 10.0);
    // A ping reply grows it first.
    EXPECT_EQ(runProbe(), "ping p1.test");
    pingReply();
    EXPECT_EQ(wait(), 15.0);
    // Failures leave it.
    runProbe();
    failProbe();
    EXPECT_EQ(wait(), 15.0);
    // The state machine shortens it; successes bring it back by 5 s each, to the maximum.
    tester->setCurrentConnectionTestIntervalSeconds(1.0);
    std::vector<double> waits;
    // From 1 s alternating p, h, p, h: a ping grows the wait before scheduling (6) and the HTTP
    // after it schedules with 6 before growing to 11; so 16, 16, 26, 26, then growth stops at the
    // 30 s maximum.
    for (int i = 0; i < 8; ++i) {
        runProbe();
        succeedProbe();
        waits.push_back(wait());
    }
    // Alternating ping and HTTP: the HTTP probe's own growth shows one probe later.
    EXPECT_EQ(waits, (std::vector<double>{6, 6, 16, 16, 26, 26, 30, 30}));
}

TEST_F(ConnectionProbingTest, ReportsGoToTheControllerOnlyWhileTesting)
{
    // Method 1 alternates: h1 completes, p1 replies, then h2 and p2 fail, one report each.
    createAndStart(1);
    http.complete(0, 200);
    runProbe();
    pingReply();
    runProbe();
    failProbe();
    runProbe();
    failProbe();
    EXPECT_EQ(reports.reports, (std::vector<std::string>{"goodURL", "goodURL", "failedURL", "failedURL"}));

    // Outcomes arriving after the switch went off are counted but not reported, and nothing
    // is scheduled.
    runProbe();  // HTTP h3
    tester->ACTonOffSwitch(false);
    reports.reports.clear();
    clearLines();
    // Unscheduled tests still send probes while the switch is off, going on with p3, h1, p1 and
    // h2.
    tester->performUnscheduledConnectionTest();  // ping p3
    ASSERT_EQ(pings->queued.back().host, "p3.test");
    pingReply();
    tester->performUnscheduledConnectionTest();  // HTTP h1
    http.complete(http.lastIndex(), 200);
    tester->performUnscheduledConnectionTest();  // ping p1
    pingTimeout();
    tester->performUnscheduledConnectionTest();  // HTTP h2
    http.fail(http.lastIndex(), "refused");
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_FALSE(tester->nextConnectionTestDate());
    // Record 2 of the ping hosts is p3, whose reply came with the switch off and was still
    // counted.
    EXPECT_EQ(counter(record(kPingHostList, 2), "s"), 1);
    // h2 failed once before the switch went off and once after, so its failures count 2.
    EXPECT_EQ(counter(record(kHttpHostList, 1), "f"), 2);
    EXPECT_FALSE(logged("HTTP header URL request failed\n")) << "an HTTP failure is logged only while testing";
    EXPECT_TRUE(logged("Ping timed out\n"));

    // A set-up error is reported in any case.
    tester->performUnscheduledConnectionTest();  // ping p2
    // The set-up error is reported even with testing off.
    engineDelegate().pingReportPingSetupError(engineToken, PingError{PingError::kPOSIXDomain, 0, "no socket"});
    EXPECT_EQ(reports.reports, std::vector<std::string>{"failedURL"});
    EXPECT_FALSE(tester->nextConnectionTestDate()) << "no probing while the switch is off";
}

TEST_F(ConnectionProbingTest, EmptyListsAreSkippedOrSaidSo)
{
    struct Case {
        const char* name;
        std::int64_t method;
        bool addressMode;
        std::vector<std::string> http, pingHosts, addresses;
        // An empty string here means nothing goes out in the first second.
        std::string sent;  // "" for nothing
        std::string line;
    };
    const auto three = [](const char* prefix) { return ProbeTest::names(prefix, ".test", 3); };
    // Alternating skips an empty list and sends from the other one; a method left with no list to
    // use, or address mode with no addresses, logs the empty list by name and sends nothing.
    const Case cases[] = {
        {"alternating, no HTTP hosts", 0, false, {}, three("p"), three("i"), "ping p1.test", ""},
        {"alternating, no ping hosts", 1, false, three("h"), {}, three("i"), "HEAD h1.test", ""},
        {"HTTP only, no HTTP hosts",
         3,
         false,
         {},
         three("p"),
         three("i"),
         "",
         "No test addresses in the HTTP host name list of Test Regime Small; nothing sent\n"},
        {"ping only, no ping hosts",
         2,
         false,
         three("h"),
         {},
         three("i"),
         "",
         "No test addresses in the ping host name list of Test Regime Small; nothing sent\n"},
        {"alternating, no hosts at all",
         1,
         false,
         {},
         {},
         three("i"),
         "",
         "No test addresses in the HTTP host name list of Test Regime Small; nothing sent\n"},
        {"address mode, no addresses",
         0,
         true,
         three("h"),
         three("p"),
         {},
         "",
         "No test addresses in the ping IP address list of Test Regime Small; nothing sent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = {};
        pings->queued.clear();
        useRegime(c.http, c.pingHosts, c.addresses);
        tp.preferences.set("ConnectionTestMethodTag", pl::Value(c.method));
        create();
        if (c.addressMode) tester->invokeIP_AddressBasedTesting();
        tp.runLoop.advance(1.0);
        EXPECT_EQ(sentSince(0, 0), c.sent);
        if (!c.line.empty()) {
            EXPECT_TRUE(logged(c.line));
        }
        // With nothing sent, testing goes on: the next attempt comes after the current interval.
        if (c.sent.empty()) {
            ASSERT_TRUE(tester->nextConnectionTestDate());
            // The next attempt is 5 s out, the interval the tester starts with.
            EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()), 5.0);
        }
    }
}

TEST_F(ConnectionProbingTest, AListEditedWhileItsProbeIsOutCountsTheRightRecord)
{
    createAndStart(3);  // HTTP h1 under way
    // The user sorts the list so that h1 moves; the outcome still counts on h1.
    tester->handleSelectRegimeProtocolToDisplay(kHttpHostList);
    // Sorting on "a" in descending order moves h1 from first to last place while its probe is out.
    tester->tableViewSortDescriptorsDidChange({{"a", false}});
    ASSERT_EQ(recordAddress(record(kHttpHostList, 2)), "h1.test");
    http.complete(0, 200);
    // The outcome lands on h1 wherever it now stands, and h3, now first, gets no total.
    EXPECT_EQ(counter(record(kHttpHostList, 2), "s"), 1);
    EXPECT_EQ(counter(record(kHttpHostList, 0), "t"), 0);

    // The record deleted meanwhile: nothing is counted, the run goes on.
    runProbe();
    view.selection = {0, 1, 2};
    // Deleting every row leaves the probe for h2 with no record to count on.
    tester->deleteSelectedRows();
    ASSERT_TRUE(tester->httpURLArray().empty());
    http.fail(http.lastIndex(), "refused");
    // The failure counts nowhere, and the next probe is still scheduled.
    EXPECT_TRUE(tester->nextConnectionTestDate());
}

}  // namespace
}  // namespace vantorel
