#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "traffic/SampleRecord.h"

namespace vantorel {

// The running state of one sampled interface (an entry of masterNIClookup), with its download and
// upload history buffers. Field names are the record's keys; the network history file converts
// between this struct and its dictionary. Missing numbers read as 0.
struct InterfaceEntry {
    std::string localName;
    std::int64_t menuTag = 0;  // 0 until the status menu has an item for it
    std::optional<std::string> ip_Interface;  // router interface key; none for local interfaces
    SampleBuffer hgDownSampleBuffer;
    SampleBuffer hgUpSampleBuffer;
    std::int64_t hgSampleSlotsAllocated = 0;
    std::int64_t hgSampleAddIndex = -1;
    double durationDisplayedOnHG = 0.0;
    // Bytes of both directions sampled since this process made or loaded the entry. Not saved:
    // it ranks the interfaces that were never displayed for the network history file.
    double bytesCarriedThisSession = 0.0;
    std::int32_t samplesSinceDataDetected = 0;
    std::int32_t metricMagnitudeUnitIndex = 0;
    double peakBytesPerSecondForNic = 0.0;
    double unitBitsPerSecondGraphScale = 0.0;
    double hgScaleSpeed = 0.0;
    double newHistoryGraphDownBytesPerSecondPeak = 0.0;
    double newHistoryGraphUpBytesPerSecondPeak = 0.0;
    double realTimeDownLocalPeakBPS = 0.0;
    double realTimeUpLocalPeakBPS = 0.0;
    std::int32_t currentDownUnitIndex = 0;
    std::int32_t currentUpUnitIndex = 0;
    double currentDownUnitBitsPerSecond = 0.0;
    double currentUpUnitBitsPerSecond = 0.0;
    double currentLargerUnitBitsPerSecond = 0.0;
    std::int32_t currentLargerUnitIndex = 0;
    double maxBytesVisibleOnRealtimeGraph = 0.0;
    std::int32_t realtimeGraphPeakIndex = 0;
    double maxUnitBitsPerSecondVisibleOnRealtimeGraph = 0.0;
    std::int32_t realtimeMetricMagnitudeUnitIndex = 0;
    // When set, the interface is removed at its next sample as an expired one would be.
    bool deviceRemovalRequested = false;

    bool hasBuffers() const { return hgDownSampleBuffer && hgUpSampleBuffer; }
};

// masterNIClookup: interface key to interface entry, in key order.
using InterfaceTable = std::map<std::string, InterfaceEntry, std::less<>>;

}  // namespace vantorel
