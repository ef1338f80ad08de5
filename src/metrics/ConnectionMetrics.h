#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "base/Date.h"
#include "connection/ConnectionObserver.h"

namespace vantorel {

// Connection testing as metrics: the state as a labelled gauge, declared and ended outages by
// kind, probe results by method and outcome, probe latency. The observer calls run on the main
// thread and only write metric objects (atomic values, families behind their own locks); a scrape
// on the exposer's thread reads them and never touches the controller.
//
// The duration of the current outage changes between events, so this object is also a
// collectable of its own that computes it at scrape time from the outage's start, kept atomic.
class ConnectionMetrics final : public ConnectionObserver, public prometheus::Collectable {
public:
    // `now` is read at scrape time, on the scraping thread.
    ConnectionMetrics(prometheus::Registry& registry, std::function<Date()> now);

    // --- ConnectionObserver -------------------------------------------------------------------
    void connectionStateShown(ConnectionState state) override;
    void outageEventLogged(const pl::Dict& event) override;
    void connectionProbeEnded(const ConnectionProbeResult& result) override;

    // --- prometheus::Collectable (any thread) ----------------------------------------------------
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    enum class OutageKind { Connection, DNS };
    void declare(OutageKind kind, Date start);
    void endCurrentOutage();

    std::function<Date()> now_;
    std::array<prometheus::Gauge*, 7> stateGauges_{};
    std::optional<ConnectionState> shownState_;
    std::array<prometheus::Counter*, 2> declared_{};
    std::array<prometheus::Counter*, 2> ended_{};
    // [method][outcome]
    std::array<std::array<prometheus::Counter*, 5>, 3> probes_{};
    std::array<prometheus::Histogram*, 3> latency_{};
    // Main thread: the outage under way.
    std::optional<OutageKind> currentOutage_;
    // Read by scrapes: seconds since 2001 of the current outage's start, NaN when none.
    std::atomic<double> outageStart_;
};

}  // namespace vantorel
