/*
 * Tests the pieces behind the metrics endpoint without a server. They cover outage counters fed
 * event by event, an outage duration gauge read against a settable clock, parsing of stat text and
 * boot time, readings of the running process, and parsing of listen addresses. Each test renders
 * its collectables with metricsText and reads single series back with seriesValue, which gives
 * nothing when a series is absent.
 */
#include <gtest/gtest.h>

#include <prometheus/registry.h>

#include "metrics/ConnectionMetrics.h"
#include "metrics/ControllerMetrics.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/ProcessMetrics.h"
#include "metrics/ScrapeText.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

using test::seriesValue;

// Builds the smallest event the metrics read: just the entry type, stored as a 64-bit integer.
pl::Dict event(OutageEventType type) { return pl::Dict{{"logEntryType", static_cast<std::int64_t>(type)}}; }

// Outage kinds as the state machine's events arrive, including the orders a plain "declared,
// then ended" reading gets wrong.
TEST(ConnectionMetricsTest, OutagesAreDeclaredAndEndedOncePerKind)
{
    struct Case {
        const char* name;
        std::vector<OutageEventType> events;
        double connectionDeclared, connectionEnded, dnsDeclared, dnsEnded;
    };
    using E = OutageEventType;
    // A second ConnectionOutage while one is under way adds nothing. One OutageEnded closes both
    // kinds after a DNS outage has become a connection outage. DNSOnline and TestingStopped end
    // nothing by themselves, and an end with nothing under way counts nothing.
    const std::vector<Case> cases = {
        {"connection outage and its end", {E::ConnectionOutage, E::OutageEnded}, 1, 1, 0, 0},
        {"DNS outage ended by IP traffic", {E::DNSOutage, E::OutageEndedByIPTraffic}, 0, 0, 1, 1},
        // The restoration of a DNS outage logs "DNS online" and then the outage's end.
        {"DNS online before the end", {E::DNSOutage, E::DNSOnline, E::OutageEnded}, 0, 0, 1, 1},
        {"DNS outage turning into a connection outage", {E::DNSOutage, E::ConnectionOutage, E::OutageEnded}, 1, 1, 1, 1},
        {"declared again while under way", {E::ConnectionOutage, E::ConnectionOutage}, 1, 0, 0, 0},
        {"testing stopped during an outage", {E::ConnectionOutage, E::TestingStopped, E::OutageEnded}, 1, 1, 0, 0},
        {"an end without an outage", {E::TestingStarted, E::OutageEnded, E::ConnectionOnline}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto registry = std::make_shared<prometheus::Registry>();
        auto metrics = std::make_shared<ConnectionMetrics>(*registry, [] { return Date(100.0); });
        for (E type : c.events) metrics->outageEventLogged(event(type));
        const std::string text = metricsText({registry, metrics});
        // An absent series is an empty optional, which never equals a number, so the expected
        // zeros also require the series to be present.
        EXPECT_EQ(seriesValue(text, R"(vantorel_connection_outages_declared_total{kind="connection"})"), c.connectionDeclared);
        EXPECT_EQ(seriesValue(text, R"(vantorel_connection_outages_ended_total{kind="connection"})"), c.connectionEnded);
        EXPECT_EQ(seriesValue(text, R"(vantorel_connection_outages_declared_total{kind="dns"})"), c.dnsDeclared);
        EXPECT_EQ(seriesValue(text, R"(vantorel_connection_outages_ended_total{kind="dns"})"), c.dnsEnded);
    }
}

TEST(ConnectionMetricsTest, OutageDurationRunsFromTheRecordedStartAndNeverBelowZero)
{
    auto registry = std::make_shared<prometheus::Registry>();
    double now = 1000.0;
    // The clock lambda captures now by reference, so changing now between scrapes moves the time
    // the metrics see.
    auto metrics = std::make_shared<ConnectionMetrics>(*registry, [&] { return Date(now); });
    pl::Dict declared = event(OutageEventType::DNSOutage);
    // The start comes from the event itself, so the duration is clock minus start: 1000 - 940 =
    // 60.
    declared["DNS_OutageStartDate"] = Date(940.0);
    metrics->outageEventLogged(declared);
    EXPECT_EQ(seriesValue(metricsText({metrics}), "vantorel_connection_outage_duration_seconds"), 60.0);
    // The wall clock set back below the start.
    now = 900.0;
    // 900 - 940 would be -40; the gauge reports 0 instead.
    EXPECT_EQ(seriesValue(metricsText({metrics}), "vantorel_connection_outage_duration_seconds"), 0.0);
}

TEST(ProcessMetricsTest, ParsesStatLinesWhoseCommandNameHasSpacesAndParentheses)
{
    // Fields from the state on; utime 14, stime 15, starttime 22, vsize 23, rss 24.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 250 50 0 0 20 0 3 0 123456 104857600 2560 18446744073709551615\n";
    // The fields only line up when the command name ends at its last ')'. Counting the state S as
    // field 3, field 14 is 250, field 15 is 50, field 22 is 123456, field 23 is 104857600 and
    // field 24 is 2560.
    const auto parsed = parseProcStat("4242 (a) b (c) d)" + tail);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->userTicks, 250u);
    EXPECT_EQ(parsed->systemTicks, 50u);
    EXPECT_EQ(parsed->startTicks, 123456u);
    EXPECT_EQ(parsed->virtualBytes, 104857600u);
    EXPECT_EQ(parsed->residentPages, 2560u);
    // Too few fields after the name, or no parenthesis at all, gives no result rather than partial
    // values.
    EXPECT_FALSE(parseProcStat("4242 (vantorel) S 1 2 3"));
    EXPECT_FALSE(parseProcStat("no parenthesis at all"));
    EXPECT_EQ(parseBootTime("cpu  1 2 3\nbtime 1700000000\nprocesses 9\n"), 1700000000u);
    EXPECT_FALSE(parseBootTime("cpu  1 2 3\n"));
}

TEST(ProcessMetricsTest, ReadsThisProcess)
{
    const std::string text = metricsText({std::make_shared<ProcessMetrics>()});
    // value_or supplies a value that fails the comparison, so a missing series fails the check.
    EXPECT_GT(seriesValue(text, "process_resident_memory_bytes").value_or(0), 1e6);
    EXPECT_GT(seriesValue(text, "process_virtual_memory_bytes").value_or(0), 1e6);
    EXPECT_GE(seriesValue(text, "process_open_fds").value_or(0), 3);
    EXPECT_GE(seriesValue(text, "process_cpu_seconds_total").value_or(-1), 0);
    // Started within the last day, by the system clock.
    const double unixNow = Date::systemNow().timeIntervalSinceReferenceDate() + Date::kUnixToReference;
    EXPECT_NEAR(seriesValue(text, "process_start_time_seconds").value_or(0), unixNow, 86400);
    EXPECT_NE(text.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);
}

TEST(ProcessMetricsTest, LeavesOutWhatItCannotRead)
{
    test::TemporaryFolder folder;
    const std::string text = metricsText({std::make_shared<ProcessMetrics>(folder.path() / "gone", folder.path() / "no")});
    // Files that cannot be read leave their series out of the scrape instead of writing zeros.
    EXPECT_FALSE(seriesValue(text, "process_cpu_seconds_total"));
    EXPECT_FALSE(seriesValue(text, "process_open_fds"));
}

TEST(MetricsListenAddressTest, ReadsHostAndPortOrSaysWhatIsWrong)
{
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, int>> parsed;
    };
    // Accepted: a host and a port from 0 to 65535, with IPv6 hosts in brackets. Rejected: a
    // missing host or port, ports that are out of range or not numeric, IPv6 without brackets or
    // with an unclosed bracket, empty brackets, commas and spaces.
    const std::vector<Case> cases = {
        {"127.0.0.1:9100", std::pair<std::string, int>{"127.0.0.1", 9100}},
        {"localhost:0", std::pair<std::string, int>{"localhost", 0}},
        {"[::1]:9100", std::pair<std::string, int>{"::1", 9100}},
        {"0.0.0.0:65535", std::pair<std::string, int>{"0.0.0.0", 65535}},
        {"9100", std::nullopt},
        {":9100", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"127.0.0.1:91x", std::nullopt},
        {"::1:9100", std::nullopt},
        {"[::1:9100", std::nullopt},
        {"[]:9100", std::nullopt},
        // The server reads a comma as the start of a second address.
        {"127.0.0.1:80,0.0.0.0:9100", std::nullopt},
        {"my host:9100", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto address = MetricsListenAddress::parse(c.text, &error);
        ASSERT_EQ(address.has_value(), c.parsed.has_value());
        if (address) {
            EXPECT_EQ(address->host, c.parsed->first);
            EXPECT_EQ(address->port, c.parsed->second);
            // serverForm has to parse back to the same host, including the bracketed IPv6 case.
            EXPECT_EQ(MetricsListenAddress::parse(address->serverForm())->host, address->host);
        } else {
            // Every rejection message quotes the text it rejected.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace vantorel
