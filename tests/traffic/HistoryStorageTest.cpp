/*
 * Tests HistoryStorage, which owns the per-interface sample buffers of a monitor. It grows a
 * nearly full buffer, sheds its oldest records at capacity, cuts buffers when the capacity
 * shrinks, and relieves memory pressure when an allocation fails. makeEntry allocates through the
 * storage, stores the entry in the monitor's masterNIClookup and fills it, so the storage acts on
 * the same table the monitor uses. MemoryReliefTest replaces the storage's callocFunction and
 * terminateApplication to drive VRPsmartcalloc through its relief steps. Those steps drop
 * least-viewed interfaces and, through the delegate, apply shorter history lengths.
 */
#include <algorithm>
#include <gmock/gmock.h>
#include <set>

#include "traffic/TrafficFixture.h"

namespace vantorel {
namespace {

using test::TrafficFixture;

// The storage of a monitor: relief ranks and removes interfaces through it.
class HistoryPolicyTest : public TrafficFixture {
protected:
    HistoryStorage& storage() { return monitor->historyStorage(); }
    HistoryGraphModel& graph() { return monitor->historyGraph(); }

    // An entry with buffers of `slots` records whose first `records` records are filled.
    InterfaceEntry& makeEntry(const std::string& key, std::int64_t slots, std::int64_t records)
    {
        InterfaceEntry e;
        e.localName = key;
        e.hgDownSampleBuffer = storage().newSampleBuffer(slots);
        e.hgUpSampleBuffer = storage().newSampleBuffer(slots);
        e.hgSampleSlotsAllocated = slots;
        InterfaceEntry& stored = monitor->masterNIClookup.insert_or_assign(key, std::move(e)).first->second;
        // Only min(records, slots) records are written. The add index is then set to records - 1
        // regardless.
        fillHistory(stored, std::min(records, slots), [](std::int64_t i) { return static_cast<double>(i); });
        stored.hgSampleAddIndex = records - 1;
        return stored;
    }
};

TEST_F(HistoryPolicyTest, NearlyFullBufferGrowsByOneStepAndKeepsEveryRecord)
{
    monitor->parameters.maxHistoryGraphSamples = 1'296'000;
    // 9991 records in 10000 slots (add index 9990) counts as nearly full.
    InterfaceEntry& e = makeEntry("eth0", 10000, 9991);
    graph().recalculateHistoryGraphDrawBuffer = false;
    storage().reallocateAllSampleBuffersIfNeeded();
    // One growth step takes the buffer from 10000 to 20000 slots. Existing records keep their
    // slots, the new tail reads zero, and the draw buffer is marked for recalculation.
    EXPECT_EQ(e.hgSampleSlotsAllocated, 20000);
    EXPECT_EQ(e.hgDownSampleBuffer.slotCount(), 20000);
    EXPECT_EQ(e.hgSampleAddIndex, 9990);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[9990].value, 9990.0);
    // Upload values are half the download ones, so 9990 becomes 4995.
    EXPECT_DOUBLE_EQ(e.hgUpSampleBuffer[9990].value, 4995.0);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[9991].start, 0.0);
    EXPECT_TRUE(graph().recalculateHistoryGraphDrawBuffer);

    // Growth stops at the capacity.
    monitor->parameters.maxHistoryGraphSamples = 25000;
    // From add index 19990 in 20000 slots, the next step would reach 30000, but it is clamped to
    // the 25000 capacity.
    e.hgSampleAddIndex = 19990;
    storage().reallocateBuffersIfNeeded("eth0");
    EXPECT_EQ(e.hgSampleSlotsAllocated, 25000);
}

TEST_F(HistoryPolicyTest, BufferAtCapacityShedsItsOldestFivePercent)
{
    monitor->parameters.maxHistoryGraphSamples = 30000;
    InterfaceEntry& e = makeEntry("eth0", 30000, 29991);
    graph().selectedRawArrayIndex = 12;
    // 29991 records at a capacity of 30000: the kept records fill 95% of the slots, 28500, so the
    // oldest 1491 go. Value 1491 moves to slot 0 and 29990 to slot 28499. The selected raw index
    // is cleared because it no longer names the same record.
    storage().reallocateBuffersIfNeeded("eth0");
    EXPECT_EQ(e.hgSampleAddIndex, 28499);
    EXPECT_EQ(e.hgSampleSlotsAllocated, 30000);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[0].value, 1491.0);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[28499].value, 29990.0);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[28500].start, 0.0);
    EXPECT_EQ(graph().selectedRawArrayIndex, -1);
}

TEST_F(HistoryPolicyTest, CapacityCutKeepsTheNewestOnePercentOfTheNewCapacity)
{
    InterfaceEntry& big = makeEntry("big", 100001, 100001);
    InterfaceEntry& single = makeEntry("single", 50000, 1);  // one record: left as it is
    InterfaceEntry& small = makeEntry("small", 10000, 500);  // within the capacity
    monitor->parameters.maxHistoryGraphSamples = 43200;
    // At the new capacity of 43200, 1% is 432 records. big keeps records 100001 - 432 = 99569
    // through 100000 at indexes 0 to 431. The entry with one record and the entry already under
    // capacity are left unchanged.
    storage().cutSampleBuffersToCapacity();
    EXPECT_EQ(big.hgSampleSlotsAllocated, 43200);
    EXPECT_EQ(big.hgSampleAddIndex, 431);
    EXPECT_DOUBLE_EQ(big.hgDownSampleBuffer[0].value, 99569.0);
    EXPECT_DOUBLE_EQ(big.hgDownSampleBuffer[431].value, 100000.0);
    EXPECT_EQ(single.hgSampleSlotsAllocated, 50000);
    EXPECT_EQ(small.hgSampleSlotsAllocated, 10000);
    EXPECT_EQ(small.hgSampleAddIndex, 499);
}

TEST_F(HistoryPolicyTest, BadInputToDropAndExpandIsLoggedAndAnswersNone)
{
    InterfaceEntry& e = makeEntry("eth0", 100, 50);
    SampleBuffer none;
    // A null buffer or an add index of 0 is refused, and each refusal is logged with its add
    // index.
    EXPECT_FALSE(storage().dropOldesdHG_sampleBuffer(none, 10, 0.5, 100));
    EXPECT_FALSE(storage().dropOldesdHG_sampleBuffer(e.hgDownSampleBuffer, 0, 0.5, 100));
    EXPECT_TRUE(env.log.contains("Error detected in dropOldesdHG_sampleBuffer, in: (nil) hgSampleAddIndex: 10"));
    EXPECT_TRUE(env.log.contains("hgSampleAddIndex: 0"));
    graph().selectedRawArrayIndex = 3;
    // Drop fractions of 0 and 1.5 are refused too, and the selected raw index is still cleared.
    EXPECT_FALSE(storage().dropOldesdHG_sampleBuffer(e.hgDownSampleBuffer, 49, 0.0, 100));
    EXPECT_FALSE(storage().dropOldesdHG_sampleBuffer(e.hgDownSampleBuffer, 49, 1.5, 100));
    EXPECT_EQ(graph().selectedRawArrayIndex, -1);

    // Expanding from add index 0 is refused with a log line. A null old buffer gets a fresh buffer
    // of the requested 200 slots, also logged.
    EXPECT_FALSE(storage().expandHG_DataBuffer(e.hgDownSampleBuffer, 0, 200));
    EXPECT_TRUE(
        env.log.contains("Invalid input to expandHG_DataBuffer, hgSampleSlotsToAllocate: 200 hgSampleAddIndex: 0"));
    SampleBuffer fresh = storage().expandHG_DataBuffer(none, 10, 200);
    EXPECT_EQ(fresh.slotCount(), 200);
    EXPECT_TRUE(env.log.contains("Memory not allocated as expected in expandHG_DataBuffer"));
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[49].value, 49.0);  // the old buffer is untouched
}

TEST_F(HistoryPolicyTest, AddIndexPastTheEndCopiesOnlyRecordsPresent)
{
    InterfaceEntry& e = makeEntry("eth0", 100, 100);
    // Add index 150 points past the 100 records present. Halving keeps the newest 50 present
    // records, and the last of them holds 99.
    auto dropped = storage().dropOldesdHG_sampleBuffer(e.hgDownSampleBuffer, 150, 0.5, 100);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->addIndex, 49);
    EXPECT_DOUBLE_EQ(dropped->buffer[49].value, 99.0);
    // Expansion copies only the 100 existing records, so slot 100 stays zero.
    SampleBuffer expanded = storage().expandHG_DataBuffer(e.hgDownSampleBuffer, 150, 120);
    EXPECT_DOUBLE_EQ(expanded[99].value, 99.0);
    EXPECT_DOUBLE_EQ(expanded[100].start, 0.0);
}

class MemoryReliefTest : public HistoryPolicyTest {
protected:
    // Ten interfaces with status menu items; "k0" is first in the table and most viewed, then
    // k1 ... k9 less and less.
    void makeTenViewedInterfaces()
    {
        for (int i = 0; i < 10; ++i) {
            InterfaceEntry& e = makeEntry("k" + std::to_string(i), 100, 10);
            e.durationDisplayedOnHG = 100.0 - i;
            monitor->addNICToStatusMenu("k" + std::to_string(i));
        }
    }
    std::set<std::string> keys() const
    {
        std::set<std::string> result;
        for (const auto& [key, e] : monitor->masterNIClookup) result.insert(key);
        return result;
    }
    // The next allocation fails, so the relief step runs; later ones succeed.
    void failTheNextAllocation()
    {
        // The counter lives inside the mutable lambda, so only the first call returns null and
        // every later call allocates.
        storage().callocFunction = [failures = 1](std::size_t n, std::size_t size) mutable -> void* {
            if (failures > 0) {
                --failures;
                return nullptr;
            }
            return std::calloc(n, size);
        };
    }
};

TEST_F(MemoryReliefTest, FirstReliefStepDropsTheThreeLeastViewedOfTen)
{
    makeTenViewedInterfaces();
    failTheNextAllocation();
    // The failed allocation runs one relief step, which removes the three entries with the
    // smallest durationDisplayedOnHG (k7 to k9). The retried allocation then succeeds.
    void* block = storage().VRPsmartcalloc(1000, 24);
    ASSERT_NE(block, nullptr);
    std::free(block);
    EXPECT_EQ(keys(), (std::set<std::string>{"k0", "k1", "k2", "k3", "k4", "k5", "k6"}));
    // Removal goes through the monitor, so status menu items go too. No history length tag is
    // applied in this first step.
    EXPECT_EQ(monitor->statusMenu().items().size(), 7u);  // removed through the monitor, items and all
    EXPECT_TRUE(graph().recalculateHistoryGraphDrawBuffer);
    EXPECT_TRUE(delegate.appliedTags.empty());
}

TEST_F(MemoryReliefTest, ReliefAlternatesWithShorterHistoriesThenAlertsAndTerminates)
{
    makeTenViewedInterfaces();
    delegate.historyLengthTag = 5;
    int cuts = 0;
    delegate.onApplyTag = [&](std::int64_t) {
        ++cuts;
        storage().cutSampleBuffersToCapacity();  // what the controller's capacity change does
    };
    // Every allocation fails, so relief passes through all its steps. Odd steps ask the delegate
    // to apply the next shorter length and trigger a cut. Even steps drop interfaces while at
    // least three remain ranked. After that, an Abort alert is shown, terminateApplication runs
    // once, and the call returns null.
    storage().callocFunction = [](std::size_t, std::size_t) -> void* { return nullptr; };
    int terminated = 0;
    storage().terminateApplication = [&] { ++terminated; };

    EXPECT_EQ(storage().VRPsmartcalloc(1000, 24), nullptr);
    EXPECT_EQ(terminated, 1);
    // Odd steps 1, 3, 5, 7, 9 apply the next shorter length; the stored tag stays 5.
    EXPECT_EQ(delegate.appliedTags, (std::vector<std::int64_t>{4, 4, 4, 4, 4}));
    EXPECT_EQ(cuts, 5);
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].messageText, "Out of application memory, aborting");
    EXPECT_EQ(env.dialogs.alerts[0].informativeText, "Out of memory.");
    EXPECT_EQ(env.dialogs.alerts[0].buttons, (std::vector<std::string>{"Abort"}));
    // Even steps dropped interfaces until fewer than three were ranked: 10, 7, 5, 3, 1.
    EXPECT_EQ(keys(), (std::set<std::string>{"k0"}));
}

TEST_F(MemoryReliefTest, ShortHistoryTagsAreNotShortenedFurther)
{
    for (std::int64_t tag : {0, 1}) {
        delegate.historyLengthTag = tag;
        // Tags 0 and 1 are left as they are. Tag 2 is reduced to 1.
        storage().reduceSampleBufferSizeForAllMaxedNics();
    }
    EXPECT_TRUE(delegate.appliedTags.empty());
    delegate.historyLengthTag = 2;
    storage().reduceSampleBufferSizeForAllMaxedNics();
    EXPECT_EQ(delegate.appliedTags, (std::vector<std::int64_t>{1}));
}

TEST_F(MemoryReliefTest, RankingsOfThreeToNineLoseTwo)
{
    // Two interfaces are too few to drop. Counts from three to nine each lose two.
    for (int count : {2, 3, 4, 5, 9}) {
        SCOPED_TRACE(count);
        monitor->masterNIClookup.clear();
        for (int i = 0; i < count; ++i) makeEntry("k" + std::to_string(i), 10, 1).durationDisplayedOnHG = 100.0 - i;
        storage().dropLeastViewedSampleBuffers();
        EXPECT_EQ(static_cast<int>(monitor->masterNIClookup.size()), count < 3 ? count : count - 2);
    }
}

TEST_F(MemoryReliefTest, TheInterfaceBeingGrownSurvivesReliefThatWouldDropIt)
{
    makeTenViewedInterfaces();
    InterfaceEntry& leastViewed = entry("k9");
    // k9, the least viewed, holds 95 of its 100 slots, so growing it allocates. That allocation
    // fails and starts relief, which would normally drop k9.
    fillHistory(leastViewed, 95, [](std::int64_t i) { return static_cast<double>(i); });
    monitor->parameters.maxHistoryGraphSamples = 1000;
    monitor->parameters.hgSampleBufferIncrementSize = 100;
    failTheNextAllocation();
    storage().reallocateBuffersIfNeeded("k9");
    ASSERT_EQ(monitor->masterNIClookup.count("k9"), 1u);
    // k9 is spared, grows by the 100-slot increment to 200 and keeps its records. Relief still
    // removes others, such as k8.
    EXPECT_EQ(leastViewed.hgSampleSlotsAllocated, 200);
    EXPECT_DOUBLE_EQ(leastViewed.hgDownSampleBuffer[94].value, 94.0);
    EXPECT_EQ(monitor->masterNIClookup.count("k8"), 0u);  // the others still went
}

}  // namespace
}  // namespace vantorel
