#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "urlmonitor/URLMonitorObserver.h"

namespace vantorel {

// URL Monitors as metrics, per monitor and tested URL: up (0 or 1, from the latest sample), the
// response and header times, the samples by result and the declared outages. A monitor is named
// by a number of its own (label "monitor"), given in the order monitors are first heard of, so
// two monitors of the same title stay apart; `vantorel_url_monitor_info` maps the number to the
// title.
//
// Bounded: a monitor keeps the series of at most two URLs (its primary and secondary; a changed
// URL drops the one sampled longest ago), and a closed monitor loses all of its series.
// Main thread; scrapes read only the metric objects.
class URLMonitorMetrics final : public URLMonitorObserver {
public:
    static constexpr std::size_t kURLsPerMonitor = 2;

    explicit URLMonitorMetrics(prometheus::Registry& registry);
    ~URLMonitorMetrics() override;
    URLMonitorMetrics(const URLMonitorMetrics&) = delete;
    URLMonitorMetrics& operator=(const URLMonitorMetrics&) = delete;

    // --- URLMonitorObserver ---------------------------------------------------------------------
    void monitorSampleAdded(const urlTester& monitor, const pl::Dict& sample) override;
    void monitorOutageDeclared(const urlTester& monitor) override;
    void monitorClosed(const urlTester& monitor) override;

    std::size_t monitorCount() const { return monitors_.size(); }

private:
    struct URLSeries {
        std::string url;
        std::uint64_t lastSampleNumber = 0;
        prometheus::Gauge* up = nullptr;
        prometheus::Counter* successes = nullptr;
        prometheus::Counter* failures = nullptr;
        // Made at the first sample that has the figure (pings have no header time).
        prometheus::Histogram* response = nullptr;
        prometheus::Histogram* header = nullptr;
    };
    struct MonitorSeries {
        std::string id;
        std::string title;
        prometheus::Gauge* info = nullptr;
        prometheus::Counter* outages = nullptr;
        std::vector<URLSeries> urls;
    };
    MonitorSeries& monitorFor(const urlTester& monitor);
    URLSeries& urlFor(MonitorSeries& monitor, const std::string& url);
    void removeURL(const URLSeries& series);

    prometheus::Family<prometheus::Gauge>& info_;
    prometheus::Family<prometheus::Gauge>& up_;
    prometheus::Family<prometheus::Counter>& samples_;
    prometheus::Family<prometheus::Counter>& outages_;
    prometheus::Family<prometheus::Histogram>& response_;
    prometheus::Family<prometheus::Histogram>& header_;
    std::map<const urlTester*, MonitorSeries> monitors_;
    std::uint64_t nextMonitorNumber_ = 1;
    std::uint64_t sampleNumber_ = 0;
};

}  // namespace vantorel
