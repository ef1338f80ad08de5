/*
 * Exercises the response graph in layers. First the pure window, bar-width, speed-unit and
 * vertical-mapping functions. Then the layout pass, which places bars by time, sizes them by
 * result, colours them and records each bar's rectangle on its sample so clicks can be matched.
 * Last the stateful URLResponseGraph, driven through MonitorFixture's monitor and run loop, whose
 * sliders, wheel, auto-scale and clicks change monitor fields and start timers that the tests
 * advance by hand.
 */
#include "urlmonitor/URLResponseGraph.h"

#include <gtest/gtest.h>
#include <cmath>

#include "urlmonitor/MonitorFixture.h"
#include "urlmonitor/URLMonitorSessionFile.h"
#include "urlmonitor/URLResponseGraphModel.h"

namespace vantorel::test {
namespace {

// A fixed base time for every sample; only offsets from it matter to the windows and bar positions
// checked below.
constexpr double t0 = 700000000.0;

// Builds a successful HTTP sample; header and total are seconds after start, the rate is stored as
// text, and secondary adds the flag that picks the secondary URL's colour.
pl::Dict successAt(double start, double header, double total, double bytesPerSecond = 1e6, bool secondary = false)
{
    pl::Dict sample;
    sample[samplekey::requestStartDate] = pl::Value(start);
    sample[samplekey::headerEndDate] = pl::Value(start + header);
    sample[samplekey::dataEndDate] = pl::Value(start + total);
    sample[samplekey::bytesPerSecond] = pl::Value(std::to_string(bytesPerSecond));
    sample[samplekey::testProtocolType] = pl::Value("http");
    if (secondary) sample[samplekey::secondaryURLResponded] = pl::Value("1");
    return sample;
}

// Builds a failed sample; networkUp is stored as "1" or "0", and the layout test below shows it
// decides the failure bar's height.
pl::Dict failureAt(double start, bool networkUp)
{
    pl::Dict sample;
    sample[samplekey::requestStartDate] = pl::Value(start);
    sample[samplekey::urlFailure] = pl::Value("YES");
    sample[samplekey::networkUp] = pl::Value(networkUp ? "1" : "0");
    return sample;
}

TEST(URLResponseGraphWindow, TwoSamplesFiveSecondsApartShowTheMinimumTwentySeconds)
{
    // The data spans 5 s, but the window is widened to its 20 s minimum and still starts at the
    // first sample.
    const URLGraphTimeWindow window = urlGraphTimeWindow(t0, t0 + 5, false, 1, 1);
    EXPECT_DOUBLE_EQ(window.start, t0);
    EXPECT_DOUBLE_EQ(window.end, t0 + 20);
    EXPECT_DOUBLE_EQ(window.displayInterval, 20);
}

TEST(URLResponseGraphWindow, ManualZoomOfFiftyShowsTheHalfTheScrollPositionChooses)
{
    struct Case {
        double offset, start, end;
    };
    // A zoom of 50 over a 100 s span shows 50 s; the offset slides that half from the oldest (0 →
    // t0..t0+50) to the newest (100 → t0+50..t0+100), and 50 centres it.
    for (const Case c : {Case{100, t0 + 50, t0 + 100}, Case{0, t0, t0 + 50}, Case{50, t0 + 25, t0 + 75}}) {
        SCOPED_TRACE(c.offset);
        const URLGraphTimeWindow window = urlGraphTimeWindow(t0, t0 + 100, true, 50, c.offset);
        EXPECT_DOUBLE_EQ(window.displayInterval, 50);
        EXPECT_DOUBLE_EQ(window.start, c.start);
        EXPECT_DOUBLE_EQ(window.end, c.end);
    }
    // Cutting away everything still leaves one second; the window never starts before the data.
    EXPECT_DOUBLE_EQ(urlGraphTimeWindow(t0, t0 + 100, true, 100, 100).displayInterval, 1);
    EXPECT_DOUBLE_EQ(urlGraphTimeWindow(t0, t0 + 100, true, 1, 0).start, t0);
}

TEST(URLResponseGraphScale, BarWidthIsAQuarterSharedBetweenSevenPercentAndThreePoints)
{
    // Width 1000 with 2 bars: a quarter is 250, shared gives 125, capped at 7 % = 70. With 10 bars
    // it is 250 / 10 = 25; with 1000 bars 0.25 is raised to the 3-point floor.
    EXPECT_DOUBLE_EQ(urlGraphBarWidth(1000, 2), 70);  // 125 capped at 7 %
    EXPECT_DOUBLE_EQ(urlGraphBarWidth(1000, 10), 25);
    EXPECT_DOUBLE_EQ(urlGraphBarWidth(1000, 1000), 3);
}

TEST(URLResponseGraphScale, SpeedScalePicksTheUnitThatKeepsTheTopAtOrBelowAMillion)
{
    // 1 MB/s = 8,000,000 bits: Mbps, top 8 x 1.2.
    URLSpeedScale scale = urlSpeedScale(1e6, 1.0);
    // Unit index 1 is Mbps; index 0 is Kbps, as the next case shows.
    EXPECT_EQ(scale.unitIndex, 1);
    EXPECT_DOUBLE_EQ(scale.top, 8 * 1.2);
    // 125,000 B/s is exactly 1,000,000 bits: still Kbps.
    EXPECT_EQ(urlSpeedScale(125000, 1.0).unitIndex, 0);
    EXPECT_DOUBLE_EQ(urlSpeedScale(125000, 1.0).top, 1000 * 1.2);
    // Nothing measured yet: a top of 1.
    EXPECT_DOUBLE_EQ(urlSpeedScale(0, 1.0).top, 1);
}

TEST(URLResponseGraphScale, LogarithmicSpeedHasALinearBandBelowOneUnit)
{
    // A log speed scale with a top of 100 on 200 points; values below one unit use a linear band
    // under the logarithmic part.
    const URLGraphVerticalMapping mapping(URLGraphVerticalMapping::Kind::LogSpeed, 100, 200);
    const double b = mapping.bandHeight(), h = mapping.logHeight();
    EXPECT_LE(b + h, 200);
    EXPECT_GT(b + h, 199);
    // The band height is tied to the log part's height by this formula, so the two parts together
    // fill just under the full 200.
    EXPECT_NEAR(b, 0.7 * (h + 1) * std::log(2.0) / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(mapping.heightFor(0.5), b * 0.5);
    EXPECT_DOUBLE_EQ(mapping.heightFor(1.0), b);  // 0.99 to 1.01 sits on the band's edge
    // 10 is one of the two decades from 1 to 100, so it sits half way up the log part.
    EXPECT_DOUBLE_EQ(mapping.heightFor(10), b + h / 2);
    EXPECT_DOUBLE_EQ(mapping.heightFor(100), b + h);
}

TEST(URLResponseGraphScale, LogarithmicResponseTimeCountsInMilliseconds)
{
    // Top 10 s on 400 points, counted from 1 ms: 10 s is 10,000 ms, four decades; 0.1 s is 100 ms,
    // two decades, so 200.
    const URLGraphVerticalMapping mapping(URLGraphVerticalMapping::Kind::LogResponseTime, 10, 400);
    EXPECT_DOUBLE_EQ(mapping.heightFor(0.001), 0);  // 1 ms and less at the bottom
    EXPECT_DOUBLE_EQ(mapping.heightFor(0.1), 200);  // log10(100) / log10(10000)
    EXPECT_DOUBLE_EQ(mapping.heightFor(10), 400);
}

TEST(URLResponseGraphScale, ResponseTimeLinesStepByDecadesAndLabelOnlyWhereThereIsRoom)
{
    // A log response-time scale topped at 2 s, 300 points high.
    const URLGraphVerticalMapping log(URLGraphVerticalMapping::Kind::LogResponseTime, 2, 300);
    const auto lines = urlResponseTimeScaleLines(log, 300);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().value, 1);  // the log scale starts at 1 ms
    std::vector<double> values;
    for (const auto& line : lines) values.push_back(line.value);
    const std::vector<double> expected = {1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  20,  30,  40,  50,  60,
                                          70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    EXPECT_EQ(values, expected);  // 2000 ms is the top itself: no line
    std::optional<double> lastLabel;
    // Every line lies below the top; a labelled line stays more than 15 points under the top and
    // more than 10 above the previous label.
    for (const auto& line : lines) {
        EXPECT_LT(line.height, 300);
        if (!line.label) continue;
        EXPECT_GT(300 - line.height, 15);
        if (lastLabel) {
            EXPECT_GT(line.height - *lastLabel, 10);
        }
        lastLabel = line.height;
    }
    ASSERT_TRUE(lines.front().label);
    EXPECT_EQ(*lines.front().label, "1.0 ms");
    EXPECT_FALSE(lines.back().label);  // 1000 ms is too close to the 900 ms label
}

TEST(URLResponseGraphScale, LinearSpeedLinesKeepTheFineStepWhileTheTopIsLow)
{
    const URLGraphVerticalMapping low(URLGraphVerticalMapping::Kind::Linear, 10.5, 300);
    // Top 10.5 keeps the step of 1: lines at 0, 1, …, 10.
    EXPECT_EQ(urlSpeedScaleLines(low, false, 300).size(), 11u);  // 0 .. 10 in steps of 1
    const URLGraphVerticalMapping high(URLGraphVerticalMapping::Kind::Linear, 50, 300);
    std::vector<double> values;
    for (const auto& line : urlSpeedScaleLines(high, false, 300)) values.push_back(line.value);
    // Top 50: steps of 1 up to 10, then steps of 10, with no line at 50.
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40}));
}

// Each layout test fills samples and inputs and lays them out in an 800 × 300 plot placed at x 10,
// y 20.
class URLResponseGraphLayoutTest : public ::testing::Test {
protected:
    pl::Array samples;
    URLGraphInputs inputs;
    const GraphRect plot{10, 20, 800, 300};
};

TEST_F(URLResponseGraphLayoutTest, BarsArePlacedByTimeAndRecordTheirRectangles)
{
    // Four samples over 40 s: a primary success, a failure with the network up, one with it down,
    // and a secondary success at twice the rate.
    samples = {pl::Value(successAt(t0, 0.1, 0.5)), pl::Value(failureAt(t0 + 10, true)),
               pl::Value(failureAt(t0 + 20, false)), pl::Value(successAt(t0 + 40, 0.1, 0.5, 2e6, true))};
    inputs.graphTypeSpeedNotResponseTime = true;
    inputs.graphIsLogType = false;
    // 2e6 B/s is 16 Mbps; the speed scale puts the top at 16 × 1.2 = 19.2.
    inputs.peakRequestBytesPerSecond = 2e6;  // 16 Mbps: top 19.2
    const URLGraphLayout layout = layoutURLResponseGraph(samples, inputs, plot);
    ASSERT_TRUE(layout.drawable);
    ASSERT_EQ(layout.bars.size(), 4u);
    // Bar positions span the plot width minus two bar widths; the failure at t0 + 10 is a quarter
    // of the 40 s span, and the last sample sits at the full span.
    const double w = urlGraphBarWidth(800, 4);
    const double placed = 800 - 2 * w;
    EXPECT_DOUBLE_EQ(layout.bars[1].rect.x, 10 + 0.25 * placed);
    EXPECT_DOUBLE_EQ(layout.bars[3].rect.x, 10 + placed);
    EXPECT_EQ(layout.bars[0].colorName, "URL Monitor Primary URL");
    // Sample 0 runs at 1e6 B/s = 8 Mbps, so its bar is 8 / 19.2 of the 300-point height.
    EXPECT_NEAR(layout.bars[0].rect.height, 8.0 / 19.2 * 300, 1e-9);
    EXPECT_EQ(layout.bars[1].colorName, "Error Condition");
    EXPECT_DOUBLE_EQ(layout.bars[1].rect.height, 280);  // the network was up: the server failed
    EXPECT_DOUBLE_EQ(layout.bars[2].rect.height, 10);  // the network was down
    EXPECT_EQ(layout.bars[3].colorName, "URL Monitor Secondary URL");
    EXPECT_DOUBLE_EQ(layout.bars[3].rect.bottom(), plot.bottom());
    EXPECT_EQ(layout.title, "Linear Scale: Mbps");
    // A click inside a bar finds its sample; between bars none.
    const GraphRect& bar = layout.bars[1].rect;
    // The hit test reads the rectangles the layout stored on the samples, so it finds bar 1 from a
    // point inside it and nothing 5 points to its left.
    EXPECT_EQ(urlGraphSampleAt(samples, bar.x + 1, bar.bottom() - 1), 1u);
    EXPECT_EQ(urlGraphSampleAt(samples, bar.x - 5, bar.bottom() - 1), std::nullopt);
}

TEST_F(URLResponseGraphLayoutTest, SamplesOutsideTheWindowLoseTheirOldRectangles)
{
    samples = {pl::Value(successAt(t0, 0.1, 0.5)), pl::Value(successAt(t0 + 100, 0.1, 0.5))};
    // This first layout records a rectangle on sample 0, which the next line's hit test relies on.
    layoutURLResponseGraph(samples, inputs, plot);
    ASSERT_TRUE(urlGraphSampleAt(samples, plot.x + 1, plot.bottom() - 1));
    inputs.manualDateRangeMode = true;
    inputs.graphXScale = 50;
    inputs.graphXOffset = 100;  // only the newest half
    const URLGraphLayout layout = layoutURLResponseGraph(samples, inputs, plot);
    ASSERT_EQ(layout.bars.size(), 1u);
    EXPECT_EQ(layout.bars[0].sampleIndex, 1u);
    // The second layout removed sample 0's stored rectangle, so it can no longer be hit.
    EXPECT_EQ(samples[0].asDict()->count(samplekey::samplePlotRect), 0u);
}

TEST_F(URLResponseGraphLayoutTest, ResponseTimeBarsHaveAHeaderPartAndSkipOverlappingLookAlikes)
{
    // Three samples a second apart on a day-wide window overlap; only the first and the last of
    // the same colour are drawn.
    samples = {pl::Value(successAt(t0, 0.1, 0.5)), pl::Value(successAt(t0 + 1, 0.1, 0.5)),
               pl::Value(successAt(t0 + 2, 0.1, 0.5)), pl::Value(successAt(t0 + 86400, 0.2, 1.0))};
    inputs.graphTypeSpeedNotResponseTime = false;
    inputs.graphIsLogType = false;
    // The linear response-time scale is topped at 2 s, so heights below are fractions of 2 s times
    // 300.
    inputs.graphYTimeSeconds = 2.0;
    const URLGraphLayout layout = layoutURLResponseGraph(samples, inputs, plot);
    std::vector<std::size_t> drawn;
    for (const auto& bar : layout.bars) drawn.push_back(bar.sampleIndex);
    // Samples 1 and 2 fall on top of sample 0 in a day-wide window and look the same, so they are
    // skipped; the sample a day later is drawn.
    EXPECT_EQ(drawn, (std::vector<std::size_t>{0, 3}));
    ASSERT_TRUE(layout.bars[1].headerRect);
    // The header part covers the 0.2 s to the header and the whole bar covers the 1.0 s total: 30
    // and 150 points.
    EXPECT_NEAR(layout.bars[1].headerRect->height, 0.2 / 2.0 * 300, 1e-4);
    EXPECT_NEAR(layout.bars[1].rect.height, 1.0 / 2.0 * 300, 1e-4);
    EXPECT_EQ(layout.title, "Response Time - Linear Scale");
}

TEST_F(URLResponseGraphLayoutTest, FewerThanTwoSamplesDrawOnlyTheBackground)
{
    samples = {pl::Value(successAt(t0, 0.1, 0.5))};
    // With one sample the layout only marks the plot as not drawable.
    EXPECT_FALSE(layoutURLResponseGraph(samples, inputs, plot).drawable);
}

TEST(GraphRectString, RoundTrips)
{
    const GraphRect rect{12.5, 30, 3, 270.25};
    // The text form is {{x, y}, {width, height}}; parsing reverses it, and text that does not
    // match gives nullopt.
    EXPECT_EQ(graphRectString(rect), "{{12.5, 30}, {3, 270.25}}");
    EXPECT_EQ(parseGraphRectString(graphRectString(rect)), rect);
    EXPECT_EQ(parseGraphRectString("nonsense"), std::nullopt);
}

class URLResponseGraphTest : public MonitorFixture {
protected:
    // The graph gets the fixture's monitor and run loop, plus callbacks that count redraws,
    // replacement changes and button resets; no beep is supplied.
    URLResponseGraphTest()
        : graph(monitor, runLoop,
                {.needsDisplay = [this] { ++redraws; },
                 .outageLogReplacementChanged = [this] { ++replacements; },
                 .beep = {},
                 .resetButtons = [this] { ++buttonResets; }})
    {
        // Two samples 30 s apart are drawn once here so every test starts with bar rectangles
        // recorded for clicking.
        monitor.testResults = pl::Array{pl::Value(successAt(t0, 0.1, 0.5)), pl::Value(successAt(t0 + 30, 0.1, 0.5))};
        layout = graph.draw(plot);
    }

    const GraphRect plot{0, 0, 600, 200};
    URLResponseGraph graph;
    URLGraphLayout layout;
    int redraws = 0, replacements = 0, buttonResets = 0;
};

TEST_F(URLResponseGraphTest, LogarithmicResponseTimeTopNeverFallsBelowOnePointZeroOneSeconds)
{
    // The longest response is only 50 ms, yet on the log scale no slider value, even a negative
    // one, and no wheel step takes the top below 1.01 s.
    monitor.longestResponseTime = 0.05;
    graph.setGraphTypeFromPopup(static_cast<std::int64_t>(GraphTypeTag::ResponseTimeLog));
    for (double value : {1.0, 50.0, 100.0, 250.0, -5.0}) {
        SCOPED_TRACE(value);
        graph.setYScaleSlider(value);
        EXPECT_GE(monitor.graphYTimeSeconds, 1.01);
    }
    for (double delta : {-400.0, 400.0}) {
        graph.scrollWheelYScaleHistoryGraph(delta);
        EXPECT_GE(monitor.graphYTimeSeconds, 1.01);
    }
    // A linear scale follows the zoom alone.
    graph.setGraphTypeFromPopup(static_cast<std::int64_t>(GraphTypeTag::ResponseTimeLinear));
    // On the linear scale at slider value 1 the top is the longest response times 1.3.
    graph.setYScaleSlider(1);
    EXPECT_DOUBLE_EQ(monitor.graphYTimeSeconds, 0.05 * 1.3);
}

TEST_F(URLResponseGraphTest, SliderZoomAndAutomaticScale)
{
    // Slider value 51 gives a zoom factor of 0.5.
    graph.setYScaleSlider(51);
    EXPECT_DOUBLE_EQ(monitor.graphYScaleZoomFactor, 0.5);
    // Moving the X slider switches to the manual date range and shows the offset slider.
    graph.setXScaleSlider(50);
    EXPECT_TRUE(graph.manualDateRangeMode);
    EXPECT_TRUE(graph.xOffsetSliderVisible());
    // A large backward wheel step stops at the slider's lower end, 1.
    graph.scrollWheelXScrollHistoryGraph(-200);
    EXPECT_DOUBLE_EQ(graph.graphXOffset, 1);  // kept within the slider's range
    // Auto-scale returns both axes to their defaults and hides the offset slider; the button reset
    // runs on the run loop a second later, not at once.
    graph.speedGraphAutoScale();
    EXPECT_FALSE(graph.manualDateRangeMode);
    EXPECT_DOUBLE_EQ(graph.graphXScale, 1);
    EXPECT_DOUBLE_EQ(monitor.graphYScaleZoomFactor, 1);
    EXPECT_DOUBLE_EQ(graph.ySliderValue(), URLResponseGraph::kSliderMinimum);
    EXPECT_FALSE(graph.xOffsetSliderVisible());
    graph.scrollWheelXScrollHistoryGraph(100);  // hidden: the wheel does nothing
    EXPECT_DOUBLE_EQ(graph.graphXOffset, 1);
    EXPECT_EQ(buttonResets, 0);
    runLoop.advance(1.0);
    EXPECT_EQ(buttonResets, 1);
}

TEST_F(URLResponseGraphTest, PickingABarShowsItsTextForTenSeconds)
{
    const GraphRect bar = layout.bars.at(1).rect;
    // A click inside bar 1 selects that sample, shows its text in place of the outage log, and the
    // next draw colours it as selected.
    graph.mouseDownURLGraph(bar.x + 1, bar.bottom() - 1);
    EXPECT_EQ(graph.selectedSample, 1);
    ASSERT_TRUE(graph.outageLogReplacement());
    EXPECT_FALSE(graph.outageLogReplacement()->empty());
    EXPECT_EQ(graph.draw(plot).bars.at(1).colorName, "Selected Sample");
    // The text stays for 10 s and then goes with the selection; showing and clearing count as two
    // replacement changes.
    runLoop.advance(9.9);
    EXPECT_TRUE(graph.outageLogReplacement());
    runLoop.advance(0.2);
    EXPECT_FALSE(graph.outageLogReplacement());
    EXPECT_EQ(graph.selectedSample, -1);
    EXPECT_EQ(replacements, 2);
}

TEST_F(URLResponseGraphTest, AClickOutsideEveryBarRestoresTheLogAfterOneSecond)
{
    // After 3 s of bar 0's 10 s display, a click on empty space deselects at once and shortens the
    // remaining display to one second.
    const GraphRect bar = layout.bars.at(0).rect;
    graph.mouseDownURLGraph(bar.x + 1, bar.bottom() - 1);
    runLoop.advance(3);
    graph.mouseDownURLGraph(plot.width / 2, 1);  // empty space
    EXPECT_EQ(graph.selectedSample, -1);
    runLoop.advance(0.9);
    EXPECT_TRUE(graph.outageLogReplacement());
    runLoop.advance(0.2);
    EXPECT_FALSE(graph.outageLogReplacement());
    // With nothing shown a miss starts its own one-second restore.
    graph.mouseDownURLGraph(plot.width / 2, 1);
    EXPECT_TRUE(graph.hasRestoreTimer());
    runLoop.advance(1.0);
    EXPECT_FALSE(graph.hasRestoreTimer());
}

}  // namespace
}  // namespace vantorel::test
