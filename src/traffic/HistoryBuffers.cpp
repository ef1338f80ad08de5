#include "traffic/HistoryBuffers.h"

#include <algorithm>
#include <cassert>

namespace vantorel {

std::int64_t binSearchSampleBuffer(const SampleRecord* buffer, std::int64_t addIndex, double targetDateSeconds,
                                   bool directionBiasUp)
{
    if (addIndex < 0 || !buffer) return directionBiasUp ? 0 : -1;
    // Plain halving over the ordered starts. (Stopping at the first change of direction once the
    // step reaches one record, with truncated steps, lands up to three records off the target.)
    const double t = targetDateSeconds;
    if (directionBiasUp) {
        // First record starting at or after t; addIndex + 1 when every record starts before it.
        std::int64_t low = 0, high = addIndex + 1;
        while (low < high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (buffer[middle].start < t) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }
    // Last record starting at or before t; record 0 when every record starts after it.
    std::int64_t low = 0, high = addIndex + 1;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (buffer[middle].start <= t) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low > 0 ? low - 1 : 0;
}

void peakScanSampleBufferTask(const SampleRecord* buffer, std::int64_t inStartIndex, std::int64_t inEndIndex,
                              std::int64_t* outputSampleBuffer, std::int64_t outStartIndex, std::int64_t outEndIndex,
                              const PeakScanContext& context)
{
    const std::int64_t j0 = inStartIndex, j1 = inEndIndex, o0 = outStartIndex, o1 = outEndIndex;
    std::int64_t* const out = outputSampleBuffer;
    if (o1 < o0) return;
    if (j1 >= j0) {
        std::int64_t o = o0;
        const std::int64_t slots = o1 - o0 + 1;
        std::int64_t bins = 0;
        double binEnd = buffer[j0].start;
        const double lastEnd = buffer[j1].end;
        double peak = 0.0;
        bool binIsNew = true;
        const bool oneToOne = (j1 - j0 == slots);
        const std::int64_t selected = context.selectedRawArrayIndex;

        auto closeBin = [&] {
            if (o < o1) {
                ++o;
                peak = 0.0;
                binIsNew = true;
            } else {
                binIsNew = false;
            }
            ++bins;
            const double remainingSlots = static_cast<double>(std::max<std::int64_t>(0, slots - bins) + 1);
            binEnd += std::max(context.testInterval, std::max(1.0, lastEnd - binEnd) / remainingSlots);
        };

        std::int64_t i = j0;
        while (i <= j1) {
            const SampleRecord& record = buffer[i];
            // The last slot takes every remaining record: closing it would only move its end,
            // one sampling interval at a time across whatever gap a corrupt start time makes.
            if (binIsNew || record.start <= binEnd || o == o1) {
                if (binIsNew || record.value >= peak || i == selected) {
                    out[o] = i;
                    peak = record.value;
                }
                const bool close = oneToOne || i == selected || record.start > binEnd;
                ++i;
                if (close) {
                    closeBin();
                } else {
                    binIsNew = false;
                }
            } else {
                closeBin();
            }
        }
    }
    // Tail fill: slots the bins did not reach take the last records, newest at the end.
    if (out[o1] == 0) {
        std::int64_t j = j1;
        for (std::int64_t slot = o1; slot >= o0; --slot) {
            out[slot] = std::max(j, j0);
            --j;
            if (slot == o0 || out[slot - 1] != 0) break;
        }
    }
}

double hgGraphSeconds(double startSeconds, double endSeconds, bool returnEnd, double hgGraphWidthPercentage,
                      double hgScrollPercentage)
{
    const double w = hgGraphWidthPercentage, p = hgScrollPercentage;
    const double duration = endSeconds - startSeconds;
    const double windowStart = (1.0 - w) * p * duration + startSeconds;
    if (!returnEnd) return windowStart;
    return windowStart + std::max(10.0, duration * w);
}

DrawPlan planDrawRanges(std::int64_t first, std::int64_t last, std::int64_t outputs, unsigned tasks)
{
    assert(outputs >= 1 && last >= first);
    DrawPlan plan;
    const std::int64_t span = last - first;
    const std::int64_t inputs = span + 1;
    const std::int64_t taskCount = std::max<std::int64_t>(1, tasks);
    const std::int64_t perTaskInputs = std::max<std::int64_t>(1, inputs / taskCount);
    const std::int64_t perTaskOutputs = std::max<std::int64_t>(1, outputs / taskCount);
    if (span < 1000) {
        plan.ranges.push_back({first, last, 0, outputs - 1});
        plan.outputs = outputs;
    } else {
        for (std::int64_t t = 0; t < taskCount; ++t)
            plan.ranges.push_back({first + t * perTaskInputs, first + (t + 1) * perTaskInputs - 1, t * perTaskOutputs,
                                   (t + 1) * perTaskOutputs - 1});
        plan.outputs = taskCount * perTaskOutputs;
        if (taskCount * perTaskInputs < inputs) {
            const std::int64_t remaining = inputs - taskCount * perTaskInputs;
            const std::int64_t previousEnd = plan.ranges.back().outEnd;
            const std::int64_t extra = std::max<std::int64_t>(1, (perTaskOutputs / perTaskInputs) * remaining);
            plan.ranges.push_back({first + taskCount * perTaskInputs, last, previousEnd + 1, previousEnd + extra});
            plan.outputs += extra;
        }
    }
    plan.indexPairError = plan.ranges.back().outEnd != plan.outputs - 1;
    return plan;
}

}  // namespace vantorel
