/*
 * Checks the plain helpers behind the graphs: the real-time scale top, steps and lines, the split
 * of the view into strips, and the scroll position set by wheel, slider and the automatic
 * scroller. It also covers the history graph's width and zoom controls, its scale and placement,
 * and the clipping of shaded spans. Each test calls the functions directly with plain values. Only
 * the scroll tests keep state, in a RealtimeGraphState passed to every call.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

#include "traffic/HistoryGraphControls.h"
#include "traffic/RealtimeGraphModel.h"

namespace vantorel {
namespace {

TEST(RealtimeScale, TopIsTheNextTableValueWithATenthOfHeadroomAndItsStepFollowsTheTop)
{
    struct Case {
        double maximum, top, linearStep;
    };
    // The top is a table value times 1.1: 5 goes to 10 and 10 goes to 25, while 1000 and 6000 keep
    // their own value. The linear step is then chosen from that top.
    const Case cases[] = {
        {0, 5 * 1.1, 1},  {3, 5 * 1.1, 1},     {5, 10 * 1.1, 5},      {10, 25 * 1.1, 5},
        // 30 kilobits: 50 x 1.1 is just above 55 in double precision, so the step is 10.
        {30, 50 * 1.1, 10}, {60, 75 * 1.1, 10}, {80, 100 * 1.1, 50},   {400, 500 * 1.1, 100},  // 550 is not below 550
        {999, 1000 * 1.1, 500}, {1000, 1000 * 1.1, 500}, {6000, 6000 * 1.1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        const double top = realtimeScaleTop(c.maximum);
        EXPECT_DOUBLE_EQ(top, c.top);
        EXPECT_EQ(realtimeScaleStep(top, 0, false), c.linearStep);
    }
    EXPECT_GT(realtimeScaleTop(30), 55.0);
}

TEST(RealtimeScale, LogarithmicStepsGrowWithTheValue)
{
    // On a logarithmic scale the step follows the value given second: 1 at 99, 10 at 100 and 100
    // at 1000, with the same top each time.
    EXPECT_EQ(realtimeScaleStep(5000, 99, true), 1);
    EXPECT_EQ(realtimeScaleStep(5000, 100, true), 10);
    EXPECT_EQ(realtimeScaleStep(5000, 1000, true), 100);
}

TEST(RealtimeScale, LinesStopBelowTheTopAndLabelsKeepTenPointsApart)
{
    // A top just above 55 gives steps of 10 and lines from 0 to 50, with none at 60, which would
    // be above the top.
    const auto lines = realtimeScaleLines(55.000000000000007, false, 100);
    std::vector<double> values;
    for (const auto& line : lines) values.push_back(line.value);
    EXPECT_EQ(values, (std::vector<double>{0, 10, 20, 30, 40, 50}));
    const auto dense = realtimeScaleLines(5.5, false, 30);  // lines 5.45 points apart
    int labels = 0;
    for (const auto& line : dense) labels += line.label ? 1 : 0;
    EXPECT_EQ(dense.size(), 6u);
    EXPECT_EQ(labels, 3);  // every other one
}

TEST(RealtimeStrips, AtMostTwoStripsFillTheViewAndMoreOverflowIt)
{
    const double H = 300;
    // Five strips of H / 2 = 150 need 750 points, which overflow the 300-point view by 450, or 1.5
    // H.
    const RealtimeStripLayout one = layoutRealtimeStrips(1, 500, H, 0);
    EXPECT_DOUBLE_EQ(one.stripHeight, H);
    EXPECT_FALSE(one.scrollSliderVisible);
    const RealtimeStripLayout two = layoutRealtimeStrips(2, 500, H, 0);
    EXPECT_DOUBLE_EQ(two.stripHeight, H / 2);
    EXPECT_DOUBLE_EQ(two.overflow, 0);
    EXPECT_FALSE(two.scrollSliderVisible);
    EXPECT_DOUBLE_EQ(two.strips[1].bottom(), H);
    const RealtimeStripLayout five = layoutRealtimeStrips(5, 500, H, 0);
    EXPECT_DOUBLE_EQ(five.stripHeight, H / 2);
    EXPECT_DOUBLE_EQ(five.overflow, 1.5 * H);
    EXPECT_TRUE(five.scrollSliderVisible);
    EXPECT_DOUBLE_EQ(five.strips[0].y, 0);
    // Scrolled to the bottom, the last strip ends at the view's bottom edge.
    const RealtimeStripLayout bottom = layoutRealtimeStrips(5, 500, H, 1.0);
    EXPECT_DOUBLE_EQ(bottom.strips[4].bottom(), H);
    EXPECT_TRUE(bottom.strips[4].contains(10, H - 1));
}

TEST(RealtimeScrolling, WheelAndSliderClampTheScrollPosition)
{
    RealtimeGraphState state;
    // A negative amount scrolls toward the bottom. The further -1000 would pass 1 and is clamped
    // there, and the slider value 150 likewise ends at 0.
    scrollRealtimeGraphsBy(state, -250);
    EXPECT_DOUBLE_EQ(state.realtimeGraphScrollPercentage, 0.5);
    EXPECT_DOUBLE_EQ(state.sliderValue(), 50);
    EXPECT_TRUE(state.realTimeGraphScrolled);
    scrollRealtimeGraphsBy(state, -1000);
    EXPECT_DOUBLE_EQ(state.realtimeGraphScrollPercentage, 1);
    respondToRealtimeGraphScrollSlider(state, 150);
    EXPECT_DOUBLE_EQ(state.realtimeGraphScrollPercentage, 0);
}

// Runs the automatic scrolling for `strips` strips as start-up begins it (going down, no target
// yet) and answers the scroll positions of its pauses, up to the second pause at the top.
std::vector<double> pausesOfOneCycle(std::size_t strips)
{
    RealtimeGraphState state;
    state.realTimeScrollMode = 2;
    state.nextRealtimeGraphPercentScrollTarget = 0;
    std::vector<double> pauses;
    int pausesAtTop = 0;
    // The 2000-step cap ends the loop if the second pause at the top never comes. A pause is a
    // step whose delay is kAutoScrollPause.
    for (int step = 0; step < 2000 && pausesAtTop < 2; ++step) {
        const AutoScrollStep next = autoScrollRealtimeGraphsStep(state, strips);
        if (next.delay != kAutoScrollPause) continue;
        pauses.push_back(state.realtimeGraphScrollPercentage);
        if (state.realtimeGraphScrollPercentage == 0) ++pausesAtTop;
    }
    return pauses;
}

TEST(RealtimeScrolling, AutomaticScrollingPausesAtEachStageOnTheWayDown)
{
    // Down in n - 2 stages with a pause after each, back up without one, a pause at the top.
    const std::vector<double> four = pausesOfOneCycle(4);
    // There are pauses at 0 before leaving, at 0.5, at the bottom, and back at the top.
    ASSERT_EQ(four.size(), 4u);
    EXPECT_DOUBLE_EQ(four[0], 0.0);
    // Moves come in steps of 0.03, so the middle stop only lands near 0.5.
    EXPECT_NEAR(four[1], 0.5, 0.03);
    EXPECT_DOUBLE_EQ(four[2], 1.0);
    EXPECT_DOUBLE_EQ(four[3], 0.0);
    const std::vector<double> five = pausesOfOneCycle(5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_NEAR(five[1], 1.0 / 3, 0.03);
    EXPECT_NEAR(five[2], 2.0 / 3, 0.03);
    EXPECT_DOUBLE_EQ(five[3], 1.0);
    // Started from the menu the first run goes to the bottom without stopping.
    RealtimeGraphState menu;
    menu.realTimeScrollMode = 2;
    menu.nextRealtimeGraphPercentScrollTarget = 1.0;
    // From 0, 33 moves of 0.03 reach 0.99 and the 34th reaches 1.0. The step after that is the
    // pause.
    int moves = 0;
    while (autoScrollRealtimeGraphsStep(menu, 4).delay != kAutoScrollPause) ++moves;
    EXPECT_DOUBLE_EQ(menu.realtimeGraphScrollPercentage, 1.0);
    EXPECT_EQ(moves, 34);  // 0.03 at a time
}

TEST(RealtimeScrolling, FewerThanThreeStripsNeverMove)
{
    RealtimeGraphState state;
    for (std::size_t strips : {0u, 1u, 2u}) {
        const AutoScrollStep step = autoScrollRealtimeGraphsStep(state, strips);
        EXPECT_DOUBLE_EQ(step.delay, kAutoScrollMoveDelay);
        EXPECT_FALSE(step.redraw);
        EXPECT_DOUBLE_EQ(state.realtimeGraphScrollPercentage, 0);
    }
}

TEST(HistoryControls, WidthSliderSnapsNearItsStartAndResetsThePosition)
{
    // 0.03 counts as the start: the slider snaps to 0 and the width to the full 1, and the
    // position resets with its slider hidden.
    const HistoryWidth snapped = respondToXScaleSlider(0.03);
    EXPECT_DOUBLE_EQ(snapped.sliderValue, 0);
    EXPECT_DOUBLE_EQ(snapped.hgGraphWidthPercentage, 1);
    EXPECT_TRUE(snapped.positionReset);
    EXPECT_FALSE(snapped.positionSliderVisible);
    const HistoryWidth full = respondToXScaleSlider(1.0);
    // At the full slider the width is 1 - sin(1.5664)^2, a tiny fraction of the graph.
    EXPECT_DOUBLE_EQ(full.hgGraphWidthPercentage, 1 - std::pow(std::sin(1.5664), 2));
    EXPECT_TRUE(full.positionSliderVisible);
    EXPECT_FALSE(full.positionReset);
    // The wheel: width is 1 - slider, never below 1e-7.
    EXPECT_DOUBLE_EQ(scrollWheelXScaleHistoryGraph(0.5, 150).hgGraphWidthPercentage, 0.4);
    // A wheel movement of 5000 ends at the 1e-7 floor.
    EXPECT_DOUBLE_EQ(scrollWheelXScaleHistoryGraph(0.5, 5000).hgGraphWidthPercentage, 1e-7);
    EXPECT_DOUBLE_EQ(scrollWheelXScrollHistoryGraph(0.5, 100), 0.6);
    EXPECT_DOUBLE_EQ(scrollWheelXScrollHistoryGraph(0.99, 100), 1.0);
}

TEST(HistoryControls, VerticalZoomSnapsToTheMiddleWhichGivesOnePointFive)
{
    for (double s : {46.0, 50.0, 54.0}) {
        SCOPED_TRACE(s);
        const HistoryYZoom zoom = setYScaleSlider(s);
        EXPECT_DOUBLE_EQ(zoom.sliderValue, 50);
        EXPECT_DOUBLE_EQ(zoom.peaksGraphYScaleZoomFactor, 1.5);
    }
    // Away from the middle, 60 gives 3 x 0.6 in single precision, and 0 gives the 0.01 floor.
    EXPECT_DOUBLE_EQ(setYScaleSlider(60).peaksGraphYScaleZoomFactor, 3.0 * static_cast<double>(0.6f));
    EXPECT_DOUBLE_EQ(setYScaleSlider(0).peaksGraphYScaleZoomFactor, 0.01);
    // The wheel adds a fifth of its movement and truncates.
    EXPECT_DOUBLE_EQ(scrollWheelYScaleHistoryGraph(70, 12).sliderValue, 72);
}

TEST(HistoryScale, TopAndUnitComeFromTheScaleSpeedAndZoom)
{
    // 1,000,000 B/s x 1.5 = 12 Mbps.
    const HistoryScale scale = historyScale(1e6, 1.5, false);
    // 1.5e6 B/s is 12,000,000 bits: unit 1, top 12, step 1. 1.5e7 gives 120 with steps of 10, and
    // 1.5e8 (1200 Mb) moves up to unit 2.
    EXPECT_EQ(scale.unitIndex, 1);
    EXPECT_DOUBLE_EQ(scale.top, 12);
    EXPECT_EQ(historyScaleStep(scale, 0), 1);
    EXPECT_EQ(historyScaleStep(historyScale(1e7, 1.5, false), 0), 10);  // 120 Mbps
    EXPECT_EQ(historyScale(1e8, 1.5, false).unitIndex, 2);  // 1.2 Gbps
}

TEST(HistoryScale, LogarithmicPlacementAboveAndBelowOneUnit)
{
    HistoryScale scale;
    scale.top = 1000;
    scale.logScale = true;
    const double H = 400, band = H / 4;
    // The bottom quarter, 100 points, is linear from 0 to 1 unit, so 0.5 lands halfway, and 1.005
    // still lands on the band.
    EXPECT_DOUBLE_EQ(historyHeightFor(scale, 1.0, H), band);
    EXPECT_DOUBLE_EQ(historyHeightFor(scale, 1.005, H), band);
    EXPECT_DOUBLE_EQ(historyHeightFor(scale, 0.5, H), band / 2);
    // Above 1 the remaining height is logarithmic up to the top: 10 is a third of the way from 1
    // to 1000 in powers of ten.
    EXPECT_DOUBLE_EQ(historyHeightFor(scale, 10, H), band + (H - band) / 3);
    EXPECT_DOUBLE_EQ(historyHeightFor(scale, 1000, H), H);
    // Each line is higher than the one before.
    double previous = -1;
    for (const auto& line : historyScaleLines(scale, H)) {
        EXPECT_GT(line.height, previous);
        previous = line.height;
    }
}

TEST(HistoryShading, SpansAreClippedToTheWindow)
{
    // The window runs from 100 to 200 over 1000 points starting at x 10, which is 10 points per
    // unit. Only 150-250 overlaps it; clipped to 150-200, it starts at 10 + 50 x 10 and is 500
    // wide. 0-50 and 300-400 lie outside, and the empty 120-120 span is dropped.
    const std::vector<ShadeSpan> spans =
        shadeSpans({{0, 50}, {150, 250}, {300, 400}, {120, 120}}, 100, 200, 10, 1000);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_DOUBLE_EQ(spans[0].x, 10 + 500);
    EXPECT_DOUBLE_EQ(spans[0].width, 500);
}

}  // namespace
}  // namespace vantorel
