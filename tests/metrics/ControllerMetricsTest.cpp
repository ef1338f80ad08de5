/*
 * Checks that ControllerMetrics turns the controller's state into scrape text. The fixture
 * launches a connectionStatus on the virtual run loop, with fake URL probes and a recording alert
 * sender, and attaches ControllerMetrics using the run loop's clock. Each test drives failures,
 * answers, counter changes or monitor actions, then reads series from metrics->scrapeText().
 * Preferences and interface counters must be set before launch(), which builds everything and lets
 * 0.2 s of virtual time pass. The destructor drops the metrics before the controller they were
 * built on.
 */
#include "metrics/ControllerMetrics.h"

#include <gtest/gtest.h>

#include "app/RecordingMainInterface.h"
#include "app/connectionStatus.h"
#include "metrics/ScrapeText.h"
#include "support/Fakes.h"
#include "support/RecordingAlertSender.h"
#include "urlmonitor/URLMonitorFakes.h"

namespace vantorel {
namespace {

using test::seriesCount;
using test::seriesValue;

// A controller on the virtual run loop with its metrics, URL Monitors whose probes the test
// answers, and one interface whose counters the test moves.
class ControllerMetricsTest : public ::testing::Test {
protected:
    ControllerMetricsTest()
    {
        // Testing starts switched off unless a test turns it on before launch.
        env.preferences.set("ACT_state", false);
        env.preferences.set("totalAppLaunches", 5);
        // One interface, en0, with starting received and sent totals and a display name.
        env.interfaceCounters.set("en0", 1000, 500, "Ethernet");
    }

    void launch()
    {
        connectionStatus::Options options;
        options.alertSender = &alerts;
        // Every probe the controller makes is kept with its shared state, so a test can answer it;
        // the first monitor's probe is probes[0].
        options.urlMonitorProbeFactory = [this] {
            probes.push_back(std::make_shared<test::FakeURLProbe::Shared>());
            return std::make_unique<test::FakeURLProbe>(probes.back());
        };
        controller = std::make_unique<connectionStatus>(platform_, settings, view, std::move(options));
        // The metrics read time from the virtual run loop, so durations follow advance() exactly.
        metrics = std::make_unique<ControllerMetrics>(*controller, [this] { return env.runLoop.now(); });
        controller->applicationDidFinishLaunching();
        env.runLoop.advance(0.2);
    }

    ~ControllerMetricsTest() override
    {
        // The metrics go before the controller they were built on.
        metrics.reset();
        controller.reset();
    }

    // Returns -1 and records a failure when the series is missing, printing the whole scrape.
    double value(const std::string& series) const
    {
        const auto found = seriesValue(metrics->scrapeText(), series);
        EXPECT_TRUE(found) << series << " missing from\n" << metrics->scrapeText();
        return found.value_or(-1);
    }

    test::TestPlatform env;
    Platform platform_ = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    test::RecordingAlertSender alerts;
    std::vector<std::shared_ptr<test::FakeURLProbe::Shared>> probes;
    std::unique_ptr<connectionStatus> controller;
    std::unique_ptr<ControllerMetrics> metrics;
};

TEST_F(ControllerMetricsTest, ConnectionOutageIsCountedWithItsStateAndDurationUntilItEnds)
{
    launch();
    EXPECT_EQ(value(R"(vantorel_connection_state{state="not_testing"})"), 1);
    // The outage starts at the first failure and is declared past the threshold.
    for (int i = 0; i < 7; ++i) {
        controller->reportURLRequestFailure();
        env.runLoop.advance(1.0);
    }
    ASSERT_EQ(controller->networkState(), ConnectionState::ConnectionOutage);
    // The failures took 7 s from the first one, and 23 s more make the 30 s duration.
    env.runLoop.advance(23.0);
    EXPECT_EQ(value(R"(vantorel_connection_state{state="connection_outage"})"), 1);
    EXPECT_EQ(value(R"(vantorel_connection_state{state="not_testing"})"), 0);
    EXPECT_EQ(value(R"(vantorel_connection_outages_declared_total{kind="connection"})"), 1);
    EXPECT_EQ(value(R"(vantorel_connection_outages_ended_total{kind="connection"})"), 0);
    EXPECT_DOUBLE_EQ(value("vantorel_connection_outage_duration_seconds"), 30.0);

    // One good response ends the outage, and its duration reading goes back to 0.
    controller->reportGoodURLResponse();
    EXPECT_EQ(value(R"(vantorel_connection_state{state="up"})"), 1);
    EXPECT_EQ(value(R"(vantorel_connection_state{state="connection_outage"})"), 0);
    EXPECT_EQ(value(R"(vantorel_connection_outages_ended_total{kind="connection"})"), 1);
    EXPECT_EQ(value(R"(vantorel_connection_outages_declared_total{kind="dns"})"), 0);
    EXPECT_EQ(value("vantorel_connection_outage_duration_seconds"), 0);
}

TEST_F(ControllerMetricsTest, ProbeResultsAreCountedByMethodAndOutcomeWithTheirLatency)
{
    // Testing is switched on, so the controller sends probes after launch.
    env.preferences.set("ACT_state", true);
    launch();
    // Answer every HTTP probe at the first look after it has waited a quarter second, so each
    // latency lies between 0.25 and 0.5 s; pings fail at once here (no ping engine), as set-up
    // errors.
    std::size_t answered = 0;
    std::vector<std::size_t> seen;
    // Each step advances 0.25 s, completes the exchanges seen active at the previous step, then
    // collects the ones active now.
    for (int step = 0; step < 120; ++step) {
        env.runLoop.advance(0.25);
        for (std::size_t i : seen) {
            // Answers alternate between 200 and 503, starting with 200.
            env.http.complete(i, answered % 2 == 0 ? 200 : 503);
            ++answered;
        }
        seen.clear();
        for (std::size_t i = 0; i < env.http.count(); ++i)
            if (env.http.exchange(i).active()) seen.push_back(i);
    }
    // At least two answers, so both outcomes occur.
    ASSERT_GE(answered, 2u);
    const double n = static_cast<double>(answered);
    const std::string scrape = metrics->scrapeText();
    const double successes = *seriesValue(scrape, R"(vantorel_connection_probes_total{method="http",outcome="success"})");
    const double otherStatus =
        *seriesValue(scrape, R"(vantorel_connection_probes_total{method="http",outcome="other_status"})");
    EXPECT_EQ(successes + otherStatus, n);
    // Answers at even counts succeed, so successes are half the answers rounded up: 5 answers give
    // 3.
    EXPECT_EQ(successes, static_cast<double>((answered + 1) / 2));
    EXPECT_EQ(*seriesValue(scrape, R"(vantorel_connection_probe_latency_seconds_count{method="http"})"), n);
    const double sum = *seriesValue(scrape, R"(vantorel_connection_probe_latency_seconds_sum{method="http"})");
    EXPECT_GE(sum, 0.25 * n - 1e-6);
    EXPECT_LE(sum, 0.5 * n + 1e-6);
    // No latency is under 0.1 s, and all fall within the 0.5 s bucket.
    EXPECT_EQ(*seriesValue(scrape, R"(vantorel_connection_probe_latency_seconds_bucket{method="http",le="0.1"})"), 0);
    EXPECT_EQ(*seriesValue(scrape, R"(vantorel_connection_probe_latency_seconds_bucket{method="http",le="0.5"})"), n);
    EXPECT_GE(*seriesValue(scrape, R"(vantorel_connection_probes_total{method="ping_host",outcome="setup_error"})"), 1);
}

TEST_F(ControllerMetricsTest, InterfaceCountersOnlyGrowAcrossResetsAndLeaveWithTheInterface)
{
    launch();
    const std::string labels = R"({key="en0",name="Ethernet",source="local"})";
    // The first round only reads the counters; the next ones sample the increases.
    env.runLoop.advance(2.0);
    env.interfaceCounters.add("en0", 4000, 1000);
    env.runLoop.advance(2.0);
    EXPECT_EQ(value("vantorel_interface_received_bytes_total" + labels), 4000);
    EXPECT_EQ(value("vantorel_interface_sent_bytes_total" + labels), 1000);
    // 4000 bytes over a 2 s round give 2000 per second, and 1000 bytes give 500.
    EXPECT_EQ(value("vantorel_interface_receive_bytes_per_second" + labels), 2000);
    EXPECT_EQ(value("vantorel_interface_send_bytes_per_second" + labels), 500);

    // A silent round: the rates drop to 0, the totals stay.
    env.runLoop.advance(2.0);
    EXPECT_EQ(value("vantorel_interface_receive_bytes_per_second" + labels), 0);
    EXPECT_EQ(value("vantorel_interface_received_bytes_total" + labels), 4000);

    // The interface's counters start again from a small number (a driver reload): that round
    // counts nothing, the following ones count on from the new figures.
    env.interfaceCounters.set("en0", 300, 100);
    env.runLoop.advance(2.0);
    EXPECT_EQ(value("vantorel_interface_received_bytes_total" + labels), 4000);
    env.interfaceCounters.add("en0", 600, 0);
    env.runLoop.advance(2.0);
    // The 600 bytes after the reset are added to the old total: 4000 + 600.
    EXPECT_EQ(value("vantorel_interface_received_bytes_total" + labels), 4600);
    // Counted as a 64-bit number, not wrapped at 32 bits.
    env.interfaceCounters.add("en0", 5'000'000'000ULL, 0);
    env.runLoop.advance(2.0);
    // 4600 + 5,000,000,000.
    EXPECT_EQ(value("vantorel_interface_received_bytes_total" + labels), 5'000'004'600.0);

    // Removing the interface drops every series with the interface prefix.
    controller->traffic().removeDeviceWithName("en0");
    EXPECT_EQ(seriesCount(metrics->scrapeText(), "vantorel_interface_"), 0u);
}

TEST_F(ControllerMetricsTest, URLMonitorSeriesFollowEachMonitorAndGoWhenItCloses)
{
    launch();
    // The first monitor is numbered 1 in the series labels.
    urlTester& monitor = controller->urlMonitors().newMonitor();
    monitor.setURLFieldText(URLField::Primary, "http://shop.test/");
    monitor.setURLFieldText(URLField::Secondary, "http://isp.test/");
    monitor.startButtonPressed(true);
    ASSERT_EQ(probes.size(), 1u);
    const std::string primary = R"({monitor="1",url="http://shop.test/"})";

    env.runLoop.advance(0.4);
    // Headers arrive after 0.4 s and the whole answer after 1 s, giving the header and response
    // sums.
    test::respond(*probes[0], 200);
    env.runLoop.advance(0.6);
    test::answer(*probes[0], true);
    EXPECT_EQ(value("vantorel_url_monitor_up" + primary), 1);
    EXPECT_EQ(value(R"(vantorel_url_monitor_samples_total{monitor="1",result="success",url="http://shop.test/"})"), 1);
    EXPECT_NEAR(value("vantorel_url_monitor_response_seconds_sum" + primary), 1.0, 1e-6);
    EXPECT_NEAR(value("vantorel_url_monitor_header_seconds_sum" + primary), 0.4, 1e-6);
    EXPECT_EQ(value(R"(vantorel_url_monitor_info{monitor="1",title="http://shop.test/"})"), 1);

    // Failures of the primary past the threshold declare its outage; the secondary is tested
    // between them.
    for (int i = 0; i < 40 && monitor.URLfailureOutageThreshhold > monitor.consecutivePrimaryURLFailures; ++i) {
        env.runLoop.advance(60.0);
        if (probes[0]->pending.finished) test::answer(*probes[0], monitor.testingSecondaryURL, "refused");
    }
    ASSERT_TRUE(monitor.primaryURLdown);
    EXPECT_EQ(value("vantorel_url_monitor_up" + primary), 0);
    EXPECT_EQ(value(R"(vantorel_url_monitor_outages_total{monitor="1"})"), 1);
    // The secondary answered with success, so it is up.
    EXPECT_EQ(value(R"(vantorel_url_monitor_up{monitor="1",url="http://isp.test/"})"), 1);
    EXPECT_GE(value(R"(vantorel_url_monitor_samples_total{monitor="1",result="failure",url="http://shop.test/"})"),
              static_cast<double>(monitor.URLfailureOutageThreshhold));

    // A second monitor gets its own number; the first one's series go with it.
    urlTester& second = controller->urlMonitors().newMonitor();
    second.setURLFieldText(URLField::Primary, "http://shop.test/");
    second.startButtonPressed(true);
    env.runLoop.advance(0.5);
    test::answer(*probes.back(), true);
    // Closing the first monitor removes every series labelled monitor 1.
    controller->urlMonitors().closeMonitor(monitor);
    const std::string scrape = metrics->scrapeText();
    EXPECT_EQ(seriesCount(scrape, R"(vantorel_url_monitor_up{monitor="1")"), 0u);
    EXPECT_EQ(seriesCount(scrape, R"(vantorel_url_monitor_info{monitor="1")"), 0u);
    EXPECT_EQ(seriesCount(scrape, R"(vantorel_url_monitor_outages_total{monitor="1")"), 0u);
    EXPECT_EQ(seriesValue(scrape, R"(vantorel_url_monitor_up{monitor="2",url="http://shop.test/"})"), 1.0);
    EXPECT_EQ(metrics->monitors().monitorCount(), 1u);
}

// The alert controller's own requests (the monitors' sender above only records calls): an e-mail
// that waits for the server, fails once and is then relayed.
TEST_F(ControllerMetricsTest, AlertRequestsAreCountedByWhatBecameOfThemWithTheQueueLength)
{
    // With an alert server set, the alert controller sends its requests over HTTP.
    env.preferences.set("alertServerURL", "http://alerts.test");
    launch();
    MobileNotificationsViewController& alertController = controller->mobileNotificationsVC();
    // Two recipients queue two e-mails. Only one request is sent, and both stay queued until
    // acknowledged.
    alertController.sendFailureEmailsTo({"one@example.org", "two@example.org"}, "https://site.test", "Sun, Dec 13, 2026",
                                        "4:05AM", 5);
    EXPECT_EQ(value(R"(vantorel_alert_requests_total{activity="queued"})"), 2);
    EXPECT_EQ(value(R"(vantorel_alert_requests_total{activity="sent"})"), 1);
    EXPECT_EQ(value("vantorel_alert_email_queue_length"), 2);

    // The pending request fails; it counts as failed and the e-mail stays queued.
    env.http.fail(env.http.lastIndex(), "Could not connect to server");
    env.runLoop.advance(0.1);
    EXPECT_EQ(value(R"(vantorel_alert_requests_total{activity="failed"})"), 1);
    EXPECT_EQ(value("vantorel_alert_email_queue_length"), 2);

    // After 2 s the request goes out again; the server's acknowledgement leaves one e-mail queued.
    env.runLoop.advance(2.0);
    env.http.complete(env.http.lastIndex(), 200, "Mail Sent");
    env.runLoop.advance(0.1);
    EXPECT_EQ(value(R"(vantorel_alert_requests_total{activity="acknowledged"})"), 1);
    EXPECT_EQ(value("vantorel_alert_email_queue_length"), 1);
    EXPECT_EQ(value(R"(vantorel_alert_requests_total{activity="dropped"})"), 0);
}

}  // namespace
}  // namespace vantorel
