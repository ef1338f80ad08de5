/*
 * Tests HistoryGraphModel's draw-buffer generation, which reduces an interface's raw sample
 * buffers to lists of raw indexes to draw, about one per view column, while keeping peaks.
 * DrawBufferTest builds the model from a test platform and counts calls to its beep callback.
 * generate() sets recalculateHistoryGraphDrawBuffer before every run because the generator clears
 * the flag when it finishes. MonitorDrawBufferTest checks that the monitor feeds the interface it
 * displays into the same generator.
 */
#include "traffic/HistoryGraphModel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <vector>

#include "support/Fakes.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/TrafficFixture.h"

namespace vantorel {
namespace {

// The model on its own: a platform, the parameters and a beep are all it needs.
class DrawBufferTest : public ::testing::Test {
protected:
    DrawBufferTest() { graph.historyGraphViewWidth = 900.0; }  // 850 columns

    double now() const { return env.runLoop.now().timeIntervalSinceReferenceDate(); }
    static InterfaceEntry emptyHistory(std::int64_t slots) { return test::makeHistoryEntry("eth0", slots, 0, 0.0); }
    template <typename ValueOf>
    void fillHistory(InterfaceEntry& e, std::int64_t count, ValueOf valueOf, double endsAgo = 0.0)
    {
        test::fillHistory(e, count, valueOf, now() - endsAgo);
    }
    void generate(const InterfaceEntry& e)
    {
        graph.recalculateHistoryGraphDrawBuffer = true;
        graph.generateHistoryGraphDrawingDataConcurrentlyForNicDict(e);
    }
    std::vector<std::int64_t> drawn() const
    {
        // hgDrawAddIndex is the last filled draw slot, so the live part has hgDrawAddIndex + 1
        // entries and -1 yields an empty vector.
        return {graph.hgDownDrawBuffer.begin(), graph.hgDownDrawBuffer.begin() + (graph.hgDrawAddIndex + 1)};
    }

    test::TestPlatform env;
    Platform platform_ = env.platform();
    TrafficParameters parameters;
    int beeps = 0;
    HistoryGraphModel graph{platform_, parameters, [this] { ++beeps; }};
};

TEST_F(DrawBufferTest, EmptyHistoryNoViewAndOneRecord)
{
    InterfaceEntry e = emptyHistory(100);
    generate(e);
    EXPECT_EQ(graph.hgDrawAddIndex, -1);
    // With no records the buffers are still sized: maximum slots are the drawn count plus 120
    // spare, here 0 + 120.
    EXPECT_EQ(graph.hgDrawBufferMaxSlots, 120);
    EXPECT_EQ(graph.hgDownDrawBuffer.size(), 120u);
    EXPECT_FALSE(graph.recalculateHistoryGraphDrawBuffer);

    fillHistory(e, 1, [](std::int64_t) { return 5.0; });
    generate(e);
    EXPECT_EQ(drawn(), (std::vector<std::int64_t>{0}));
    // One drawn index gives 1 + 120 slots.
    EXPECT_EQ(graph.hgDrawBufferMaxSlots, 121);
    EXPECT_EQ(beeps, 0);

    graph.historyGraphViewWidth.reset();  // headless: nothing to draw into
    generate(e);
    EXPECT_EQ(graph.hgDrawAddIndex, -1);

    // This entry has an add index but no buffers, so the generator must not read them and leaves
    // the draw buffers empty.
    InterfaceEntry unbuffered;
    unbuffered.hgSampleAddIndex = 40;
    graph.historyGraphViewWidth = 900.0;
    generate(unbuffered);
    EXPECT_EQ(graph.hgDrawAddIndex, -1);
}

// All records lie a day in the past. A window over the newest tenth of the time finds none and
// must give -1 without a beep; the oldest tenth finds all 50.
TEST_F(DrawBufferTest, WindowOutsideTheDataGivesEmptyDrawBuffers)
{
    InterfaceEntry e = emptyHistory(100);
    fillHistory(
        e, 50, [](std::int64_t i) { return static_cast<double>(i); }, 86400.0);  // ended a day ago
    graph.hgGraphWidthPercentage = 0.1;
    graph.hgScrollPercentage = 1.0;  // the newest tenth of the time: after every record
    generate(e);
    EXPECT_EQ(graph.hgDrawAddIndex, -1);
    EXPECT_EQ(beeps, 0);

    graph.hgScrollPercentage = 0.0;  // the oldest tenth holds every record
    generate(e);
    EXPECT_EQ(graph.hgDrawAddIndex, 49);
}

// 500 records fit within the 850 columns, so the indexes may include each record. They must ascend
// and end with the newest, 499, and the maximum slots are again the count plus 120.
TEST_F(DrawBufferTest, ShortSpanMapsRecordsInOrderWithinTheRange)
{
    InterfaceEntry e = emptyHistory(1000);
    fillHistory(e, 500, [](std::int64_t i) { return static_cast<double>(i % 17); });
    generate(e);
    const auto indexes = drawn();
    ASSERT_FALSE(indexes.empty());
    EXPECT_LE(static_cast<std::int64_t>(indexes.size()), 500);
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
    EXPECT_EQ(indexes.back(), 499);
    EXPECT_EQ(graph.selectedHistoryGraphRawSampleCount, 500);
    EXPECT_EQ(graph.hgDrawBufferMaxSlots, static_cast<std::int64_t>(indexes.size()) + 120);
    EXPECT_EQ(graph.hgUpDrawBuffer.size(), graph.hgDownDrawBuffer.size());
}

// 50000 records across 850 columns force reduction. Each 1e9 spike must survive whatever number of
// processors the generator splits the work across, with no index pair error logged.
TEST_F(DrawBufferTest, LongSpanKeepsItsPeaksWhateverTheProcessorCount)
{
    InterfaceEntry e = emptyHistory(50000);
    const std::set<std::int64_t> spikes = {1000, 17000, 33333, 49000};
    fillHistory(e, 50000, [&](std::int64_t i) { return spikes.count(i) ? 1e9 : 10.0 + static_cast<double>(i % 5); });
    std::vector<std::int64_t> single;
    for (unsigned processors : {1u, 4u, 16u}) {
        SCOPED_TRACE(processors);
        env.systemInfo.processors = processors;
        generate(e);
        const auto indexes = drawn();
        // The count stays close to the 850 columns.
        EXPECT_GE(indexes.size(), 840u);
        EXPECT_LE(indexes.size(), 852u);
        EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
        for (std::int64_t spike : spikes)
            EXPECT_NE(std::find(indexes.begin(), indexes.end(), spike), indexes.end()) << spike;
        const std::vector<std::int64_t> up(graph.hgUpDrawBuffer.begin(),
                                           graph.hgUpDrawBuffer.begin() + (graph.hgDrawAddIndex + 1));
        EXPECT_EQ(up, indexes);  // upload values are half the download ones: same peaks
        EXPECT_FALSE(env.log.contains("Index pair error"));
        EXPECT_EQ(beeps, 0);
    }
}

// generatingDrawData set means a run is in progress. A second request draws nothing and leaves the
// recalculate flag set so the work is done later.
TEST_F(DrawBufferTest, RunningGenerationMakesASecondRequestReturn)
{
    InterfaceEntry e = emptyHistory(100);
    fillHistory(e, 50, [](std::int64_t i) { return static_cast<double>(i); });
    graph.generatingDrawData = true;
    generate(e);
    EXPECT_TRUE(graph.recalculateHistoryGraphDrawBuffer);
    EXPECT_EQ(graph.hgDrawAddIndex, -1);

    // Once the flag is cleared, the next request runs, and the run itself clears
    // generatingDrawData when it ends.
    graph.generatingDrawData = false;
    generate(e);
    EXPECT_EQ(graph.hgDrawAddIndex, 49);
    EXPECT_FALSE(graph.generatingDrawData);
}

// The monitor rebuilds the draw buffers of the interface it displays.
class MonitorDrawBufferTest : public test::TrafficFixture {};

TEST_F(MonitorDrawBufferTest, UpdateDrawsTheDisplayedInterface)
{
    HistoryGraphModel& graph = monitor->historyGraph();
    graph.historyGraphViewWidth = 900.0;
    InterfaceEntry& e =
        monitor->masterNIClookup.insert_or_assign("eth0", test::makeHistoryEntry("eth0", 100, 0, 0.0)).first->second;
    fillHistory(e, 50, [](std::int64_t i) { return static_cast<double>(i); });
    // Until selectedPeaksNetworkBSDName names an interface,
    // updateDrawingArraysForCurrentHistoryGraph draws nothing. Afterwards all 50 records fit.
    monitor->updateDrawingArraysForCurrentHistoryGraph();  // nothing displayed yet
    EXPECT_EQ(graph.hgDrawAddIndex, -1);

    monitor->selectedPeaksNetworkBSDName = "eth0";
    monitor->updateDrawingArraysForCurrentHistoryGraph();
    EXPECT_EQ(graph.hgDrawAddIndex, 49);
    EXPECT_FALSE(graph.generatingDrawData);
}

}  // namespace
}  // namespace vantorel
