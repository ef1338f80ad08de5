#include "connection/HttpProbe.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeHttpClient.h"

namespace vantorel {
namespace {

// The probe on its own. Its requests, outcomes and the tester's use of them are tested through
// the tester; here: what a client may still deliver for a request the probe has given up, and
// handlers that go on probing from inside a callback.
class HttpProbeTest : public ::testing::Test {
protected:
    HttpProbe::Callbacks recording()
    {
        HttpProbe::Callbacks callbacks;
        callbacks.didReceiveResponse = [this](const HttpResponse& response) {
            events.push_back("response " + std::to_string(response.statusCode));
        };
        callbacks.didEnd = [this](const HttpProbe::Outcome& outcome) {
            events.push_back(outcome.succeeded ? "answered " + std::to_string(outcome.statusCode) + ", " +
                                                     std::to_string(outcome.byteCount) + " bytes"
                                               : "failed: " + outcome.error);
        };
        return callbacks;
    }
    static HttpProbe::Request request(const std::string& url)
    {
        HttpProbe::Request request;
        request.url = url;
        return request;
    }

    // Everything a client could still deliver for exchange `index`, delivered late: as a client
    // that had queued the callbacks before the cancel would.
    void deliverLate(std::size_t index)
    {
        const HttpCallbacks& late = http.exchange(index).callbacks;
        late.didReceiveResponse(HttpResponse{200, {{"Late", "yes"}}, {}});
        late.didReceiveData("late body");
        late.didFinishLoading();
        late.didFailWithError("late failure");
    }

    test::FakeHttpClient http;
    std::vector<std::string> events;
};

TEST_F(HttpProbeTest, ARequestGivenUpDeliversNothing)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<HttpProbe>&)> giveUp;
    };
    const Case cases[] = {
        {"superseded",
         [this](std::unique_ptr<HttpProbe>& probe) { probe->start(request("http://b.test/"), recording()); }},
        {"cancelled", [](std::unique_ptr<HttpProbe>& probe) { probe->cancel(); }},
        {"probe destroyed", [](std::unique_ptr<HttpProbe>& probe) { probe.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = {};
        events.clear();
        auto probe = std::make_unique<HttpProbe>(&http);
        ASSERT_TRUE(probe->start(request("http://a.test/"), recording()));
        c.giveUp(probe);
        EXPECT_TRUE(http.exchange(0).cancelled);

        deliverLate(0);
        EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
        if (!probe) continue;
        EXPECT_EQ(probe->lastHTTPStatusCode(), 0);
        EXPECT_EQ(probe->isUnderWay(), http.count() == 2);
        // The probe that took over still ends normally.
        if (http.count() == 2) {
            http.complete(1, 204, {}, {{"A", "b"}});
            EXPECT_EQ(events, (std::vector<std::string>{"response 204", "answered 204, 6 bytes"}));
            EXPECT_FALSE(probe->isUnderWay());
        }
    }
}

TEST_F(HttpProbeTest, HandlersMayProbeAgainOrGiveUpFromInsideACallback)
{
    HttpProbe probe(&http);
    // The next probe starts from the outcome of the last one, as a monitor retesting at once would.
    HttpProbe::Callbacks chained = recording();
    chained.didEnd = [&](const HttpProbe::Outcome& outcome) {
        events.push_back(outcome.succeeded ? "answered" : "failed: " + outcome.error);
        if (http.count() < 3) probe.start(request("http://next.test/"), chained);
    };
    ASSERT_TRUE(probe.start(request("http://first.test/"), chained));
    http.fail(0, "refused");
    ASSERT_EQ(http.count(), 2u);
    EXPECT_TRUE(probe.isUnderWay());
    http.sendData(1, "x");  // a body without a response: the first block still ends it
    ASSERT_EQ(http.count(), 3u);
    http.complete(2, 200);
    EXPECT_EQ(events, (std::vector<std::string>{"failed: refused", "answered", "response 200", "answered"}));
    EXPECT_FALSE(probe.isUnderWay());

    // Cancelling from the response: no outcome follows.
    events.clear();
    HttpProbe::Callbacks cancelling = recording();
    cancelling.didReceiveResponse = [&](const HttpResponse&) { probe.cancel(); };
    ASSERT_TRUE(probe.start(request("http://cancel.test/"), cancelling));
    http.respond(3, HttpResponse{500, {}, {}});
    EXPECT_TRUE(http.exchange(3).cancelled);
    deliverLate(3);
    EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
}

TEST_F(HttpProbeTest, AWholeBodyProbeReadsToTheEndAndReportsItsProgress)
{
    HttpProbe probe(&http);
    HttpProbe::Callbacks callbacks = recording();
    callbacks.didRedirect = [this](const std::string& url) { events.push_back("redirect to " + url); };
    callbacks.didReceiveData = [this](std::uint64_t bytes) { events.push_back("data " + std::to_string(bytes)); };
    std::uint64_t bodyBytes = 0;
    auto didEnd = callbacks.didEnd;
    callbacks.didEnd = [&](const HttpProbe::Outcome& outcome) {
        bodyBytes = outcome.bodyByteCount;
        didEnd(outcome);
    };
    HttpProbe::Request whole = request("http://a.test/");
    whole.method = HttpMethod::Get;
    whole.wholeBody = true;
    ASSERT_TRUE(probe.start(whole, callbacks));
    http.redirect(0, "http://b.test/");
    http.respond(0, HttpResponse{200, {{"A", "b"}}, {}});
    http.sendData(0, "1234");
    http.sendData(0, "56");
    EXPECT_TRUE(probe.isUnderWay());
    http.finish(0);
    EXPECT_EQ(events, (std::vector<std::string>{"redirect to http://b.test/", "response 200", "data 4", "data 6",
                                                "answered 200, 12 bytes"}));
    EXPECT_EQ(bodyBytes, 6u);

    // Without the flag the first block still ends a GET.
    events.clear();
    whole.wholeBody = false;
    ASSERT_TRUE(probe.start(whole, callbacks));
    http.respond(1, HttpResponse{200, {}, {}});
    http.sendData(1, "1234");
    EXPECT_TRUE(http.exchange(1).cancelled);
    EXPECT_EQ(events, (std::vector<std::string>{"response 200", "answered 200, 4 bytes"}));
    EXPECT_EQ(bodyBytes, 4u);
}

}  // namespace
}  // namespace vantorel
