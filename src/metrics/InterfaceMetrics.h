#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include "traffic/TrafficObserver.h"

namespace vantorel {

// Traffic of every sampled source as metrics: received and sent bytes as counters and the rates
// of the last round, labelled by interface key, name and source ("local"; "snmp" and "upnp" for
// router interfaces, whose samples reach the traffic monitor through the same entry point, so
// they need nothing more here).
//
// The counters add up the monitor's per-round increases, which already count a counter that went
// back as 0: they only grow, and a 64-bit source wraps no sooner than the double's exact range.
// An interface whose entry goes loses its series, so their number follows the interface table.
// Main thread; scrapes read only the metric objects.
class InterfaceMetrics final : public TrafficObserver {
public:
    explicit InterfaceMetrics(prometheus::Registry& registry);
    ~InterfaceMetrics() override;
    InterfaceMetrics(const InterfaceMetrics&) = delete;
    InterfaceMetrics& operator=(const InterfaceMetrics&) = delete;

    // --- TrafficObserver ------------------------------------------------------------------------
    void trafficSampleTaken(const TrafficSampleEvent& sample) override;
    void samplingRoundEnded(Date when) override;
    void interfaceRemoved(std::string_view key) override;

    // "local" without a router interface; else "snmp" for "agent#index" keys, "upnp" otherwise.
    static std::string_view sourceOf(std::string_view key, bool viaRouter);
    std::size_t interfaceCount() const { return series_.size(); }

private:
    struct Series {
        std::string name;
        prometheus::Counter* received = nullptr;
        prometheus::Counter* sent = nullptr;
        prometheus::Gauge* receiveRate = nullptr;
        prometheus::Gauge* sendRate = nullptr;
        bool sampledThisRound = false;
    };
    Series& seriesFor(const TrafficSampleEvent& sample);
    Series makeSeries(const std::string& key, const std::string& name, std::string_view source);
    void removeSeries(Series& series);

    prometheus::Family<prometheus::Counter>& received_;
    prometheus::Family<prometheus::Counter>& sent_;
    prometheus::Family<prometheus::Gauge>& receiveRate_;
    prometheus::Family<prometheus::Gauge>& sendRate_;
    std::map<std::string, Series, std::less<>> series_;
};

}  // namespace vantorel
