// The alert server client through the Qt HTTP client against a local substitute server that
// honours the server's replies: what arrives on the wire, and how the replies are read.

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "alerts/AlertServerClient.h"
#include "alerts/AlertServerRequests.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"
#include "support/LocalHttpServer.h"
#include "support/QtEventWait.h"

namespace vantorel {
namespace {

using test::LocalHttpServer;
using test::ScriptedResponse;

// Returns whatever URL the test last assigned; several tests reassign url after the client is
// built and expect the next request to use the new value.
struct FixedServerSettings final : AlertServerSettings {
    std::string url;
    std::string alertServerURL() const override { return url; }
};

// The query's fields in the order sent, values unescaped; an empty field (the test e-mail's
// leading "&") is skipped.
std::vector<std::pair<std::string, std::string>> queryFields(const std::string& target)
{
    // Turns each "%" followed by two hex digits into one byte, so "c=%20" yields a single blank; a
    // "%" with fewer than two characters after it is copied unchanged.
    const auto unescaped = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return fields;
    // Everything after the first "?" is the query; a target without "?" gives an empty list.
    std::string rest = target.substr(question + 1);
    std::size_t start = 0;
    // Using <= lets the piece after the last "&" be read. For rest "&r=x" the first piece is empty
    // and skipped, the second is "r=x", and start then becomes 5, which ends the loop.
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('&', start), rest.size());
        const std::string field = rest.substr(start, end - start);
        if (!field.empty()) {
            // Only the first "=" separates key from value; any later "=" stays in the value.
            const std::size_t equals = field.find('=');
            fields.emplace_back(field.substr(0, equals), unescaped(field.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// A loopback port nobody listens on: bound, then closed again.
std::uint16_t closedPort()
{
    // The port stays zero in the zero-initialised address, so bind asks the system for any free
    // loopback port; getsockname then reads back which one was given.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Members are built in declaration order, so client, which takes http, runLoop and settings, must
// stay declared after them.
class AlertServerIntegrationTest : public ::testing::Test {
protected:
    AlertServerIntegrationTest()
    {
        // server.url("") gives the server's base address, and the paths scripted below are reached
        // under it.
        settings.url = server.url("");
        server.script("/tfsm.php", ScriptedResponse::ok("Mail Sent"));
        server.script("/ufsm.php", ScriptedResponse::ok("<p>Mail Sent</p>", "text/html"));
        server.script("/srsm.php", ScriptedResponse::ok("Mail Sent"));
        // A 500 whose body lacks "Mail Sent" lets the first test check that such a reply is not
        // counted as relayed.
        server.script("/nrsm.php", ScriptedResponse::withStatus(500, "Internal Server Error", "mail relay down"));
        server.script("/pns/rfk.php", ScriptedResponse::ok("key-abc:123_XYZ"));
        server.script("/pns/rdt.php",
                      ScriptedResponse::ok(R"([{"name":"Phone","token":"t1"},{"name":"Pad","token":"t2"}])",
                                           "application/json"));
        // The report's acknowledgement needs the trailing dot; the report-reply test re-scripts
        // this path to show that.
        server.script("/rrpt.php", ScriptedResponse::ok("Mail Sent."));
    }

    // Runs one request to its end, then a little longer to catch a second completion.
    template <typename Start>
    AlertServerReply run(Start start)
    {
        // Every completion is recorded, not just the first, so a client that completes twice is
        // caught by the size check.
        std::vector<AlertServerReply> replies;
        // The handle returned by start stays in scope for the whole wait.
        auto request = start([&replies](const AlertServerReply& reply) { replies.push_back(reply); });
        // Waits up to ten seconds for the first completion; on timeout the test fails but carries
        // on with an empty reply.
        EXPECT_TRUE(test::runEventsUntil([&] { return !replies.empty(); }, 10.0)) << "the request never ended";
        // The extra tenth of a second gives a duplicate completion time to arrive before the count
        // is checked.
        test::runEventsFor(0.1);
        EXPECT_EQ(replies.size(), 1u);
        // A default reply is returned when nothing came, so callers can still read its fields.
        return replies.empty() ? AlertServerReply{} : replies.front();
    }
    AlertServerReply email(const std::string& target)
    {
        return run([&](AlertServerCompletion done) { return client.sendEmailRequest(target, std::move(done)); });
    }

    QtRunLoop runLoop;
    QtHttpClient http{"Vantorel/test"};
    LocalHttpServer server;
    FixedServerSettings settings;
    AlertServerClient client{http, runLoop, settings};
};

TEST_F(AlertServerIntegrationTest, EmailRequestsArriveWithTheirKeysInOrderAndValuesIntact)
{
    // Values a naive URL would split or cut: "&", "=", "?", "#", "+", "%", blanks, non-ASCII.
    const std::string recipient = "ann+alerts&r=evil@example.org";
    const std::string url = "example.org/a?b=1&c=%20#top";
    struct Case {
        std::string target;
        std::string path;
        std::vector<std::pair<std::string, std::string>> fields;
        bool relayed;
    };
    // Each case pairs a built target with the path it must reach, the fields the server must
    // decode in order, and whether the reply counts as relayed.
    const std::vector<Case> cases = {
        {testEmailTarget(recipient), "/tfsm.php", {{"r", recipient}}, true},
        {failureEmailTarget(recipient, url, "Mon, Jan 6", "9:41AM", 7),
         "/ufsm.php",
         {{"r", recipient}, {"u", url}, {"c", "7"}, {"t", "9:41AM"}, {"d", "Mon, Jan 6"}},
         true},
        {urlRestoreEmailTarget(recipient, url, "D1", "T1", 12, "D2", "T2", "3 minutes"),
         "/srsm.php",
         {{"r", recipient}, {"u", url}, {"c", "12"}, {"t", "T1"}, {"d", "D1"}, {"t2", "T2"}, {"d2", "D2"},
          {"o", "3 minutes"}},
         true},
        // This server answers 500 without "Mail Sent": not relayed.
        {networkRestoreEmailTarget(recipient, "Büro-PC", "D1", "T1", 0, "D2", "T2", "1 hour"),
         "/nrsm.php",
         {{"r", recipient}, {"n", "Büro-PC"}, {"c", "0"}, {"t", "T1"}, {"d", "D1"}, {"t2", "T2"}, {"d2", "D2"},
          {"o", "1 hour"}},
         false},
    };
    for (const Case& c : cases) {
        const AlertServerReply reply = email(c.target);
        // The client's error text is printed on mismatch to show why the reply was judged as it
        // was.
        EXPECT_EQ(reply.succeeded, c.relayed) << c.path << ": " << reply.error;
        // back() is the request of the case just run, because each case ends before the next
        // starts.
        const auto seen = server.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().method, "GET");
        EXPECT_EQ(seen.back().path, c.path);
        EXPECT_EQ(seen.back().target, c.target) << "sent as made, not re-escaped";
        // The decoded fields must match exactly and in order, so a value split at an embedded "&"
        // or "=" shows up as an extra or shortened field.
        EXPECT_EQ(queryFields(seen.back().target), c.fields);
    }
    // The test e-mail's query starts with an empty field ("?&r="), which queryFields skips, so the
    // raw target of the first request is checked directly.
    EXPECT_EQ(server.requests().at(0).target.rfind("/tfsm.php?&r=", 0), 0u);
}

TEST_F(AlertServerIntegrationTest, PostRequestsAndTheirResults)
{
    // The number passed here appears in the body compared below.
    const AlertServerReply key =
        run([&](AlertServerCompletion done) { return client.requestPushKey(42, std::move(done)); });
    ASSERT_TRUE(key.succeeded) << key.error;
    EXPECT_EQ(key.body, "key-abc:123_XYZ");

    const AlertServerReply devices = run([&](AlertServerCompletion done) {
        return client.requestRegisteredDevices("owner@example.org", std::move(done));
    });
    ASSERT_TRUE(devices.succeeded) << devices.error;
    ASSERT_EQ(devices.devices.size(), 2u);
    // The device list is parsed from the scripted JSON array, and the second entry's token must
    // come through as a string.
    EXPECT_EQ(*devices.devices[1].find("token")->asString(), "t2");

    // The report holds "&", "=", blanks and a newline, all of which must be escaped to keep the
    // form body to its four fields.
    const std::string report = "sysDescr=Gateway & Co\nifNumber=3";
    const AlertServerReply taken = run([&](AlertServerCompletion done) {
        return client.sendRouterProfileReport(report, "Make", "Model X", "me@example.org", std::move(done));
    });
    EXPECT_TRUE(taken.succeeded) << taken.error;

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/pns/rfk.php");
    // The key request's form body is pinned byte for byte.
    EXPECT_EQ(seen[0].body, "syhi=42m&lom=gai{:,}");
    EXPECT_EQ(seen[1].path, "/pns/rdt.php");
    // "@" travels percent-escaped in form bodies.
    EXPECT_EQ(seen[1].body, "email=owner%40example.org");
    EXPECT_EQ(seen[2].path, "/rrpt.php");
    // The body ends with a trailing "&", and blanks are escaped as "%20" rather than "+".
    EXPECT_EQ(seen[2].body, "rrpt=" + escapeAlertValue(report) + "&rmak=Make&rmod=Model%20X&addr=me%40example.org&");
    // Content-Length must equal the body's byte count.
    EXPECT_EQ(seen[2].header("Content-Length"), std::to_string(seen[2].body.size()));
    EXPECT_EQ(seen[2].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

// "Mail Sent" without the dot is not the report's acknowledgement, nor is "Mail Sent." with
// another status.
TEST_F(AlertServerIntegrationTest, ReportRepliesOtherThanExactlyMailSentDotFail)
{
    // First a 200 whose body lacks the dot, then the exact text with status 202; each replaces the
    // script for the path before its request.
    for (auto response : {ScriptedResponse::ok("Mail Sent"), ScriptedResponse::withStatus(202, "Accepted", "Mail Sent.")}) {
        server.script("/rrpt.php", response);
        const AlertServerReply reply = run([&](AlertServerCompletion done) {
            return client.sendRouterProfileReport("r", "m", "n", "e@x.org", std::move(done));
        });
        EXPECT_FALSE(reply.succeeded);
        // A failed reply must also carry an explanation in error.
        EXPECT_FALSE(reply.error.empty());
    }
}

TEST_F(AlertServerIntegrationTest, AnUnreachableServerFailsCleanly)
{
    // A bound-then-closed port refuses the connection, so the request fails with no HTTP status at
    // all.
    settings.url = "http://127.0.0.1:" + std::to_string(closedPort());
    const AlertServerReply reply = email(testEmailTarget("a@example.org"));
    EXPECT_FALSE(reply.succeeded);
    // Status 0 marks that no HTTP reply was received.
    EXPECT_EQ(reply.statusCode, 0);
    EXPECT_NE(reply.error.find("could not be reached"), std::string::npos) << reply.error;

    // A server that closes without answering is no relay either.
    settings.url = server.url("");
    // The server accepts the connection and closes it without a reply.
    server.script("/tfsm.php", ScriptedResponse::of(ScriptedResponse::Kind::CloseEarly));
    EXPECT_FALSE(email(testEmailTarget("a@example.org")).succeeded);
}

TEST_F(AlertServerIntegrationTest, AnUnconfiguredServerFailsAtOnceAndNothingIsSent)
{
    // With an empty URL the client fails through its completion without connecting anywhere.
    settings.url = "";
    const AlertServerReply reply = email(testEmailTarget("a@example.org"));
    EXPECT_FALSE(reply.succeeded);
    EXPECT_NE(reply.error.find("not configured"), std::string::npos) << reply.error;
    // No connection reached the local server.
    EXPECT_EQ(server.connectionCount(), 0);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    // Qt event processing, used by the HTTP client and the wait helpers, needs this application
    // object to exist before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
