/*
 * Tests the connection tester's HTTP probes through ProbeTest's fakes. It covers the request the
 * tester forms, and how each answer, failure or cancellation is counted in the host records,
 * reported and logged. It also covers how the test interval and the smart choice between HTTP and
 * ping react. `http` records each request and lets the test answer it, and `reports` gathers what
 * the tester reports. `runProbe` returns a short description of what the next probe sent, or an
 * empty string when it sent nothing.
 */
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"

namespace vantorel {
namespace {

using test::ProbeTest;

class ConnectionHttpProbingTest : public ProbeTest {};

TEST_F(ConnectionHttpProbingTest, TheRequestCarriesAFreshTokenAndNeverComesFromACache)
{
    // Method 4 sends a GET and every other method a HEAD. Only method 3 is given a user agent
    // here.
    for (std::int64_t method : {0, 1, 3, 4, 9}) {
        SCOPED_TRACE(method);
        reports.userAgent = method == 3 ? std::optional<std::string>("Probe/2.0") : std::nullopt;
        createAndStart(method);
        const HttpRequest& request = http.last();
        EXPECT_EQ(request.method, method == 4 ? HttpMethod::Get : HttpMethod::Head);
        // The URL is the host plus a 20-character alphanumeric uniqifyingToken query, which keeps
        // any cache from answering it.
        EXPECT_TRUE(std::regex_match(request.url, std::regex(R"(http://h1\.test\?uniqifyingToken=[a-zA-Z0-9]{20})")))
            << request.url;
        EXPECT_EQ(request.headers,
                  (HttpHeaderFields{{"Cache-Control", "no-cache, no-store, must-revalidate"}, {"Expires", "0"}}));
        EXPECT_EQ(request.userAgent, method == 3 ? "Probe/2.0" : "");
        EXPECT_EQ(request.timeout, 3.0);
        EXPECT_TRUE(request.bypassCache);
        EXPECT_EQ(tester->currentTestURL(), request.url);
        // The log shows the method's status line, then the URL, then which kind of request went
        // out.
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{connectionTester::testMethodStatusLine(method), request.url,
                                            method == 4 ? "Sent HTTP URL request" : "Sent HTTP header URL request"}));
    }
    // Every probe has its own token.
    std::set<std::string> urls;
    for (std::size_t i = 0; i < http.count(); ++i) urls.insert(http.request(i).url);
    // The set and the request list are the same size, so no token was repeated across the probes.
    EXPECT_EQ(urls.size(), http.count());
}

TEST_F(ConnectionHttpProbingTest, TokensUseTheWholeAlphabetEvenly)
{
    // 62 characters, 40000 draws: each should come about 645 times; a character missing or
    // drawn twice as often as its share means a wrong alphabet or a skewed pick.
    std::map<char, int> counts;
    for (int i = 0; i < 2000; ++i) {
        const std::string token = connectionTester::genRandStringLength(20);
        ASSERT_EQ(token.size(), 20u);
        for (char c : token) ++counts[c];
    }
    // All 62 letters and digits appear. The bounds 400 and 900 sit around the expected 40000 / 62
    // ≈ 645.
    EXPECT_EQ(counts.size(), 62u);
    for (const auto& [c, count] : counts) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
        EXPECT_GT(count, 400) << c;
        EXPECT_LT(count, 900) << c;
    }
    // A length of 0 gives the empty string.
    EXPECT_EQ(connectionTester::genRandStringLength(0), "");
}

TEST_F(ConnectionHttpProbingTest, A200CountsReportsAndLogsTheBytes)
{
    createAndStart(3);
    tester->setOnlyDoHTTPTests(true);
    clearLines();
    // "Server: test\r\n" and "Content-Length: 0\r\n": 14 + 19 bytes of header text.
    http.complete(0, 200, {}, {{"Server", "test"}, {"Content-Length", "0"}});
    EXPECT_EQ(tester->lastHTTPStatusCode(), 200);
    EXPECT_EQ(tester->httpHeaderSize(), 33u);
    EXPECT_EQ(counter(record(kHttpHostList, 0), "t"), 1);
    EXPECT_EQ(counter(record(kHttpHostList, 0), "s"), 1);
    EXPECT_EQ(reports.reports, std::vector<std::string>{"goodURL"});
    // A good HTTP answer ends the HTTP-only mode that was set just before it.
    EXPECT_FALSE(tester->onlyDoHTTPTests());
    EXPECT_EQ(lines(), std::vector<std::string>{"Received 33 bytes from server\n"});
    // No probe is under way once the answer has been handled.
    EXPECT_FALSE(tester->probeIsUnderWay());
}

// Observers hear each HTTP probe's outcome, and the time from sending to the answer.
TEST_F(ConnectionHttpProbingTest, EachProbeResultReachesTheObserversWithItsLatency)
{
    createAndStart(3);
    // The first answer comes 0.75 virtual seconds after its request, which becomes its latency.
    // The later answers come at once, so their latency is 0.0.
    tp.runLoop.advance(0.75);
    http.complete(http.lastIndex(), 200);
    runProbe();
    http.complete(http.lastIndex(), 503);
    runProbe();
    http.fail(http.lastIndex(), "timed out");
    ASSERT_EQ(reports.probeResults.size(), 3u);
    for (const ConnectionProbeResult& result : reports.probeResults) EXPECT_EQ(result.method, ConnectionProbeMethod::Http);
    EXPECT_EQ(reports.probeResults[0].outcome, ConnectionProbeOutcome::Success);
    EXPECT_DOUBLE_EQ(reports.probeResults[0].latency.value_or(-1), 0.75);
    EXPECT_EQ(reports.probeResults[1].outcome, ConnectionProbeOutcome::OtherStatus);
    EXPECT_DOUBLE_EQ(reports.probeResults[1].latency.value_or(-1), 0.0);
    EXPECT_EQ(reports.probeResults[2].outcome, ConnectionProbeOutcome::Failure);
    // A failed request has no latency.
    EXPECT_FALSE(reports.probeResults[2].latency);
}

TEST_F(ConnectionHttpProbingTest, AFullRequestEndsAtTheFirstBlockOfTheBody)
{
    createAndStart(4);
    clearLines();
    // This header line plus the 6-byte body block make the 12 bytes logged.
    http.respond(0, HttpResponse{200, {{"A", "b"}}, {}});  // 6 bytes of header text
    http.sendData(0, "<html>");
    // A GET is cancelled as soon as the first body block arrives, and it counts as a success.
    EXPECT_TRUE(http.exchange(0).cancelled);
    EXPECT_EQ(lines(), std::vector<std::string>{"Received 12 bytes from server\n"});
    EXPECT_EQ(reports.reports, std::vector<std::string>{"goodURL"});
    EXPECT_EQ(counter(record(kHttpHostList, 0), "s"), 1);
    // More data or a finish from the cancelled request changes nothing.
    http.sendData(0, "more");
    http.finish(0);
    EXPECT_EQ(reports.reports.size(), 1u);
    // "t" stays 1, so the cancelled exchange is counted only once.
    EXPECT_EQ(counter(record(kHttpHostList, 0), "t"), 1);
}

TEST_F(ConnectionHttpProbingTest, AnyOtherStatusCountsAsAnAnswerButReportsNothing)
{
    for (int status : {404, 500, 301, 204}) {
        SCOPED_TRACE(status);
        createAndStart(3);
        reports.reports.clear();
        clearLines();
        http.complete(http.lastIndex(), status);
        // Any status other than 200 counts as a success for the host, but it reports neither
        // goodURL nor failedURL.
        EXPECT_EQ(counter(record(kHttpHostList, 0), "s"), 1);
        EXPECT_EQ(counter(record(kHttpHostList, 0), "f"), 0);
        EXPECT_TRUE(reports.reports.empty());
        EXPECT_EQ(lines(), std::vector<std::string>{"Received Status Code: " + std::to_string(status) + "\n"});
        // The interval grows after this probe's successor was scheduled with the old one.
        EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()), 5.0);
        // One such answer takes the interval from 5 to 10 seconds.
        EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 10.0);
    }
}

TEST_F(ConnectionHttpProbingTest, AFailureCountsReportsAndLogsWithTheUrl)
{
    for (std::int64_t method : {3, 4}) {
        SCOPED_TRACE(method);
        reports.reports.clear();
        createAndStart(method);
        const std::string url = http.last().url;
        clearLines();
        http.fail(http.lastIndex(), "Connection refused");
        EXPECT_EQ(counter(record(kHttpHostList, 0), "f"), 1);
        EXPECT_EQ(tester->consecutiveHTTPFailures(), 1);
        // A failure is counted in "f" and in the consecutive-failure run, and it reports
        // failedURL.
        EXPECT_EQ(reports.reports, std::vector<std::string>{"failedURL"});
        // The failure, why, then the URL.
        EXPECT_EQ(lines(), (std::vector<std::string>{
                               method == 4 ? "HTTP URL request failed\n" : "HTTP header URL request failed\n",
                               "Error: Connection refused\n", url}));
        EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()), 5.0);
        // Unlike a non-200 answer, a failure leaves the interval at 5 seconds.
        EXPECT_EQ(tester->currentConnectionTestIntervalSeconds(), 5.0);
    }
    // With the built-in regime the URL is not written.
    tp.preferences.remove("currentTestRegimeName");
    createAndStart(3);
    clearLines();
    http.fail(http.lastIndex(), "Host h1.test not found (Name or service not known)");
    // Only the failure and its error are logged; no URL line follows.
    EXPECT_EQ(lines(), (std::vector<std::string>{"HTTP header URL request failed\n",
                                                 "Error: Host h1.test not found (Name or service not known)\n"}));
}

TEST_F(ConnectionHttpProbingTest, ARequestThatCannotBeFormedIsLoggedAndTestingGoesOn)
{
    // The first two hosts give no request, and the third does.
    useRegime({"bad host.test", "h<1>.test", "ok.test"}, names("p", ".test", 3), names("10.0.0.", "", 3));
    createAndStart(3);
    EXPECT_EQ(http.count(), 0u);
    EXPECT_TRUE(logged("Error forming http URL request"));
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_EQ(counter(record(kHttpHostList, 0), "t"), 0);
    // A probe that could not be formed still schedules the next one 5 seconds on.
    ASSERT_TRUE(tester->nextConnectionTestDate());
    EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()), 5.0);
    // The second host cannot form a request either, so the next probe sends nothing.
    EXPECT_EQ(runProbe(), "");
    EXPECT_EQ(runProbe(), "HEAD ok.test");

    // No client to send with: the same.
    useRegime(names("h", ".test", 3), names("p", ".test", 3), names("10.0.0.", "", 3));
    createAndStart(3);
    // With the client removed after the start, the next HTTP probe logs the same error and still
    // schedules a successor.
    tester->setHttpClient(nullptr);
    failProbe();
    clearLines();
    runProbe();
    EXPECT_EQ(lines().back(), "Error forming http URL request");
    EXPECT_TRUE(tester->nextConnectionTestDate());
}

TEST_F(ConnectionHttpProbingTest, SmartModeTurnsToOneKindWhileTheOtherWorks)
{
    // HTTP failing three times while pings answer: HTTP only, until an HTTP probe succeeds.
    createAndStart(0);
    std::vector<std::string> sent{sentSince(0, 0)};
    auto step = [&](bool succeed) {
        if (succeed)
            succeedProbe();
        else
            failProbe();
        sent.push_back(runProbe());
    };
    step(false);  // HTTP
    step(true);  // ping
    step(false);
    step(true);
    EXPECT_FALSE(tester->onlyDoHTTPTests());
    step(false);  // third HTTP failure
    // The third HTTP failure, while pings work, switches to HTTP only.
    EXPECT_TRUE(tester->onlyDoHTTPTests());
    step(false);
    step(true);  // HTTP succeeds
    // The first HTTP success ends HTTP-only mode, and alternation resumes.
    EXPECT_FALSE(tester->onlyDoHTTPTests());
    step(true);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"HEAD h1.test", "ping p1.test", "HEAD h2.test", "ping p2.test", "HEAD h3.test",
                                        "HEAD h1.test", "HEAD h2.test", "ping p3.test", "HEAD h3.test"}));

    // Pings failing four times while HTTP works: pings only, until a ping succeeds.
    createAndStart(0);
    // Only this new tester's probes are collected, starting from its first request.
    sent = {sentSince(http.count() - 1, pings->queued.size())};
    for (int i = 0; i < 3; ++i) {
        step(true);  // HTTP
        step(false);  // ping
    }
    step(true);
    EXPECT_FALSE(tester->onlyDoPingTests());
    step(false);  // fourth ping failure
    // Pings need four failures before ping-only mode, one more than HTTP needs.
    EXPECT_TRUE(tester->onlyDoPingTests());
    step(false);
    step(true);  // a ping succeeds
    EXPECT_FALSE(tester->onlyDoPingTests());
    EXPECT_EQ(sent, (std::vector<std::string>{"HEAD h1.test", "ping p1.test", "HEAD h2.test", "ping p2.test",
                                              "HEAD h3.test", "ping p3.test", "HEAD h1.test", "ping p1.test",
                                              "ping p2.test", "ping p3.test", "HEAD h2.test"}));

    // When both fail, neither kind takes over; nor under the plain alternating method.
    for (std::int64_t method : {0, 1}) {
        createAndStart(method);
        for (int i = 0; i < 12; ++i) {
            failProbe();
            runProbe();
        }
        // When both kinds keep failing, both modes stay off under methods 0 and 1.
        EXPECT_FALSE(tester->onlyDoHTTPTests());
        EXPECT_FALSE(tester->onlyDoPingTests());
    }
    createAndStart(1);
    for (int i = 0; i < 6; ++i) {
        succeedProbe();  // HTTP
        runProbe();
        failProbe();  // ping
        runProbe();
    }
    // Under method 1, six ping failures while HTTP succeeds still do not bring ping-only mode.
    EXPECT_FALSE(tester->onlyDoPingTests());
}

TEST_F(ConnectionHttpProbingTest, FailureRunsStopAt100)
{
    createAndStart(3);
    for (int i = 0; i < 150; ++i) {
        failProbe();
        runProbe();
    }
    // The run of HTTP failures stops at 100 even though 150 probes failed, and one success resets
    // it to 0.
    EXPECT_EQ(tester->consecutiveHTTPFailures(), 100);
    succeedProbe();
    EXPECT_EQ(tester->consecutiveHTTPFailures(), 0);
}

TEST_F(ConnectionHttpProbingTest, DestroyingTheTesterCancelsItsProbe)
{
    createAndStart(3);
    tester.reset();
    // Destroying the tester cancels its request, so the late completion that follows reaches
    // nothing.
    EXPECT_TRUE(http.exchange(0).cancelled);
    http.complete(0, 200);  // nothing may reach the destroyed tester
    EXPECT_TRUE(reports.reports.empty());
}

}  // namespace
}  // namespace vantorel
