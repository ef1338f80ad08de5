// Testing and outage detection of a running monitor, in virtual time with a probe answered by hand.
#include <gtest/gtest.h>

#include "connection/EnglishDuration.h"
#include "urlmonitor/MonitorFixture.h"

namespace vantorel {
namespace {

// Gives every test 60 s requests, 30 s retries and no autosave. Its helpers drive the outstanding
// request to success or failure, run the clock to the next request, and read samples and outage
// lines.
class Testing : public test::MonitorFixture {
protected:
    Testing()
    {
        monitor.setRequestInterval(1);  // 60 s
        monitor.setRetryInterval(3);  // 30 s
        // Autosave off keeps save files and the save timer out of these tests.
        monitor.toggleAutosave(false);
    }

    // The test under way loads: the header after `headerWait`, the body `dataTime` later.
    void load(double headerWait = 0.1, double dataTime = 0.2, std::uint64_t bytes = 1000, int status = 200)
    {
        runLoop.advance(headerWait);
        // The byte count is passed as the expected length, which the progress bar later takes as
        // its maximum.
        test::respond(*probe, status, {{"Content-Type", "text/html"}}, static_cast<std::int64_t>(bytes));
        runLoop.advance(dataTime);
        test::finish(*probe, URLProbeOutcome{true, {}, bytes, 0});
    }
    void fail(const std::string& error = "The request timed out.")
    {
        // The failure arrives 0.1 s after the request, carrying the given error text.
        runLoop.advance(0.1);
        test::answer(*probe, false, error);
    }
    // Runs the clock to the next test and says which URL it is for.
    std::string nextRequest()
    {
        const std::size_t before = probe->requests.size();
        // The clock advances exactly to retestDate, and the check that one new request went out
        // makes any mis-scheduling show up here.
        runLoop.advance(monitor.retestDate()->timeIntervalSince(runLoop.now()));
        EXPECT_EQ(probe->requests.size(), before + 1);
        return probe->requests.back().url;
    }
    // This dereferences retestDate, so it is only valid while a retest is scheduled.
    double secondsToNextTest() const { return monitor.retestDate()->timeIntervalSince(runLoop.now()); }
    // testResults holds the newest sample last.
    const pl::Dict& newest() const { return *monitor.testResults->back().asDict(); }
    std::string field(const pl::Dict& sample, const char* key) const
    {
        const auto it = sample.find(key);
        // A missing key and a non-string value both read as <absent>, so every field can be
        // compared as text.
        return it == sample.end() || !it->second.asString() ? "<absent>" : *it->second.asString();
    }
    int outageLogLinesContaining(const std::string& text) const
    {
        int count = 0;
        for (const auto& entry : monitor.outageLog())
            if (entry.text.find(text) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(Testing, BaselineOfThreeTestsThenTheIntervalForAPrimaryOnTheInternet)
{
    // Unique URLs are off so each request URL equals the field text exactly.
    monitor.toggleUniqueURLs(false);
    startWithURLs();
    std::vector<double> gaps;
    for (int i = 0; i < 5; ++i) {
        load();
        gaps.push_back(secondsToNextTest());
        EXPECT_EQ(nextRequest(), "http://shop.test/");
    }
    // The gaps after tests 1 and 2 are the 10 s baseline; from the third test on, the 60 s request
    // interval applies.
    EXPECT_EQ(gaps, (std::vector<double>{10, 10, 60, 60, 60}));
}

TEST_F(Testing, FailingPrimaryIsFollowedBySecondaryChecks)
{
    monitor.toggleUniqueURLs(false);
    startWithURLs();
    // Three successes complete the baseline, so the failure below is timed by the normal rules.
    for (int i = 0; i < 3; ++i) {
        load();
        nextRequest();
    }
    // Primary fails: the secondary 5 s later; then the primary after 15 s while no outage is
    // declared (the secondary's answer picks the retry interval once one is).
    fail();
    EXPECT_EQ(secondsToNextTest(), 5);
    EXPECT_EQ(nextRequest(), "http://isp.test/");
    load();
    // Measured from the secondary's answer, the primary's retest is 30 s away.
    EXPECT_EQ(secondsToNextTest(), 30);
    EXPECT_EQ(nextRequest(), "http://shop.test/");
    // The newest sample is the secondary's success, which is marked secondaryURLResponded 1.
    EXPECT_EQ(field(newest(), "secondaryURLResponded"), "1");
}

TEST_F(Testing, PrivatePrimaryAlternatesWithItsSecondary)
{
    monitor.toggleUniqueURLs(false);
    // Location 2 is the not-Internet choice (compare the Attribution cases), so both URLs are
    // private.
    monitor.setPrimaryURLLocation(2);
    monitor.setSecondaryURLLocation(2);
    startWithURLs("http://nas.local/", "http://router.local/");
    std::vector<std::pair<double, std::string>> schedule;
    for (int i = 0; i < 5; ++i) {
        load();
        const double gap = secondsToNextTest();
        schedule.emplace_back(gap, nextRequest());
    }
    const std::string nas = "http://nas.local/", router = "http://router.local/";
    // Each primary success is followed 5 s later by the secondary. After the secondary, the
    // primary waits 10 s during the baseline and 30 s once the baseline is done.
    EXPECT_EQ(schedule, (std::vector<std::pair<double, std::string>>{
                            {5, router}, {10, nas}, {5, router}, {30, nas}, {5, router}}));
}

TEST_F(Testing, SixthCountedFailureDeclaresTheOutageOnceAndASuccessEndsIt)
{
    // The outage is declared when the count of failures reaches the host's threshold of 6.
    host.threshold = 6;
    monitor.setURLFieldText(URLField::Primary, "http://shop.test/");
    monitor.setURLFieldText(URLField::Secondary, "http://isp.test/");
    pl::Dict alertConfig{{"emailAlertTargets", pl::Array{pl::Value("ops@example.test")}},
                         {"emailAlertSendState", pl::Value("1")}};
    monitor.setConfigWithDict(alertConfig, true, false);
    monitor.startButtonPressed(true);
    // The first failure lands 0.1 s after the start, and the restore alert's duration is measured
    // from that moment.
    const Date firstFailure = runLoop.now().addingTimeInterval(0.1);
    int primaryFailures = 0;
    // Only primary failures are counted here; the secondary requests in between fail as well.
    while (primaryFailures < 7) {
        const bool primary = probe->requests.back().url.rfind("http://shop.test/", 0) == 0;
        fail();
        if (primary) ++primaryFailures;
        if (primaryFailures == 5) {
            EXPECT_EQ(outageLogLinesContaining("Server not responding"), 0);
        }
        nextRequest();
    }
    // Seven failures are counted, but the outage line and alert come only once, at the sixth
    // failure.
    EXPECT_EQ(monitor.consecutivePrimaryURLFailures, 7);
    EXPECT_EQ(outageLogLinesContaining(" Server not responding: http://shop.test/"), 1);
    EXPECT_TRUE(monitor.primaryURLdown);
    ASSERT_EQ(alerts.urlAlerts.size(), 1u);
    EXPECT_EQ(alerts.urlAlerts[0].kind, "failure");
    EXPECT_EQ(alerts.urlAlerts[0].failures, 6);
    EXPECT_EQ(alerts.urlAlerts[0].URL, "http://shop.test/");
    EXPECT_EQ(notifier.posted,
              (std::vector<std::pair<std::string, std::string>>{{"Outage Report", "Server not responding"}}));

    // Once the outage is declared, a failing primary waits the retry interval.
    while (probe->requests.back().url.rfind("http://shop.test/", 0) != 0) {
        // The secondary requests succeed until the primary comes round again.
        load();
        nextRequest();
    }
    // The primary's success ends the outage.
    load();
    EXPECT_FALSE(monitor.primaryURLdown);
    const auto& outages = monitor.outageLog();
    ASSERT_GE(outages.size(), 3u);
    // Newest first: a blank line, then the online line, then the duration line.
    EXPECT_EQ(outages[0].text, " ");
    EXPECT_EQ(outages[1].text, " Server online: http://shop.test/");
    EXPECT_EQ(outages[2].text.rfind(" Outage lasted ", 0), 0u);
    ASSERT_EQ(alerts.urlAlerts.size(), 2u);
    const auto& restore = alerts.urlAlerts[1];
    EXPECT_EQ(restore.kind, "restore");
    EXPECT_EQ(restore.targets, std::vector<std::string>{"ops@example.test"});
    // The restore alert carries the full count of 7, not the threshold.
    EXPECT_EQ(restore.failures, 7);
    EXPECT_EQ(restore.outageDuration, englishDurationString(runLoop.now().timeIntervalSince(firstFailure)));
    EXPECT_EQ(notifier.posted.back(), (std::pair<std::string, std::string>{"Device Online", "Server online"}));
    runLoop.advance(30);
    // After 30 more seconds, both phrases have been spoken in order.
    EXPECT_EQ(speech.spoken, (std::vector<std::string>{"Server not responding", "Server online"}));
}

TEST_F(Testing, FailuresDuringAConnectionOutageAreRecordedButNotCounted)
{
    // The host reports the Internet connection as down before the start.
    host.connectionDown = true;
    startWithURLs();
    for (int i = 0; i < 10; ++i) {
        const bool primary = probe->requests.back().url.rfind("http://shop.test/", 0) == 0;
        fail();
        EXPECT_EQ(field(newest(), "networkUp"), "0") << i;
        // Every failure records networkUp 0, and a secondary failure is also marked
        // secondaryURLFailed.
        EXPECT_EQ(field(newest(), "secondaryURLFailed"), primary ? "<absent>" : "1");
        nextRequest();
    }
    // None of the failures counts toward an outage, yet each of the ten is reported to the host as
    // URLFailure.
    EXPECT_EQ(monitor.consecutivePrimaryURLFailures, 0);
    EXPECT_EQ(outageLogLinesContaining("Server not responding"), 0);
    EXPECT_EQ(host.reports, std::vector<std::string>(10, "URLFailure"));
}

// One row holds whether the connection is down, whether the private network is down, which URLs
// are on the Internet, and whether a primary failure should count.
struct AttributionCase {
    bool connectionDown, privateDown, primaryInternet, secondaryInternet, counts;
};

class Attribution : public Testing, public ::testing::WithParamInterface<AttributionCase> {};

TEST_P(Attribution, FailureCountsOnlyWhenNothingElseExplainsIt)
{
    const AttributionCase c = GetParam();
    monitor.setPrimaryURLLocation(c.primaryInternet ? 1 : 2);
    monitor.setSecondaryURLLocation(c.secondaryInternet ? 1 : 2);
    startWithURLs("http://a.test/", "http://b.test/");
    // The connection's state is read when a test is sent.
    host.connectionDown = c.connectionDown;
    // privateNetworkDown is set directly on the monitor, after the start.
    monitor.privateNetworkDown = c.privateDown;
    // A fresh primary test is sent here, so it reads the state that was just set.
    monitor.sendPrimaryURL();
    fail();
    // A counted failure gives a count of 1 and networkUp 1; a failure that is explained otherwise
    // gives 0 and 0.
    EXPECT_EQ(monitor.consecutivePrimaryURLFailures, c.counts ? 1 : 0);
    EXPECT_EQ(field(newest(), "networkUp"), c.counts ? "1" : "0");
}

// Row by row: nothing down counts; the connection down with both URLs on the Internet does not;
// the connection down with both URLs private counts; the private network down with only the
// secondary on the Internet counts; the private network down with both URLs private does not; both
// down with both URLs private does not.
INSTANTIATE_TEST_SUITE_P(URLLocations, Attribution,
                         ::testing::Values(AttributionCase{false, false, true, true, true},
                                           AttributionCase{true, false, true, true, false},
                                           AttributionCase{true, false, false, false, true},
                                           AttributionCase{false, true, false, true, true},
                                           AttributionCase{false, true, false, false, false},
                                           AttributionCase{true, true, false, false, false}));

TEST_F(Testing, PrivateNetworkDeclaredAtTheThresholdAndClearedByAnySuccess)
{
    // The host threshold is 3 for declaring the private network down.
    host.threshold = 3;
    monitor.setPrimaryURLLocation(2);
    monitor.setSecondaryURLLocation(2);
    startWithURLs("http://nas.local/", "http://router.local/");
    // Three failed tests of private URLs reach that threshold.
    for (int i = 0; i < 3; ++i) {
        fail();
        nextRequest();
    }
    EXPECT_TRUE(monitor.privateNetworkDown);
    EXPECT_EQ(outageLogLinesContaining(" Private Network Devices Not Responding"), 1);
    // One success of either URL clears the private outage.
    load();
    EXPECT_FALSE(monitor.privateNetworkDown);
    EXPECT_EQ(monitor.outageLog().front().text, " Private Network Activity Detected");
    EXPECT_TRUE(host.reports.empty());  // private URLs say nothing about the Internet connection
}

TEST_F(Testing, HttpSampleRecordsTheLoad)
{
    monitor.toggleDisplayHeaderInfo(true);
    startWithURLs();
    const Date sent = runLoop.now();
    load(1.0, 2.0, 50000, 404);  // a page that loads is a success, whatever its status
    const pl::Dict& s = newest();
    EXPECT_EQ(field(s, "URL"), "http://shop.test/");
    const std::string unique = field(s, "uniqueURL");
    EXPECT_EQ(unique.rfind("http://shop.test/?uniqifyingToken=", 0), 0u);
    // The token appended after the prefix is 20 characters long.
    EXPECT_EQ(unique.size(), std::string("http://shop.test/?uniqifyingToken=").size() + 20);
    EXPECT_EQ(field(s, "HeaderStatusCode"), "404");
    EXPECT_EQ(field(s, "headerDescription"), "  HTTP Header Fields:\n    Content-Type = text/html");
    EXPECT_EQ(field(s, "dataSize"), "50000");
    // 50000 bytes over the 2.0 s body load gives 25000.000 with three decimals; the 1.0 s header
    // wait is not included.
    EXPECT_EQ(field(s, "bytesPerSecond"), "25000.000");
    // Dates are stored as seconds since the reference date, and the header end falls 1.0 s after
    // the send.
    EXPECT_EQ(*s.at("requestStartDate").doubleValue(), sent.timeIntervalSinceReferenceDate());
    EXPECT_EQ(*s.at("headerEndDate").doubleValue(), sent.timeIntervalSinceReferenceDate() + 1.0);
    EXPECT_EQ(field(s, "testProtocolType"), "http");
    EXPECT_EQ(s.count("urlFailure"), 0u);
    EXPECT_EQ(host.reports, std::vector<std::string>{"goodURL"});
}

TEST_F(Testing, SpeedIsMarkedEstimatedWhenTheLoadIsShortNextToTheHeaderWait)
{
    struct Case {
        double headerWait, dataTime;
        bool estimated;
    };
    startWithURLs();
    // With header wait 1 s and body 2 s the speed is estimated; with header wait 0.5 s and body 4
    // s, or 1 s and 6 s, it is not.
    for (const Case& c : {Case{1.0, 2.0, true}, Case{0.5, 4.0, false}, Case{1.0, 6.0, false}}) {
        load(c.headerWait, c.dataTime);
        EXPECT_EQ(field(newest(), "speedIsEstimated"), c.estimated ? "1" : "<absent>") << c.dataTime;
        nextRequest();
    }
    // The note on quick downloads comes once for the first of them.
    int notes = 0;
    for (const auto& entry : monitor.activityLog())
        if (entry.text.rfind("Note: This URL's data downloads too quickly", 0) == 0) ++notes;
    EXPECT_EQ(notes, 1);
}

TEST_F(Testing, WithoutUniqueURLsTheRequestIsTheFieldText)
{
    monitor.toggleUniqueURLs(false);
    startWithURLs("http://shop.test/?a=1");
    // The query stays exactly as typed.
    EXPECT_EQ(probe->requests.back().url, "http://shop.test/?a=1");
    load();
    EXPECT_EQ(field(newest(), "uniqueURL"), "<absent>");
}

TEST_F(Testing, PingSamplesAndTheirReports)
{
    monitor.setProtocolTypeToPing();
    startWithURLs("10.0.0.7", "isp.test");
    const Date sent = runLoop.now();
    runLoop.advance(0.05);
    // The outcome gives a round trip of 0.042 s, apart from the 0.05 s that the clock moved.
    test::finish(*probe, URLProbeOutcome{true, {}, 0, 0.042});
    EXPECT_EQ(*newest().at("dataEndDate").doubleValue(), sent.timeIntervalSinceReferenceDate() + 0.042);
    EXPECT_EQ(field(newest(), "testProtocolType"), "ping");
    EXPECT_EQ(monitor.longestResponseTime, 0.1);  // below the starting value
    nextRequest();
    fail("Ping timed out");
    EXPECT_EQ(field(newest(), "failureMessage"), "Ping timed out");
    EXPECT_EQ(field(newest(), "dataEndDate"), "<absent>");
    // The numeric primary reports goodIP, then IPFailure.
    EXPECT_EQ(host.reports, (std::vector<std::string>{"goodIP", "IPFailure"}));

    // A numeric address leaves the reports to the connection tester while it tests.
    host.testerTesting = true;
    nextRequest();  // the secondary, a host name
    fail("Ping timed out");
    // While the connection tester is testing, the numeric primary's failure adds no report, so
    // only the secondary host name's URLFailure appears.
    nextRequest();
    fail("Ping timed out");
    EXPECT_EQ(host.reports, (std::vector<std::string>{"goodIP", "IPFailure", "URLFailure"}));
}

TEST_F(Testing, DeviceOutageOfAPingMonitorAlsoGoesToMobileTargets)
{
    host.threshold = 2;
    monitor.setProtocolTypeToPing();
    monitor.setURLFieldText(URLField::Primary, "printer.test");
    monitor.setURLFieldText(URLField::Secondary, "isp.test");
    pl::Dict config{{"mobileAlertTargets", pl::Array{pl::Value(pl::Dict{{"name", pl::Value("phone")}})}},
                    {"mobileNotificationSendState", pl::Value("1")}};
    monitor.setConfigWithDict(config, true, false);
    monitor.startButtonPressed(true);
    // After each primary failure a secondary request may come, which also fails before the primary
    // returns.
    for (int i = 0; i < 2; ++i) {
        fail("Ping timed out");
        nextRequest();
        if (probe->requests.back().url == "isp.test") {
            fail("Ping timed out");
            nextRequest();
        }
    }
    EXPECT_EQ(outageLogLinesContaining(" Device not responding: printer.test"), 1);
    ASSERT_EQ(alerts.urlAlerts.size(), 1u);
    EXPECT_EQ(alerts.urlAlerts[0].kind, "mobile");
    EXPECT_EQ(notifier.posted.back().first, "Device Outage");
    // A success answering the pending request ends the device outage, which adds the online line
    // and the duration line beneath the newest entry.
    test::finish(*probe, URLProbeOutcome{true, {}, 0, 0.01});
    EXPECT_EQ(monitor.outageLog()[1].text, " Device Online: printer.test");
    EXPECT_EQ(monitor.outageLog()[2].text.rfind(" Device outage lasted ", 0), 0u);
}

TEST_F(Testing, ResultsAreTrimmedByFivePercentBeyondTheCapacity)
{
    host.maxSamples = 40;
    startWithURLs();
    for (int i = 0; i < 41; ++i) {
        load();
        nextRequest();
    }
    // Once 41 results exceed the capacity of 40, 5 % of 40, which is 2, are dropped, leaving 39.
    EXPECT_EQ(monitor.testResults->size(), 39u);  // 41 - 2
}

TEST_F(Testing, LogPastItsCapKeepsOnlyTheNewestEntry)
{
    startWithURLs();
    const std::string big(400000, 'x');
    // Each entry is 400000 characters, and after three of them only the newest is kept.
    for (int i = 0; i < 3; ++i) monitor.activityLogEntry(big, urlcolor::logTextForURL1);
    ASSERT_EQ(monitor.activityLog().size(), 1u);
    // A small entry then fits next to the big one.
    monitor.activityLogEntry("next", urlcolor::logTextForURL1);
    EXPECT_EQ(monitor.activityLog().size(), 2u);
}

TEST_F(Testing, ProgressBarShowsTheLoadAtMostEveryFiftyMilliseconds)
{
    startWithURLs();
    runLoop.advance(0.1);
    test::respond(*probe, 200, {}, 1000);
    // The header shows the bar, with the expected length of 1000 as its maximum.
    EXPECT_TRUE(monitor.controls().progressVisible);
    EXPECT_EQ(monitor.controls().progressMaximum, 1000);
    probe->pending.didReceiveData(100);
    runLoop.advance(0.01);
    probe->pending.didReceiveData(200);
    // The value 200, arriving only 0.01 s after 100 was shown, is held back.
    EXPECT_EQ(monitor.controls().progressValue, 100);
    runLoop.advance(0.05);
    probe->pending.didReceiveData(300);
    // After a further 0.05 s, the next data shows at once.
    EXPECT_EQ(monitor.controls().progressValue, 300);
    test::finish(*probe, URLProbeOutcome{true, {}, 1000, 0});
    // Finishing the load hides the bar.
    EXPECT_FALSE(monitor.controls().progressVisible);
}

}  // namespace
}  // namespace vantorel
