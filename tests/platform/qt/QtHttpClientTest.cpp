/*
 * Tests QtHttpClient against LocalHttpServer, a loopback server whose scripts pick the reply for
 * each path and which records every request it receives. Most requests go through run, which
 * starts the request with an Outcome's callbacks and holds the handle until it ends. run then
 * keeps the event loop going for 0.2 s, and any callback after the end counts against the test.
 * The tests cover what is sent and received, redirects, failures that must be reported once,
 * cancelling by handle or by destroying the client, and a callback that destroys its own request.
 */
#include "platform/qt/QtHttpClient.h"

#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "support/LocalHttpServer.h"
#include "support/QtEventWait.h"

namespace vantorel {
namespace {

using test::LocalHttpServer;
using test::ScriptedResponse;
using Kind = ScriptedResponse::Kind;

// Everything one request told its owner.
struct Outcome {
    int responses = 0;
    HttpResponse response;
    std::string data;
    int finished = 0;
    int failed = 0;
    std::string error;
    // Each URL passed to willRedirect, in order.
    std::vector<std::string> redirects;
    bool ended() const { return finished + failed > 0; }
    // Counts callbacks that arrive after finish or failure; run expects zero.
    int callbacksAfterEnd = 0;

    // The slots are, in order: response, data chunk, finished, failed, willRedirect. Each lambda
    // captures this, so the Outcome must outlive the request.
    HttpCallbacks callbacks()
    {
        return HttpCallbacks{
            [this](const HttpResponse& r) {
                if (ended()) ++callbacksAfterEnd;
                ++responses;
                response = r;
            },
            [this](std::string_view chunk) {
                if (ended()) ++callbacksAfterEnd;
                data.append(chunk);
            },
            [this] {
                if (ended()) ++callbacksAfterEnd;
                ++finished;
            },
            [this](const std::string& text) {
                if (ended()) ++callbacksAfterEnd;
                ++failed;
                error = text;
            },
            [this](const std::string& url) {
                // Redirects come before the final response, so a redirect after a response also
                // counts as late.
                if (ended() || responses > 0) ++callbacksAfterEnd;
                redirects.push_back(url);
            },
        };
    }
};

class QtHttpClientTest : public ::testing::Test {
protected:
    // Runs one request to its end, then a little longer to catch anything arriving late.
    Outcome run(HttpRequest request)
    {
        Outcome outcome;
        // Holding handle keeps the request alive, since dropping it cancels.
        auto handle = client.start(std::move(request), outcome.callbacks());
        EXPECT_TRUE(test::runEventsUntil([&] { return outcome.ended(); }, 10.0)) << "the request never ended";
        test::runEventsFor(0.2);
        EXPECT_EQ(outcome.callbacksAfterEnd, 0);
        return outcome;
    }

    HttpRequest request(HttpMethod method, const std::string& path, double timeout = 5.0)
    {
        HttpRequest r;
        r.method = method;
        // Points at the local server's own port, with a 5 s time-out unless one is given.
        r.url = server.url(path);
        r.timeout = timeout;
        return r;
    }

    LocalHttpServer server;
    // Its user agent is used when a request names none; see the test below.
    QtHttpClient client{"Vantorel/test"};
};

TEST_F(QtHttpClientTest, GetDeliversStatusHeadersAndBodyAndSendsTheRequestAsAsked)
{
    auto page = ScriptedResponse::ok("hello, world\n", "text/plain");
    page.headers.emplace_back("X-Served-By", "local");
    server.script("/page", page);

    HttpRequest r = request(HttpMethod::Get, "/page?uniqifyingToken=abc123");
    // Request headers must reach the server unchanged.
    r.headers = {{"Cache-Control", "no-cache, no-store, must-revalidate"}, {"Expires", "0"}};
    r.userAgent = "CustomAgent/2.0";
    r.bypassCache = true;
    const Outcome outcome = run(r);

    EXPECT_EQ(outcome.failed, 0) << outcome.error;
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.responses, 1);
    EXPECT_EQ(outcome.response.statusCode, 200);
    // The header is looked up in lower case while the server sent X-Served-By, so the lookup
    // ignores case.
    EXPECT_EQ(outcome.response.headerField("x-served-by"), "local");
    // 13 is the length of "hello, world\n".
    EXPECT_EQ(outcome.response.headerField("Content-Length"), "13");
    EXPECT_EQ(outcome.data, "hello, world\n");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The target keeps the query string exactly as given.
    EXPECT_EQ(seen[0].target, "/page?uniqifyingToken=abc123");
    EXPECT_EQ(seen[0].header("User-Agent"), "CustomAgent/2.0");
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(seen[0].header("Expires"), "0");
}

TEST_F(QtHttpClientTest, TheClientsOwnUserAgentGoesOutWhenTheRequestNamesNone)
{
    server.script("/", ScriptedResponse::ok("x"));
    EXPECT_EQ(run(request(HttpMethod::Get, "/")).finished, 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Vantorel/test");
}

TEST_F(QtHttpClientTest, HeadCompletesOnAResponseOfAnyStatus)
{
    const struct {
        int status;
        const char* reason;
    } cases[] = {{200, "OK"},
                 {204, "No Content"},
                 {301, "Moved Permanently"},
                 {400, "Bad Request"},
                 {401, "Unauthorized"},
                 {403, "Forbidden"},
                 {404, "Not Found"},
                 {500, "Internal Server Error"},
                 {503, "Service Unavailable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status" + std::to_string(c.status);
        // Each status has a body, and a HEAD must still deliver no data.
        server.script(path, ScriptedResponse::withStatus(c.status, c.reason, "a body HEAD must not see"));
        HttpRequest r = request(HttpMethod::Head, path);
        r.maxRedirects = 0;  // the 301 names no Location; hand it back as it is
        const Outcome outcome = run(r);
        EXPECT_EQ(outcome.failed, 0) << outcome.error;
        EXPECT_EQ(outcome.finished, 1);
        EXPECT_EQ(outcome.responses, 1);
        EXPECT_EQ(outcome.response.statusCode, c.status);
        EXPECT_TRUE(outcome.data.empty());
    }
    // Every request went out as HEAD.
    for (const auto& seen : server.requests()) EXPECT_EQ(seen.method, "HEAD");
}

TEST_F(QtHttpClientTest, PostSendsItsBody)
{
    server.script("/submit", ScriptedResponse::ok("{\"ok\":true}", "application/json"));
    HttpRequest r = request(HttpMethod::Post, "/submit");
    r.headers = {{"Content-Type", "application/json"}};
    r.body = "{\"to\":\"someone\"}";
    const Outcome outcome = run(r);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_EQ(outcome.data, "{\"ok\":true}");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    // The server received the body byte for byte.
    EXPECT_EQ(server.requests()[0].body, "{\"to\":\"someone\"}");
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

TEST_F(QtHttpClientTest, RedirectsAreFollowedToTheEndOrHandedBackWhenNotWanted)
{
    auto moved = ScriptedResponse::of(Kind::RedirectLoop);
    moved.location = "/new";
    server.script("/old", moved);
    server.script("/new", ScriptedResponse::ok("arrived"));

    const Outcome followed = run(request(HttpMethod::Get, "/old"));
    EXPECT_EQ(followed.finished, 1);
    EXPECT_EQ(followed.responses, 1);
    EXPECT_EQ(followed.response.statusCode, 200);
    EXPECT_EQ(followed.response.url, server.url("/new"));
    EXPECT_EQ(followed.data, "arrived");
    // One hop gives one willRedirect call, carrying the absolute new URL.
    EXPECT_EQ(followed.redirects, std::vector<std::string>{server.url("/new")});

    HttpRequest notFollowed = request(HttpMethod::Get, "/old");
    // With no redirects allowed, the 302 itself is the response.
    notFollowed.maxRedirects = 0;
    const Outcome handedBack = run(notFollowed);
    EXPECT_EQ(handedBack.finished, 1);
    EXPECT_EQ(handedBack.response.statusCode, 302);
    EXPECT_EQ(handedBack.response.headerField("Location"), server.url("/new"));
    // A redirect that is not followed calls no willRedirect.
    EXPECT_TRUE(handedBack.redirects.empty());

    // As browsers do, a POST redirected by a 302 fetches the new place with GET; HEAD stays HEAD.
    HttpRequest posted = request(HttpMethod::Post, "/old");
    posted.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    posted.body = "form=1";
    EXPECT_EQ(run(posted).data, "arrived");
    EXPECT_EQ(run(request(HttpMethod::Head, "/old")).response.statusCode, 200);
    const auto seen = server.requests();
    // Seven requests in order: /old and /new, /old handed back, POST /old, GET /new, HEAD /old,
    // HEAD /new.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[3].method, "POST");
    EXPECT_EQ(seen[4].method, "GET");
    EXPECT_EQ(seen[4].path, "/new");
    // The body is dropped when the method changes to GET.
    EXPECT_TRUE(seen[4].body.empty());
    EXPECT_EQ(seen[6].method, "HEAD");
    EXPECT_EQ(seen[6].path, "/new");
}

TEST_F(QtHttpClientTest, AnOwnerThatCancelsAtARedirectStopsBeforeTheNextHop)
{
    auto moved = ScriptedResponse::of(Kind::RedirectLoop);
    moved.location = "/new";
    server.script("/old", moved);
    Outcome outcome;
    std::unique_ptr<HttpRequestHandle> handle;
    HttpCallbacks callbacks = outcome.callbacks();
    // Destroys the request from inside its own redirect callback.
    callbacks.willRedirect = [&](const std::string& url) {
        outcome.redirects.push_back(url);
        handle.reset();
    };
    handle = client.start(request(HttpMethod::Get, "/old"), std::move(callbacks));
    ASSERT_TRUE(test::runEventsUntil([&] { return !outcome.redirects.empty(); }, 5.0));
    // Waits 0.3 s longer so that a late hop or callback would show.
    test::runEventsFor(0.3);
    EXPECT_EQ(outcome.responses + outcome.finished + outcome.failed, 0);
    EXPECT_EQ(server.requests().size(), 1u);  // /new was never asked for
}

// Each kind of trouble ends in exactly one failure and nothing else after it.
TEST_F(QtHttpClientTest, TransportTroubleGivesExactlyOneFailure)
{
    // A redirect to itself never settles, so it must end in a failure.
    auto loop = ScriptedResponse::of(Kind::RedirectLoop);  // redirects to itself
    auto slow = ScriptedResponse::of(Kind::Slow);
    slow.body = std::string(50, 'x');
    slow.delay = 0.1;  // bytes keep coming for 5 s, so only a time-out from the start can end it
    server.script("/garbage", ScriptedResponse::of(Kind::Garbage));
    server.script("/close", ScriptedResponse::of(Kind::CloseEarly));
    server.script("/cut", ScriptedResponse::of(Kind::CutBody));
    server.script("/loop", loop);
    server.script("/silent", ScriptedResponse::of(Kind::NeverAnswer));
    server.script("/slow", slow);

    const struct {
        const char* path;
        HttpMethod method;
        double timeout;
        bool timesOut;
    } cases[] = {
        {"/garbage", HttpMethod::Head, 5.0, false}, {"/garbage", HttpMethod::Get, 5.0, false},
        {"/close", HttpMethod::Head, 5.0, false},   {"/close", HttpMethod::Get, 5.0, false},
        {"/cut", HttpMethod::Get, 5.0, false},      {"/loop", HttpMethod::Head, 5.0, false},
        {"/loop", HttpMethod::Get, 5.0, false},     {"/silent", HttpMethod::Head, 0.5, true},
        {"/silent", HttpMethod::Get, 0.5, true},    {"/slow", HttpMethod::Get, 0.6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(httpMethodName(c.method)) + " " + c.path);
        const Outcome outcome = run(request(c.method, c.path, c.timeout));
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.finished, 0);
        EXPECT_FALSE(outcome.error.empty());
        if (c.timesOut) {
            EXPECT_EQ(outcome.error, "The request timed out.");
        }
    }
}

TEST_F(QtHttpClientTest, ARefusedConnectionAndUrlsThatAreNotHttpFailOnce)
{
    // A port that was just free: nothing listens there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose a free port, and getsockname reads it back; closing fd frees
    // it again.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);

    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const Outcome outcome = run(refused);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.responses, 0);

    // Each of these must end in one failure, with no response and no data.
    for (const char* url : {"not a url at all", "", "file:///etc/hostname", "ftp://127.0.0.1/", "http:///path"}) {
        SCOPED_TRACE(url);
        HttpRequest bad;
        bad.url = url;
        const Outcome badOutcome = run(bad);
        EXPECT_EQ(badOutcome.failed, 1);
        EXPECT_EQ(badOutcome.responses, 0);
        EXPECT_TRUE(badOutcome.data.empty());
    }
}

TEST_F(QtHttpClientTest, AnIPv6AddressNeedsNoLookup)
{
    // The second server listens on the IPv6 loopback address.
    LocalHttpServer v6("::1");
    v6.script("/", ScriptedResponse::ok("six"));
    HttpRequest r;
    r.url = v6.url("/");
    const Outcome outcome = run(r);
    EXPECT_EQ(outcome.finished, 1) << outcome.error;
    EXPECT_EQ(outcome.data, "six");
    EXPECT_EQ(outcome.response.url, r.url);
    ASSERT_EQ(v6.requests().size(), 1u);
    // The Host header puts the IPv6 literal in brackets.
    EXPECT_EQ(v6.requests()[0].header("Host"), "[::1]:" + std::to_string(v6.port()));
}

TEST_F(QtHttpClientTest, CancelledRequestsCallNothing)
{
    server.script("/silent", ScriptedResponse::of(Kind::NeverAnswer));
    Outcome cancelled;
    auto handle = client.start(request(HttpMethod::Get, "/silent", 0.3), cancelled.callbacks());
    // Waits until the server has the request, so the cancel lands on a running request.
    ASSERT_TRUE(test::runEventsUntil([&] { return server.requests().size() == 1; }, 5.0));
    handle->cancel();
    test::runEventsFor(0.6);  // past the time-out
    EXPECT_EQ(cancelled.failed + cancelled.finished + cancelled.responses, 0);

    // Dropping the handle cancels just the same.
    Outcome dropped;
    // The returned handle is a temporary destroyed at the end of this statement, so the request is
    // cancelled at once.
    client.start(request(HttpMethod::Get, "/silent", 0.3), dropped.callbacks());
    test::runEventsFor(0.6);
    EXPECT_EQ(dropped.failed + dropped.finished + dropped.responses, 0);
}

TEST_F(QtHttpClientTest, ACallbackMayDestroyItsOwnRequest)
{
    // The connection tester's way with a GET: take the first block of the body, then stop.
    auto slow = ScriptedResponse::of(Kind::Slow);
    // Slow sends one byte per delay, so this body takes about 40 × 0.02 = 0.8 s, which leaves
    // several chunks to come after the first.
    slow.body = std::string(40, 'y');
    slow.delay = 0.02;
    server.script("/slow", slow);
    std::unique_ptr<HttpRequestHandle> handle;
    std::string firstBlock;
    int afterwards = 0;
    // No response slot is given; the data slot keeps the first chunk and then resets the handle
    // from inside the callback.
    handle = client.start(request(HttpMethod::Get, "/slow"), HttpCallbacks{{},
                                                                           [&](std::string_view data) {
                                                                               // A second chunk would count as a callback after the
                                                                               // reset.
                                                                               if (!firstBlock.empty()) ++afterwards;
                                                                               firstBlock = std::string(data);
                                                                               handle.reset();
                                                                           },
                                                                           [&] { ++afterwards; },
                                                                           [&](const std::string&) { ++afterwards; }});
    ASSERT_TRUE(test::runEventsUntil([&] { return !firstBlock.empty(); }, 5.0));
    // handle is already null, which shows the reset ran inside the callback.
    EXPECT_EQ(handle, nullptr);
    test::runEventsFor(0.3);
    EXPECT_EQ(afterwards, 0);
}

TEST_F(QtHttpClientTest, RequestsStillRunningWhenTheClientGoesEndSilently)
{
    server.script("/silent", ScriptedResponse::of(Kind::NeverAnswer));
    auto owned = std::make_unique<QtHttpClient>("Vantorel/test");
    Outcome outcome;
    auto handle = owned->start(request(HttpMethod::Get, "/silent", 0.3), outcome.callbacks());
    ASSERT_TRUE(test::runEventsUntil([&] { return server.requests().size() == 1; }, 5.0));
    // Destroys the client while its request is still waiting on /silent.
    owned.reset();
    // 0.5 s is past the 0.3 s time-out, yet no failure may arrive.
    test::runEventsFor(0.5);
    handle.reset();  // after its client: must not touch what is gone
    EXPECT_EQ(outcome.failed + outcome.finished + outcome.responses, 0);
}

}  // namespace
}  // namespace vantorel
