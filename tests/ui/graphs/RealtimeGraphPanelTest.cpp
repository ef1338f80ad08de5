/*
 * Tests the real-time graph panel, which draws one strip per interface from the monitor's
 * real-time sample windows and keeps its scroll position in a separate RealtimeGraphState.
 * addInterface fills an interface entry and a 300-sample window. Tests render the view and check
 * pixels against the strip geometry in the view's layout. Other tests check interface selection by
 * mouse release, the scroll slider and wheel for four strips, and that paints happen only on
 * request.
 */
#include "ui/graphs/RealtimeGraphPanel.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "ui/graphs/GraphTestSupport.h"
#include "ui/graphs/ThemePainting.h"

namespace vantorel {
namespace {

// Interfaces with full real-time windows of 1 MB/s down and 250 kB/s up on an 8 Mbps scale.
class RealtimeGraphPanelTest : public ::testing::Test {
protected:
    RealtimeGraphPanelTest()
    {
        // Set before the first show, so the view does not start in placeholder mode.
        monitor.weHaveEnoughSamplesForGraphDrawing = true;
        panel.resize(700, 400);
        panel.show();
        QApplication::processEvents();
    }

    // All 300 samples are equal (1e6 down, 2.5e5 up, dated i seconds), so every point of the curve
    // has the same height. The unit index and the maximum of 8 give the 8 Mbps scale from the
    // class comment.
    void addInterface(const std::string& key, std::int64_t tag)
    {
        InterfaceEntry& entry = monitor.masterNIClookup[key];
        entry.localName = key;
        entry.menuTag = tag;
        entry.realtimeMetricMagnitudeUnitIndex = 1;
        entry.maxUnitBitsPerSecondVisibleOnRealtimeGraph = 8;
        RealtimeWindow& window = monitor.realtimeDisplaySamplesDict[key];
        for (int i = 0; i < 300; ++i) window.push_back({1e6, 2.5e5, 1.0, Date(static_cast<double>(i))});
    }
    QImage render()
    {
        QImage image(panel.view()->size(), QImage::Format_ARGB32);
        panel.view()->render(&image);
        return image;
    }
    QColor theme(const char* name) const { return themeColor(colors, name); }
    const RealtimeGraphLayout& layout() const { return panel.view()->layout(); }
    // A point `height` above the bottom of strip `k`'s plot, 20 points left of its right edge.
    QColor at(const QImage& image, std::size_t k, double height) const
    {
        const RealtimeStripDrawing& strip = layout().strips[k];
        // 20 points in from the right edge lands in the newest part of the curve, clear of the
        // plot border.
        return image.pixelColor(static_cast<int>(strip.plot.right() - 20), static_cast<int>(strip.plot.bottom() - height));
    }

    test::TestPlatform env;
    Platform platform_ = env.platform();
    test::FakeInterfaceCounters counters;
    TrafficMonitor monitor{platform_, counters, TrafficParameters{}};
    RealtimeGraphState state;
    DefaultColorTheme colors;
    // state is declared before the panel because the panel is constructed with a reference to it.
    RealtimeGraphPanel panel{monitor, state, [] { return false; }, colors};
};

TEST_F(RealtimeGraphPanelTest, CurvesArePaintedInTheirElementColoursWhereTheLayoutPutsThem)
{
    addInterface("eth0", 1);
    addInterface("wlan0", 2);
    const QImage image = render();
    test::saveScreenshot(image, "realtime-graph");
    ASSERT_EQ(layout().strips.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const RealtimeStripDrawing& strip = layout().strips[k];
        // Upload is a quarter of download, so below half the upload height is Data Out, midway is
        // Data In, and 6 points above the download top is background.
        const double down = strip.down.back().height, up = strip.up.back().height;
        EXPECT_TRUE(test::sameColor(at(image, k, up / 2), theme("Data Out"))) << k;
        EXPECT_TRUE(test::sameColor(at(image, k, (up + down) / 2), theme("Data In"))) << k;
        EXPECT_TRUE(test::sameColor(at(image, k, down + 6), theme("Realtime Graph Background"))) << k;
    }
    // Two strips fit in 400 points, so no scroll slider is needed.
    EXPECT_TRUE(panel.scrollSlider()->isHidden());
}

TEST_F(RealtimeGraphPanelTest, PlaceholderUntilEnoughSamples)
{
    // No interfaces are added, yet the placeholder layout is still expected to hold two strips.
    monitor.weHaveEnoughSamplesForGraphDrawing = false;
    const QImage image = render();
    test::saveScreenshot(image, "realtime-graph-placeholder");
    EXPECT_TRUE(layout().placeholder);
    EXPECT_EQ(layout().strips.size(), 2u);
}

TEST_F(RealtimeGraphPanelTest, ClickOnAStripDisplaysItsInterface)
{
    addInterface("eth0", 1);
    addInterface("wlan0", 2);
    render();
    const RealtimeStripDrawing& second = layout().strips[1];
    // The release lands 30 points below the top of the second strip's frame; the test expects a
    // release, not a press, to pick wlan0 and its tag 2.
    const QPointF point(100, second.frame.y + 30);
    QMouseEvent release(QEvent::MouseButtonRelease, point, panel.view()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.view(), &release);
    EXPECT_EQ(monitor.selectedNICTag, 2);
    EXPECT_EQ(monitor.selectedPeaksNetworkBSDName, "wlan0");
}

TEST_F(RealtimeGraphPanelTest, FourStripsShowTheScrollSliderAndScrollByWheelAndSlider)
{
    // All four interfaces share tag 1; only their number matters here.
    for (const char* key : {"eth0", "eth1", "wlan0", "wlan1"}) addInterface(key, 1);
    render();
    QApplication::processEvents();  // the slider is shown after the painting
    EXPECT_FALSE(panel.scrollSlider()->isHidden());
    const QPointF point(100, 100);
    // A downward 100-degree turn is expected to give a scroll of 0.2 with the slider at 80.
    // Setting the slider to 0 gives 1.0, so the slider reads 100*(1 - scroll percentage).
    QWheelEvent wheel(point, panel.view()->mapToGlobal(point), QPoint(), QPoint(0, -8 * 100), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel.view(), &wheel);
    EXPECT_NEAR(state.realtimeGraphScrollPercentage, 0.2, 1e-12);
    EXPECT_EQ(panel.scrollSlider()->value(), 80);
    panel.scrollSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(state.realtimeGraphScrollPercentage, 1.0);
    const QImage image = render();
    test::saveScreenshot(image, "realtime-graph-scrolled");
    // At a scroll of 1.0 the fourth strip's bottom meets the bottom of the view.
    EXPECT_DOUBLE_EQ(layout().strips[3].frame.bottom(), panel.view()->height());
}

TEST_F(RealtimeGraphPanelTest, PaintsOnlyWhenAskedTo)
{
    addInterface("eth0", 1);
    render();
    QApplication::processEvents();
    const int paints = panel.view()->paints();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(panel.view()->paints(), paints);
    panel.markNeedsDisplay();
    QApplication::processEvents();
    EXPECT_EQ(panel.view()->paints(), paints + 1);
}

}  // namespace
}  // namespace vantorel
