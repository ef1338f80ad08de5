#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "traffic/InterfaceEntry.h"

namespace vantorel::test {

// A recognisable record: record `index` of the history made with `seed`.
inline SampleRecord historyRecord(double seed, std::int64_t index, bool upload)
{
    const double start = 800'000'000.0 + 2.0 * static_cast<double>(index);
    return SampleRecord{start, start + 2.0, seed * 1e6 + static_cast<double>(index) + (upload ? 0.5 : 0.0)};
}

// An interface entry with buffers of `slotTotal` records of which the first `records` are filled
// (add index records - 1), shown on the history graph for `displayed` seconds.
inline InterfaceEntry makeHistoryEntry(const std::string& name, std::int64_t slotTotal, std::int64_t records,
                                       double seed, double displayed = 10.0)
{
    InterfaceEntry entry;
    entry.localName = name;
    entry.hgDownSampleBuffer =
        SampleBuffer(std::calloc(static_cast<std::size_t>(slotTotal), sizeof(SampleRecord)), slotTotal);
    entry.hgUpSampleBuffer =
        SampleBuffer(std::calloc(static_cast<std::size_t>(slotTotal), sizeof(SampleRecord)), slotTotal);
    entry.hgSampleSlotsAllocated = slotTotal;
    entry.hgSampleAddIndex = records - 1;
    entry.durationDisplayedOnHG = displayed;
    entry.peakBytesPerSecondForNic = 125000.0 + seed;
    entry.metricMagnitudeUnitIndex = 1;
    entry.currentLargerUnitIndex = 2;
    entry.samplesSinceDataDetected = 3;
    entry.hgScaleSpeed = 0.25 + seed;
    for (std::int64_t i = 0; i < records && i < slotTotal; ++i) {
        entry.hgDownSampleBuffer[i] = historyRecord(seed, i, false);
        entry.hgUpSampleBuffer[i] = historyRecord(seed, i, true);
    }
    return entry;
}

}  // namespace vantorel::test
