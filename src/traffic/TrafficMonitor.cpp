#include "traffic/TrafficMonitor.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/MainThreadCheck.h"
#include "traffic/SpeedUnits.h"

namespace vantorel {

namespace {

// The decaying local peak of the history graph.
double decayedPeak(double peak) { return peak < 1.0 ? 9300.0 : peak * 0.93; }

// 2^63: the viewing time stops growing there.
constexpr double kMaximumViewingTime = 9223372036854775808.0;

bool isNumberedLoopback(std::string_view name) { return name == "lo0" || name == "lo1" || name == "lo2"; }

// Bytes counted since the previous reading. A counter that went down was reset: no traffic for
// that direction this round.
std::uint64_t counterIncrease(std::uint64_t current, std::uint64_t previous)
{
    return current >= previous ? current - previous : 0;
}

// The history graph's local peaks of one sample, download and upload.
struct DecayingPeaks {
    double down, up;
};

DecayingPeaks decayedPeaks(const InterfaceEntry& entry)
{
    return {decayedPeak(entry.newHistoryGraphDownBytesPerSecondPeak),
            decayedPeak(entry.newHistoryGraphUpBytesPerSecondPeak)};
}

// A rate above its decaying peak raises it; the entry keeps the rate that did.
void raiseDecayingPeaks(InterfaceEntry& entry, double down, double up, DecayingPeaks& peaks)
{
    if (down > peaks.down) {
        entry.realTimeDownLocalPeakBPS = down;
        peaks.down = down;
    }
    if (up > peaks.up) {
        entry.realTimeUpLocalPeakBPS = up;
        peaks.up = up;
    }
}

// The sample's rates in their own units, for the status item texts.
struct UnitRates {
    double downValue = 0.0, upValue = 0.0;
    std::int32_t downIndex = 0, upIndex = 0;
};

// Stores the current rates in their own units, and the larger of the two: the larger unit wins
// over the larger number.
UnitRates storeCurrentUnits(InterfaceEntry& entry, double down, double up)
{
    UnitRates rates;
    rates.downIndex = metricBitPerSecondIndexForMagnitudeOfBytes(down);
    rates.upIndex = metricBitPerSecondIndexForMagnitudeOfBytes(up);
    rates.downValue = valueInUnit(down, rates.downIndex);
    rates.upValue = valueInUnit(up, rates.upIndex);
    entry.currentDownUnitIndex = rates.downIndex;
    entry.currentUpUnitIndex = rates.upIndex;
    entry.currentDownUnitBitsPerSecond = rates.downValue;
    entry.currentUpUnitBitsPerSecond = rates.upValue;
    if (rates.upIndex > rates.downIndex) {
        entry.currentLargerUnitBitsPerSecond = rates.upValue;
        entry.currentLargerUnitIndex = rates.upIndex;
    } else if (rates.downIndex > rates.upIndex) {
        entry.currentLargerUnitBitsPerSecond = rates.downValue;
        entry.currentLargerUnitIndex = rates.downIndex;
    } else {
        entry.currentLargerUnitBitsPerSecond = std::max(rates.downValue, rates.upValue);
        entry.currentLargerUnitIndex = rates.downIndex;
    }
    return rates;
}

// Raises the interface's all-time peak to `m`; true when it rose.
bool raiseAllTimePeak(InterfaceEntry& entry, double m)
{
    if (!(m > entry.peakBytesPerSecondForNic)) return false;
    entry.peakBytesPerSecondForNic = m;
    return true;
}

// The largest rate of the real-time window and its position there.
struct RealtimePeak {
    double maximum;
    std::int32_t position;
};

// The real-time graph's scale: the window's largest rate in its own unit. The stored maximum
// stands while it is in the window and not exceeded; otherwise it is found again over the samples
// before this one.
RealtimePeak updateRealtimeScale(InterfaceEntry& entry, const RealtimeWindow* window, double m)
{
    std::int32_t peakPosition = entry.realtimeGraphPeakIndex;
    if (m > entry.maxBytesVisibleOnRealtimeGraph) peakPosition = 0;
    double maximum = 0.0;
    if (peakPosition > 0) {
        maximum = std::max(m, entry.maxBytesVisibleOnRealtimeGraph);
    } else if (window) {
        const RealtimeWindow& samples = *window;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double larger = std::max(samples[i].downBytesPerSecond, samples[i].upBytesPerSecond);
            if (larger > maximum) {
                maximum = larger;
                peakPosition = static_cast<std::int32_t>(i);
            }
        }
    }
    const std::int32_t realtimeIndex = metricBitPerSecondIndexForMagnitudeOfBytes(maximum);
    entry.maxUnitBitsPerSecondVisibleOnRealtimeGraph = flooredValueInUnit(maximum, realtimeIndex);
    entry.realtimeMetricMagnitudeUnitIndex = realtimeIndex;
    return {maximum, peakPosition};
}

// The graph scales: the all-time peak in its own unit when it rose (the unit never decreases),
// and the history graph's scale rate, which jumps to a higher rate while the history is short and
// then rises by a tenth of it.
void updateGraphScales(InterfaceEntry& entry, double m, bool newPeak, std::int64_t addIndex)
{
    if (newPeak) {
        const std::int32_t peakIndex = metricBitPerSecondIndexForMagnitudeOfBytes(entry.peakBytesPerSecondForNic);
        entry.unitBitsPerSecondGraphScale = flooredValueInUnit(entry.peakBytesPerSecondForNic, peakIndex);
        entry.metricMagnitudeUnitIndex = std::max(peakIndex, entry.metricMagnitudeUnitIndex);
    }
    if (m > entry.hgScaleSpeed) entry.hgScaleSpeed = addIndex >= 50 ? m * 0.1 + entry.hgScaleSpeed : m;
}

// Trims the window to the real-time graph's width in whole points, the peak moving down one place
// per sample trimmed, then appends the sample.
void appendToRealtimeWindow(InterfaceEntry& entry, RealtimeWindow& samples, const RealtimeSample& sample,
                            RealtimePeak peak, double graphWidth)
{
    const double width = graphWidth > 0.0 ? graphWidth : 0.0;
    const std::size_t limit = static_cast<std::size_t>(width);
    while (samples.size() > limit) {
        samples.pop_front();
        --peak.position;
    }
    samples.push_back(sample);
    entry.maxBytesVisibleOnRealtimeGraph = peak.maximum;
    entry.realtimeGraphPeakIndex = peak.position;
}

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

void TrafficMonitor::StorageHost::removeDeviceWithName(std::string key)
{
    monitor_.removeDeviceWithName(std::move(key));
}

std::int64_t TrafficMonitor::StorageHost::selectedHistoryLengthTag()
{
    return monitor_.delegate_->selectedHistoryLengthTag();
}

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
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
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
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    auto found = masterNIClookup.find(selectedPeaksNetworkBSDName);
    if (found != masterNIClookup.end())
        historyGraph_.generateHistoryGraphDrawingDataConcurrentlyForNicDict(found->second);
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
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    const Date now = platform_.runLoop.now();
    const double measuredInterval = lastSampleDate ? now.timeIntervalSince(*lastSampleDate) : 1.0;
    const CollectedSampleSet samples = collectRealtimeNICStats();
    for (const auto& [key, sample] : samples)
        processTrafficSampleForNetKey(key, static_cast<double>(sample.bytesInLastSample),
                                      static_cast<double>(sample.bytesOutLastSample), measuredInterval, now,
                                      sample.ip_Interface);
    lastSampleDate = now;
    observers_.notify([now](TrafficObserver& observer) { observer.samplingRoundEnded(now); });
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
        rememberPrimaryInterface(snapshot);
        addLocalInterfaceSamples(snapshot, samples);
    }
    addRouterSamples(samples);
    return samples;
}

void TrafficMonitor::rememberPrimaryInterface(const InterfaceCounterSnapshot& snapshot)
{
    primaryInterfaceKey.clear();
    for (const InterfaceCounterReading& reading : snapshot.interfaces)
        if (reading.carriesDefaultRoute && primaryInterfaceKey.empty()) primaryInterfaceKey = reading.name;
}

void TrafficMonitor::addLocalInterfaceSamples(const InterfaceCounterSnapshot& snapshot, CollectedSampleSet& samples)
{
    for (const InterfaceCounterReading& reading : snapshot.interfaces) {
        if (reading.receivedBytes == 0 && reading.sentBytes == 0) continue;
        if (!lastStatsDict) {
            lastStatsDict.emplace();
        } else if (auto previous = lastStatsDict->find(reading.name);
                   previous != lastStatsDict->end() && !isNumberedLoopback(reading.name)) {
            const LastCounters& last = previous->second;
            const std::uint64_t in = counterIncrease(reading.receivedBytes, last.lastSampleInTotalBytes);
            const std::uint64_t out = counterIncrease(reading.sentBytes, last.lastSampleOutTotalBytes);
            if (in != 0 || out != 0) samples[reading.name] = CollectedSample{in, out, std::nullopt, std::nullopt};
        }
        (*lastStatsDict)[reading.name] = LastCounters{reading.receivedBytes, reading.sentBytes};
    }
}

void TrafficMonitor::addRouterSamples(CollectedSampleSet& samples)
{
    for (RouterSampler* sampler : {upnpSampler_, snmpSampler_}) {
        if (!sampler || !sampler->samplerIsRunning()) continue;
        for (auto& [key, sample] : sampler->packageDevicesStatus()) samples.insert_or_assign(key, std::move(sample));
    }
}

void TrafficMonitor::processTrafficSampleForNetKey(const std::string& key, double downBytes, double upBytes,
                                                   double sampleInterval, Date sampleDate,
                                                   const std::optional<std::string>& ip_Interface)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    const double testInterval = parameters.testInterval;
    InterfaceEntry& entry = entryForSample(key, ip_Interface);
    // Before the sample's own work, which may expire the entry.
    observers_.notify([&](TrafficObserver& observer) {
        observer.trafficSampleTaken({key, entry.localName, ip_Interface, downBytes, upBytes, testInterval});
    });
    const bool displayed = isDisplayed(entry);
    DecayingPeaks peaks = decayedPeaks(entry);
    if (displayed && entry.durationDisplayedOnHG < kMaximumViewingTime) entry.durationDisplayedOnHG += testInterval;

    // A sample without traffic appends zeros to the real-time window and shows 0 in the first unit.
    RealtimeSample realtimeSample{0.0, 0.0, 0.0, sampleDate};
    UnitRates rates;
    std::int64_t addIndex = entry.hgSampleAddIndex;
    RealtimePeak realtimePeak{entry.maxBytesVisibleOnRealtimeGraph, entry.realtimeGraphPeakIndex};
    auto window = realtimeDisplaySamplesDict.find(key);
    const bool traffic = !(downBytes == 0.0 && upBytes == 0.0);

    if (traffic) {
        entry.samplesSinceDataDetected = 0;
        entry.bytesCarriedThisSession += downBytes + upBytes;
        // Rates over the configured interval, whatever the measured one.
        const double down = downBytes / testInterval;
        const double up = upBytes / testInterval;
        rates = storeCurrentUnits(entry, down, up);
        raiseDecayingPeaks(entry, down, up, peaks);
        const double m = std::max(down, up);
        const bool newPeak = raiseAllTimePeak(entry, m);
        if (entry.hasBuffers()) addIndex = appendToHistory(entry, down, up, sampleInterval, sampleDate, displayed);
        const RealtimeWindow* samples = window != realtimeDisplaySamplesDict.end() ? &window->second : nullptr;
        realtimePeak = updateRealtimeScale(entry, samples, m);
        updateGraphScales(entry, m, newPeak, addIndex);
        realtimeSample = RealtimeSample{down, up, 1.0, sampleDate};
        if (window == realtimeDisplaySamplesDict.end()) {
            // The first sample with traffic opens the real-time window and the status menu item.
            window = realtimeDisplaySamplesDict.emplace(key, RealtimeWindow(101)).first;
            addNICToStatusMenu(key);
        }
        chooseDisplayedInterfaceWhileNoneIs(key);
    }

    ++nicMenuResetCount;
    entry.newHistoryGraphDownBytesPerSecondPeak = peaks.down;
    entry.newHistoryGraphUpBytesPerSecondPeak = peaks.up;
    if (displayed)
        buildStatusItemStrings(traffic, rates.downValue, rates.downIndex, rates.upValue, rates.upIndex,
                               ip_Interface ? ip_Interface : entry.ip_Interface);
    if (window != realtimeDisplaySamplesDict.end())
        appendToRealtimeWindow(entry, window->second, realtimeSample, realtimePeak, networkGraphWidth);
    entry.hgSampleAddIndex = addIndex;
    countSilenceOrExpire(key, entry);
}

InterfaceEntry& TrafficMonitor::entryForSample(const std::string& key, const std::optional<std::string>& ip_Interface)
{
    auto found = masterNIClookup.find(key);
    if (found != masterNIClookup.end()) return found->second;
    InterfaceEntry created;
    auto name = ipToDeviceNameDictionary.find(key);
    const std::string* savedName = name != ipToDeviceNameDictionary.end() ? name->second.asString() : nullptr;
    created.localName = savedName ? *savedName : key;
    historyStorage_.allocateNewEntryBuffers(created);
    if (ip_Interface) created.ip_Interface = *ip_Interface;
    return masterNIClookup.emplace(key, std::move(created)).first->second;
}

std::int64_t TrafficMonitor::appendToHistory(InterfaceEntry& entry, double down, double up, double sampleInterval,
                                             Date sampleDate, bool displayed)
{
    const std::int64_t addIndex = entry.hgSampleAddIndex;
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
    return newIndex;
}

void TrafficMonitor::chooseDisplayedInterfaceWhileNoneIs(const std::string& key)
{
    if (selectedNICTag != 0) return;
    const std::int64_t count = nicMenuResetCount;
    // Linux has no "en0"; the interface with the default route is the machine's main one.
    const bool primary = key == "en0" || (!primaryInterfaceKey.empty() && key == primaryInterfaceKey);
    const bool choose =
        (primary && count <= 4) || (key == "en1" && count >= 10) || (key == "en2" && count >= 20) || count >= 22;
    const std::int64_t tag = choose ? statusMenuTagForBSDName(key) : -1;
    if (tag > 0) {
        selectedNICTag = tag;
        statusMenu_.setChecked(tag, true);
        selectedPeaksNetworkBSDName = key;
    }
}

void TrafficMonitor::countSilenceOrExpire(const std::string& key, InterfaceEntry& entry)
{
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
