/*
 * Tests layoutHistoryGraph, which combines a HistoryGraphScene (entry, bounds, time, zoom and
 * display flags) with a HistoryGraphModel's draw buffers into a HistoryGraphLayout of bars, scale
 * lines, shaded spans, date stamps, a selection label and legend text. The fixture fills 600
 * records and configures the scene. It then runs the model's generator once, so draw buffers exist
 * before any layout. A test that changes the window must set recalculateHistoryGraphDrawBuffer and
 * regenerate. lay() recomputes into the same member each time, so a reference taken earlier shows
 * the newest layout. The free functions for picking a sample and reading event spans are checked
 * alongside.
 */
#include "traffic/HistoryGraphLayout.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "traffic/GraphTimeLabels.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/SpeedUnits.h"
#include "traffic/TrafficFixture.h"

namespace vantorel {
namespace {

// 600 records two seconds apart ending now, in blocks of 50: 100 kB/s, then 20 kB/s (upload half
// of download); drawn at 800 x 300, so the draw buffers hold one slot per record.
class HistoryGraphLayoutTest : public ::testing::Test {
protected:
    // At two seconds per record, this spans 1200 seconds of history.
    static constexpr std::int64_t kRecords = 600;

    HistoryGraphLayoutTest()
    {
        // fillHistory places the records so that the newest one ends at now(), with values from
        // value(i).
        test::fillHistory(entry, kRecords, [](std::int64_t i) { return value(i); }, now());
        // The expected scale top of 300000 bytes/s, which the bar-height checks below divide by,
        // equals this value times the zoom of 1.5 set below.
        entry.hgScaleSpeed = 200000;
        scene.bounds = {0, 0, 800, 300};
        scene.entry = &entry;
        scene.interfaceKey = "eth0";
        scene.enoughSamples = true;
        scene.now = now();
        scene.zoom = 1.5;  // scale top 300 kB/s = 2.4 Mbps
        // Without a view width the model builds no draw buffers (see the headless case in
        // DrawBufferTest).
        graph.historyGraphViewWidth = 800;
        graph.recalculateHistoryGraphDrawBuffer = true;
        graph.generateHistoryGraphDrawingDataConcurrentlyForNicDict(entry);
    }

    // Integer division alternates the blocks: i from 0 to 49 gives 100000, 50 to 99 gives 20000,
    // 100 to 149 gives 100000 again, and so on.
    static double value(std::int64_t i) { return (i / 50) % 2 == 0 ? 100000.0 : 20000.0; }
    double now() const { return env.runLoop.now().timeIntervalSinceReferenceDate(); }
    // Reads the raw download buffer, so it gives record times independent of any layout.
    double recordStart(std::int64_t i) const { return entry.hgDownSampleBuffer[i].start; }
    const HistoryGraphLayout& lay()
    {
        layoutHistoryGraph(scene, graph, layout);
        return layout;
    }

    test::TestPlatform env;
    Platform platform_ = env.platform();
    TrafficParameters parameters;
    HistoryGraphModel graph{platform_, parameters, [] {}};
    InterfaceEntry entry = test::makeHistoryEntry("Ethernet", 1000, 0, 0.0);
    HistoryGraphScene scene;
    HistoryGraphLayout layout;
};

// Each bar's x is its start time mapped linearly from the window onto the plot width. Download
// height is value / 300000 × plot height, for example 20000 / 300000 × 248 ≈ 16.53 for bar 75.
// Upload uses 600000 because its values are half the download ones.
TEST_F(HistoryGraphLayoutTest, BarsStandAtTheirRecordsTimeWithHeightsOnTheScale)
{
    const HistoryGraphLayout& l = lay();
    ASSERT_FALSE(l.placeholder);
    EXPECT_EQ(l.plot, (TrafficGraphRect{6, 22, 750, 248}));
    ASSERT_EQ(l.bars.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(l.scale.unitIndex, 1);  // Mbps
    EXPECT_NEAR(l.scale.top, 2.4, 1e-12);
    EXPECT_EQ(l.unitName, "Mbps");
    const double length = l.windowEnd - l.windowStart;
    EXPECT_DOUBLE_EQ(l.windowStart, recordStart(0));
    for (std::int64_t i : {std::int64_t{0}, std::int64_t{75}, kRecords - 1}) {
        const HistoryBar& bar = l.bars[static_cast<std::size_t>(i)];
        EXPECT_EQ(bar.rawIndex, i);
        EXPECT_NEAR(bar.x, l.plot.x + (recordStart(i) - l.windowStart) / length * l.plot.width, 1e-9);
        EXPECT_NEAR(bar.downHeight, value(i) / 300000.0 * l.plot.height, 1e-9) << i;
        EXPECT_NEAR(bar.upHeight, value(i) / 600000.0 * l.plot.height, 1e-9) << i;
    }
    // One bar per record across the plot gives 750 / 600 = 1.25 points between bars.
    EXPECT_DOUBLE_EQ(l.barSpacing, 750.0 / kRecords);
    // Linear scale to 2.4: a line per unit, all labelled.
    ASSERT_EQ(l.scaleLines.size(), 3u);
    EXPECT_EQ(l.scaleLines[2].label, "2");
    // Scale labels sit 4 points to the right of the plot.
    EXPECT_DOUBLE_EQ(l.scaleLabelX, l.plot.right() + 4);
}

// With the in/out inversion, the colour names swap and each bar's front part shows the upload
// values. Heights are checked through historyHeightFor, so the log mapping is not recomputed here.
TEST_F(HistoryGraphLayoutTest, LogarithmicScaleAndInvertedDeviceSwapTheirPartsOfTheBars)
{
    scene.logScale = true;
    scene.invertInOut = true;
    const HistoryGraphLayout& l = lay();
    EXPECT_EQ(l.downColorName, "Data Out");
    EXPECT_EQ(l.upColorName, "Data In");
    // Record 10 falls in the first 100000 B/s block: 0.8 Mbps down and 0.4 Mbps up.
    const HistoryBar& bar = l.bars[10];
    // Upload (0.4 Mbps) in front, download (0.8 Mbps) behind: both below the 1-unit line.
    EXPECT_NEAR(bar.downHeight, historyHeightFor(l.scale, 0.4, l.plot.height), 1e-9);
    EXPECT_NEAR(bar.upHeight, historyHeightFor(l.scale, 0.8, l.plot.height), 1e-9);
    EXPECT_TRUE(l.scale.logScale);
}

TEST_F(HistoryGraphLayoutTest, PlaceholderUntilEnoughSamplesOrWithoutAnInterface)
{
    struct Case {
        bool enough;
        bool withEntry;
        bool placeholder;
    };
    // Only the last case has enough samples and an entry. The placeholder text is non-empty
    // exactly when the placeholder is shown, and a placeholder has no bars.
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
        scene.enoughSamples = c.enough;
        scene.entry = c.withEntry ? &entry : nullptr;
        const HistoryGraphLayout& l = lay();
        EXPECT_EQ(l.placeholder, c.placeholder);
        EXPECT_EQ(l.placeholderText.empty(), !c.placeholder);
        if (c.placeholder) {
            EXPECT_TRUE(l.bars.empty());
        }
    }
}

// The outage runs from record 100 to record 160 and must span exactly those bars. A sleep starting
// before the window is clipped to plot.x, and a sleep after now is dropped.
TEST_F(HistoryGraphLayoutTest, OutageAndSleepSpansAreShadedWhereTheirTimesAre)
{
    scene.outages = {{recordStart(100), recordStart(160)}};
    // Half before the window, and one wholly after it.
    scene.sleeps = {{recordStart(0) - 1000, recordStart(30)}, {now() + 10, now() + 20}};
    const HistoryGraphLayout& l = lay();
    ASSERT_EQ(l.outageSpans.size(), 1u);
    EXPECT_NEAR(l.outageSpans[0].x, l.bars[100].x, 1e-9);
    EXPECT_NEAR(l.outageSpans[0].x + l.outageSpans[0].width, l.bars[160].x, 1e-9);
    ASSERT_EQ(l.sleepSpans.size(), 1u);
    EXPECT_DOUBLE_EQ(l.sleepSpans[0].x, l.plot.x);
    EXPECT_NEAR(l.sleepSpans[0].width, l.bars[30].x - l.plot.x, 1e-9);
}

// A quarter-width window at scroll 0 covers roughly the oldest quarter of the 600 records, so
// fewer than 160 bars appear. They start at raw index 0 and stay within the plot.
TEST_F(HistoryGraphLayoutTest, NarrowWindowDrawsOnlyItsRecords)
{
    graph.hgGraphWidthPercentage = 0.25;
    graph.hgScrollPercentage = 0.0;  // the oldest quarter
    graph.recalculateHistoryGraphDrawBuffer = true;
    graph.generateHistoryGraphDrawingDataConcurrentlyForNicDict(entry);
    const HistoryGraphLayout& l = lay();
    ASSERT_FALSE(l.bars.empty());
    EXPECT_LT(l.bars.size(), 160u);
    EXPECT_EQ(l.bars.front().rawIndex, 0);
    for (const HistoryBar& bar : l.bars) {
        EXPECT_GE(bar.x, l.plot.x - 1e-9);
        EXPECT_LT(bar.x, l.plot.right());
    }
    // Raw drawing shows the same records, one bar each.
    scene.fromRawRecords = true;
    const std::size_t drawn = l.bars.size();
    EXPECT_EQ(lay().bars.size(), drawn);
}

TEST_F(HistoryGraphLayoutTest, DateStampsEveryHundredTwentyPointsWithTheirTimes)
{
    scene.use12HourTimeFormat = false;
    const HistoryGraphLayout& l = lay();
    // With a 750-point plot starting at 6, its right edge is 756, so a stamp at 726 would have
    // only 30 points for its text.
    ASSERT_EQ(l.dates.size(), 6u);  // 6, 126, ... 606; 726 leaves no room for the text
    for (std::size_t k = 0; k < l.dates.size(); ++k) {
        const double x = l.plot.x + 120.0 * static_cast<double>(k);
        EXPECT_DOUBLE_EQ(l.dates[k].x, x);
        // A stamp's time is the window time under its x, found with the same linear map as the
        // bars.
        const Date at(l.windowStart + (x - l.plot.x) / l.plot.width * (l.windowEnd - l.windowStart));
        EXPECT_EQ(l.dates[k].line1, graphClockLine(at, false));
        EXPECT_EQ(l.dates[k].line2, graphDayLine(at));
    }
}

TEST_F(HistoryGraphLayoutTest, ClickPicksTheNearestBarWithinOneSpacingAndTheLabelFollows)
{
    const HistoryGraphLayout& l = lay();
    const HistoryBar& target = l.bars[321];
    // A click 0.1 past the bar's right edge still picks it, because picking takes the nearest bar
    // within one spacing (1.25 points). Clicks 20 points outside the plot pick nothing.
    const auto picked = pickHistorySample(l, target.x + target.width / 2 + 0.1);
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, 321);
    EXPECT_FALSE(pickHistorySample(l, l.plot.right() + 20));
    EXPECT_FALSE(pickHistorySample(l, l.plot.x - 20));

    // The label lines are the 12-hour clock line and the day line, then upload (↑, half the value)
    // and download (↓).
    graph.selectedRawArrayIndex = *picked;
    const HistoryGraphLayout& selected = lay();
    ASSERT_TRUE(selected.selected);
    EXPECT_DOUBLE_EQ(selected.selected->x, target.x);
    const Date start(recordStart(321));
    const std::vector<std::string> lines{graphClockLine(start, true), graphDayLine(start),
                                         "↑" + speedString(value(321) / 2), "↓" + speedString(value(321))};
    EXPECT_EQ(selected.selected->lines, lines);
    // The label stays inside the plot, also for the newest sample at the right edge.
    graph.selectedRawArrayIndex = kRecords - 1;
    const HistoryGraphLayout& atEdge = lay();
    ASSERT_TRUE(atEdge.selected);
    EXPECT_LT(atEdge.selected->labelX, atEdge.selected->x);
    EXPECT_GE(atEdge.selected->labelX, atEdge.plot.x);
}

TEST_F(HistoryGraphLayoutTest, LegendNamesTheInterfaceAndShowsCountsOnRequest)
{
    const HistoryGraphLayout& l = lay();
    // The headline joins the entry's localName with the scene's interface key.
    EXPECT_EQ(l.legendHeadline, "Ethernet History  (eth0):");
    ASSERT_EQ(l.legendKeys.size(), 4u);
    EXPECT_EQ(l.legendKeys[2].colorName, "System Sleep Time - All Graphs");
    EXPECT_EQ(l.legendKeys[3].colorName, "Status Connection Offline");
    EXPECT_TRUE(l.legendStats.empty());
    scene.extraLegendStats = true;
    // Counts use thousands separators, and "x2" stands for the paired download and upload buffers:
    // 600 drawn, 600 raw and 1,000 slots from makeHistoryEntry.
    const std::vector<std::string> stats{"Draw Samples: 600", "Raw Samples: 600 x2", "Sample Slots Allocated: 1,000 x2"};
    EXPECT_EQ(lay().legendStats, stats);
}

// Spans come from plist event dictionaries. An event without an end date, or with a start that is
// not a Date, is skipped. Sleep spans read sleepDate and wakeDate instead.
TEST(HistoryGraphSpans, OnlyEventsWithBothDatesAreShaded)
{
    pl::Dict complete{{"outageStartDate", pl::Value(Date(100.0))}, {"outageEndDate", pl::Value(Date(160.0))}};
    pl::Dict open{{"outageStartDate", pl::Value(Date(200.0))}};
    pl::Dict wrongType{{"outageStartDate", pl::Value("yesterday")}, {"outageEndDate", pl::Value(Date(9.0))}};
    const auto outages = outageTimeSpans(pl::Array{complete, open, wrongType});
    ASSERT_EQ(outages.size(), 1u);
    EXPECT_EQ(outages[0].start, 100.0);
    EXPECT_EQ(outages[0].end, 160.0);
    pl::Dict sleep{{"sleepDate", pl::Value(Date(5.0))}, {"wakeDate", pl::Value(Date(50.0))}};
    const auto sleeps = sleepTimeSpans(pl::Array{sleep});
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].end, 50.0);
}

}  // namespace
}  // namespace vantorel
