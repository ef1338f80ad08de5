/*
 * Drives a URL monitor through whole test series using the shared monitor fixture's run loop and
 * fake probe. The series are started, stopped, autosaved, rescheduled after interval or network
 * changes, ended after their end date, and re-marked after a connection outage; the tests also
 * check when connection testing runs. Each test starts the monitor with the fixture's URLs,
 * answers the probe's pending request by hand and moves the clock with runLoop.advance. It then
 * checks the probe's requests, the retest date, the countdown text, the logs and the timers.
 * Retest dates are compared exactly with runLoop.now(), so each advance has to land on the instant
 * a timer is due.
 */
#include "urlmonitor/MonitorFixture.h"

namespace vantorel {
namespace {

using Series = test::MonitorFixture;

// The three settings are index values, and the trailing comments give their seconds; the 20 s
// primary timeout reaches the first request unchanged.
TEST_F(Series, StartTestsAtOnceThenWaitsTheIntervalThatTheResultChose)
{
    monitor.setRequestInterval(1);  // 60 s
    monitor.setRetryInterval(3);  // 30 s
    monitor.setPrimaryTimeOut(2);  // 20 s
    startWithURLs();
    ASSERT_EQ(probe->requests.size(), 1u);
    // rfind at position 0 tests a prefix, because a unique token is appended as a query and only
    // the start of the URL is fixed.
    EXPECT_EQ(probe->requests[0].url.rfind("http://shop.test/?uniqifyingToken=", 0), 0u);
    EXPECT_FALSE(probe->requests[0].ping);
    EXPECT_EQ(probe->requests[0].timeOut, 20.0);
    EXPECT_TRUE(monitor.on);
    EXPECT_TRUE(monitor.testResults.has_value());
    EXPECT_EQ(monitor.controls().windowTitle, "http://shop.test/");
    EXPECT_EQ(monitor.outageLog().front().text, " Device Outage Log Started");
    EXPECT_EQ(monitor.outageLog().front().colorName, "Web Site Outage Log Started");

    // The first tests make the ten-second baseline, whatever the interval.
    runLoop.advance(2.0);
    test::answer(*probe, true);
    // The retest is measured from the answer, which came 2 s after the start, so the next test is
    // due 10 s later rather than after the 60 s interval.
    EXPECT_EQ(monitor.retestDate(), runLoop.now().addingTimeInterval(10));
    runLoop.advance(0.2);
    // With 9.8 s left, the countdown reads 10.
    EXPECT_EQ(monitor.controls().countdownText, "Test in: 10");
    // 0.2 s plus 9.8 s lands exactly on the retest date, so the second request goes out.
    runLoop.advance(9.8);
    EXPECT_EQ(probe->requests.size(), 2u);
    runLoop.advance(0.2);
    // While a request is outstanding, the countdown shows Testing instead of a number.
    EXPECT_EQ(monitor.controls().countdownText, "Testing");

    // A failing primary is followed by the secondary 5 s later.
    test::answer(*probe, false, "The request timed out.");
    EXPECT_EQ(monitor.retestDate(), runLoop.now().addingTimeInterval(5));
}

TEST_F(Series, StopEndsEveryTimerAndTheTestUnderWayAndSaves)
{
    startWithURLs();
    // One full autosave interval after the start gives exactly one autosave.
    runLoop.advance(urlTester::autosaveInterval);
    EXPECT_EQ(autosaves(), 1);
    // startButtonPressed(false) is the stop path. It cancels the outstanding request once, writes
    // a second autosave and reports the stop to the host once.
    monitor.startButtonPressed(false);
    EXPECT_FALSE(monitor.on);
    EXPECT_EQ(probe->cancels, 1);
    EXPECT_EQ(autosaves(), 2);
    EXPECT_EQ(host.stoppingReports, 1);
    EXPECT_EQ(monitor.controls().countdownText, "Stopped");
    EXPECT_EQ(monitor.outageLog().front().text, " Outage Logging Stopped");
    EXPECT_FALSE(monitor.hasCountdownTimer());
    EXPECT_FALSE(monitor.hasAutosaveTimer());
    // Nothing is left scheduled on the run loop after the stop, so no timer can fire later.
    EXPECT_EQ(runLoop.scheduledCount(), 0u);
    // The last-used settings were written by the start.
    EXPECT_EQ(settings.lastUsed.primaryURL, "http://shop.test/");
    EXPECT_EQ(settings.lastUsed.testDuration, kDefaultTestDurationTag);
}

TEST_F(Series, WithoutAutosaveNoSaveTimerAndNoFolderQuestion)
{
    // With no folder set and autosave off, the start must not ask the host for a folder.
    host.folder.reset();
    monitor.toggleAutosave(false);
    startWithURLs();
    EXPECT_FALSE(monitor.hasAutosaveTimer());
    EXPECT_EQ(host.folderRequests, 0);
    monitor.startButtonPressed(false);
    EXPECT_EQ(autosaves(), 0);

    // Turning autosave back on and starting again is the first thing that asks for a folder, since
    // host.folder is still unset.
    monitor.toggleAutosave(true);
    monitor.startButtonPressed(true);
    EXPECT_EQ(host.folderRequests, 1);
}

TEST_F(Series, ChangedIntervalMovesTheWaitingRetestToThePrimary)
{
    startWithURLs();
    test::answer(*probe, true);
    // Changing the interval while a retest waits leaves that retest at its 10 s baseline date, and
    // the test that then runs is for the primary.
    monitor.setRequestInterval(101);
    EXPECT_EQ(monitor.retestDate(), runLoop.now().addingTimeInterval(10));
    runLoop.advance(10);
    ASSERT_EQ(probe->requests.size(), 2u);
    EXPECT_TRUE(monitor.testingPrimaryURL);

    // A network change brings the next test forward to 3.5 s.
    test::answer(*probe, true);
    monitor.rescheduleNextHTTPNetworkTest();
    EXPECT_EQ(monitor.retestDate(), runLoop.now().addingTimeInterval(3.5));
}

TEST_F(Series, SuccessAfterTheEndDateFinishesTheSeries)
{
    monitor.setTestDuration(1);  // one hour
    monitor.setRequestInterval(30);
    startWithURLs();
    test::answer(*probe, true);
    // The clock passes the one-hour end date over these advances (1800 + 1800 + 30 s), but only a
    // success answered after it ends the series.
    runLoop.advance(1800);
    test::answer(*probe, false);  // a failure never ends a series
    runLoop.advance(1800);
    // 3600 s have passed and the monitor is still on, because the end date alone stops nothing.
    EXPECT_TRUE(monitor.on);
    runLoop.advance(30);
    test::answer(*probe, true);
    // The success after the end date turns the monitor off and drops the retest timer.
    EXPECT_FALSE(monitor.on);
    EXPECT_FALSE(monitor.hasRetestTimer());
    EXPECT_EQ(monitor.outageLog().front().text, "HTTP Test Series Completed for http://shop.test/");
    EXPECT_EQ(host.stoppingReports, 1);

    const int savesBefore = autosaves();
    // The Finished countdown, the final autosave and the completion line all appear on the next
    // 0.2 s tick, after which both timers are gone.
    runLoop.advance(0.2);
    EXPECT_EQ(monitor.controls().countdownText, "Finished");
    EXPECT_EQ(autosaves(), savesBefore + 1);
    EXPECT_NE(monitor.outageLog().front().text.find(": Scheduled URL Tests Completed \n"), std::string::npos);
    EXPECT_FALSE(monitor.hasCountdownTimer());
    EXPECT_FALSE(monitor.hasAutosaveTimer());
}

// Builds a minimal sample for the shop URL. A failure sample carries urlFailure YES and networkUp
// 1, and a success sample carries neither key.
pl::Value sample(bool failure)
{
    pl::Dict d{{"URL", pl::Value("http://shop.test/")}};
    if (failure) {
        d["urlFailure"] = pl::Value("YES");
        d["networkUp"] = pl::Value("1");
    }
    return pl::Value(std::move(d));
}

TEST_F(Series, ConnectionOutageReMarksTheNewestRunOfFailures)
{
    // The samples run oldest first: failure, success, failure, failure. Only the run after the
    // last success (indices 2 and 3) is re-marked networkUp 0; index 0 keeps 1 and the success at
    // index 1 gains no key.
    monitor.testResults = pl::Array{sample(true), sample(false), sample(true), sample(true)};
    monitor.reEvaluateSamplesAfterACT_ConnectionOutageDeclaration();
    const auto networkUp = [&](std::size_t i) { return *(*monitor.testResults)[i].find("networkUp")->asString(); };
    EXPECT_EQ(networkUp(0), "1");
    EXPECT_EQ(networkUp(2), "0");
    EXPECT_EQ(networkUp(3), "0");
    EXPECT_EQ((*monitor.testResults)[1].find("networkUp"), nullptr);

    // With no success at all, the run reaches back to the first sample, so every failure becomes
    // 0.
    monitor.testResults = pl::Array{sample(true), sample(true)};
    monitor.reEvaluateSamplesAfterACT_ConnectionOutageDeclaration();
    EXPECT_EQ(networkUp(0), "0");
    EXPECT_EQ(networkUp(1), "0");
}

TEST_F(Series, TestsTheConnectionOnlyWithAHostNameAndASecondaryOnTheInternet)
{
    startWithURLs();
    // Starting with the fixture's URLs turns connection testing on, and the stop turns it off.
    EXPECT_TRUE(monitor.isConnectionTesting());
    monitor.startButtonPressed(false);
    EXPECT_FALSE(monitor.isConnectionTesting());
}

TEST_F(Series, NumericPrimaryDoesNotTestTheConnection)
{
    monitor.setProtocolTypeToPing();
    // Ping takes bare addresses and host names without a scheme; the numeric primary sets
    // primaryAddressIs_IP and keeps connection testing off even while the monitor runs.
    startWithURLs("10.0.0.7", "isp.test");
    EXPECT_TRUE(monitor.on);
    EXPECT_TRUE(monitor.primaryAddressIs_IP);
    EXPECT_TRUE(probe->requests.back().ping);
    EXPECT_FALSE(monitor.isConnectionTesting());
}

}  // namespace
}  // namespace vantorel
