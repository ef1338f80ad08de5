// A monitor's probe against real peers on loopback: the Qt HTTP client talking to the local test
// server, and the ICMP engine pinging 127.0.0.1, on the Qt main loop the program uses.

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "ping/IcmpSocket.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "support/Fakes.h"
#include "support/LocalHttpServer.h"
#include "support/QtEventWait.h"
#include "urlmonitor/DualURLMonitorProbe.h"

namespace vantorel {
namespace {

using test::LocalHttpServer;
using test::ScriptedResponse;
using Kind = ScriptedResponse::Kind;

// Everything one test told the monitor, in order.
struct Record {
    int redirects = 0;
    std::optional<URLProbeResponse> response;
    std::vector<std::uint64_t> data;
    std::optional<URLProbeOutcome> outcome;
    int callbacksAfterEnd = 0;

    URLProbeCallbacks callbacks()
    {
        URLProbeCallbacks callbacks;
        callbacks.didRedirect = [this] {
            if (outcome || response) ++callbacksAfterEnd;  // redirects come before the response
            ++redirects;
        };
        callbacks.didReceiveResponse = [this](const URLProbeResponse& r) {
            if (outcome || response) ++callbacksAfterEnd;
            response = r;
        };
        callbacks.didReceiveData = [this](std::uint64_t bytes) {
            if (outcome || !response) ++callbacksAfterEnd;
            data.push_back(bytes);
        };
        callbacks.finished = [this](const URLProbeOutcome& o) {
            if (outcome) ++callbacksAfterEnd;
            outcome = o;
        };
        return callbacks;
    }
};

class URLMonitorProbeIntegrationTest : public ::testing::Test {
protected:
    // Runs one test to its end, then a little longer to catch anything arriving late.
    Record run(const URLProbeRequest& request)
    {
        Record record;
        probe->start(request, record.callbacks());
        EXPECT_TRUE(test::runEventsUntil([&] { return record.outcome.has_value(); }, 10.0)) << "the test never ended";
        test::runEventsFor(0.2);
        EXPECT_EQ(record.callbacksAfterEnd, 0);
        EXPECT_FALSE(probe->isRunning());
        return record;
    }
    URLProbeRequest http(const std::string& path, double timeOut = 5.0, const std::string& userAgent = {}) const
    {
        return URLProbeRequest{server.url(path), false, timeOut, userAgent};
    }

    QtRunLoop runLoop;
    QtHttpClient client{"Vantorel/test"};
    test::RecordingLogger log;
    LocalHttpServer server;
    std::unique_ptr<DualURLMonitorProbe> probe =
        std::make_unique<DualURLMonitorProbe>(client, runLoop, systemPingEngineFactory(runLoop, log), log);
};

TEST_F(URLMonitorProbeIntegrationTest, AWholePageLoadsWithItsHeaderFieldsInOrder)
{
    // Large enough to come in several blocks: the test must not end at the first.
    const std::string body(300'000, 'v');
    ScriptedResponse page = ScriptedResponse::ok(body, "text/html");
    page.headers.emplace_back("X-First", "1");
    page.headers.emplace_back("X-Second", "2");
    server.script("/page", page);

    const Record record = run(http("/page?uniqifyingToken=abc", 5.0, "MonitorAgent/3.1"));
    ASSERT_TRUE(record.outcome->success) << record.outcome->failureText;
    EXPECT_EQ(record.outcome->bodyBytes, body.size());
    ASSERT_TRUE(record.response);
    EXPECT_EQ(record.response->statusCode, 200);
    EXPECT_EQ(record.response->expectedBytes, static_cast<std::int64_t>(body.size()));
    const auto& fields = record.response->headerFields;
    const auto at = [&fields](const std::string& name) {
        return std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == name; });
    };
    ASSERT_NE(at("X-First"), fields.end());
    EXPECT_LT(at("Content-Type"), at("X-First"));
    EXPECT_LT(at("X-First"), at("X-Second"));
    EXPECT_EQ(at("X-Second")->second, "2");
    // Bytes so far, growing to the whole body.
    ASSERT_FALSE(record.data.empty());
    EXPECT_TRUE(std::is_sorted(record.data.begin(), record.data.end()));
    EXPECT_EQ(record.data.back(), body.size());

    // Without a user agent of its own the monitor's test goes out with the client's.
    run(http("/page"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/page?uniqifyingToken=abc");
    EXPECT_EQ(seen[0].header("User-Agent"), "MonitorAgent/3.1");
    EXPECT_EQ(seen[1].header("User-Agent"), "Vantorel/test");
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store, must-revalidate");
        EXPECT_EQ(request.header("Expires"), "0");
    }
}

// Any response whose body loads is a success; the status is only recorded.
TEST_F(URLMonitorProbeIntegrationTest, AnyResponseThatLoadsIsASuccess)
{
    auto moved = ScriptedResponse::of(Kind::RedirectLoop);
    moved.location = "/new";
    server.script("/old", moved);
    server.script("/new", ScriptedResponse::ok("arrived"));
    // An HTTP/1.0 answer without a length: read to the close.
    auto unsized = ScriptedResponse::of(Kind::Garbage);
    unsized.body = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end";
    server.script("/unsized", unsized);

    struct Case {
        const char* path;
        int status;
        std::int64_t expectedBytes;
        std::uint64_t bodyBytes;
        int redirects;
    };
    const Case cases[] = {
        {"/missing", 404, 10, 10, 0},  // the server's "not found\n"
        {"/old", 200, 7, 7, 1},
        {"/unsized", 200, -1, 13, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Record record = run(http(c.path));
        ASSERT_TRUE(record.outcome->success) << record.outcome->failureText;
        EXPECT_TRUE(record.outcome->failureText.empty());
        EXPECT_EQ(record.outcome->bodyBytes, c.bodyBytes);
        ASSERT_TRUE(record.response);
        EXPECT_EQ(record.response->statusCode, c.status);
        EXPECT_EQ(record.response->expectedBytes, c.expectedBytes);
        EXPECT_EQ(record.redirects, c.redirects);
    }
}

// The time-out covers the whole body, not just the wait for the header.
TEST_F(URLMonitorProbeIntegrationTest, TimeOutsAndCutBodiesFailWithTheClientsText)
{
    auto slow = ScriptedResponse::of(Kind::Slow);
    slow.delay = 0.2;
    server.script("/slow", slow);
    server.script("/silent", ScriptedResponse::of(Kind::NeverAnswer));
    server.script("/cut", ScriptedResponse::of(Kind::CutBody));

    struct Case {
        const char* path;
        bool headerCame;
        const char* failure;  // empty: any text
    };
    const Case cases[] = {
        {"/slow", true, "The request timed out."},
        {"/silent", false, "The request timed out."},
        {"/cut", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Record record = run(http(c.path, 0.8));
        EXPECT_FALSE(record.outcome->success);
        EXPECT_EQ(record.response.has_value(), c.headerCame);
        if (*c.failure) {
            EXPECT_EQ(record.outcome->failureText, c.failure);
        } else {
            EXPECT_FALSE(record.outcome->failureText.empty());
        }
        EXPECT_EQ(record.outcome->bodyBytes, 0u);
    }
}

TEST_F(URLMonitorProbeIntegrationTest, ATestGivenUpMidBodySaysNothingMore)
{
    auto slow = ScriptedResponse::of(Kind::Slow);
    slow.delay = 0.05;
    server.script("/slow", slow);

    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "probe destroyed" : "cancelled");
        Record record;
        probe->start(http("/slow"), record.callbacks());
        ASSERT_TRUE(test::runEventsUntil([&] { return record.data.size() >= 2; }, 10.0));
        if (destroy)
            probe.reset();
        else
            probe->cancel();
        const std::size_t dataSeen = record.data.size();
        test::runEventsFor(0.5);
        EXPECT_EQ(record.data.size(), dataSeen);
        EXPECT_FALSE(record.outcome);
        EXPECT_EQ(record.callbacksAfterEnd, 0);
        if (probe) {
            EXPECT_FALSE(probe->isRunning());
        }
    }
}

TEST_F(URLMonitorProbeIntegrationTest, PingOfLoopbackReplies)
{
    const icmp::OpenedSocket socket = icmp::openIcmpSocket(AF_INET, icmp::systemSocketOpener());
    if (socket.permissionDenied) GTEST_SKIP() << icmp::permissionDeniedText();

    // The same probe tests by HTTP, then by ping.
    server.script("/ok", ScriptedResponse::ok("fine"));
    EXPECT_TRUE(run(http("/ok")).outcome->success);
    const Record record = run(URLProbeRequest{"127.0.0.1", true, 30.0, {}});
    ASSERT_TRUE(record.outcome->success) << record.outcome->failureText;
    EXPECT_GT(record.outcome->roundTrip, 0.0);
    EXPECT_FALSE(record.response);
    EXPECT_TRUE(record.data.empty());
}

}  // namespace
}  // namespace vantorel

// Qt's network classes need an application object and its event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
