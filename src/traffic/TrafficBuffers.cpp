// The history buffers: allocation with memory relief, growth and drop, and the draw buffers.
#include "traffic/TrafficMonitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/MainThreadCheck.h"

namespace vantorel {

namespace {

// Keeps one entry out of the relief steps while its buffers are being replaced.
class PinnedEntry {
public:
    // Saves the current pin and sets the new one; the destructor restores the saved value, so
    // nested pins unwind in order and an outer pin survives an inner scope.
    PinnedEntry(const InterfaceEntry*& pin, const InterfaceEntry* entry) : pin_(pin), previous_(pin) { pin_ = entry; }
    ~PinnedEntry() { pin_ = previous_; }
    PinnedEntry(const PinnedEntry&) = delete;
    PinnedEntry& operator=(const PinnedEntry&) = delete;

private:
    const InterfaceEntry*& pin_;
    const InterfaceEntry* previous_;
};

}  // namespace

// Tries `callocFunction` first. On failure it runs relief steps, alternating between dropping the
// least viewed interfaces (even steps) and shortening the history length (odd steps), and retries
// after each. Steps 0 to 9 each get a retry; step 10 does its drop, then shows the alert and
// terminates.
void* TrafficMonitor::VRPsmartcalloc(std::int64_t count, std::int64_t size)
{
    // Zero elements still get a block of their own, so that an answer of none means failure.
    const auto elements = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
    const auto elementSize = static_cast<std::size_t>(std::max<std::int64_t>(size, 1));
    if (void* block = callocFunction(elements, elementSize)) return block;
    // A relief step that allocates (a shorter history cuts buffers) gets one attempt: it keeps
    // the old buffer when that fails, and the outer relief goes on.
    if (inMemoryRelief_) return nullptr;

    // Marks relief as active for nested allocations made by the relief steps, and clears the mark
    // on every way out, including the terminate path.
    struct ReliefScope {
        bool& flag;
        explicit ReliefScope(bool& f) : flag(f) { flag = true; }
        ~ReliefScope() { flag = false; }
    } relief(inMemoryRelief_);

    for (int step = 0;; ++step) {
        // Every step changes or removes buffers, so the draw buffer must be rebuilt.
        recalculateHistoryGraphDrawBuffer = true;
        if (step % 2 == 0) {
            dropLeastViewedSampleBuffers();
        } else {
            reduceSampleBufferSizeForAllMaxedNics();
        }
        if (step >= 10) {
            AlertRequest alert;
            alert.messageText = "Out of application memory, aborting";
            alert.informativeText = "Out of memory.";
            alert.buttons = {"Abort"};
            platform_.dialogs.runModalAlert(alert);
            terminateApplication();
            return nullptr;
        }
        if (void* block = callocFunction(elements, elementSize)) return block;
    }
}

// When allocation fails the buffer is empty and reports zero slots, so callers test it with
// `operator bool`.
SampleBuffer TrafficMonitor::newSampleBuffer(std::int64_t slots)
{
    return SampleBuffer(VRPsmartcalloc(slots, static_cast<std::int64_t>(sizeof(SampleRecord))), slots);
}

// Matches by buffer address against both buffers of each entry; a buffer held by no entry gives
// null.
const InterfaceEntry* TrafficMonitor::entryOwning(const SampleBuffer& buffer) const
{
    for (const auto& [key, entry] : masterNIClookup)
        if (&entry.hgDownSampleBuffer == &buffer || &entry.hgUpSampleBuffer == &buffer) return &entry;
    return nullptr;
}

std::optional<TrafficMonitor::DroppedBuffer> TrafficMonitor::dropOldesdHG_sampleBuffer(const SampleBuffer& buffer,
                                                                                      std::int64_t addIndex,
                                                                                      double freeSpacePercentage,
                                                                                      std::int64_t slotsAllocated)
{
    // A null buffer, an add index below 1 or no slots is logged and gives no result, so the caller
    // keeps its old buffers.
    if (!buffer || addIndex < 1 || slotsAllocated < 1) {
        char message[160];
        std::snprintf(message, sizeof message, "Error detected in dropOldesdHG_sampleBuffer, in: %p hgSampleAddIndex: %li",
                      static_cast<const void*>(buffer.data()), static_cast<long>(addIndex));
        platform_.log.error(message);
        return std::nullopt;
    }
    // These are set before the fraction is checked, so even a rejected drop causes a graph rebuild
    // and resets `selectedRawArrayIndex` to -1.
    recalculateHistoryGraphDrawBuffer = true;
    selectedRawArrayIndex = -1;
    // The fraction must lie in (0, 1]; NaN fails this test as well.
    if (!(freeSpacePercentage > 0.0 && freeSpacePercentage <= 1.0)) return std::nullopt;

    SampleBuffer fresh;
    {
        // Protects the buffer's owner from relief drops while the new buffer is allocated; a pin
        // already set by an outer call stays in force.
        PinnedEntry pin(pinnedEntry_, pinnedEntry_ ? pinnedEntry_ : entryOwning(buffer));
        fresh = newSampleBuffer(slotsAllocated);
    }
    if (!fresh) return std::nullopt;
    // Only records that are really in the old buffer: the add index may have run past its end.
    const std::int64_t present = recordsPresent(addIndex, buffer.slotCount());
    // For example, 1000 slots at 0.05 keeps floor(1000 x 0.95) = 950 records; with 980 present,
    // records 30 to 979 move to slots 0 to 949 and the add index becomes 949.
    const auto byFraction = static_cast<std::int64_t>(static_cast<double>(slotsAllocated) * (1.0 - freeSpacePercentage));
    const std::int64_t keep = std::min(present, byFraction);
    if (keep > 0)
        std::memcpy(fresh.data(), buffer.data() + (present - keep), static_cast<std::size_t>(keep) * sizeof(SampleRecord));
    // The returned add index names the last kept record, or -1 when none were kept.
    return DroppedBuffer{std::move(fresh), keep - 1};
}

SampleBuffer TrafficMonitor::expandHG_DataBuffer(const SampleBuffer& buffer, std::int64_t addIndex,
                                                 std::int64_t hgSampleSlotsToAllocate)
{
    // These inputs are rejected before any allocation, giving an empty buffer.
    if (addIndex < 1 || hgSampleSlotsToAllocate < 1) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Invalid input to expandHG_DataBuffer, hgSampleSlotsToAllocate: %ld hgSampleAddIndex: %ld",
                      static_cast<long>(hgSampleSlotsToAllocate), static_cast<long>(addIndex));
        platform_.log.error(message);
        return {};
    }
    SampleBuffer fresh;
    {
        PinnedEntry pin(pinnedEntry_, pinnedEntry_ ? pinnedEntry_ : entryOwning(buffer));
        fresh = newSampleBuffer(hgSampleSlotsToAllocate);
    }
    // An empty old buffer is only checked after allocation, so the fresh zeroed buffer is still
    // returned, with nothing copied into it.
    if (!buffer) {
        char message[160];
        std::snprintf(message, sizeof message, "Memory not allocated as expected in expandHG_DataBuffer, in: %p out: %p",
                      static_cast<const void*>(buffer.data()), static_cast<const void*>(fresh.data()));
        platform_.log.error(message);
        return fresh;
    }
    if (!fresh) return fresh;
    // Copies the records present, capped at the new size; slots past them stay zero from the
    // allocation.
    const std::int64_t copied = std::min(recordsPresent(addIndex, buffer.slotCount()), hgSampleSlotsToAllocate);
    std::memcpy(fresh.data(), buffer.data(), static_cast<std::size_t>(copied) * sizeof(SampleRecord));
    return fresh;
}

namespace {
// An entry needs work when its add index is within 10 of the capacity or of its own allocated
// slots; entries without buffers never do.
bool needsReallocation(const InterfaceEntry& entry, std::int64_t capacity)
{
    if (!entry.hasBuffers()) return false;
    const std::int64_t a = entry.hgSampleAddIndex;
    return a >= capacity - 10 || a >= entry.hgSampleSlotsAllocated - 10;
}
}  // namespace

void TrafficMonitor::reallocateAllSampleBuffersIfNeeded()
{
    for (auto it = masterNIClookup.begin(); it != masterNIClookup.end();) {
        if (!needsReallocation(it->second, parameters.maxHistoryGraphSamples)) {
            ++it;
            continue;
        }
        // Relief steps may remove other entries meanwhile: continue after this key, not from `it`.
        const std::string key = it->first;
        reallocateBuffersIfNeeded(key);
        it = masterNIClookup.upper_bound(key);
    }
}

// Looks the key up afresh, since relief may have removed entries, and pins the entry so that
// relief spares it during both allocations.
void TrafficMonitor::reallocateBuffersIfNeeded(std::string_view key)
{
    auto found = masterNIClookup.find(key);
    if (found == masterNIClookup.end()) return;
    InterfaceEntry& entry = found->second;
    if (!entry.hasBuffers()) return;
    PinnedEntry pin(pinnedEntry_, &entry);
    const std::int64_t a = entry.hgSampleAddIndex;
    const std::int64_t s = entry.hgSampleSlotsAllocated;
    const std::int64_t capacity = parameters.maxHistoryGraphSamples;

    // Capacity is tested first, so an entry near both limits sheds old records rather than
    // growing.
    if (a >= capacity - 10) {
        // At capacity: shed the oldest 5 %.
        auto downDropped = dropOldesdHG_sampleBuffer(entry.hgDownSampleBuffer, a, 0.05, s);
        auto upDropped = dropOldesdHG_sampleBuffer(entry.hgUpSampleBuffer, a, 0.05, s);
        if (downDropped && upDropped) {
            entry.hgDownSampleBuffer = std::move(downDropped->buffer);
            entry.hgUpSampleBuffer = std::move(upDropped->buffer);
            entry.hgSampleAddIndex = downDropped->addIndex;
        }
        recalculateHistoryGraphDrawBuffer = true;
    } else if (a >= s - 10) {
        // Nearly full: grow by one step, up to the capacity.
        const std::int64_t n = std::min(s + parameters.hgSampleBufferIncrementSize, capacity);
        SampleBuffer down = expandHG_DataBuffer(entry.hgDownSampleBuffer, a, n);
        SampleBuffer up = expandHG_DataBuffer(entry.hgUpSampleBuffer, a, n);
        if (down && up) {
            // Records past the old end were never written: the add index comes back to the last
            // record present, so no zero record sits inside the history.
            const std::int64_t present = std::min(recordsPresent(a, entry.hgDownSampleBuffer.slotCount()), n);
            entry.hgDownSampleBuffer = std::move(down);
            entry.hgUpSampleBuffer = std::move(up);
            entry.hgSampleSlotsAllocated = n;
            entry.hgSampleAddIndex = present - 1;
        }
        recalculateHistoryGraphDrawBuffer = true;
    }
}

// Shrinks each entry allocated above the capacity to exactly capacity slots, keeping only the
// newest records.
void TrafficMonitor::cutSampleBuffersToCapacity()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    const std::int64_t capacity = parameters.maxHistoryGraphSamples;
    for (auto& [key, entry] : masterNIClookup) {
        // The pinned entry is left alone, because the operation that pinned it is using its
        // buffers.
        if (&entry == pinnedEntry_ || !entry.hasBuffers()) continue;
        if (entry.hgSampleAddIndex < 1 || entry.hgSampleSlotsAllocated <= capacity) continue;
        PinnedEntry pin(pinnedEntry_, &entry);
        // A fraction of 0.99 keeps floor(capacity x 0.01) records; for example, a capacity of 2000
        // keeps at most the newest 20.
        auto down = dropOldesdHG_sampleBuffer(entry.hgDownSampleBuffer, entry.hgSampleAddIndex, 0.99, capacity);
        auto up = dropOldesdHG_sampleBuffer(entry.hgUpSampleBuffer, entry.hgSampleAddIndex, 0.99, capacity);
        if (down && up) {
            entry.hgDownSampleBuffer = std::move(down->buffer);
            entry.hgUpSampleBuffer = std::move(up->buffer);
            entry.hgSampleSlotsAllocated = capacity;
            entry.hgSampleAddIndex = down->addIndex;
        }
    }
    recalculateHistoryGraphDrawBuffer = true;
}

// Removes the lowest ranked keys: none when there are fewer than 3, the last 2 when there are 3 or
// 4, and otherwise floor(n x 0.2) + 1, so n = 12 removes the last 3.
void TrafficMonitor::dropLeastViewedSampleBuffers()
{
    const std::vector<std::string> ranking = nicKeysSortedByMostViewed();
    const auto n = static_cast<std::int64_t>(ranking.size());
    if (n < 3) return;
    const std::int64_t r = n < 5 ? 2 : static_cast<std::int64_t>(static_cast<double>(n) * 0.2) + 1;
    // The ranking is a copy of the keys, so erasing entries does not disturb the loop; each key is
    // looked up again before removal.
    for (std::int64_t position = n - r; position < n; ++position) {
        const std::string& key = ranking[static_cast<std::size_t>(position)];
        auto found = masterNIClookup.find(key);
        // The entry whose buffers are being copied stays; freeing them would pull them from
        // under the copy.
        if (found == masterNIClookup.end() || &found->second == pinnedEntry_) continue;
        removeDeviceWithName(key);
    }
}

void TrafficMonitor::reduceSampleBufferSizeForAllMaxedNics()
{
    // Steps the history length menu down by one tag; at tag 1 or below nothing changes, and only
    // the drop steps free memory.
    const std::int64_t tag = delegate_->selectedHistoryLengthTag();
    if (tag >= 2) delegate_->set_maxHistoryGraphSamplesFromMenuTag(tag - 1);
}

// Applies the view's current width and scroll percentages to the window calculation.
double TrafficMonitor::hgGraphSeconds(double startSeconds, double endSeconds, bool returnEnd) const
{
    return vantorel::hgGraphSeconds(startSeconds, endSeconds, returnEnd, hgGraphWidthPercentage, hgScrollPercentage);
}

// Leaves only spare empty slots and sets the add index to -1 (nothing to draw). It clears the
// flag, so this result stands until something marks the graph again.
void TrafficMonitor::setEmptyDrawBuffers()
{
    hgDownDrawBuffer.assign(static_cast<std::size_t>(numEmptySlotsLeftInDrawBufferAfterRecalc), 0);
    hgUpDrawBuffer.assign(static_cast<std::size_t>(numEmptySlotsLeftInDrawBufferAfterRecalc), 0);
    hgDrawAddIndex = -1;
    hgDrawBufferMaxSlots = numEmptySlotsLeftInDrawBufferAfterRecalc;
    recalculateHistoryGraphDrawBuffer = false;
}

void TrafficMonitor::updateDrawingArraysForCurrentHistoryGraph()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    auto found = masterNIClookup.find(selectedPeaksNetworkBSDName);
    if (found != masterNIClookup.end()) generateHistoryGraphDrawingDataConcurrentlyForNicDict(found->second);
}

void TrafficMonitor::generateHistoryGraphDrawingDataConcurrentlyForNicDict(const InterfaceEntry& nicDict)
{
    // Reentry guard: a call made while another is running returns at once, and `Done` clears the
    // flag on every return path.
    if (generatingDrawData) return;
    generatingDrawData = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{generatingDrawData};

    // Columns of the view; a window without a view, an empty history or a window outside the data
    // gives empty draw buffers rather than index arithmetic on nothing.
    std::int64_t columns = historyGraphViewWidth ? static_cast<std::int64_t>(*historyGraphViewWidth - 50.0) : -50;
    const std::int64_t present = nicDict.hasBuffers()
                                     ? recordsPresent(nicDict.hgSampleAddIndex,
                                                      std::min(nicDict.hgDownSampleBuffer.slotCount(), nicDict.hgUpSampleBuffer.slotCount()))
                                     : 0;
    const std::int64_t a = present - 1;
    // There are never more columns than records: 40 records in a 650-wide view (600 columns) give
    // 40.
    columns = std::min(a + 1, columns);
    selectedHistoryGraphRawSampleCount = a + 1;
    if (a < 0 || columns <= 0) {
        setEmptyDrawBuffers();
        return;
    }

    const SampleRecord* down = nicDict.hgDownSampleBuffer.data();
    const SampleRecord* up = nicDict.hgUpSampleBuffer.data();
    const double testInterval = parameters.testInterval;
    const double s0 = down[0].start;
    const double s1 = platform_.runLoop.now().timeIntervalSinceReferenceDate();
    const double windowStart = hgGraphSeconds(s0, s1, false);
    const double windowEnd = hgGraphSeconds(s0, s1, true);
    // The number of samples the window holds by time, one per `testInterval` and counting both
    // ends; a 60 s window at 1 s gives 61.
    const double byTime = (windowEnd - windowStart + testInterval) / testInterval;

    // `first` and `last` are record indexes found on the download buffer for the window's start
    // and end.
    const std::int64_t first = binSearchSampleBuffer(down, a, windowStart, true);
    const std::int64_t last = binSearchSampleBuffer(down, a, windowEnd, false);
    const std::int64_t span = last - first;
    const std::int64_t inputs = span + 1;
    // A NaN or infinite ratio (for example from a zero `testInterval`) gives 0 and so the empty
    // result; the clamp keeps the cast to int64 in range.
    const double byTimeSlots = std::isfinite(byTime) ? std::max(0.0, std::min(byTime, 9.0e18)) : 0.0;
    const std::int64_t outputs = std::min({columns, static_cast<std::int64_t>(byTimeSlots), inputs});
    if (inputs <= 0 || outputs <= 0) {
        setEmptyDrawBuffers();
        return;
    }

    // Half the active processors, at least one; 8 processors give 4 tasks.
    const unsigned tasks = std::max(1u, platform_.systemInfo.activeProcessorCount() / 2);
    const DrawPlan plan = planDrawRanges(first, last, outputs, tasks);
    if (plan.indexPairError) platform_.log.error("Draw array generation: Index pair error");

    // The filled slots of the plan plus the spare empty slots kept after each recalculation.
    const auto slots = static_cast<std::size_t>(plan.outputs + numEmptySlotsLeftInDrawBufferAfterRecalc);
    std::vector<std::int64_t> downDraw(slots, 0), upDraw(slots, 0);

    // The pool is rebuilt only when the task count changes; resetting first means only one pool
    // exists at a time.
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
    // Blocks until every scan has run, so the raw pointers captured into `downDraw` and `upDraw`
    // stay valid, and the vectors are complete before they are moved.
    scanPool_->runBatch(std::move(scans));

    hgDownDrawBuffer = std::move(downDraw);
    hgUpDrawBuffer = std::move(upDraw);
    // The last filled draw slot.
    hgDrawAddIndex = plan.outputs - 1;
    hgDrawBufferMaxSlots = static_cast<std::int64_t>(slots);
    recalculateHistoryGraphDrawBuffer = false;
    // Index 0 is a real record when the range starts there; elsewhere 0 means an unfilled slot.
    if (hgDownDrawBuffer[static_cast<std::size_t>(hgDrawAddIndex)] == 0 && first != 0) {
        delegate_->beep();
        platform_.log.error("Peakscan or index error: draw buffer not filled.");
    }
}

}  // namespace vantorel
