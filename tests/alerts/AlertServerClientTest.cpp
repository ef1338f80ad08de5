/*
 * Checks the alert-server request builders and the client that sends them. The builders are
 * checked for e-mail paths with key order and per-value percent-escaping, POST bodies, and which
 * base URLs are accepted or refused. The client is checked against a fake HTTP client that records
 * each request and is completed or failed by index, plus a virtual run loop whose `runPending`
 * delivers deferred completions. Client tests cover each request type's rule for success,
 * transport failure, an unconfigured or non-e-mail target, and cancellation by dropping the
 * returned handle.
 */
#include "alerts/AlertServerClient.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertServerRequests.h"
#include "support/FakeHttpClient.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// The client is constructed with these settings, and tests change `url` afterward. The client must
// therefore read the server address on each request.
struct FixedServerSettings final : AlertServerSettings {
    std::string url;
    std::string alertServerURL() const override { return url; }
};

// Every completion one request gave.
struct Completions {
    // Every reply delivered, in order. This lets a test check that a completion came exactly once
    // and not early.
    std::vector<AlertServerReply> replies;
    AlertServerCompletion callback()
    {
        // Captures `this`, so the `Completions` must outlive any request that can still complete.
        return [this](const AlertServerReply& reply) { replies.push_back(reply); };
    }
    const AlertServerReply& only() const
    {
        // Fails the test on zero or several replies, then returns the first one.
        EXPECT_EQ(replies.size(), 1u);
        return replies.front();
    }
};

class AlertServerClientTest : public ::testing::Test {
protected:
    AlertServerClientTest() { settings.url = "https://alerts.example.test:8443"; }

    std::string header(std::size_t index, const std::string& name) const
    {
        // Returns the first header whose name matches exactly, or empty text when none does.
        for (const auto& [key, value] : http.request(index).headers)
            if (key == name) return value;
        return {};
    }

    test::VirtualRunLoop runLoop;
    test::FakeHttpClient http;
    FixedServerSettings settings;
    // Declared after the three objects it is given, so member order constructs them first.
    AlertServerClient client{http, runLoop, settings};
};

// The four e-mail requests: path, keys in order, each value escaped on its own.
TEST(AlertServerRequestsTest, EmailTargetsCarryTheirKeysInOrderWithEachValueEscaped)
{
    struct Case {
        std::string target;
        std::string expected;
    };
    const Case cases[] = {
        {testEmailTarget("ann@example.org"), "/tfsm.php?&r=ann%40example.org"},
        // A recipient holding "&" and "=" stays one value.
        {testEmailTarget("a&r=evil@x.org"), "/tfsm.php?&r=a%26r%3Devil%40x.org"},
        {failureEmailTarget("ann@example.org", "example.org/a?b=1&c=2", "Mon, Jan 6, 2025", "9:41AM", 7),
         "/ufsm.php?r=ann%40example.org&u=example.org%2Fa%3Fb%3D1%26c%3D2&c=7&t=9%3A41AM&d=Mon%2C%20Jan%206%2C%202025"},
        {urlRestoreEmailTarget("b@x.org", "x.org", "D1", "T1", 100, "D2", "T2", "5 minutes, 3 seconds"),
         "/srsm.php?r=b%40x.org&u=x.org&c=100&t=T1&d=D1&t2=T2&d2=D2&o=5%20minutes%2C%203%20seconds"},
        {networkRestoreEmailTarget("c@x.org", "Büro #2", "D1", "T1", 0, "D2", "T2", "1 hour"),
         "/nrsm.php?r=c%40x.org&n=B%C3%BCro%20%232&c=0&t=T1&d=D1&t2=T2&d2=D2&o=1%20hour"},
        // Unreserved characters pass as they are.
        {testEmailTarget("A-z_0.9~"), "/tfsm.php?&r=A-z_0.9~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.target, c.expected);
        EXPECT_TRUE(isEmailTarget(c.target)) << c.target;
    }
    // Other endpoints, absolute URLs, and targets with an unescaped space or "#" are refused as
    // e-mail targets.
    EXPECT_FALSE(isEmailTarget("/pns/rfk.php"));
    EXPECT_FALSE(isEmailTarget("http://elsewhere.test/tfsm.php?&r=a"));
    EXPECT_FALSE(isEmailTarget("/tfsm.php?&r=a b"));
    EXPECT_FALSE(isEmailTarget("/tfsm.php?&r=a#frag"));
}

TEST(AlertServerRequestsTest, BodiesOfThePostRequests)
{
    // The number is put into the push-key body unescaped. The rest of the body is fixed text.
    EXPECT_EQ(pushKeyRequestBody(0), "syhi=0m&lom=gai{:,}");
    EXPECT_EQ(pushKeyRequestBody(999), "syhi=999m&lom=gai{:,}");
    EXPECT_EQ(registeredDevicesRequestBody("owner+alerts@example.org"), "email=owner%2Balerts%40example.org");
    // In the report body "=", "&", spaces and the newline (%0A) are escaped, and the body ends
    // with "&".
    EXPECT_EQ(routerProfileReportBody("sysDescr=Gate & Co\nifNumber=3", "Make", "Model 7", "me@x.org"),
              "rrpt=sysDescr%3DGate%20%26%20Co%0AifNumber%3D3&rmak=Make&rmod=Model%207&addr=me%40x.org&");
}

TEST(AlertServerRequestsTest, BaseURLs)
{
    struct Case {
        std::string text;
        std::optional<std::string> base;  // none: refused
    };
    const Case cases[] = {
        {"https://alerts.example.org", "https://alerts.example.org"},
        {"HTTP://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://[::1]:9443/relay//", "https://[::1]:9443/relay"},
        {"https://[::1]", "https://[::1]"},
        {"", std::nullopt},
        {"alerts.example.org", std::nullopt},
        {"ftp://alerts.example.org", std::nullopt},
        {"https://", std::nullopt},
        {"https://:80", std::nullopt},
        {"https://host:", std::nullopt},
        {"https://host:0", std::nullopt},
        {"https://host:65536", std::nullopt},
        {"https://host:80x", std::nullopt},
        {"https://[::1", std::nullopt},
        {"https://user:pw@host", std::nullopt},
        {"https://host/?a=b", std::nullopt},
        {"https://host/#top", std::nullopt},
        {"https://ho st", std::nullopt},
    };
    for (const Case& c : cases) {
        const AlertServerBaseResult result = parseAlertServerURL(c.text);
        if (c.base) {
            // Each refusal must also carry an error text. An empty setting's text says it is not
            // configured.
            ASSERT_TRUE(result.base) << c.text << ": " << result.error;
            EXPECT_EQ(result.base->url, *c.base);
        } else {
            EXPECT_FALSE(result.base) << c.text;
            EXPECT_FALSE(result.error.empty()) << c.text;
        }
    }
    EXPECT_NE(parseAlertServerURL("").error.find("not configured"), std::string::npos);
}

// The e-mail goes to the configured server's scheme, host and port (https here, never forced to plain
// HTTP); "Mail Sent" anywhere in the body is the relay's acknowledgement, whatever the status.
TEST_F(AlertServerClientTest, EmailRequestsGoToTheConfiguredServerAndSucceedOnMailSent)
{
    struct Case {
        int status;
        std::string body;
        bool relayed;
    };
    const Case cases[] = {
        {200, "Mail Sent", true},
        {200, "<html>OK: Mail Sent to 1 recipient</html>", true},
        {500, "Mail Sent", true},
        {200, "Mail not sent", false},
        {200, "mail sent", false},
        {200, "", false},
        {404, "Not Found", false},
    };
    for (const Case& c : cases) {
        Completions done;
        const std::string target = testEmailTarget("ann@example.org");
        // The handle is kept alive, because dropping it cancels the request (see the last test).
        auto request = client.sendEmailRequest(target, done.callback());
        const std::size_t index = http.lastIndex();
        EXPECT_EQ(http.last().method, HttpMethod::Get);
        EXPECT_EQ(http.last().url, "https://alerts.example.test:8443/tfsm.php?&r=ann%40example.org");
        EXPECT_TRUE(http.last().body.empty());
        // The reply arrives only when the fake completes the request, not during the send call.
        EXPECT_TRUE(done.replies.empty()) << "nothing before the reply";
        http.complete(index, c.status, c.body);
        const AlertServerReply& reply = done.only();
        EXPECT_EQ(reply.succeeded, c.relayed) << c.body;
        EXPECT_EQ(reply.statusCode, c.status);
        EXPECT_EQ(reply.body, c.body);
        // A failed reply carries an error text, and a successful one carries none.
        EXPECT_EQ(reply.error.empty(), c.relayed) << reply.error;
    }
}

TEST_F(AlertServerClientTest, PostRequestsCarryTheirPathAndBody)
{
    // The base path is kept, and each endpoint is appended after one slash.
    settings.url = "http://127.0.0.1:8080/vantorel/";
    Completions key, devices, report;
    auto keyRequest = client.requestPushKey(42, key.callback());
    auto devicesRequest = client.requestRegisteredDevices("owner@example.org", devices.callback());
    auto reportRequest = client.sendRouterProfileReport("a=b&c", "Make", "Model", "me@x.org", report.callback());
    ASSERT_EQ(http.count(), 3u);

    struct Expected {
        std::string url, body, contentType;
    };
    const Expected expected[] = {
        {"http://127.0.0.1:8080/vantorel/pns/rfk.php", "syhi=42m&lom=gai{:,}", "text/plain; charset=utf-8"},
        {"http://127.0.0.1:8080/vantorel/pns/rdt.php", "email=owner%40example.org",
         "application/x-www-form-urlencoded; charset=utf-8"},
        {"http://127.0.0.1:8080/vantorel/rrpt.php", "rrpt=a%3Db%26c&rmak=Make&rmod=Model&addr=me%40x.org&",
         "application/x-www-form-urlencoded; charset=utf-8"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(http.request(i).method, HttpMethod::Post);
        EXPECT_EQ(http.request(i).url, expected[i].url);
        EXPECT_EQ(http.request(i).body, expected[i].body);
        EXPECT_EQ(header(i, "Content-Type"), expected[i].contentType);
        // Content-Length must equal the body's byte count, and each POST must bypass the cache.
        EXPECT_EQ(header(i, "Content-Length"), std::to_string(expected[i].body.size()));
        EXPECT_TRUE(http.request(i).bypassCache);
    }
}

TEST_F(AlertServerClientTest, PushKeyIsTheBodyOfAGoodReply)
{
    struct Case {
        int status;
        std::string body;
        bool succeeded;
    };
    // A push key needs status 200 and a non-empty body. The key is returned as the body unchanged.
    const Case cases[] = {{200, "AAAA-key:123_x", true}, {200, "", false}, {503, "busy", false}};
    for (const Case& c : cases) {
        Completions done;
        auto request = client.requestPushKey(7, done.callback());
        http.complete(http.lastIndex(), c.status, c.body);
        EXPECT_EQ(done.only().succeeded, c.succeeded) << c.status << " " << c.body;
        if (c.succeeded) {
            EXPECT_EQ(done.only().body, c.body);
        }
    }
}

TEST_F(AlertServerClientTest, DeviceListIsAJsonArrayOfRecords)
{
    struct Case {
        int status;
        std::string body;
        bool succeeded;
    };
    const Case cases[] = {
        {200, R"([{"name":"Phone","token":"t1"},{"name":"Pad","token":"t2","extra":3,"gone":null}])", true},
        {200, "[]", true},
        {200, R"({"name":"Phone","token":"t1"})", false},
        {200, R"(["t1"])", false},
        {200, "[{\"name\":", false},
        {200, "", false},
        {500, "[]", false},
    };
    for (const Case& c : cases) {
        Completions done;
        auto request = client.requestRegisteredDevices("owner@example.org", done.callback());
        http.complete(http.lastIndex(), c.status, c.body);
        EXPECT_EQ(done.only().succeeded, c.succeeded) << c.body;
        if (!c.succeeded) {
            EXPECT_TRUE(done.only().devices.empty());
        }
    }

    Completions done;
    auto request = client.requestRegisteredDevices("owner@example.org", done.callback());
    http.complete(http.lastIndex(), 200, R"([{"name":"Phone","token":"t1"},{"name":"Pad","token":"t2","extra":3}])");
    // Checks that record fields keep their types, such as the integer `extra`.
    const pl::Array& devices = done.only().devices;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(*devices[0].find("name")->asString(), "Phone");
    EXPECT_EQ(*devices[1].find("token")->asString(), "t2");
    EXPECT_EQ(devices[1].find("extra")->asInt64(), 3);
}

TEST_F(AlertServerClientTest, ReportIsTakenOnlyWithStatus200AndExactlyMailSentDot)
{
    struct Case {
        int status;
        std::string body;
        bool taken;
    };
    const Case cases[] = {
        {200, "Mail Sent.", true},
        {200, "Mail Sent", false},
        {200, "Mail Sent.\n", false},
        {201, "Mail Sent.", false},
        {500, "Mail Sent.", false},
    };
    for (const Case& c : cases) {
        Completions done;
        auto request = client.sendRouterProfileReport("r", "m", "n", "e@x.org", done.callback());
        http.complete(http.lastIndex(), c.status, c.body);
        EXPECT_EQ(done.only().succeeded, c.taken) << c.status << " " << c.body;
    }
}

TEST_F(AlertServerClientTest, TransportTroubleIsAFailureWithTheClientsWords)
{
    Completions done;
    auto request = client.sendEmailRequest(testEmailTarget("a@x.org"), done.callback());
    // A transport failure reports status 0 and passes on the client's message.
    http.fail(http.lastIndex(), "Connection refused");
    EXPECT_FALSE(done.only().succeeded);
    EXPECT_EQ(done.only().statusCode, 0);
    EXPECT_NE(done.only().error.find("Connection refused"), std::string::npos) << done.only().error;
}

// Without a usable server nothing is sent, and the caller hears why on the next turn of the loop.
TEST_F(AlertServerClientTest, WithoutAServerEveryRequestFailsAtOnceAndSendsNothing)
{
    for (const std::string url : {"", "alerts.example.org"}) {
        settings.url = url;
        EXPECT_FALSE(client.configurationProblem().empty());
        Completions email, key, devices, report;
        auto r1 = client.sendEmailRequest(testEmailTarget("a@x.org"), email.callback());
        auto r2 = client.requestPushKey(1, key.callback());
        auto r3 = client.requestRegisteredDevices("o@x.org", devices.callback());
        auto r4 = client.sendRouterProfileReport("r", "m", "n", "e@x.org", report.callback());
        // The failure is deferred to the run loop, not given inside the call.
        EXPECT_TRUE(email.replies.empty()) << "not inside the call";
        runLoop.runPending();
        for (const Completions* done : {&email, &key, &devices, &report}) {
            EXPECT_FALSE(done->only().succeeded);
            EXPECT_EQ(done->only().error, client.configurationProblem());
        }
    }
    // Neither an empty nor a scheme-less server sent any request.
    EXPECT_EQ(http.count(), 0u);
    settings.url = "";
    // The problem text names the setting to fix.
    EXPECT_NE(client.configurationProblem().find("\"alertServerURL\""), std::string::npos);
}

TEST_F(AlertServerClientTest, AQueueEntryThatIsNoEmailRequestIsNotSent)
{
    Completions done;
    // A queued entry that is not an e-mail path fails on the next loop turn, without a request.
    auto request = client.sendEmailRequest("https://elsewhere.test/tfsm.php?&r=a", done.callback());
    runLoop.runPending();
    EXPECT_FALSE(done.only().succeeded);
    EXPECT_EQ(http.count(), 0u);
}

TEST_F(AlertServerClientTest, DestroyingTheHandleCancelsWithoutACompletion)
{
    Completions done;
    auto request = client.sendEmailRequest(testEmailTarget("a@x.org"), done.callback());
    request.reset();
    // Dropping the handle cancels the fake exchange, and no completion follows.
    EXPECT_TRUE(http.exchange(0).cancelled);

    settings.url = "";
    // A deferred unconfigured failure is also dropped with its handle, so `runPending` delivers
    // nothing.
    auto unconfigured = client.requestPushKey(1, done.callback());
    unconfigured.reset();
    runLoop.runPending();
    EXPECT_TRUE(done.replies.empty());
}

}  // namespace
}  // namespace vantorel
