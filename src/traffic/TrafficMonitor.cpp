#include "traffic/TrafficMonitor.h"

#include "traffic/SpeedUnits.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vantorel {

namespace {

// The decaying local peak of the history graph.
double decayedPeak(double peak) { return peak < 1.0 ? 9300.0 : peak * 0.93; }

// 2^63: the viewing time stops growing there.
constexpr double kMaximumViewingTime = 9223372036854775808.0;

bool isNumberedLoopback(std::string_view name) { return name == "lo0" || name == "lo1" || name == "lo2"; }

}  // namespace

TrafficMonitor::TrafficMonitor(Platform& platform, InterfaceCounters& counters, TrafficParameters initialParameters,
                               TrafficMonitorDelegate* delegate)
    : parameters(initialParameters), platform_(platform), counters_(counters),
      delegate_(delegate ? delegate : &noDelegate_), historyGraph_(platform, parameters, [this] { delegate_->beep(); }),
      historyStorage_(platform, masterNIClookup, parameters, historyGraph_, storageHost_)
{
}

TrafficMonitor::~TrafficMonitor() = default;

std::vector<std::string> TrafficMonitor::StorageHost::nicKeysSortedByMostViewed() const
{
    return monitor_.nicKeysSortedByMostViewed();
}

void TrafficMonitor::StorageHost::removeDeviceWithName(std::string key) { monitor_.removeDeviceWithName(std::move(key)); }

std::int64_t TrafficMonitor::StorageHost::selectedHistoryLengthTag() { return monitor_.delegate_->selectedHistoryLengthTag(); }

void TrafficMonitor::StorageHost::set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag)
{
    monitor_.delegate_->set_maxHistoryGraphSamplesFromMenuTag(tag);
}

void TrafficMonitor::setRouterSamplers(RouterSampler* upnpSampler, RouterSampler* snmpSampler)
{
    upnpSampler_ = upnpSampler;
    snmpSampler_ = snmpSampler;
}

void TrafficMonitor::buildNetworkInterfaceNameLookupList()
{
    while (!masterNIClookup.empty()) removeDeviceWithName(masterNIClookup.begin()->first);
    const InterfaceCounterSnapshot snapshot = counters_.read();
    if (!snapshot.ok) logCounterError(snapshot.error);
    for (const InterfaceCounterReading& reading : snapshot.interfaces) {
        InterfaceEntry entry;
        entry.localName = reading.displayName;
        historyStorage_.allocateNewEntryBuffers(entry);
        entry.durationDisplayedOnHG = 0.0;
        masterNIClookup.insert_or_assign(reading.name, std::move(entry));
    }
}

void TrafficMonitor::updateDrawingArraysForCurrentHistoryGraph()
{
    auto found = masterNIClookup.find(selectedPeaksNetworkBSDName);
    if (found != masterNIClookup.end()) historyGraph_.generateHistoryGraphDrawingDataConcurrentlyForNicDict(found->second);
}

void TrafficMonitor::logCounterError(const std::string& error)
{
    // Once per distinct failure: a round runs every few seconds.
    if (error == lastCounterError_) return;
    lastCounterError_ = error;
    platform_.log.warning("Interface counters could not be read: " + error);
}

void TrafficMonitor::getSamplesFromNetworkDevices()
{
    const Date now = platform_.runLoop.now();
    const double measuredInterval = lastSampleDate ? now.timeIntervalSince(*lastSampleDate) : 1.0;
    const CollectedSampleSet samples = collectRealtimeNICStats();
    for (const auto& [key, sample] : samples)
        processTrafficSampleForNetKey(key, static_cast<double>(sample.bytesInLastSample),
                                      static_cast<double>(sample.bytesOutLastSample), measuredInterval, now,
                                      sample.ip_Interface);
    lastSampleDate = now;
    // Full buffers grow or shed their oldest records here too, not only before the history graph
    // draws: without a window nothing draws, and the history would stop at the first full buffer.
    historyStorage_.reallocateAllSampleBuffersIfNeeded();
}

CollectedSampleSet TrafficMonitor::collectRealtimeNICStats()
{
    CollectedSampleSet samples;
    const InterfaceCounterSnapshot snapshot = counters_.read();
    if (!snapshot.ok) {
        logCounterError(snapshot.error);
    } else {
        lastCounterError_.clear();
        primaryInterfaceKey.clear();
        for (const InterfaceCounterReading& reading : snapshot.interfaces)
            if (reading.carriesDefaultRoute && primaryInterfaceKey.empty()) primaryInterfaceKey = reading.name;
        for (const InterfaceCounterReading& reading : snapshot.interfaces) {
            if (reading.receivedBytes == 0 && reading.sentBytes == 0) continue;
            if (!lastStatsDict) {
                lastStatsDict.emplace();
            } else if (auto previous = lastStatsDict->find(reading.name);
                       previous != lastStatsDict->end() && !isNumberedLoopback(reading.name)) {
                const LastCounters& last = previous->second;
                // A counter that went down was reset: no traffic for that direction this round.
                const std::uint64_t in = reading.receivedBytes >= last.lastSampleInTotalBytes
                                             ? reading.receivedBytes - last.lastSampleInTotalBytes
                                             : 0;
                const std::uint64_t out =
                    reading.sentBytes >= last.lastSampleOutTotalBytes ? reading.sentBytes - last.lastSampleOutTotalBytes : 0;
                if (in != 0 || out != 0) samples[reading.name] = CollectedSample{in, out, std::nullopt, std::nullopt};
            }
            (*lastStatsDict)[reading.name] = LastCounters{reading.receivedBytes, reading.sentBytes};
        }
    }
    for (RouterSampler* sampler : {upnpSampler_, snmpSampler_}) {
        if (!sampler || !sampler->samplerIsRunning()) continue;
        for (auto& [key, sample] : sampler->packageDevicesStatus()) samples.insert_or_assign(key, std::move(sample));
    }
    return samples;
}

void TrafficMonitor::processTrafficSampleForNetKey(const std::string& key, double downBytes, double upBytes,
                                                   double sampleInterval, Date sampleDate,
                                                   const std::optional<std::string>& ip_Interface)
{
    const double testInterval = parameters.testInterval;
    double down = downBytes, up = upBytes;

    // 1-2: the entry, created at the first sample of an unknown key.
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) {
        InterfaceEntry created;
        auto name = ipToDeviceNameDictionary.find(key);
        const std::string* savedName = name != ipToDeviceNameDictionary.end() ? name->second.asString() : nullptr;
        created.localName = savedName ? *savedName : key;
        historyStorage_.allocateNewEntryBuffers(created);
        if (ip_Interface) created.ip_Interface = *ip_Interface;
        found = masterNIClookup.emplace(key, std::move(created)).first;
    }
    InterfaceEntry& entry = found->second;
    const bool displayed = isDisplayed(entry);

    // 3: decay the local peaks.
    double downPeak = decayedPeak(entry.newHistoryGraphDownBytesPerSecondPeak);
    double upPeak = decayedPeak(entry.newHistoryGraphUpBytesPerSecondPeak);

    // 4: viewing time of the displayed interface.
    if (displayed && entry.durationDisplayedOnHG < kMaximumViewingTime) entry.durationDisplayedOnHG += testInterval;

    // 5
    RealtimeSample realtimeSample{0.0, 0.0, 0.0, sampleDate};
    const bool traffic = !(down == 0.0 && up == 0.0);
    std::int32_t downIndex = 0, upIndex = 0;
    double downValue = 0.0, upValue = 0.0;
    std::int64_t addIndex = entry.hgSampleAddIndex;
    double maxVisible = entry.maxBytesVisibleOnRealtimeGraph;
    std::int32_t peakPosition = entry.realtimeGraphPeakIndex;
    auto window = realtimeDisplaySamplesDict.find(key);

    if (traffic) {
        // 6: rates over the configured interval, whatever the measured one.
        entry.samplesSinceDataDetected = 0;
        down = down / testInterval;
        up = up / testInterval;

        // 7: units.
        downIndex = metricBitPerSecondIndexForMagnitudeOfBytes(down);
        upIndex = metricBitPerSecondIndexForMagnitudeOfBytes(up);
        downValue = valueInUnit(down, downIndex);
        upValue = valueInUnit(up, upIndex);
        entry.currentDownUnitIndex = downIndex;
        entry.currentUpUnitIndex = upIndex;
        entry.currentDownUnitBitsPerSecond = downValue;
        entry.currentUpUnitBitsPerSecond = upValue;
        if (upIndex > downIndex) {
            entry.currentLargerUnitBitsPerSecond = upValue;
            entry.currentLargerUnitIndex = upIndex;
        } else if (downIndex > upIndex) {
            entry.currentLargerUnitBitsPerSecond = downValue;
            entry.currentLargerUnitIndex = downIndex;
        } else {
            entry.currentLargerUnitBitsPerSecond = std::max(downValue, upValue);
            entry.currentLargerUnitIndex = downIndex;
        }

        // 8: raise the decaying peaks.
        if (down > downPeak) {
            entry.realTimeDownLocalPeakBPS = down;
            downPeak = down;
        }
        if (up > upPeak) {
            entry.realTimeUpLocalPeakBPS = up;
            upPeak = up;
        }

        // 9: the interface's all-time peak.
        const double m = std::max(down, up);
        bool newPeak = false;
        if (m > entry.peakBytesPerSecondForNic) {
            entry.peakBytesPerSecondForNic = m;
            newPeak = true;
        }

        // 10: append to the history.
        if (entry.hasBuffers()) {
            const std::int64_t newIndex = addIndex + 1;
            if (addIndex >= 6 && displayed) weHaveEnoughSamplesForGraphDrawing = true;
            bool written = false;
            // A full buffer records nothing until it is reallocated; the index still advances.
            if (newIndex < entry.hgSampleSlotsAllocated && newIndex < entry.hgDownSampleBuffer.slotCount() &&
                newIndex < entry.hgUpSampleBuffer.slotCount()) {
                const double end = sampleDate.timeIntervalSinceReferenceDate();
                const double start = end - sampleInterval;
                entry.hgDownSampleBuffer[newIndex] = SampleRecord{start, end, down};
                entry.hgUpSampleBuffer[newIndex] = SampleRecord{start, end, up};
                written = true;
            }
            if (written && displayed) historyGraph_.appendNewestSampleIndex(newIndex);
            if (displayed) {
                delegate_->markHistoryGraphNeedsDisplay();
                historyGraph_.selectedHistoryGraphRawSampleCount = newIndex;
            }
            addIndex = newIndex;
        }

        // 11: the real-time window's peak, over the samples before this one.
        if (m > maxVisible) peakPosition = 0;
        double maximum = 0.0;
        if (peakPosition > 0) {
            maximum = std::max(m, maxVisible);
        } else if (window != realtimeDisplaySamplesDict.end()) {
            const RealtimeWindow& samples = window->second;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const double larger = std::max(samples[i].downBytesPerSecond, samples[i].upBytesPerSecond);
                if (larger > maximum) {
                    maximum = larger;
                    peakPosition = static_cast<std::int32_t>(i);
                }
            }
        }
        maxVisible = maximum;
        const std::int32_t realtimeIndex = metricBitPerSecondIndexForMagnitudeOfBytes(maximum);
        entry.maxUnitBitsPerSecondVisibleOnRealtimeGraph = flooredValueInUnit(maximum, realtimeIndex);
        entry.realtimeMetricMagnitudeUnitIndex = realtimeIndex;

        // 12: the graph scales.
        if (newPeak) {
            const std::int32_t peakIndex = metricBitPerSecondIndexForMagnitudeOfBytes(entry.peakBytesPerSecondForNic);
            entry.unitBitsPerSecondGraphScale = flooredValueInUnit(entry.peakBytesPerSecondForNic, peakIndex);
            entry.metricMagnitudeUnitIndex = std::max(peakIndex, entry.metricMagnitudeUnitIndex);
        }
        if (m > entry.hgScaleSpeed) entry.hgScaleSpeed = addIndex >= 50 ? m * 0.1 + entry.hgScaleSpeed : m;

        // 13: the real-time sample; the first one with traffic opens the window and the menu item.
        realtimeSample = RealtimeSample{down, up, 1.0, sampleDate};
        if (window == realtimeDisplaySamplesDict.end()) {
            window = realtimeDisplaySamplesDict.emplace(key, RealtimeWindow(101)).first;
            addNICToStatusMenu(key);
        }

        // 14: choose a displayed interface while none is chosen.
        if (selectedNICTag == 0) {
            const std::int64_t count = nicMenuResetCount;
            // Linux has no "en0"; the interface with the default route is the machine's main one.
            const bool primary = key == "en0" || (!primaryInterfaceKey.empty() && key == primaryInterfaceKey);
            const bool choose = (primary && count <= 4) || (key == "en1" && count >= 10) ||
                                (key == "en2" && count >= 20) || count >= 22;
            const std::int64_t tag = choose ? statusMenuTagForBSDName(key) : -1;
            if (tag > 0) {
                selectedNICTag = tag;
                statusMenu_.setChecked(tag, true);
                selectedPeaksNetworkBSDName = key;
            }
        }
    }

    // 15
    ++nicMenuResetCount;
    entry.newHistoryGraphDownBytesPerSecondPeak = downPeak;
    entry.newHistoryGraphUpBytesPerSecondPeak = upPeak;

    // 16: the status item's speeds.
    if (displayed)
        buildStatusItemStrings(traffic, downValue, downIndex, upValue, upIndex,
                               ip_Interface ? ip_Interface : entry.ip_Interface);

    // 17: the real-time window, trimmed to the graph's width.
    if (window != realtimeDisplaySamplesDict.end()) {
        RealtimeWindow& samples = window->second;
        const double width = networkGraphWidth > 0.0 ? networkGraphWidth : 0.0;
        const std::size_t limit = static_cast<std::size_t>(width);
        while (samples.size() > limit) {
            samples.pop_front();
            --peakPosition;
        }
        samples.push_back(realtimeSample);
        entry.maxBytesVisibleOnRealtimeGraph = maxVisible;
        entry.realtimeGraphPeakIndex = peakPosition;
    }

    // 18
    entry.hgSampleAddIndex = addIndex;

    // 19: expiry of interfaces that went silent.
    const std::int32_t counter = entry.samplesSinceDataDetected + 1;
    const bool expired =
        counter > parameters.numberOfEmptySamplesUntilDeviceExpires && !deviceIsProtectedFromDeletion(key);
    if (expired || entry.deviceRemovalRequested) {
        // `key` may be owned by the caller's table; removeDeviceWithName copies it.
        removeDeviceWithName(key);
        historyGraph_.recalculateHistoryGraphDrawBuffer = true;
        return;
    }
    entry.samplesSinceDataDetected = counter;
}

void TrafficMonitor::buildStatusItemStrings(bool traffic, double downValue, std::int32_t downIndex, double upValue,
                                            std::int32_t upIndex, const std::optional<std::string>& ip_Interface)
{
    if (!traffic) {
        downValue = upValue = 0.0;
        downIndex = upIndex = 0;
    }
    const std::string_view downUnit = speedScaleShortLookup[static_cast<std::size_t>(downIndex)];
    const std::string_view upUnit = speedScaleShortLookup[static_cast<std::size_t>(upIndex)];
    std::snprintf(statusItemFirstString_, sizeof statusItemFirstString_, "%1.0f%.*s\u2193", downValue,
                  static_cast<int>(downUnit.size()), downUnit.data());
    std::snprintf(statusItemSecondString_, sizeof statusItemSecondString_, "%1.0f%.*s\u2191", upValue,
                  static_cast<int>(upUnit.size()), upUnit.data());
    bool invert = false;
    if (ip_Interface) {
        auto profile = userAssignedDevicePropertiesDict.find(*ip_Interface);
        if (profile != userAssignedDevicePropertiesDict.end())
            if (const pl::Dict* properties = profile->second.asDict())
                invert = pl::integerMember(*properties, "invertInOut") != 0;
    }
    if (invert) {
        char swap[sizeof statusItemFirstString_];
        std::copy(std::begin(statusItemFirstString_), std::end(statusItemFirstString_), swap);
        std::copy(std::begin(statusItemSecondString_), std::end(statusItemSecondString_), statusItemFirstString_);
        std::copy(std::begin(swap), std::end(swap), statusItemSecondString_);
    }
    if (parameters.statusMenuState)
        delegate_->drawSpeedInStatusItemWithFirstString(statusItemFirstString_, statusItemSecondString_);
}

}  // namespace vantorel
