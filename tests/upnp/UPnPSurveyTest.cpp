/*
 * Drives UPnP_Surveyor by hand through FakeHttpClient: each test completes or fails one recorded
 * request and then checks which request the surveyor issues next, so the order of fetches is
 * itself under test. The surveyor fetches the device description, resolves each SCPDURL, and
 * fetches those one at a time; RecordingSurveyDelegate captures the finished survey text. The
 * report tests go through UPnPManagerFixture, which plays discovery, the description fetch and a
 * counter poll before asking the manager for a survey and then sending the router profile.
 */
#include "upnp/UPnP_Surveyor.h"

#include <gtest/gtest.h>

#include "UPnPFakes.h"

namespace vantorel::test {
namespace {

// Description URL whose scheme, host and port become the base for relative SCPDURLs when the
// description carries no URLBase.
constexpr const char* kLocation = "http://192.168.1.1:5000/rootDesc.xml";
constexpr const char* kKey = "192.168.1.1:5000";

// One relative SCPDURL, which must be joined to the location's host and port, and one absolute
// SCPDURL, which must be used unchanged; the newline between the services is replaced in the
// survey text.
const std::string kTwoServices = "<root><service><SCPDURL>/a.xml</SCPDURL></service>\n"
                                 "<service><SCPDURL>http://x/b.xml</SCPDURL></service></root>";

// Keeps every survey text handed over, so a test can tell "no report yet" (empty) from exactly one
// report.
struct RecordingSurveyDelegate final : UPnPSurveyDelegate {
    void reviewDeviceSurvey(const std::string& text) override { surveys.push_back(text); }
    std::vector<std::string> surveys;
};

// Service fetches are strictly sequential: request 2 appears only after request 1 completes, and
// the delegate hears nothing until the last one finishes. Each section of the expected text is the
// URL, a blank line, the body and two more newlines; in the description a CRLF follows each end
// tag that has text after it.
TEST(UPnPSurvey, WalksTheDescriptionThenEachServiceInOrder)
{
    FakeHttpClient http;
    RecordingSurveyDelegate delegate;
    UPnP_Surveyor surveyor(http, delegate);
    surveyor.getProfileFromLocationURL(kLocation);
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.request(0).url, kLocation);
    // The description fetch uses a 30 second timeout and allows cached answers, unlike the SOAP
    // counter requests.
    EXPECT_DOUBLE_EQ(http.request(0).timeout, 30.0);
    EXPECT_FALSE(http.request(0).bypassCache);
    http.complete(0, 200, kTwoServices);
    ASSERT_EQ(http.count(), 2u);
    EXPECT_EQ(http.request(1).url, "http://192.168.1.1:5000/a.xml");
    http.complete(1, 200, "<scpd>A</scpd>");
    ASSERT_EQ(http.count(), 3u);
    EXPECT_EQ(http.request(2).url, "http://x/b.xml");
    EXPECT_TRUE(delegate.surveys.empty());
    http.complete(2, 200, "<scpd>B</scpd>");
    ASSERT_EQ(delegate.surveys.size(), 1u);
    // Resolved service URLs in fetch order, each ending with a newline.
    EXPECT_EQ(surveyor.foundURLs(), "http://192.168.1.1:5000/a.xml\nhttp://x/b.xml\n");
    const std::string expected = std::string(kLocation) +
                                 "\n\n<root><service><SCPDURL>/a.xml</SCPDURL>\r\n</service>\r\n"
                                 "<service><SCPDURL>http://x/b.xml</SCPDURL>\r\n</service>\r\n</root>\n\n\n"
                                 "http://192.168.1.1:5000/a.xml\n\n<scpd>A</scpd>\n\n\n"
                                 "http://x/b.xml\n\n<scpd>B</scpd>\n\n\n";
    EXPECT_EQ(delegate.surveys[0], expected);
    EXPECT_EQ(surveyor.lastSurveyText(), expected);
}

// A URLBase in the description replaces the location as base: joining it with the relative path
// gives request 1. A failed service fetch stops the walk and sends no partial report.
TEST(UPnPSurvey, URLBaseWinsAndAFailedFetchEndsWithoutAReport)
{
    FakeHttpClient http;
    RecordingSurveyDelegate delegate;
    UPnP_Surveyor surveyor(http, delegate);
    surveyor.getProfileFromLocationURL(kLocation);
    http.complete(0, 200, "<root><URLBase>http://10.0.0.1:80/</URLBase><SCPDURL>s.xml</SCPDURL></root>");
    ASSERT_EQ(http.count(), 2u);
    EXPECT_EQ(http.request(1).url, "http://10.0.0.1:80/s.xml");
    http.fail(1, "refused");
    EXPECT_TRUE(delegate.surveys.empty());
    EXPECT_FALSE(surveyor.walking());
}

// Newline characters right after an end tag are dropped, blanks after it are kept, and a CRLF goes
// before the next tag. The self-closing "<d/>" gets no break, and the final end tag, with nothing
// after it, gets none.
TEST(UPnPSurvey, LineBreaksAfterEndTags)
{
    EXPECT_EQ(UPnP_Surveyor::standardizeLineTerminationsAfterEndTags("<a><b>1</b>\n\n  <c>2</c><d/></a>"),
              "<a><b>1</b>  \r\n<c>2</c>\r\n<d/></a>");
}

class UPnPReportTest : public ::testing::Test, protected UPnPManagerFixture {};

TEST_F(UPnPReportTest, ForcedSurveyCompilesTheCapturesAndSendsThem)
{
    // Requests 0 and 1 are the description fetch and the first counter poll, so the survey's own
    // fetches start at index 2.
    manager.scanButton(true);
    network.open->deliver(ssdpAnswer(kLocation));
    http.complete(0, 200, gatewayDescription());
    http.complete(1, 200, totalAnswer("NewTotalBytesReceived", 0));  // answers, never moves

    // Without force, an answering zero-counter gateway gets the alert, not a survey.
    manager.initiateDeviceSurveyForSelectedTableDevice({0}, false);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "UPnP not fully implemented");
    // No single selection: a beep.
    manager.initiateDeviceSurveyForSelectedTableDevice({}, true);
    EXPECT_EQ(view.beeps, 1);

    // With force the survey starts anyway and re-fetches the description location as request 2.
    manager.initiateDeviceSurveyForSelectedTableDevice({0}, true);
    ASSERT_EQ(http.count(), 3u);
    EXPECT_EQ(http.request(2).url, kLocation);
    http.complete(2, 200, "<root><SCPDURL>/WANCfg.xml</SCPDURL></root>");
    http.complete(3, 200, "<scpd/>");
    ASSERT_TRUE(view.review.has_value());
    const std::string& report = *view.review;
    // The report holds the discovery answer, its hex dump, a statement for each counter method,
    // the constructed SOAP URL and its answer, and ends with the survey text. Method 2 was never
    // tried, so it has no "Method 2:" section.
    EXPECT_TRUE(report.starts_with("UPnP Discovery Response:\n\n" + ssdpAnswer(kLocation) + "\n"));
    EXPECT_NE(report.find("UPnP Discovery Response Hex:\n\n<48545450 "), std::string::npos);
    EXPECT_NE(report.find("This device DID respond to an HTTP stat request using Method 1\n\n"), std::string::npos);
    EXPECT_NE(report.find("No HTTP stats request was made to this device using Method 2.\n\n"), std::string::npos);
    EXPECT_NE(report.find("Constructed URL for SOAP Command Method 1:\nhttp://192.168.1.1:5000/ctl/CmnIfCfg\n\n"),
              std::string::npos);
    EXPECT_NE(report.find("SOAP Request UPnP Response Method 1:\n" + totalAnswer("NewTotalBytesReceived", 0)),
              std::string::npos);
    EXPECT_EQ(report.find("Method 2:\n"), std::string::npos);
    EXPECT_TRUE(report.ends_with("http://192.168.1.1:5000/WANCfg.xml\n\n<scpd/>\n\n\n"));

    // Sending posts the maker, model and address as form fields. The success alert appears only
    // after the response arrives and the run loop runs its pending work.
    manager.sendRouterProfile("Maker", "Gateway 2", "me@example.test");
    ASSERT_EQ(http.count(), 5u);
    EXPECT_EQ(http.request(4).url, "http://alerts.test/rrpt.php");
    EXPECT_NE(http.request(4).body.find("rmak=Maker"), std::string::npos);
    loop.runPending();
    http.complete(4, 200, "Mail Sent.");
    loop.runPending();
    ASSERT_EQ(dialogs.alerts.size(), 2u);
    EXPECT_EQ(dialogs.alerts[1].messageText, "Sent successfully!");
    EXPECT_EQ(dialogs.alerts[1].informativeText,
              "Router profile sent, you can follow up via email at support@vantorel.example");
}

// The counter moves from 10 to 5000 between two polls 2 seconds apart, so the gateway counts as
// working. Without force it gets the monitoring alert, and no surveyor is created.
TEST_F(UPnPReportTest, WorkingGatewayIsNotSurveyedWithoutForce)
{
    manager.scanButton(true);
    network.open->deliver(ssdpAnswer(kLocation));
    http.complete(0, 200, gatewayDescription());
    http.complete(1, 200, totalAnswer("NewTotalBytesReceived", 10));
    loop.advance(2.0);
    http.complete(2, 200, totalAnswer("NewTotalBytesReceived", 5000));
    manager.initiateDeviceSurveyForSelectedTableDevice({0}, false);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Router Monitoring in Progress");
    EXPECT_EQ(manager.surveyor(), nullptr);
}

}  // namespace
}  // namespace vantorel::test
