/*
 * Keeps the Prometheus series of each URL Monitor in step with its samples, its declared outages
 * and its closing. Each observer call first finds or makes the monitor's series through
 * monitorFor, which also replaces the info series when the title changes. Samples then go through
 * urlFor, which evicts the URL sampled longest ago once a monitor already holds kURLsPerMonitor of
 * them. A single sample counter across all monitors orders samples for that eviction. Each series
 * added to a family is removed again when its URL is evicted or its monitor closes.
 */
#include "metrics/URLMonitorMetrics.h"

#include <algorithm>

#include "urlmonitor/URLMonitorSessionFile.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

namespace {

const prometheus::Histogram::BucketBoundaries& timeBuckets()
{
    // Boundaries are in seconds, from 10 ms to 30 s; longer times land only in the implicit +Inf
    // bucket.
    static const prometheus::Histogram::BucketBoundaries buckets{0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                                                 1,    2.5,   5,    10,  30};
    return buckets;
}

std::optional<double> number(const pl::Dict& sample, const char* key)
{
    const auto found = sample.find(key);
    return found == sample.end() ? std::nullopt : found->second.doubleValue();
}

std::string text(const pl::Dict& sample, const char* key)
{
    const auto found = sample.find(key);
    // A missing key, or an asString that gives null, both yield the empty text.
    const std::string* value = found == sample.end() ? nullptr : found->second.asString();
    return value ? *value : std::string();
}

std::string titleOf(const urlTester& monitor)
{
    // An empty window title falls back to the monitor's primary URL.
    if (!monitor.controls().windowTitle.empty()) return monitor.controls().windowTitle;
    return monitor.config().primaryURL;
}

}  // namespace

URLMonitorMetrics::URLMonitorMetrics(prometheus::Registry& registry)
    : info_(prometheus::BuildGauge()
                .Name("vantorel_url_monitor_info")
                .Help("Always 1: the title of each URL Monitor by its number")
                .Register(registry)),
      up_(prometheus::BuildGauge()
              .Name("vantorel_url_monitor_up")
              .Help("1 when the latest test of the URL succeeded, 0 when it failed")
              .Register(registry)),
      samples_(prometheus::BuildCounter()
                   .Name("vantorel_url_monitor_samples_total")
                   .Help("URL Monitor tests, by URL and result")
                   .Register(registry)),
      outages_(prometheus::BuildCounter()
                   .Name("vantorel_url_monitor_outages_total")
                   .Help("Outages a URL Monitor declared for its primary URL")
                   .Register(registry)),
      response_(prometheus::BuildHistogram()
                    .Name("vantorel_url_monitor_response_seconds")
                    .Help("Time from sending a URL Monitor's test to its end (the whole download, or the echo)")
                    .Register(registry)),
      header_(prometheus::BuildHistogram()
                  .Name("vantorel_url_monitor_header_seconds")
                  .Help("Time from sending a URL Monitor's HTTP test to its response header")
                  .Register(registry))
{
}

URLMonitorMetrics::~URLMonitorMetrics() = default;

URLMonitorMetrics::MonitorSeries& URLMonitorMetrics::monitorFor(const urlTester& monitor)
{
    auto found = monitors_.find(&monitor);
    if (found == monitors_.end()) {
        MonitorSeries series;
        // nextMonitorNumber_ only grows, so numbers are never reused: a monitor heard of again
        // after closing gets a new one.
        series.id = std::to_string(nextMonitorNumber_++);
        // The outages series exists from the start, so an outage declared before any sample still
        // has a counter to increment.
        series.outages = &outages_.Add({{"monitor", series.id}});
        found = monitors_.emplace(&monitor, std::move(series)).first;
    }
    MonitorSeries& series = found->second;
    // The title follows the monitor (it becomes the primary URL when a series starts).
    std::string title = titleOf(monitor);
    // The title is a label, so a change needs a new series: for monitor 1, title "a" becoming "b"
    // removes {monitor="1",title="a"} and adds {monitor="1",title="b"}, set to 1.
    if (!series.info || title != series.title) {
        if (series.info) info_.Remove(series.info);
        series.title = std::move(title);
        series.info = &info_.Add({{"monitor", series.id}, {"title", series.title}});
        series.info->Set(1);
    }
    return series;
}

URLMonitorMetrics::URLSeries& URLMonitorMetrics::urlFor(MonitorSeries& monitor, const std::string& url)
{
    auto found = std::find_if(monitor.urls.begin(), monitor.urls.end(), [&](const URLSeries& s) { return s.url == url; });
    if (found != monitor.urls.end()) return *found;
    // With URLs A (last sample 4) and B (last sample 7) already held, a new URL C evicts A before
    // C's series are made.
    if (monitor.urls.size() >= kURLsPerMonitor) {
        auto oldest = std::min_element(monitor.urls.begin(), monitor.urls.end(), [](const URLSeries& a, const URLSeries& b) {
            return a.lastSampleNumber < b.lastSampleNumber;
        });
        // The metrics are removed before erasing, because removeURL reads the pointers held in the
        // element.
        removeURL(*oldest);
        monitor.urls.erase(oldest);
    }
    const prometheus::Labels labels{{"monitor", monitor.id}, {"url", url}};
    URLSeries series;
    series.url = url;
    series.up = &up_.Add(labels);
    prometheus::Labels success = labels;
    success.emplace("result", "success");
    prometheus::Labels failure = labels;
    failure.emplace("result", "failure");
    series.successes = &samples_.Add(success);
    series.failures = &samples_.Add(failure);
    // The returned reference points into the vector, so it stays usable only until urls is next
    // changed.
    monitor.urls.push_back(series);
    return monitor.urls.back();
}

void URLMonitorMetrics::removeURL(const URLSeries& series)
{
    up_.Remove(series.up);
    samples_.Remove(series.successes);
    samples_.Remove(series.failures);
    if (series.response) response_.Remove(series.response);
    if (series.header) header_.Remove(series.header);
}

void URLMonitorMetrics::monitorSampleAdded(const urlTester& monitor, const pl::Dict& sample)
{
    MonitorSeries& series = monitorFor(monitor);
    const std::string url = text(sample, samplekey::URL);
    URLSeries& urlSeries = urlFor(series, url);
    // The counter is shared by all monitors, so it only orders samples; it counts no single
    // monitor's tests.
    urlSeries.lastSampleNumber = ++sampleNumber_;
    const prometheus::Labels labels{{"monitor", series.id}, {"url", url}};

    // Only the exact text "YES" counts as a failure; any other text, or a missing key, counts as a
    // success.
    if (text(sample, samplekey::urlFailure) == "YES") {
        urlSeries.up->Set(0);
        urlSeries.failures->Increment();
        return;
    }
    urlSeries.up->Set(1);
    urlSeries.successes->Increment();
    const auto start = number(sample, samplekey::requestStartDate);
    // Without a request start, only the up value and the success counter change for this sample.
    if (!start) return;
    // An end before the start is skipped rather than observed as a negative time; a start of 10.0
    // and an end of 10.3 observe 0.3.
    if (const auto end = number(sample, samplekey::dataEndDate); end && *end >= *start) {
        if (!urlSeries.response) urlSeries.response = &response_.Add(labels, timeBuckets());
        urlSeries.response->Observe(*end - *start);
    }
    if (const auto headerEnd = number(sample, samplekey::headerEndDate); headerEnd && *headerEnd >= *start) {
        if (!urlSeries.header) urlSeries.header = &header_.Add(labels, timeBuckets());
        urlSeries.header->Observe(*headerEnd - *start);
    }
}

void URLMonitorMetrics::monitorOutageDeclared(const urlTester& monitor) { monitorFor(monitor).outages->Increment(); }

// A monitor never heard of has no series and is ignored.
void URLMonitorMetrics::monitorClosed(const urlTester& monitor)
{
    auto found = monitors_.find(&monitor);
    if (found == monitors_.end()) return;
    MonitorSeries& series = found->second;
    for (const URLSeries& url : series.urls) removeURL(url);
    if (series.info) info_.Remove(series.info);
    outages_.Remove(series.outages);
    monitors_.erase(found);
}

}  // namespace vantorel
