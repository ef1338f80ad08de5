/*
 * Manages the history buffers of the interface table. Allocation is zero-filled, and when memory
 * runs out it frees history by alternately removing the least viewed interfaces and stepping the
 * history length down. Reallocation either grows an entry's buffers by one increment or, at the
 * capacity, copies its newest records into a fresh buffer. Every replacement buffer comes from
 * newSampleBuffer, so any of them can start the relief loop, and that loop may remove entries from
 * the table. The entry being copied is pinned through pinnedEntry_ so relief never removes it, and
 * table walks resume by key rather than by iterator.
 */
#include "traffic/HistoryStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/MainThreadCheck.h"
#include "traffic/HistoryBuffers.h"
#include "traffic/HistoryGraphModel.h"

namespace vantorel {

namespace {

// Keeps one entry out of the relief steps while its buffers are being replaced.
class PinnedEntry {
public:
    // Saves the current pin and installs `entry`; the destructor puts the saved one back, so
    // nested pins unwind in order.
    PinnedEntry(const InterfaceEntry*& pin, const InterfaceEntry* entry) : pin_(pin), previous_(pin) { pin_ = entry; }
    ~PinnedEntry() { pin_ = previous_; }
    PinnedEntry(const PinnedEntry&) = delete;
    PinnedEntry& operator=(const PinnedEntry&) = delete;

private:
    const InterfaceEntry*& pin_;
    const InterfaceEntry* previous_;
};

}  // namespace

// By default the allocator is std::calloc and the last relief step is std::abort; tests replace
// both through the public members.
HistoryStorage::HistoryStorage(Platform& platform, InterfaceTable& masterNIClookup, const TrafficParameters& parameters,
                               HistoryGraphModel& historyGraph, HistoryStorageHost& host)
    : callocFunction([](std::size_t count, std::size_t size) { return std::calloc(count, size); }),
      terminateApplication([] { std::abort(); }), platform_(platform), masterNIClookup_(masterNIClookup),
      parameters_(parameters), historyGraph_(historyGraph), host_(host)
{
}

// Tries the allocator, then runs relief steps with one allocation attempt after each until one
// succeeds or the steps run out.
void* HistoryStorage::VRPsmartcalloc(std::int64_t count, std::int64_t size)
{
    // Zero elements still get a block of their own, so that an answer of none means failure.
    const auto elements = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
    // Negative or zero sizes also become 1 byte per element.
    const auto elementSize = static_cast<std::size_t>(std::max<std::int64_t>(size, 1));
    if (void* block = callocFunction(elements, elementSize)) return block;
    // A relief step that allocates (a shorter history cuts buffers) gets one attempt: it keeps
    // the old buffer when that fails, and the outer relief goes on.
    if (inMemoryRelief_) return nullptr;

    // Sets inMemoryRelief_ for the whole loop and clears it on every way out, so allocations made
    // inside relief steps take the early return above.
    struct ReliefScope {
        bool& flag;
        explicit ReliefScope(bool& f) : flag(f) { flag = true; }
        ~ReliefScope() { flag = false; }
    } relief(inMemoryRelief_);

    // Even steps remove interfaces and odd steps shorten the history, so steps 0 to 9 give five of
    // each with an allocation attempt after each. Step 10 removes interfaces once more and then
    // ends in the alert.
    for (int step = 0;; ++step) {
        // Relief may remove or cut buffers, so the graph's draw buffers must be rebuilt whatever
        // the outcome.
        historyGraph_.recalculateHistoryGraphDrawBuffer = true;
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
            // Only returns when terminateApplication has been replaced, and the caller then gets
            // none.
            terminateApplication();
            return nullptr;
        }
        if (void* block = callocFunction(elements, elementSize)) return block;
    }
}

SampleBuffer HistoryStorage::newSampleBuffer(std::int64_t slots)
{
    // The record size comes from sizeof(SampleRecord), so `slots` counts records, not bytes.
    return SampleBuffer(VRPsmartcalloc(slots, static_cast<std::int64_t>(sizeof(SampleRecord))), slots);
}

void HistoryStorage::allocateNewEntryBuffers(InterfaceEntry& entry)
{
    const std::int64_t slots = parameters_.hgSampleBufferIncrementSize;
    entry.hgDownSampleBuffer = newSampleBuffer(slots);
    entry.hgUpSampleBuffer = newSampleBuffer(slots);
    // The slot count stays 0 unless both directions got a buffer, so later code can tell from
    // hasBuffers and the count alike.
    entry.hgSampleSlotsAllocated = entry.hasBuffers() ? slots : 0;
    // -1 means no record has been written yet.
    entry.hgSampleAddIndex = -1;
}

// Linear scan comparing the addresses of the buffer members; a buffer that is not held by a table
// entry gives null and nothing is pinned.
const InterfaceEntry* HistoryStorage::entryOwning(const SampleBuffer& buffer) const
{
    for (const auto& [key, entry] : masterNIClookup_)
        if (&entry.hgDownSampleBuffer == &buffer || &entry.hgUpSampleBuffer == &buffer) return &entry;
    return nullptr;
}

std::optional<HistoryStorage::DroppedBuffer> HistoryStorage::dropOldesdHG_sampleBuffer(const SampleBuffer& buffer,
                                                                                       std::int64_t addIndex,
                                                                                       double freeSpacePercentage,
                                                                                       std::int64_t slotsAllocated)
{
    // An add index below 1 means fewer than two records, which is not worth shedding; a null
    // buffer or a zero slot count cannot be copied.
    if (!buffer || addIndex < 1 || slotsAllocated < 1) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Error detected in dropOldesdHG_sampleBuffer, in: %p hgSampleAddIndex: %li",
                      static_cast<const void*>(buffer.data()), static_cast<long>(addIndex));
        platform_.log.error(message);
        return std::nullopt;
    }
    historyGraph_.recalculateHistoryGraphDrawBuffer = true;
    historyGraph_.selectedRawArrayIndex = -1;
    // The flags above are already set when this rejects the fraction; NaN also fails here, since
    // both comparisons are false.
    if (!(freeSpacePercentage > 0.0 && freeSpacePercentage <= 1.0)) return std::nullopt;

    SampleBuffer fresh;
    {
        // An outer caller's pin is kept; otherwise the owner of `buffer` is pinned while the
        // allocation may run relief steps.
        PinnedEntry pin(pinnedEntry_, pinnedEntry_ ? pinnedEntry_ : entryOwning(buffer));
        fresh = newSampleBuffer(slotsAllocated);
    }
    if (!fresh) return std::nullopt;
    // Only records that are really in the old buffer: the add index may have run past its end.
    const std::int64_t present = recordsPresent(addIndex, buffer.slotCount());
    // Truncates toward zero. For example, 1000 slots with a free fraction of 0.05 gives 950, and
    // with 995 records present the newest 950 (records 45 to 994) go to slots 0 to 949.
    const auto byFraction =
        static_cast<std::int64_t>(static_cast<double>(slotsAllocated) * (1.0 - freeSpacePercentage));
    const std::int64_t keep = std::min(present, byFraction);
    if (keep > 0)
        std::memcpy(fresh.data(), buffer.data() + (present - keep),
                    static_cast<std::size_t>(keep) * sizeof(SampleRecord));
    // The new add index is the last copied record; when nothing was kept it is -1, the empty
    // state.
    return DroppedBuffer{std::move(fresh), keep - 1};
}

SampleBuffer HistoryStorage::expandHG_DataBuffer(const SampleBuffer& buffer, std::int64_t addIndex,
                                                 std::int64_t hgSampleSlotsToAllocate)
{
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
        // Pinned for the same reason as when dropping: the allocation may run relief steps while
        // `buffer` is still to be copied.
        PinnedEntry pin(pinnedEntry_, pinnedEntry_ ? pinnedEntry_ : entryOwning(buffer));
        fresh = newSampleBuffer(hgSampleSlotsToAllocate);
    }
    if (!buffer) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Memory not allocated as expected in expandHG_DataBuffer, in: %p out: %p",
                      static_cast<const void*>(buffer.data()), static_cast<const void*>(fresh.data()));
        platform_.log.error(message);
        return fresh;
    }
    if (!fresh) return fresh;
    // The copy never exceeds the new size, even when the add index ran past the old buffer's end.
    const std::int64_t copied = std::min(recordsPresent(addIndex, buffer.slotCount()), hgSampleSlotsToAllocate);
    std::memcpy(fresh.data(), buffer.data(), static_cast<std::size_t>(copied) * sizeof(SampleRecord));
    return fresh;
}

namespace {
// True within 10 slots of either the capacity or the current allocation. For example, with 500
// slots the entry qualifies once its add index reaches 490.
bool needsReallocation(const InterfaceEntry& entry, std::int64_t capacity)
{
    if (!entry.hasBuffers()) return false;
    const std::int64_t a = entry.hgSampleAddIndex;
    return a >= capacity - 10 || a >= entry.hgSampleSlotsAllocated - 10;
}
}  // namespace

void HistoryStorage::reallocateAllSampleBuffersIfNeeded()
{
    // Only entries that qualify are touched; the others are stepped past in key order.
    for (auto it = masterNIClookup_.begin(); it != masterNIClookup_.end();) {
        if (!needsReallocation(it->second, parameters_.maxHistoryGraphSamples)) {
            ++it;
            continue;
        }
        // Relief steps may remove other entries meanwhile: continue after this key, not from `it`.
        const std::string key = it->first;
        reallocateBuffersIfNeeded(key);
        // The table is key-ordered, so upper_bound finds the next key even when the processed
        // entry or its neighbours were removed.
        it = masterNIClookup_.upper_bound(key);
    }
}

void HistoryStorage::reallocateBuffersIfNeeded(std::string_view key)
{
    // The key may already be gone, removed by a relief step of an earlier reallocation.
    auto found = masterNIClookup_.find(key);
    if (found == masterNIClookup_.end()) return;
    InterfaceEntry& entry = found->second;
    if (!entry.hasBuffers()) return;
    // Pinned for the whole reallocation so that relief steps run by either direction's allocation
    // keep this entry.
    PinnedEntry pin(pinnedEntry_, &entry);
    const std::int64_t a = entry.hgSampleAddIndex;
    const std::int64_t s = entry.hgSampleSlotsAllocated;
    const std::int64_t capacity = parameters_.maxHistoryGraphSamples;

    // The capacity check comes first, so an entry that is both near its allocation and near the
    // capacity sheds records instead of growing.
    if (a >= capacity - 10) {
        // At capacity: shed the oldest 5 %.
        auto downDropped = dropOldesdHG_sampleBuffer(entry.hgDownSampleBuffer, a, 0.05, s);
        auto upDropped = dropOldesdHG_sampleBuffer(entry.hgUpSampleBuffer, a, 0.05, s);
        // Both directions are replaced together or not at all, so down and up keep the same add
        // index.
        if (downDropped && upDropped) {
            entry.hgDownSampleBuffer = std::move(downDropped->buffer);
            entry.hgUpSampleBuffer = std::move(upDropped->buffer);
            entry.hgSampleAddIndex = downDropped->addIndex;
        }
        historyGraph_.recalculateHistoryGraphDrawBuffer = true;
    } else if (a >= s - 10) {
        // Nearly full: grow by one step, up to the capacity.
        const std::int64_t n = std::min(s + parameters_.hgSampleBufferIncrementSize, capacity);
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
        historyGraph_.recalculateHistoryGraphDrawBuffer = true;
    }
}

void HistoryStorage::cutSampleBuffersToCapacity()
{
    // Reached from the host's capacity change, which may itself run inside a relief step on the
    // main thread.
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    const std::int64_t capacity = parameters_.maxHistoryGraphSamples;
    for (auto& [key, entry] : masterNIClookup_) {
        // The pinned entry is skipped because an outer call is still copying its buffers.
        if (&entry == pinnedEntry_ || !entry.hasBuffers()) continue;
        // Entries with fewer than two records or already within the new capacity are left as they
        // are.
        if (entry.hgSampleAddIndex < 1 || entry.hgSampleSlotsAllocated <= capacity) continue;
        PinnedEntry pin(pinnedEntry_, &entry);
        // A free fraction of 0.99 keeps 1 % of the new capacity; a capacity of 1000 keeps the
        // newest 10 records.
        auto down = dropOldesdHG_sampleBuffer(entry.hgDownSampleBuffer, entry.hgSampleAddIndex, 0.99, capacity);
        auto up = dropOldesdHG_sampleBuffer(entry.hgUpSampleBuffer, entry.hgSampleAddIndex, 0.99, capacity);
        if (down && up) {
            entry.hgDownSampleBuffer = std::move(down->buffer);
            entry.hgUpSampleBuffer = std::move(up->buffer);
            entry.hgSampleSlotsAllocated = capacity;
            entry.hgSampleAddIndex = down->addIndex;
        }
    }
    historyGraph_.recalculateHistoryGraphDrawBuffer = true;
}

void HistoryStorage::dropLeastViewedSampleBuffers()
{
    // The ranking is requested anew on each call, since earlier steps may have removed interfaces.
    const std::vector<std::string> ranking = host_.nicKeysSortedByMostViewed();
    const auto n = static_cast<std::int64_t>(ranking.size());
    // With fewer than three interfaces nothing is removed.
    if (n < 3) return;
    // Three or four interfaces lose two; from five on, one fifth plus one. For example, ten
    // interfaces lose 10 × 0.2 + 1 = 3, the three at the end of the ranking.
    const std::int64_t r = n < 5 ? 2 : static_cast<std::int64_t>(static_cast<double>(n) * 0.2) + 1;
    for (std::int64_t position = n - r; position < n; ++position) {
        const std::string& key = ranking[static_cast<std::size_t>(position)];
        auto found = masterNIClookup_.find(key);
        // The entry whose buffers are being copied stays; freeing them would pull them from
        // under the copy.
        if (found == masterNIClookup_.end() || &found->second == pinnedEntry_) continue;
        // The host removes the entry and its buffers with it, which is what frees the memory.
        host_.removeDeviceWithName(key);
    }
}

void HistoryStorage::reduceSampleBufferSizeForAllMaxedNics()
{
    // Tags 1 and -1 (none) leave the history length alone; any higher tag steps down once, and the
    // host then cuts the buffers to the new capacity.
    const std::int64_t tag = host_.selectedHistoryLengthTag();
    if (tag >= 2) host_.set_maxHistoryGraphSamplesFromMenuTag(tag - 1);
}

}  // namespace vantorel
