#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ping/GBZOPing.h"
#include "support/FakeHttpClient.h"
#include "support/Fakes.h"
#include "support/RecordingPingEngine.h"
#include "support/VirtualRunLoop.h"
#include "urlmonitor/DualURLMonitorProbe.h"

namespace vantorel {
namespace {

// A monitor's probe on a scripted HTTP client and a recording ping engine. What the real client
// and engine deliver is tested on loopback; here: which probe a test goes to, the texts of ping
// failures, and what reaches the monitor around cancels and tests that cannot be sent.
class URLMonitorProbeTest : public ::testing::Test {
protected:
    URLProbeCallbacks recording()
    {
        URLProbeCallbacks callbacks;
        callbacks.didRedirect = [this] { events.push_back("redirect"); };
        callbacks.didReceiveResponse = [this](const URLProbeResponse& response) {
            events.push_back("response " + std::to_string(response.statusCode) + ", " +
                             std::to_string(response.headerFields.size()) + " fields, expects " +
                             std::to_string(response.expectedBytes));
        };
        callbacks.didReceiveData = [this](std::uint64_t bytes) { events.push_back("data " + std::to_string(bytes)); };
        callbacks.finished = [this](const URLProbeOutcome& outcome) {
            if (!outcome.success)
                events.push_back("failed: " + outcome.failureText);
            else if (outcome.roundTrip > 0)
                events.push_back("replied in " + std::to_string(outcome.roundTrip).substr(0, 4));
            else
                events.push_back("loaded " + std::to_string(outcome.bodyBytes) + " bytes");
        };
        return callbacks;
    }
    static URLProbeRequest http(const std::string& url, double timeOut = 30.0, const std::string& userAgent = {})
    {
        return URLProbeRequest{url, false, timeOut, userAgent};
    }
    static URLProbeRequest ping(const std::string& host) { return URLProbeRequest{host, true, 30.0, {}}; }
    GBZOPingDelegate& engineDelegate() const { return *pings->queued.back().delegate; }
    void pingReply(double rtt)
    {
        GBPingSummary summary;
        summary.host = pings->queued.back().host;
        summary.status = GBPingStatus::Success;
        summary.sendDate = Date(100.0);
        summary.receiveDate = Date(100.0 + rtt);
        engineDelegate().pingDidReceiveReplyWithSummary(engineToken, summary);
    }

    test::VirtualRunLoop runLoop;
    test::RecordingLogger log;
    test::FakeHttpClient client;
    std::shared_ptr<test::PingRecord> pings = std::make_shared<test::PingRecord>();
    std::unique_ptr<DualURLMonitorProbe> probe =
        std::make_unique<DualURLMonitorProbe>(client, runLoop, test::recordingPingEngines(pings), log);
    GBZOPing engineToken{runLoop, log};
    std::vector<std::string> events;
};

TEST_F(URLMonitorProbeTest, EachTestGoesToTheProtocolItsRequestNames)
{
    // HTTP: a GET of the whole body with the monitor's time-out and user agent, from no cache.
    probe->start(http("http://a.test/?uniqifyingToken=x", 7.5, "Monitor/2"), recording());
    ASSERT_EQ(client.count(), 1u);
    const HttpRequest& sent = client.last();
    EXPECT_EQ(sent.method, HttpMethod::Get);
    EXPECT_EQ(sent.url, "http://a.test/?uniqifyingToken=x");
    EXPECT_EQ(sent.timeout, 7.5);
    EXPECT_EQ(sent.userAgent, "Monitor/2");
    EXPECT_TRUE(sent.bypassCache);
    EXPECT_GT(sent.maxRedirects, 0);
    EXPECT_EQ(pings->enginesMade, 0);  // no ICMP engine until a monitor pings

    client.redirect(0, "http://b.test/");
    client.respond(0, HttpResponse{200, {{"Content-Type", "text/html"}, {"Content-Length", "12"}}, {}});
    client.sendData(0, "hello");
    client.sendData(0, " world!");
    EXPECT_TRUE(probe->isRunning());
    client.finish(0);
    EXPECT_FALSE(probe->isRunning());
    EXPECT_EQ(events, (std::vector<std::string>{"redirect", "response 200, 2 fields, expects 12", "data 5", "data 12",
                                                "loaded 12 bytes"}));

    // The same monitor switched to ping: one engine, the monitor's fixed time-out, not the request's.
    events.clear();
    probe->start(ping("device.local"), recording());
    ASSERT_EQ(pings->queued.size(), 1u);
    EXPECT_EQ(pings->queued[0].host, "device.local");
    pingReply(0.25);
    probe->start(ping("device.local"), recording());
    pingReply(0.5);
    EXPECT_EQ(events, (std::vector<std::string>{"replied in 0.25", "replied in 0.50"}));
    EXPECT_EQ(pings->enginesMade, 1);
    EXPECT_EQ(pings->timeouts, std::vector<double>{3.0});
    EXPECT_EQ(client.count(), 1u);

    // A test started while one of the other protocol runs replaces it; the old one says nothing.
    events.clear();
    probe->start(http("http://a.test/"), recording());
    probe->start(ping("device.local"), recording());
    EXPECT_TRUE(client.exchange(1).cancelled);
    probe->start(http("http://a.test/"), recording());
    pingReply(0.1);  // the engine still ends the ping given up
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    EXPECT_TRUE(probe->isRunning());
    probe->cancel();
    EXPECT_TRUE(client.exchange(2).cancelled);
    EXPECT_FALSE(probe->isRunning());
}

TEST_F(URLMonitorProbeTest, PingFailuresCarryTheMonitorsTexts)
{
    const PingError error{PingError::kPOSIXDomain, EHOSTUNREACH, "No route to host"};
    struct Case {
        const char* expected;
        std::function<void(GBZOPingDelegate&)> deliver;
    };
    const Case cases[] = {
        {"Unexpected ping reply",
         [this](GBZOPingDelegate& d) { d.pingDidReceiveUnexpectedReplyWithSummary(engineToken, GBPingSummary{}); }},
        {"Ping timed out", [this](GBZOPingDelegate& d) { d.pingDidTimeoutWithSummary(engineToken, GBPingSummary{}); }},
        {"Ping failed with error: No route to host",
         [&](GBZOPingDelegate& d) { d.pingDidFailWithError(engineToken, error); }},
        {"Ping failed to send: No route to host",
         [&](GBZOPingDelegate& d) { d.pingDidFailToSendPingWithSummary(engineToken, GBPingSummary{}, error); }},
        {"Ping failed with error: No route to host",
         [&](GBZOPingDelegate& d) { d.pingReportPingSetupError(engineToken, error); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        events.clear();
        probe->start(ping("192.0.2.1"), recording());
        c.deliver(engineDelegate());
        EXPECT_EQ(events, std::vector<std::string>{std::string("failed: ") + c.expected});
        EXPECT_FALSE(probe->isRunning());
    }
}

// A test that cannot be sent fails like any other: on a later turn of the run loop, never inside
// the monitor's own start, and not at all once the monitor has given it up.
TEST_F(URLMonitorProbeTest, ATestThatCannotBeSentFailsOnALaterTurn)
{
    probe = std::make_unique<DualURLMonitorProbe>(
        client, runLoop, [] { return std::unique_ptr<PingEngine>(); }, log);
    struct Case {
        const char* name;
        URLProbeRequest request;
        const char* failure;
    };
    const Case cases[] = {
        {"white space in the URL", http("http://a.test/two words"), "The URL is not valid: http://a.test/two words"},
        {"no ping engine", ping("192.0.2.1"), "Ping failed with error: no ping engine is available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        probe->start(c.request, recording());
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(probe->isRunning());
        runLoop.runPending();
        EXPECT_EQ(events, std::vector<std::string>{std::string("failed: ") + c.failure});
        EXPECT_FALSE(probe->isRunning());

        // Given up before that turn, by a cancel, by the next test, or with the probe.
        events.clear();
        probe->start(c.request, recording());
        probe->cancel();
        probe->start(c.request, recording());
        probe->start(c.request, recording());
        runLoop.runPending();
        EXPECT_EQ(events.size(), 1u);
        events.clear();
        probe->start(c.request, recording());
        probe.reset();
        runLoop.runPending();
        EXPECT_TRUE(events.empty());
        probe = std::make_unique<DualURLMonitorProbe>(
            client, runLoop, [] { return std::unique_ptr<PingEngine>(); }, log);
    }
    EXPECT_EQ(client.count(), 0u);
}

TEST_F(URLMonitorProbeTest, HandlersMayCancelOrTestAgainFromInsideACallback)
{
    // Cancelled at the response header: nothing more, whatever the client still delivers.
    URLProbeCallbacks cancelling = recording();
    cancelling.didReceiveResponse = [&](const URLProbeResponse&) { probe->cancel(); };
    probe->start(http("http://a.test/"), cancelling);
    client.respond(0, HttpResponse{500, {}, {}});
    EXPECT_TRUE(client.exchange(0).cancelled);
    client.exchange(0).callbacks.didReceiveData("late");
    client.exchange(0).callbacks.didFinishLoading();
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);

    // The next test starts from the outcome of the last, as a monitor retrying at once would.
    URLProbeCallbacks chained = recording();
    chained.finished = [&](const URLProbeOutcome& outcome) {
        events.push_back(outcome.success ? "loaded" : "failed: " + outcome.failureText);
        if (client.count() < 3) probe->start(http("http://a.test/"), chained);
    };
    probe->start(http("http://a.test/"), chained);
    client.fail(1, "The request timed out.");
    ASSERT_EQ(client.count(), 3u);
    EXPECT_TRUE(probe->isRunning());
    client.complete(2, 404, "gone");  // a page that loads is a success, whatever its status
    EXPECT_EQ(events, (std::vector<std::string>{"failed: The request timed out.", "response 404, 0 fields, expects -1",
                                                "data 4", "loaded"}));
    EXPECT_FALSE(probe->isRunning());
}

TEST(HttpURLMonitorProbeExpectedBytes, ComesFromContentLengthOrIsUnknown)
{
    const std::pair<HttpHeaderFields, std::int64_t> cases[] = {
        {{{"content-length", "1234"}}, 1234},
        {{{"Content-Length", " 0 "}}, 0},
        {{}, -1},
        {{{"Content-Length", ""}}, -1},
        {{{"Content-Length", "12abc"}}, -1},
        {{{"Content-Length", "-5"}}, -1},
        {{{"Content-Length", "99999999999999999999"}}, -1},
    };
    for (const auto& [fields, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(fields));
        EXPECT_EQ(HttpURLMonitorProbe::expectedBytes(HttpResponse{200, fields, {}}), expected);
    }
}

}  // namespace
}  // namespace vantorel
