/*
 * Keeps four labelled series for each sampled interface key: byte totals as counters and
 * last-interval rates as gauges, held in a map from key to Series. trafficSampleTaken finds or
 * creates the key's series through seriesFor, adds the bytes and sets the rates.
 * samplingRoundEnded then zeroes the rates of keys that got no sample in that round. A new name
 * for a known key moves its totals to new labels, and interfaceRemoved drops the key's series from
 * every family.
 */
#include "metrics/InterfaceMetrics.h"

namespace vantorel {

InterfaceMetrics::InterfaceMetrics(prometheus::Registry& registry)
    : received_(prometheus::BuildCounter()
                    .Name("vantorel_interface_received_bytes_total")
                    .Help("Bytes received by a sampled interface since this program started sampling it")
                    .Register(registry)),
      sent_(prometheus::BuildCounter()
                .Name("vantorel_interface_sent_bytes_total")
                .Help("Bytes sent by a sampled interface since this program started sampling it")
                .Register(registry)),
      receiveRate_(prometheus::BuildGauge()
                       .Name("vantorel_interface_receive_bytes_per_second")
                       .Help("Download rate of a sampled interface over the last sampling interval")
                       .Register(registry)),
      sendRate_(prometheus::BuildGauge()
                    .Name("vantorel_interface_send_bytes_per_second")
                    .Help("Upload rate of a sampled interface over the last sampling interval")
                    .Register(registry))
{
}

InterfaceMetrics::~InterfaceMetrics() = default;

// Samples not taken through a router are local; router keys containing '#' count as snmp, and the
// rest as upnp.
std::string_view InterfaceMetrics::sourceOf(std::string_view key, bool viaRouter)
{
    if (!viaRouter) return "local";
    return key.find('#') != std::string_view::npos ? "snmp" : "upnp";
}

InterfaceMetrics::Series InterfaceMetrics::makeSeries(const std::string& key, const std::string& name,
                                                      std::string_view source)
{
    const prometheus::Labels labels{{"key", key}, {"name", name}, {"source", std::string(source)}};
    Series series;
    series.name = name;
    series.received = &received_.Add(labels);
    series.sent = &sent_.Add(labels);
    series.receiveRate = &receiveRate_.Add(labels);
    series.sendRate = &sendRate_.Add(labels);
    return series;
}

void InterfaceMetrics::removeSeries(Series& series)
{
    received_.Remove(series.received);
    sent_.Remove(series.sent);
    receiveRate_.Remove(series.receiveRate);
    sendRate_.Remove(series.sendRate);
}

InterfaceMetrics::Series& InterfaceMetrics::seriesFor(const TrafficSampleEvent& sample)
{
    // The source only labels a series when it is created or renamed; an existing series is never
    // relabelled by source alone.
    const std::string_view source = sourceOf(sample.key, sample.ip_Interface.has_value());
    auto found = series_.find(sample.key);
    if (found == series_.end())
        return series_.emplace(sample.key, makeSeries(sample.key, sample.name, source)).first->second;
    Series& series = found->second;
    if (series.name != sample.name) {
        // Renamed: the new labels carry the totals on, so the counters never go back.
        Series renamed = makeSeries(sample.key, sample.name, source);
        // Example: 500 bytes received under the old name start the new counter at 500, and the old
        // labels leave the scrape.
        renamed.received->Increment(series.received->Value());
        renamed.sent->Increment(series.sent->Value());
        removeSeries(series);
        // Overwrites the map entry in place, so the key keeps one series; trafficSampleTaken sets
        // the new gauges straight after.
        series = renamed;
    }
    return series;
}

void InterfaceMetrics::trafficSampleTaken(const TrafficSampleEvent& sample)
{
    Series& series = seriesFor(sample);
    // Counters only take positive amounts; the rates below are set from the raw counts.
    if (sample.downBytes > 0) series.received->Increment(sample.downBytes);
    if (sample.upBytes > 0) series.sent->Increment(sample.upBytes);
    // A missing or non-positive interval counts as one second. For example, 3000 bytes over 2 s
    // gives 1500 bytes per second.
    const double interval = sample.testInterval > 0 ? sample.testInterval : 1.0;
    series.receiveRate->Set(sample.downBytes / interval);
    series.sendRate->Set(sample.upBytes / interval);
    series.sampledThisRound = true;
}

void InterfaceMetrics::samplingRoundEnded(Date)
{
    // Interfaces without traffic get no sample in a round: their rate is 0.
    for (auto& [key, series] : series_) {
        if (!series.sampledThisRound) {
            series.receiveRate->Set(0);
            series.sendRate->Set(0);
        }
        // Every flag is cleared, so the next round starts with none sampled.
        series.sampledThisRound = false;
    }
}

void InterfaceMetrics::interfaceRemoved(std::string_view key)
{
    auto found = series_.find(key);
    // Unknown keys are ignored.
    if (found == series_.end()) return;
    removeSeries(found->second);
    series_.erase(found);
}

}  // namespace vantorel
