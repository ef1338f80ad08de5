#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeInterfaceCounters.h"
#include "support/Fakes.h"
#include "traffic/TrafficMonitor.h"

namespace vantorel::test {

// Records what the monitor asks of the controller and the windows.
class RecordingTrafficDelegate final : public TrafficMonitorDelegate {
public:
    void drawSpeedInStatusItemWithFirstString(std::string_view first, std::string_view second) override
    {
        drawn.emplace_back(std::string(first), std::string(second));
    }
    void markHistoryGraphNeedsDisplay() override { ++historyRedraws; }
    void markRealtimeGraphNeedsDisplay() override { ++realtimeRedraws; }
    std::int64_t selectedHistoryLengthTag() override { return historyLengthTag; }
    void set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag) override
    {
        appliedTags.push_back(tag);
        if (onApplyTag) onApplyTag(tag);
    }
    void beep() override { ++beeps; }

    std::vector<std::pair<std::string, std::string>> drawn;
    int historyRedraws = 0, realtimeRedraws = 0, beeps = 0;
    std::int64_t historyLengthTag = -1;
    std::vector<std::int64_t> appliedTags;
    std::function<void(std::int64_t)> onApplyTag;
};

// Fills an entry's buffers with `count` records two seconds apart, the last ending at `lastEnd`,
// with values from `valueOf(index)` (upload values are half the download ones).
template <typename ValueOf>
void fillHistory(InterfaceEntry& e, std::int64_t count, ValueOf valueOf, double lastEnd)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const double end = lastEnd - 2.0 * static_cast<double>(count - 1 - i);
        e.hgDownSampleBuffer[i] = SampleRecord{end - 2.0, end, valueOf(i)};
        e.hgUpSampleBuffer[i] = SampleRecord{end - 2.0, end, valueOf(i) / 2.0};
    }
    e.hgSampleAddIndex = count - 1;
}

// A monitor over fakes with the start-up values in force.
class TrafficFixture : public ::testing::Test {
protected:
    TrafficFixture() { makeMonitor(); }

    void makeMonitor()
    {
        TrafficParameters parameters;
        parameters.maxNICsToSave = 3;
        monitor = std::make_unique<TrafficMonitor>(platform_, counters, parameters, &delegate);
    }

    double now() const { return env.runLoop.now().timeIntervalSinceReferenceDate(); }

    // One sample with traffic through the single entry point, at the virtual clock's time.
    void sample(const std::string& key, double downBytes, double upBytes, double interval = 2.0,
                const std::optional<std::string>& ip = std::nullopt)
    {
        monitor->processTrafficSampleForNetKey(key, downBytes, upBytes, interval, env.runLoop.now(), ip);
    }

    InterfaceEntry& entry(const std::string& key) { return monitor->masterNIClookup.at(key); }

    // Fills an entry's buffers with `count` records, the last ending `endsAgo` seconds before now.
    template <typename ValueOf>
    void fillHistory(InterfaceEntry& e, std::int64_t count, ValueOf valueOf, double endsAgo = 0.0)
    {
        test::fillHistory(e, count, valueOf, now() - endsAgo);
    }

    TestPlatform env;
    Platform platform_ = env.platform();
    FakeInterfaceCounters counters;
    RecordingTrafficDelegate delegate;
    std::unique_ptr<TrafficMonitor> monitor;
};

}  // namespace vantorel::test
