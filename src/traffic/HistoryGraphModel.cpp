// The history graph's draw buffers: peak scans over the visible window of one interface's history.
#include "traffic/HistoryGraphModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "traffic/HistoryBuffers.h"

namespace vantorel {

HistoryGraphModel::HistoryGraphModel(Platform& platform, const TrafficParameters& parameters,
                                     std::function<void()> beep)
    : platform_(platform), parameters_(parameters), beep_(std::move(beep))
{
}

HistoryGraphModel::~HistoryGraphModel() = default;

double HistoryGraphModel::hgGraphSeconds(double startSeconds, double endSeconds, bool returnEnd) const
{
    // Applies the model's width and scroll percentages to a start and an end; layoutHistoryGraph
    // calls this too, so both use the same rule for the window.
    return vantorel::hgGraphSeconds(startSeconds, endSeconds, returnEnd, hgGraphWidthPercentage, hgScrollPercentage);
}

void HistoryGraphModel::setEmptyDrawBuffers()
{
    // Even empty buffers keep the spare slots and set the add index to -1, so
    // appendNewestSampleIndex has room to place new records.
    hgDownDrawBuffer.assign(static_cast<std::size_t>(numEmptySlotsLeftInDrawBufferAfterRecalc), 0);
    hgUpDrawBuffer.assign(static_cast<std::size_t>(numEmptySlotsLeftInDrawBufferAfterRecalc), 0);
    hgDrawAddIndex = -1;
    hgDrawBufferMaxSlots = numEmptySlotsLeftInDrawBufferAfterRecalc;
    recalculateHistoryGraphDrawBuffer = false;
}

void HistoryGraphModel::generateHistoryGraphDrawingDataConcurrentlyForNicDict(const InterfaceEntry& nicDict)
{
    // A call made while a generation is running returns at once. Done clears the flag on every
    // return path.
    if (generatingDrawData) return;
    generatingDrawData = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{generatingDrawData};

    // Columns of the view; a window without a view, an empty history or a window outside the data
    // gives empty draw buffers rather than index arithmetic on nothing.
    std::int64_t columns = historyGraphViewWidth ? static_cast<std::int64_t>(*historyGraphViewWidth - 50.0) : -50;
    const std::int64_t present =
        nicDict.hasBuffers() ? recordsPresent(nicDict.hgSampleAddIndex, std::min(nicDict.hgDownSampleBuffer.slotCount(),
                                                                                 nicDict.hgUpSampleBuffer.slotCount()))
                             : 0;
    const std::int64_t a = present - 1;
    columns = std::min(a + 1, columns);
    // The raw record count is stored even when the draw buffers end up empty.
    selectedHistoryGraphRawSampleCount = a + 1;
    if (a < 0 || columns <= 0) {
        setEmptyDrawBuffers();
        return;
    }

    const SampleRecord* down = nicDict.hgDownSampleBuffer.data();
    const SampleRecord* up = nicDict.hgUpSampleBuffer.data();
    const double testInterval = parameters_.testInterval;
    const double s0 = down[0].start;
    // The window ends at the run loop's current time.
    const double s1 = platform_.runLoop.now().timeIntervalSinceReferenceDate();
    const double windowStart = hgGraphSeconds(s0, s1, false);
    const double windowEnd = hgGraphSeconds(s0, s1, true);
    // The number of test intervals in the window plus one. Example: 3600 s at 2 s gives 1801.
    const double byTime = (windowEnd - windowStart + testInterval) / testInterval;

    const std::int64_t first = binSearchSampleBuffer(down, a, windowStart, true);
    const std::int64_t last = binSearchSampleBuffer(down, a, windowEnd, false);
    const std::int64_t span = last - first;
    const std::int64_t inputs = span + 1;
    // NaN, infinite or huge values are clamped before the cast to an integer.
    const double byTimeSlots = std::isfinite(byTime) ? std::max(0.0, std::min(byTime, 9.0e18)) : 0.0;
    // Example: 550 columns, 1801 time slots and 5000 records give 550 output slots.
    const std::int64_t outputs = std::min({columns, static_cast<std::int64_t>(byTimeSlots), inputs});
    if (inputs <= 0 || outputs <= 0) {
        setEmptyDrawBuffers();
        return;
    }

    // The pool uses half the active processors, at least one thread.
    const unsigned tasks = std::max(1u, platform_.systemInfo.activeProcessorCount() / 2);
    const DrawPlan plan = planDrawRanges(first, last, outputs, tasks);
    // An index pair error is only logged; the scan goes on with the plan.
    if (plan.indexPairError) platform_.log.error("Draw array generation: Index pair error");

    // Spare slots past the scanned outputs leave room for appended records before a recalculation.
    const auto slots = static_cast<std::size_t>(plan.outputs + numEmptySlotsLeftInDrawBufferAfterRecalc);
    std::vector<std::int64_t> downDraw(slots, 0), upDraw(slots, 0);

    // The pool is rebuilt only when the thread count changes.
    if (!scanPool_ || scanPool_->threadCount() != tasks) {
        scanPool_.reset();
        scanPool_ = std::make_unique<TaskPool>("Peak scan", tasks, PendingTasks::Drain);
    }
    const PeakScanContext context{testInterval, selectedRawArrayIndex};
    std::vector<std::function<void()>> scans;
    scans.reserve(plan.ranges.size() * 2);
    for (const DrawRange& range : plan.ranges) {
        // The upload buffer is scanned over the indexes found on the download buffer.
        scans.emplace_back([=, out = downDraw.data()] {
            peakScanSampleBufferTask(down, range.inStart, range.inEnd, out, range.outStart, range.outEnd, context);
        });
        scans.emplace_back([=, out = upDraw.data()] {
            peakScanSampleBufferTask(up, range.inStart, range.inEnd, out, range.outStart, range.outEnd, context);
        });
    }
    scanPool_->runBatch(std::move(scans));

    // The members are replaced only after runBatch returns.
    hgDownDrawBuffer = std::move(downDraw);
    hgUpDrawBuffer = std::move(upDraw);
    // The add index names the last scanned slot.
    hgDrawAddIndex = plan.outputs - 1;
    hgDrawBufferMaxSlots = static_cast<std::int64_t>(slots);
    recalculateHistoryGraphDrawBuffer = false;
    // Index 0 is a real record when the range starts there; elsewhere 0 means an unfilled slot.
    if (hgDownDrawBuffer[static_cast<std::size_t>(hgDrawAddIndex)] == 0 && first != 0) {
        beep_();
        platform_.log.error("Peakscan or index error: draw buffer not filled.");
    }
}

void HistoryGraphModel::appendNewestSampleIndex(std::int64_t sampleIndex)
{
    // New records are appended only while the window shows the newest data, at full width or
    // scrolled to the end.
    if (!(hgGraphWidthPercentage == 1.0 || hgScrollPercentage == 1.0)) return;
    ++hgDrawAddIndex;
    // A recalculation is requested two slots before the buffers fill.
    if (hgDrawAddIndex >= hgDrawBufferMaxSlots - 2) recalculateHistoryGraphDrawBuffer = true;
    // An add index past the buffers is still counted, but nothing is written.
    if (hgDrawAddIndex >= 0 && hgDrawAddIndex < hgDrawBufferMaxSlots &&
        hgDrawAddIndex < static_cast<std::int64_t>(hgDownDrawBuffer.size()) &&
        hgDrawAddIndex < static_cast<std::int64_t>(hgUpDrawBuffer.size())) {
        hgDownDrawBuffer[static_cast<std::size_t>(hgDrawAddIndex)] = sampleIndex;
        hgUpDrawBuffer[static_cast<std::size_t>(hgDrawAddIndex)] = sampleIndex;
    }
}

}  // namespace vantorel
