/*
 * Turns connection-testing observer calls into Prometheus series: a gauge per state with one set
 * to 1, declared and ended outage counters per kind, probe counters per method and outcome, and a
 * latency histogram per method. Outage log events drive a small main-thread state machine in
 * declare and endCurrentOutage. It keeps the current kind and publishes the outage's start time
 * through an atomic. Collect reads only that atomic and the clock, so a scrape computes the
 * running outage duration on its own thread.
 */
#include "metrics/ConnectionMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <prometheus/metric_family.h>

namespace vantorel {

namespace {

// indexOf maps each ConnectionState to a position by its underlying value, so this list's order
// and length (seven, the size of stateGauges_) must match the enum.
constexpr const char* kStateNames[] = {"up",         "testing",     "testing_dns",    "dns_outage",
                                       "connection_outage", "not_testing", "ip_traffic_only"};
constexpr const char* kKindNames[] = {"connection", "dns"};
// The casts in connectionProbeEnded index these names by ConnectionProbeResult's method and
// outcome values, so they share that order.
constexpr const char* kMethodNames[] = {"http", "ping_host", "ping_address"};
constexpr const char* kOutcomeNames[] = {"success", "other_status", "failure", "timeout", "setup_error"};

std::size_t indexOf(ConnectionState state) { return static_cast<std::size_t>(state); }

// Returns the date under key as seconds since the reference date, or nothing when the key is
// absent or its value is not a date.
std::optional<double> dateMember(const pl::Dict& event, const char* key)
{
    const auto found = event.find(key);
    if (found == event.end()) return std::nullopt;
    if (const auto date = found->second.asDate()) return date->timeIntervalSinceReferenceDate();
    return std::nullopt;
}

}  // namespace

ConnectionMetrics::ConnectionMetrics(prometheus::Registry& registry, std::function<Date()> now)
    : now_(std::move(now)), outageStart_(std::numeric_limits<double>::quiet_NaN())
{
    auto& state = prometheus::BuildGauge()
                      .Name("vantorel_connection_state")
                      .Help("1 for the connection state in force, 0 for the others")
                      .Register(registry);
    for (std::size_t i = 0; i < stateGauges_.size(); ++i) stateGauges_[i] = &state.Add({{"state", kStateNames[i]}});
    // No state has been shown yet, so the gauge starts as not testing; the first
    // connectionStateShown clears it.
    stateGauges_[indexOf(ConnectionState::NotTesting)]->Set(1);

    auto& declared = prometheus::BuildCounter()
                         .Name("vantorel_connection_outages_declared_total")
                         .Help("Internet connection and DNS outages declared, by kind")
                         .Register(registry);
    auto& ended = prometheus::BuildCounter()
                      .Name("vantorel_connection_outages_ended_total")
                      .Help("Internet connection and DNS outages that ended, by kind")
                      .Register(registry);
    for (std::size_t i = 0; i < declared_.size(); ++i) {
        declared_[i] = &declared.Add({{"kind", kKindNames[i]}});
        ended_[i] = &ended.Add({{"kind", kKindNames[i]}});
    }

    auto& probes = prometheus::BuildCounter()
                       .Name("vantorel_connection_probes_total")
                       .Help("Connection probes that ended, by method and outcome")
                       .Register(registry);
    auto& latency = prometheus::BuildHistogram()
                        .Name("vantorel_connection_probe_latency_seconds")
                        .Help("Time from sending a connection probe to its answer, by method")
                        .Register(registry);
    // Boundaries in seconds; each latency_ histogram gets these plus the implicit +Inf bucket.
    const prometheus::Histogram::BucketBoundaries buckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};
    for (std::size_t m = 0; m < probes_.size(); ++m) {
        for (std::size_t o = 0; o < probes_[m].size(); ++o)
            probes_[m][o] = &probes.Add({{"method", kMethodNames[m]}, {"outcome", kOutcomeNames[o]}});
        latency_[m] = &latency.Add({{"method", kMethodNames[m]}}, buckets);
    }
}

void ConnectionMetrics::connectionStateShown(ConnectionState state)
{
    if (shownState_ == state) return;
    const std::size_t index = indexOf(state);
    // An enumerator without a gauge is ignored, and shownState_ keeps the last valid state, so
    // exactly one gauge stays at 1.
    if (index >= stateGauges_.size()) return;
    // Before the first call the gauge at 1 is not_testing; for example, a first call with up sets
    // not_testing to 0 and up to 1.
    stateGauges_[indexOf(shownState_.value_or(ConnectionState::NotTesting))]->Set(0);
    stateGauges_[index]->Set(1);
    shownState_ = state;
}

void ConnectionMetrics::outageEventLogged(const pl::Dict& event)
{
    const auto type = event.find("logEntryType");
    const auto typeNumber = type == event.end() ? std::nullopt : type->second.integerValue();
    if (!typeNumber) return;
    // A declaration without its start date started now.
    const double now = now_().timeIntervalSinceReferenceDate();
    switch (static_cast<OutageEventType>(*typeNumber)) {
    case OutageEventType::ConnectionOutage:
        declare(OutageKind::Connection, Date(dateMember(event, "outageStartDate").value_or(now)));
        break;
    case OutageEventType::DNSOutage:
        declare(OutageKind::DNS, Date(dateMember(event, "DNS_OutageStartDate").value_or(now)));
        break;
    case OutageEventType::OutageEnded:
    case OutageEventType::OutageEndedByIPTraffic:
    // Stopping the tests ends an outage too, though without a restoration event.
    case OutageEventType::TestingStopped: endCurrentOutage(); break;
    default: break;
    }
}

void ConnectionMetrics::declare(OutageKind kind, Date start)
{
    // A DNS outage that turns into a connection outage ends as one and starts the other.
    if (currentOutage_ == kind) return;
    // Example: with a DNS outage under way, a connection outage declaration adds 1 to dns ended
    // and 1 to connection declared, and moves the start to the new date.
    if (currentOutage_) endCurrentOutage();
    currentOutage_ = kind;
    declared_[static_cast<std::size_t>(kind)]->Increment();
    outageStart_.store(start.timeIntervalSinceReferenceDate());
}

void ConnectionMetrics::endCurrentOutage()
{
    // Ending with no outage under way, such as a restore after testing already stopped, changes
    // nothing.
    if (!currentOutage_) return;
    ended_[static_cast<std::size_t>(*currentOutage_)]->Increment();
    currentOutage_.reset();
    outageStart_.store(std::numeric_limits<double>::quiet_NaN());
}

void ConnectionMetrics::connectionProbeEnded(const ConnectionProbeResult& result)
{
    const auto method = static_cast<std::size_t>(result.method);
    const auto outcome = static_cast<std::size_t>(result.outcome);
    // Results whose enums fall outside the arrays are dropped uncounted, and only a present,
    // non-negative latency is observed.
    if (method >= probes_.size() || outcome >= probes_[method].size()) return;
    probes_[method][outcome]->Increment();
    if (result.latency && *result.latency >= 0) latency_[method]->Observe(*result.latency);
}

std::vector<prometheus::MetricFamily> ConnectionMetrics::Collect() const
{
    const double start = outageStart_.load();
    double seconds = 0;
    // NaN means no outage and gives 0; a start ahead of the clock is clamped to 0. Example: a
    // start of 1000 and a now of 1090 give 90 seconds.
    if (!std::isnan(start)) seconds = std::max(0.0, now_().timeIntervalSinceReferenceDate() - start);
    prometheus::MetricFamily family;
    family.name = "vantorel_connection_outage_duration_seconds";
    family.help = "How long the current Internet connection or DNS outage has lasted, 0 when none";
    family.type = prometheus::MetricType::Gauge;
    prometheus::ClientMetric metric;
    metric.gauge.value = seconds;
    family.metric.push_back(std::move(metric));
    return {std::move(family)};
}

}  // namespace vantorel
