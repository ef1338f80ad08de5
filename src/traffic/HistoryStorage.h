#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "traffic/InterfaceEntry.h"
#include "traffic/SampleRecord.h"
#include "traffic/TrafficParameters.h"

namespace vantorel {

class HistoryGraphModel;

// What the history storage asks of the owner of the interface table while it frees memory.
class HistoryStorageHost {
public:
    virtual ~HistoryStorageHost() = default;
    // The viewing-time ranking, most viewed first.
    virtual std::vector<std::string> nicKeysSortedByMostViewed() const = 0;
    // Removes the interface and everything that refers to it; its buffers go with its entry.
    virtual void removeDeviceWithName(std::string key) = 0;
    // The history-length tag in force (-1 when none), and applying another one, which computes
    // the capacity and then calls cutSampleBuffersToCapacity.
    virtual std::int64_t selectedHistoryLengthTag() = 0;
    virtual void set_maxHistoryGraphSamplesFromMenuTag(std::int64_t tag) = 0;
};

// The history buffers of every entry of masterNIClookup: allocation with memory relief, growth in
// steps up to the capacity, shedding the oldest records at the capacity, and cutting to a new
// capacity. Every change that moves records asks the history graph to rebuild its draw buffers.
// Runs on the main thread.
class HistoryStorage {
public:
    HistoryStorage(Platform& platform, InterfaceTable& masterNIClookup, const TrafficParameters& parameters,
                   HistoryGraphModel& historyGraph, HistoryStorageHost& host);
    HistoryStorage(const HistoryStorage&) = delete;
    HistoryStorage& operator=(const HistoryStorage&) = delete;

    // count x size zero-filled bytes; frees history when memory runs out, and at the end shows
    // "Out of application memory, aborting" and calls terminateApplication. Answers none only
    // when terminateApplication returns (tests) or inside a relief step.
    void* VRPsmartcalloc(std::int64_t count, std::int64_t size);
    // A zero-filled buffer of `slots` records from VRPsmartcalloc.
    SampleBuffer newSampleBuffer(std::int64_t slotTotal);
    // Gives a new entry its two empty buffers of hgSampleBufferIncrementSize records.
    void allocateNewEntryBuffers(InterfaceEntry& entry);
    struct DroppedBuffer {
        SampleBuffer buffer;
        std::int64_t addIndex = -1;
    };
    // A new buffer of slotsAllocated records holding the newest records of `buffer` (all but the
    // free fraction), or none on bad input. The old buffer is freed when the caller stores the
    // new one in its place.
    std::optional<DroppedBuffer> dropOldesdHG_sampleBuffer(const SampleBuffer& buffer, std::int64_t addIndex,
                                                           double freeSpacePercentage, std::int64_t slotsAllocated);
    // A new buffer of hgSampleSlotsToAllocate records holding records 0 to addIndex, or none.
    SampleBuffer expandHG_DataBuffer(const SampleBuffer& buffer, std::int64_t addIndex,
                                     std::int64_t hgSampleSlotsToAllocate);
    void reallocateAllSampleBuffersIfNeeded();
    void reallocateBuffersIfNeeded(std::string_view key);
    // After a capacity change: cuts every buffer above maxHistoryGraphSamples (free fraction 0.99).
    void cutSampleBuffersToCapacity();
    void dropLeastViewedSampleBuffers();
    void reduceSampleBufferSizeForAllMaxedNics();

    // Injectable for tests: the raw zero-filling allocator and the final step of memory relief.
    std::function<void*(std::size_t count, std::size_t size)> callocFunction;
    std::function<void()> terminateApplication;

private:
    const InterfaceEntry* entryOwning(const SampleBuffer& buffer) const;

    Platform& platform_;
    InterfaceTable& masterNIClookup_;
    const TrafficParameters& parameters_;
    HistoryGraphModel& historyGraph_;
    HistoryStorageHost& host_;
    // Memory relief: set while relief steps run; the entry whose buffers are being replaced is
    // kept out of them, so that the buffer being copied is never freed under the copy.
    bool inMemoryRelief_ = false;
    const InterfaceEntry* pinnedEntry_ = nullptr;
};

}  // namespace vantorel
