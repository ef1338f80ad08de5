/*
 * Tests the history graph panel against a synthetic history: 600 two-second records per direction
 * for one interface, plus one outage span and one sleep span. The panel reads its environment
 * through a HistoryGraphContext whose callbacks read and write fixture fields. Each test renders
 * the view into an image and checks pixels at positions taken from the view's own layout (bars,
 * spans, selection), so colour placement is checked without fixed coordinates. Other tests send
 * mouse, key and wheel events, then check the monitor's history graph state, the fixture's zoom,
 * selection and beep counters, paint counts and PDF export.
 */
#include "ui/graphs/HistoryGraphPanel.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "themes/ColorLookup.h"
#include "ui/graphs/GraphTestSupport.h"
#include "ui/graphs/ThemePainting.h"

namespace vantorel {
namespace {

// A known history: 600 records two seconds apart ending now, in blocks of 50 of 100 kB/s and
// 20 kB/s (upload half of download), an outage over records 100 to 160 and a sleep over records
// 300 to 360, painted about 880 points wide, so that
// every record has its own draw-buffer slot.
class HistoryGraphPanelTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kRecords = 600;

    HistoryGraphPanelTest()
    {
        // operator[] creates the eth0 entry, and the loop below writes indexes 0 to kRecords-1
        // into the buffers allocated here.
        InterfaceEntry& entry = monitor.masterNIClookup["eth0"];
        entry.localName = "Ethernet";
        monitor.historyStorage().allocateNewEntryBuffers(entry);
        const double end = now();
        for (std::int64_t i = 0; i < kRecords; ++i) {
            // Record i ends 2*(599-i) seconds before now: record 599 ends exactly now and record 0
            // ends 1198 s earlier, and each record spans the 2 s before its end.
            const double stop = end - 2.0 * static_cast<double>(kRecords - 1 - i);
            entry.hgDownSampleBuffer[i] = SampleRecord{stop - 2.0, stop, value(i)};
            entry.hgUpSampleBuffer[i] = SampleRecord{stop - 2.0, stop, value(i) / 2};
        }
        // The add index is left on the last record written, 599.
        entry.hgSampleAddIndex = kRecords - 1;
        entry.hgScaleSpeed = 200000;
        monitor.selectedPeaksNetworkBSDName = "eth0";
        monitor.weHaveEnoughSamplesForGraphDrawing = true;
        // The span bounds are the start times of records 100/160 and 300/360, read back from the
        // buffer, so they fall exactly on record boundaries.
        outages.push_back(pl::Dict{{"outageStartDate", pl::Value(Date(start(100)))},
                                   {"outageEndDate", pl::Value(Date(start(160)))}});
        sleeps.push_back(
            pl::Dict{{"sleepDate", pl::Value(Date(start(300)))}, {"wakeDate", pl::Value(Date(start(360)))}});

        // The context's lambdas capture this. The panel is declared last, so it is destroyed
        // before the fields those lambdas use.
        panel = std::make_unique<HistoryGraphPanel>(monitor, context(), colors);
        panel->resize(900, 340);
        panel->show();
        // Lets the show and the first layout complete before any test renders.
        QApplication::processEvents();
    }

    // Each callback reads the fixture field at call time, so a test can change logScale or zoom
    // and the next render sees the new value.
    HistoryGraphContext context()
    {
        HistoryGraphContext c;
        c.now = [this] { return now(); };
        c.logScale = [this] { return logScale; };
        c.use12HourTimeFormat = [] { return true; };
        c.outageEvents = [this]() -> const pl::Array& { return outages; };
        c.sleepWakeTimes = [this]() -> const pl::Array& { return sleeps; };
        c.zoom = [this] { return zoom; };
        c.setZoom = [this](double z) { zoom = z; };
        c.sampleSelected = [this] { ++selections; };
        c.beep = [this] { ++beeps; };
        return c;
    }

    // Blocks of 50 alternate: record 25 gives 25/50=0, even, so 100000; record 75 gives 1, odd, so
    // 20000; record 125 gives 2, so 100000 again.
    static double value(std::int64_t i) { return (i / 50) % 2 == 0 ? 100000.0 : 20000.0; }
    // Time comes from the test platform's run loop, so the records' end and the context's now
    // agree.
    double now() const { return env.runLoop.now().timeIntervalSinceReferenceDate(); }
    double start(std::int64_t i) { return monitor.masterNIClookup.at("eth0").hgDownSampleBuffer[i].start; }

    QImage render()
    {
        // Tests read layout() after calling this, so the layout they inspect is the one from this
        // painting.
        QImage image(panel->view()->size(), QImage::Format_ARGB32);
        panel->view()->render(&image);
        return image;
    }
    QColor theme(const char* name) const { return themeColor(colors, name); }
    // `over` painted over `under`, as the graph paints its shading.
    QColor over(const char* overName, const char* underName) const
    {
        // QPainter's default SourceOver blending lets a translucent shading colour give the same
        // pixel as the graph painting it over that base colour.
        QImage pixel(1, 1, QImage::Format_ARGB32);
        QPainter painter(&pixel);
        painter.fillRect(0, 0, 1, 1, theme(underName));
        painter.fillRect(0, 0, 1, 1, theme(overName));
        painter.end();
        return pixel.pixelColor(0, 0);
    }
    const HistoryGraphLayout& layout() const { return panel->view()->layout(); }
    // The middle of a bar, `height` points above the plot's bottom.
    QColor at(const QImage& image, const HistoryBar& bar, double height) const
    {
        // x is the bar's centre and y is measured upward from the plot's bottom; both are
        // truncated to whole pixels.
        return image.pixelColor(static_cast<int>(bar.x + bar.width / 2), static_cast<int>(layout().plot.bottom() - height));
    }
    const HistoryBar& barOf(std::int64_t rawIndex) const
    {
        for (const HistoryBar& bar : layout().bars)
            if (bar.rawIndex == rawIndex) return bar;
        // The failure is non-fatal and the first bar is returned so callers still get a reference;
        // this needs at least one bar.
        ADD_FAILURE() << "no bar for record " << rawIndex;
        return layout().bars.front();
    }
    void sendMouse(QEvent::Type type, double x, double y)
    {
        const QPointF point(x, y);
        // Both the triggering button and the held buttons are Left, as for a real press.
        QMouseEvent event(type, point, panel->view()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel->view(), &event);
    }
    void sendKey(const QString& text)
    {
        // Key code 0 with only text, so the view is expected to react to the text.
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(panel->view(), &event);
    }
    void sendWheel(double x, QPoint angleDelta)
    {
        const QPointF point(x, 100);
        // angleDelta is in eighths of a degree, so 8*40 is a 40-degree vertical turn. All wheel
        // events hit y=100, and the x argument picks the half of the view.
        QWheelEvent event(point, panel->view()->mapToGlobal(point), QPoint(), angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel->view(), &event);
    }

    // env must precede platform_, which is copied from it, and both must precede monitor, which
    // takes platform_ and counters.
    test::TestPlatform env;
    Platform platform_ = env.platform();
    test::FakeInterfaceCounters counters;
    TrafficMonitor monitor{platform_, counters, TrafficParameters{}};
    DefaultColorTheme colors;
    pl::Array outages, sleeps;
    bool logScale = false;
    // Starting zoom handed to the panel through context().zoom.
    double zoom = 1.5;
    int selections = 0, beeps = 0;
    std::unique_ptr<HistoryGraphPanel> panel;
};

TEST_F(HistoryGraphPanelTest, BarsAndShadingArePaintedInTheirElementColoursWhereTheLayoutPutsThem)
{
    const QImage image = render();
    test::saveScreenshot(image, "history-graph");
    ASSERT_FALSE(layout().placeholder);
    // At this width every record gets its own bar.
    ASSERT_EQ(layout().bars.size(), static_cast<std::size_t>(kRecords));
    // Record 25: download behind, upload in front, background above.
    const HistoryBar& bar = barOf(25);
    // Upload is half of download and painted in front, so halfway up the upload bar is Data Out,
    // midway between the two heights is Data In, and 8 points above the download top is
    // background.
    EXPECT_TRUE(test::sameColor(at(image, bar, bar.upHeight / 2), theme("Data Out")));
    EXPECT_TRUE(test::sameColor(at(image, bar, (bar.upHeight + bar.downHeight) / 2), theme("Data In")));
    EXPECT_TRUE(test::sameColor(at(image, bar, bar.downHeight + 8), theme("History Graph Background")));
    // Record 75 is in a quieter block: lower bars.
    EXPECT_LT(barOf(75).downHeight, bar.downHeight);

    ASSERT_EQ(layout().outageSpans.size(), 1u);
    ASSERT_EQ(layout().sleepSpans.size(), 1u);
    // Record 125 lies inside the outage (100–160), 325 inside the sleep (300–360), and 225 inside
    // neither.
    const HistoryBar& inOutage = barOf(125);
    EXPECT_TRUE(test::sameColor(at(image, inOutage, (inOutage.upHeight + inOutage.downHeight) / 2),
                                over("Network Outage - All Graphs", "Data In")));
    EXPECT_TRUE(test::sameColor(at(image, inOutage, inOutage.downHeight + 8),
                                over("Network Outage - All Graphs", "History Graph Background")));
    const HistoryBar& inSleep = barOf(325);
    EXPECT_TRUE(test::sameColor(at(image, inSleep, inSleep.downHeight + 8),
                                over("System Sleep Time - All Graphs", "History Graph Background")));
    // Outside both spans the background shows unshaded.
    EXPECT_TRUE(test::sameColor(at(image, barOf(225), barOf(225).downHeight + 8), theme("History Graph Background")));
}

TEST_F(HistoryGraphPanelTest, ClickingSelectsTheSampleUnderThePointer)
{
    render();
    const HistoryBar target = barOf(450);
    // A press alone, at mid height, is expected to select record 450 and call sampleSelected once.
    sendMouse(QEvent::MouseButtonPress, target.x + target.width / 2, 150);
    EXPECT_EQ(monitor.historyGraph().selectedRawArrayIndex, 450);
    EXPECT_EQ(selections, 1);
    const QImage image = render();
    test::saveScreenshot(image, "history-graph-selected");
    ASSERT_TRUE(layout().selected);
    EXPECT_EQ(layout().selected->rawIndex, 450);
    // 3 points above the plot's bottom, the selected bar shows the selection colour.
    EXPECT_TRUE(test::sameColor(at(image, barOf(450), 3), theme("Selected Sample")));
    // A drag moves the selection along.
    const HistoryBar next = barOf(500);
    // NoButton as the trigger but Left held makes this a drag move.
    QMouseEvent drag(QEvent::MouseMove, QPointF(next.x + next.width / 2, 150), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel->view(), &drag);
    EXPECT_EQ(monitor.historyGraph().selectedRawArrayIndex, 500);
}

TEST_F(HistoryGraphPanelTest, PlaceholderUntilEnoughSamples)
{
    // Cleared after the fixture has shown the panel, so only this render shows the placeholder.
    monitor.weHaveEnoughSamplesForGraphDrawing = false;
    const QImage image = render();
    test::saveScreenshot(image, "history-graph-placeholder");
    EXPECT_TRUE(layout().placeholder);
    EXPECT_TRUE(layout().bars.empty());
    EXPECT_TRUE(test::sameColor(image.pixelColor(100, 250), theme("History Graph Background")));
}

TEST_F(HistoryGraphPanelTest, LogarithmicScale)
{
    logScale = true;
    const QImage image = render();
    test::saveScreenshot(image, "history-graph-log");
    ASSERT_TRUE(layout().scale.logScale);
    const HistoryBar& bar = barOf(25);
    EXPECT_TRUE(test::sameColor(at(image, bar, (bar.upHeight + bar.downHeight) / 2), theme("Data In")));
}

TEST_F(HistoryGraphPanelTest, KeysSwitchTheLegendFiguresAndTheRawDrawing)
{
    render();
    // The test expects "d" to turn on the extra legend figures and beep once, the first "r" to
    // turn on raw drawing and beep again, and the second "r" to turn raw drawing off, flag the
    // draw buffer for recalculation and not beep.
    sendKey("d");
    EXPECT_TRUE(panel->view()->extraLegendStats);
    EXPECT_EQ(beeps, 1);
    sendKey("r");
    const QImage image = render();
    test::saveScreenshot(image, "history-graph-raw-with-figures");
    EXPECT_EQ(layout().legendStats.size(), 3u);
    // Raw drawing at this width still gives one bar per record.
    EXPECT_EQ(layout().bars.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(beeps, 2);
    sendKey("r");
    EXPECT_FALSE(panel->view()->drawFromRawRecords);
    EXPECT_TRUE(monitor.historyGraph().recalculateHistoryGraphDrawBuffer);
    EXPECT_EQ(beeps, 2);
}

TEST_F(HistoryGraphPanelTest, SlidersAndWheelChangeTheWindowAndZoom)
{
    render();
    // The test expects this slider value to narrow the shown width below the whole history, reveal
    // the offset slider and flag a recalculation, which the next render clears, leaving fewer bars
    // than records.
    panel->xScaleSlider()->setValue(600);
    EXPECT_LT(monitor.historyGraph().hgGraphWidthPercentage, 1.0);
    EXPECT_FALSE(panel->xOffsetSlider()->isHidden());
    EXPECT_TRUE(monitor.historyGraph().recalculateHistoryGraphDrawBuffer);
    render();
    EXPECT_FALSE(monitor.historyGraph().recalculateHistoryGraphDrawBuffer);
    EXPECT_LT(layout().bars.size(), static_cast<std::size_t>(kRecords));
    // The offset slider's top step maps to a scroll of 1.0, the newest end. Records are grouped
    // into bins there, so the last bar is the peak within the newest bin, at most three records
    // from the end.
    panel->xOffsetSlider()->setValue(HistoryGraphPanel::kSliderSteps);
    EXPECT_DOUBLE_EQ(monitor.historyGraph().hgScrollPercentage, 1.0);
    render();
    EXPECT_GE(layout().bars.back().rawIndex, kRecords - 3);  // the newest bin's peak

    // Vertical wheel: zoom; horizontal wheel over the left half: position.
    sendWheel(100, QPoint(0, 8 * 40));
    EXPECT_DOUBLE_EQ(zoom, setYScaleSlider(58).peaksGraphYScaleZoomFactor);
    EXPECT_EQ(panel->yScaleSlider()->value(), 58);
    sendWheel(100, QPoint(8 * -100, 0));
    EXPECT_NEAR(monitor.historyGraph().hgScrollPercentage, 0.9, 1e-12);
    // Back to the whole history: the position resets and its slider hides.
    panel->xScaleSlider()->setValue(0);
    EXPECT_EQ(monitor.historyGraph().hgGraphWidthPercentage, 1.0);
    EXPECT_EQ(monitor.historyGraph().hgScrollPercentage, 0.0);
    EXPECT_TRUE(panel->xOffsetSlider()->isHidden());
}

TEST_F(HistoryGraphPanelTest, PaintsOnlyWhenAskedTo)
{
    render();
    // Drains paints still pending after render; five more idle rounds must then add none, and
    // markNeedsDisplay must add exactly one.
    QApplication::processEvents();
    const int paints = panel->view()->paints();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(panel->view()->paints(), paints);
    panel->markNeedsDisplay();
    QApplication::processEvents();
    EXPECT_EQ(panel->view()->paints(), paints + 1);
}

TEST_F(HistoryGraphPanelTest, ExportedPdfOpensAndIsNotBlank)
{
    // The file is written into the test platform's folder. The second export targets a subfolder
    // that does not exist and must fail with a message.
    const std::filesystem::path pdf = env.folder.path() / "Network History Graph.pdf";
    std::string error;
    ASSERT_TRUE(panel->exportPdf(pdf, &error)) << error;
    EXPECT_EQ(test::checkPdf(pdf), "");
    EXPECT_FALSE(panel->exportPdf(env.folder.path() / "missing" / "graph.pdf", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantorel
