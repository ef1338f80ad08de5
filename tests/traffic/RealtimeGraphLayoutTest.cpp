/*
 * Checks layoutRealtimeGraph and realtimeStripTagAt on a 600 x 400 scene. addStrip gives each
 * strip its own interface entry and sample window, then appends a strip that points at both. lay()
 * lays the scene out into the fixture's layout and returns it. Tests change the scene or a strip
 * after adding strips and before calling lay(), because that call is when the layout reads them.
 */
#include "traffic/RealtimeGraphLayout.h"

#include <gtest/gtest.h>

#include "traffic/SpeedUnits.h"

namespace vantorel {
namespace {

// Interfaces with real-time windows of `samples` samples: 1 MB/s down and 250 kB/s up, a third
// of that in every tenth sample; the view is 600 x 400.
class RealtimeGraphLayoutTest : public ::testing::Test {
protected:
    void addStrip(const std::string& key, std::int64_t tag, std::size_t samples = 100)
    {
        // Entries and windows live in std::map, whose elements keep their addresses when other
        // keys are inserted. That keeps the pointers stored in the strip valid as more strips are
        // added.
        InterfaceEntry& entry = entries[key];
        entry.localName = key;
        entry.menuTag = tag;
        entry.realtimeMetricMagnitudeUnitIndex = 1;  // Mbps
        entry.maxUnitBitsPerSecondVisibleOnRealtimeGraph = 8;
        // These match the window's full-rate samples: 1e6 B/s is 8,000,000 bits, which is 8 in
        // unit 1. 2.5e5 B/s is 2,000,000 bits, which stays in unit 0 as 2000.
        entry.currentDownUnitBitsPerSecond = 8;
        entry.currentDownUnitIndex = 1;
        entry.currentUpUnitBitsPerSecond = 2000;
        entry.currentUpUnitIndex = 0;
        entry.currentLargerUnitBitsPerSecond = 8;
        entry.currentLargerUnitIndex = 1;
        RealtimeWindow& window = windows[key];
        for (std::size_t i = 0; i < samples; ++i) {
            // Samples 0, 10, 20 and so on carry a third of the rate, so index 10 of a curve sits
            // lower than its neighbours.
            const double factor = i % 10 == 0 ? 1.0 / 3 : 1.0;
            window.push_back({1e6 * factor, 2.5e5 * factor, 1.0, Date(static_cast<double>(i))});
        }
        scene.strips.push_back({key, &entry, &window, false});
    }
    const RealtimeGraphLayout& lay()
    {
        layoutRealtimeGraph(scene, layout);
        return layout;
    }

    std::map<std::string, InterfaceEntry> entries;
    std::map<std::string, RealtimeWindow> windows;
    RealtimeGraphScene scene{600, 400, true, false, 0, {}};
    RealtimeGraphLayout layout;
};

TEST_F(RealtimeGraphLayoutTest, PlaceholderOfTwoEmptyStripsUntilEnoughSamples)
{
    addStrip("eth0", 1);
    scene.enoughSamples = false;
    const RealtimeGraphLayout& l = lay();
    EXPECT_TRUE(l.placeholder);
    ASSERT_EQ(l.strips.size(), 2u);
    // The placeholder splits the 400-point view into two strips of 200.
    EXPECT_DOUBLE_EQ(l.strips[1].frame.y, 200);
    EXPECT_TRUE(l.strips[0].down.empty());
    EXPECT_FALSE(realtimeStripTagAt(l, 100, 100));
}

TEST_F(RealtimeGraphLayoutTest, CurvesScaleAndCaptionsOfAStrip)
{
    addStrip("eth0", 7);
    const RealtimeGraphLayout& l = lay();
    ASSERT_FALSE(l.placeholder);
    ASSERT_EQ(l.strips.size(), 1u);
    const RealtimeStripDrawing& strip = l.strips[0];
    EXPECT_EQ(strip.frame, (TrafficGraphRect{0, 0, 600, 400}));
    // The plot is inset 4 points at the left and 20 at the top, leaving 44 at the right and 4 at
    // the bottom.
    EXPECT_EQ(strip.plot, (TrafficGraphRect{4, 20, 552, 376}));
    // A visible maximum of 8 takes the table value 10, plus a tenth of headroom.
    EXPECT_DOUBLE_EQ(strip.scaleTop, 10 * 1.1);
    EXPECT_EQ(strip.caption, "eth0    8.0 Mbps In  2000.0 Kbps Out");
    EXPECT_EQ(strip.largeSpeed, "8.0Mbps ");
    ASSERT_EQ(strip.down.size(), 100u);
    // The newest sample at the right edge, one point per sample.
    EXPECT_DOUBLE_EQ(strip.down.back().x, strip.plot.right());
    EXPECT_DOUBLE_EQ(strip.down.front().x, strip.plot.right() - 99);
    // Height is value over top times plot height: 8 of 11 on 376 points.
    EXPECT_NEAR(strip.down[5].height, 8.0 / 11.0 * 376, 1e-9);
    EXPECT_NEAR(strip.up[5].height, 2.0 / 11.0 * 376, 1e-9);
    EXPECT_NEAR(strip.down[10].height, 8.0 / 3 / 11.0 * 376, 1e-9);
    // A top just above 11 takes steps of 5.
    ASSERT_EQ(strip.scaleLines.size(), 3u);
    EXPECT_EQ(strip.scaleLines[2].label, "10");
}

TEST_F(RealtimeGraphLayoutTest, AWindowWiderThanThePlotKeepsItsNewestSamples)
{
    addStrip("eth0", 1, 800);
    const RealtimeStripDrawing& strip = lay().strips[0];
    EXPECT_EQ(strip.down.size(), 553u);  // 552 points wide, both edges included
    // The oldest kept point lands on the plot's left edge, so the 247 oldest of the 800 samples
    // are dropped.
    EXPECT_DOUBLE_EQ(strip.down.front().x, strip.plot.x);
}

TEST_F(RealtimeGraphLayoutTest, InvertedDeviceSwapsItsCurves)
{
    addStrip("router", 3);
    scene.strips[0].invertInOut = true;
    const RealtimeStripDrawing& strip = lay().strips[0];
    EXPECT_EQ(strip.downColorName, "Data Out");
    // The down curve now draws the 2 Mbps upload rate.
    EXPECT_NEAR(strip.down[5].height, 2.0 / 11.0 * 376, 1e-9);
}

TEST_F(RealtimeGraphLayoutTest, FourStripsOverflowScrollAndAreClickedByTheirFrames)
{
    addStrip("eth0", 1);
    addStrip("eth1", 2);
    addStrip("wlan0", 3);
    addStrip("wlan1", 4);
    scene.scrollPercentage = 0.5;
    const RealtimeGraphLayout& l = lay();
    // Four strips of 200 need 800 points, which is 400 more than the view.
    EXPECT_DOUBLE_EQ(l.stripHeight, 200);
    EXPECT_DOUBLE_EQ(l.overflow, 400);
    EXPECT_TRUE(l.scrollSliderVisible);
    // Scrolled by half the overflow: strips 2 and 3 fill the view.
    EXPECT_DOUBLE_EQ(l.strips[1].frame.y, 0);
    // Strip 2 spans y 0 to 200 and strip 3 spans y 200 to 400, while y 900 lies below every frame.
    EXPECT_EQ(realtimeStripTagAt(l, 300, 50), 2);
    EXPECT_EQ(realtimeStripTagAt(l, 300, 350), 3);
    EXPECT_FALSE(realtimeStripTagAt(l, 300, 900));
}

}  // namespace
}  // namespace vantorel
