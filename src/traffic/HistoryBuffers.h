#pragma once

#include <cstdint>
#include <vector>

#include "traffic/SampleRecord.h"

namespace vantorel {

// Index of a record by start time over records 0 to addIndex (in time order). With bias up the
// answer is the first record starting at or after the target (it can be addIndex + 1); with bias
// down the last record starting at or before it. An empty history (addIndex below 0) answers 0
// with bias up and -1 with bias down, so that the span between the two is empty.
std::int64_t binSearchSampleBuffer(const SampleRecord* buffer, std::int64_t addIndex, double targetDateSeconds,
                                   bool directionBiasUp);

// What the peak scans read besides the records.
struct PeakScanContext {
    double testInterval = 2.0;
    std::int64_t selectedRawArrayIndex = -1;
};

// Down-samples records inStart..inEnd into the output slots outStart..outEnd: each slot gets the
// index of the highest record of one time bin. A 0 in the output marks an unfilled slot. Reads
// only records of the input range and writes only slots of the output range.
void peakScanSampleBufferTask(const SampleRecord* buffer, std::int64_t inStartIndex, std::int64_t inEndIndex,
                              std::int64_t* outputSampleBuffer, std::int64_t outStartIndex, std::int64_t outEndIndex,
                              const PeakScanContext& context);

// Start (or, with returnEnd, end) of the history graph's visible window over data from
// startSeconds to endSeconds, for the width fraction and scroll fraction of the graph.
double hgGraphSeconds(double startSeconds, double endSeconds, bool returnEnd, double hgGraphWidthPercentage,
                      double hgScrollPercentage);

// One task's share of a draw-buffer generation: input record range and output slot range.
struct DrawRange {
    std::int64_t inStart = 0, inEnd = 0, outStart = 0, outEnd = 0;
    friend bool operator==(const DrawRange&, const DrawRange&) = default;
};

struct DrawPlan {
    std::vector<DrawRange> ranges;
    std::int64_t outputs = 0;
    bool indexPairError = false;  // the last range does not end at outputs - 1
};

// Splits records first..last into per-task ranges. Spans below 1000 records use one range; longer
// spans one range per task plus one for the remainder. `outputs` must be at least 1 and
// last >= first.
DrawPlan planDrawRanges(std::int64_t first, std::int64_t last, std::int64_t outputs, unsigned tasks);

// Number of records 0..addIndex that really are in a buffer of `slots` records: the add index
// may have counted past the end of a full buffer that was not reallocated yet.
inline std::int64_t recordsPresent(std::int64_t addIndex, std::int64_t slotTotal)
{
    if (addIndex < 0 || slotTotal <= 0) return 0;
    return addIndex + 1 < slotTotal ? addIndex + 1 : slotTotal;
}

}  // namespace vantorel
