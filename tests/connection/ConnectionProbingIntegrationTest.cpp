/*
 * Integration tests that run the tester against real loopback peers on the Qt main loop:
 * QtHttpClient talking to a LocalHttpServer whose paths each answer with a scripted kind of
 * response, and the system ICMP engine pinging 127.0.0.1. The fixture writes a regime plist named
 * "Loopback" into the application data folder and sets the preferences the tester reads, then
 * builds the tester, which starts probing on its own. Tests pump events with runEventsUntil until
 * a predicate holds or the time limit runs out, and then check record counters, reports, captured
 * log lines and what the server received.
 */
#include "app/Settings.h"
// The tester against real peers on loopback: the Qt HTTP client talking to the local test
// server, and the ICMP engine pinging 127.0.0.1, on the Qt main loop the program uses.

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "RecordingReports.h"
#include "connection/connectionTester.h"
#include "ping/IcmpSocket.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "support/LocalHttpServer.h"
#include "support/QtEventWait.h"

namespace vantorel {
namespace {

using test::LocalHttpServer;
using test::ScriptedResponse;
using Kind = ScriptedResponse::Kind;

class ConnectionProbingIntegrationTest : public ::testing::Test {
protected:
    ConnectionProbingIntegrationTest()
    {
        // Each line loses the time stamp ActivityLog::stamp gives for the run loop's current time,
        // when it starts with it, and its last character; the stamp is worked out when the
        // observer runs, so a line stamped at another moment keeps its prefix.
        log.addObserver([this](std::string_view line, bool) {
            const std::string stamp = ActivityLog::stamp(runLoop.now(), false);
            if (line.starts_with(stamp)) line.remove_prefix(stamp.size());
            line.remove_suffix(1);
            lines.emplace_back(line);
        });
    }

    // Starts a tester with testing on, probes every second, on a regime of these lists.
    void start(std::int64_t method, const std::vector<std::string>& httpHosts,
               const std::vector<std::string>& pingHosts, const std::vector<std::string>& addresses)
    {
        // The first field is left empty; the three lists are the HTTP hosts, the ping hosts and
        // the IPv4 addresses, in that order.
        const TestRegime regime{std::nullopt, connectionTester::urlDictArrayFromURLStringArray(httpHosts),
                                connectionTester::urlDictArrayFromURLStringArray(pingHosts),
                                connectionTester::urlDictArrayFromURLStringArray(addresses)};
        // The regime file must exist before the tester is made, since the tester's construction
        // checks that "Loopback" is the current regime.
        const auto folder = tp.files.layout().applicationDataDirectory / "Test Regimes";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(pl::writeXmlFileAtomically(folder / "Loopback", regime.toPropertyList()));
        tp.preferences.set("currentTestRegimeName", pl::Value("Loopback"));
        tp.preferences.set("ACT_state", pl::Value(true));
        tp.preferences.set("ConnectionTestMethodTag", pl::Value(method));
        // In the interval table of the probing tests tag 10 is 1 s, which keeps these runs short.
        tp.preferences.set("ConnectionTestIntervalTag", pl::Value(10));  // 1 s

        // The server checks below that this, not the client's own "Vantorel/test", is the
        // User-Agent sent.
        reports.userAgent = "VantorelProbeTest/1.0";
        tester = std::make_unique<connectionTester>(platform, settings, log, &reports,
                                                    systemPingEngineFactory(runLoop, tp.log));
        ASSERT_EQ(tester->currentTestRegimeName(), "Loopback");
    }

    std::size_t count(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
    std::string host(const std::string& path) const { return "127.0.0.1:" + std::to_string(server.port()) + path; }
    std::int64_t counter(const AddressRecord& record, const char* key) const
    {
        // -1 when the value is not an integer.
        return record.at(key).integerValue().value_or(-1);
    }

    test::TestPlatform tp;
    QtRunLoop runLoop;
    QtHttpClient http{"Vantorel/test"};
    // Only the run loop and the HTTP client are real; every other service comes from the fakes.
    Platform platform{runLoop,
                      tp.files,
                      tp.dialogs,
                      tp.systemInfo,
                      tp.powerEvents,
                      tp.desktop,
                      tp.log,
                      tp.interfaceCounters,
                      http,
                      tp.speech,
                      tp.notifier,
                      tp.internetReachability,
                      tp.wifiReachability,
                      tp.appearance};
    Settings settings{tp.preferences};
    ActivityLog log{runLoop};
    std::vector<std::string> lines;
    test::RecordingReports reports;
    LocalHttpServer server;
    // Declared last, so it is destroyed first, while the platform, settings, log, reports and
    // server it uses still exist.
    std::unique_ptr<connectionTester> tester;
};

// Each kind of bad answer is one probe, counted once, and the next probe follows.
TEST_F(ConnectionProbingIntegrationTest, BadHttpAnswersEachCountOnceAndTestingGoesOn)
{
    server.script("/ok", ScriptedResponse::ok("fine"));
    server.script("/garbage", ScriptedResponse::of(Kind::Garbage));
    server.script("/close", ScriptedResponse::of(Kind::CloseEarly));
    server.script("/loop", ScriptedResponse::of(Kind::RedirectLoop));  // to itself
    server.script("/silent", ScriptedResponse::of(Kind::NeverAnswer));
    const std::vector<std::string> paths{"/ok", "/missing", "/garbage", "/close", "/loop", "/silent", "/ok"};
    std::vector<std::string> hosts;
    for (const auto& path : paths) hosts.push_back(host(path));
    // Each path is one HTTP host, so the probes walk the paths in order, one HEAD request each.
    start(connectionTester::kHttpHeaderOnlyTestMethod, hosts, {"127.0.0.1"}, {"127.0.0.1"});

    // Done when the last address has its outcome and the probe after it is scheduled.
    const auto done = [this] {
        // The last path's total reaching 1 means every earlier path has had its turn, and a
        // scheduled date means that outcome has been fully handled.
        return counter(tester->httpURLArray().back(), "t") == 1 && tester->nextConnectionTestDate().has_value();
    };
    // The silent path ends only through the client's own time-out, so the limit is generous.
    ASSERT_TRUE(test::runEventsUntil(done, 60.0)) << ::testing::PrintToString(lines);

    // The unscripted /missing gets a 404, which counts as a success like the two /ok answers.
    const std::int64_t expectedSuccesses[] = {1, 1, 0, 0, 0, 0, 1};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const AddressRecord& record = tester->httpURLArray()[i];
        EXPECT_EQ(counter(record, "t"), 1);
        EXPECT_EQ(counter(record, "s"), expectedSuccesses[i]);
        EXPECT_EQ(counter(record, "f"), 1 - expectedSuccesses[i]);
    }
    // The 404 is an answer: counted, logged, not reported.
    EXPECT_EQ(reports.reports,
              (std::vector<std::string>{"goodURL", "failedURL", "failedURL", "failedURL", "failedURL", "goodURL"}));
    EXPECT_EQ(count("Received Status Code: 404\n"), 1u);
    EXPECT_EQ(count("HTTP header URL request failed\n"), 4u);
    EXPECT_EQ(count("Sent HTTP header URL request"), paths.size());
    // Each failure says why, in the client's words, before the URL.
    std::vector<std::string> reasons;
    // Stops two short of the end so that the reason and URL lines after a failure line are always
    // in range.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != "HTTP header URL request failed\n") continue;
        EXPECT_TRUE(lines[i + 1].starts_with("Error: ") && lines[i + 1].size() > 8) << lines[i + 1];
        EXPECT_TRUE(lines[i + 2].starts_with("http://127.0.0.1:")) << lines[i + 2];
        reasons.push_back(lines[i + 1]);
    }
    ASSERT_EQ(reasons.size(), 4u);
    // The failures come in path order, garbage, close, loop and silent, so the redirect loop is
    // third and the silent server fourth.
    EXPECT_EQ(reasons[3], "Error: The request timed out.\n");
    EXPECT_EQ(reasons[2], "Error: Too many redirects\n");

    // What the server saw: HEAD requests with a token, no caching, the controller's user agent.
    // One token per probe; the client may resend a request whose answer it could not read, and
    // followed redirects come without the token.
    std::vector<test::ReceivedRequest> probes;
    std::set<std::string> tokens;
    // Only targets carrying a query are probe requests; the set folds resends of one probe into
    // one token.
    for (const auto& request : server.requests()) {
        if (request.target.find('?') == std::string::npos) continue;
        probes.push_back(request);
        tokens.insert(request.target);
    }
    EXPECT_EQ(tokens.size(), paths.size());
    for (const auto& request : probes) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.method, "HEAD");
        // The token is 20 letters or digits after the path.
        EXPECT_TRUE(std::regex_match(request.target, std::regex(R"(/\w+\?uniqifyingToken=[a-zA-Z0-9]{20})")));
        EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store, must-revalidate");
        EXPECT_EQ(request.header("Expires"), "0");
        EXPECT_EQ(request.header("User-Agent"), "VantorelProbeTest/1.0");
    }
}

TEST_F(ConnectionProbingIntegrationTest, PingsAndHttpProbesAlternateOnLoopback)
{
    // This socket is only a check that ICMP may be used here; it is dropped at the end of the
    // test.
    const icmp::OpenedSocket probe = icmp::openIcmpSocket(AF_INET, icmp::systemSocketOpener());
    if (probe.permissionDenied) GTEST_SKIP() << icmp::permissionDeniedText();

    server.script("/ok", ScriptedResponse::ok("fine"));
    // Alternating starts with HTTP, so four probes are two HTTP loads and two pings to 127.0.0.1.
    start(connectionTester::kAlternatingTestMethod, {host("/ok")}, {"127.0.0.1"}, {"127.0.0.1"});
    // Probe n counts as done once n reports exist and the next probe has been scheduled.
    const auto probesDone = [this](std::size_t n) {
        return [this, n] { return reports.reports.size() >= n && tester->nextConnectionTestDate().has_value(); };
    };
    ASSERT_TRUE(test::runEventsUntil(probesDone(4), 30.0)) << ::testing::PrintToString(lines);
    EXPECT_EQ(reports.reports, (std::vector<std::string>{"goodURL", "goodURL", "goodURL", "goodURL"}))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(count("Received 56 bytes from server\n"), 2u);
    EXPECT_EQ(count("Sent ping URL request"), 2u);
    EXPECT_EQ(counter(tester->pingURLArray()[0], "s"), 2);

    // The state machine asks for IPv4-address probes.
    tester->invokeIP_AddressBasedTesting();
    // In address mode every probe in this method is an IPv4 ping, so both further reports are
    // goodIP.
    ASSERT_TRUE(test::runEventsUntil(probesDone(6), 30.0)) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::vector<std::string>(reports.reports.begin() + 4, reports.reports.end()),
              (std::vector<std::string>{"goodIP", "goodIP"}));
    EXPECT_EQ(count("Sent ping IP request"), 2u);
    EXPECT_EQ(counter(tester->pingIPAddressArray()[0], "s"), 2);
}

}  // namespace
}  // namespace vantorel

// Qt's network classes need an application object and its event loop.
int main(int argc, char** argv)
{
    // exec is never called here; Qt events are processed only while a test pumps them.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
