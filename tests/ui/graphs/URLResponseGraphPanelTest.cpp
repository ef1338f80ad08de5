/*
 * Tests the URL response graph panel on four samples made by sample() and placed in the monitor
 * from MonitorFixture. Drawing writes each bar's rectangle back into its sample as a
 * samplePlotRect string. Tests therefore render first, then parse that string to find where to
 * read pixels or click. The checks cover bar and error colours, selection through the graph's
 * mouse-down handler, a response-time log graph, PDF export and the scale sliders.
 */
#include "ui/graphs/URLResponseGraphPanel.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include "ui/graphs/GraphTestSupport.h"
#include "ui/graphs/ThemePainting.h"
#include "urlmonitor/MonitorFixture.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {
namespace {

// Fixed start time; the samples follow it 60 s apart.
constexpr double t0 = 700000000.0;

// A success sample records header and data ends 0.1 s and 0.4 s after its start, with the speed
// stored as a string. A failure sample instead carries the failure and network flags, with no end
// dates or speed.
pl::Value sample(double start, double bytesPerSecond, bool failure = false)
{
    pl::Dict dict;
    dict[samplekey::requestStartDate] = pl::Value(start);
    if (failure) {
        dict[samplekey::urlFailure] = pl::Value("YES");
        dict[samplekey::networkUp] = pl::Value("1");
    } else {
        dict[samplekey::headerEndDate] = pl::Value(start + 0.1);
        dict[samplekey::dataEndDate] = pl::Value(start + 0.4);
        dict[samplekey::bytesPerSecond] = pl::Value(std::to_string(bytesPerSecond));
        dict[samplekey::testProtocolType] = pl::Value("http");
    }
    return pl::Value(std::move(dict));
}

class URLResponseGraphPanelTest : public test::MonitorFixture {
protected:
    // The panel's callback only counts calls; one selection click is expected to make exactly one.
    URLResponseGraphPanelTest() : panel(monitor, colors, [this] { ++replacements; })
    {
        monitor.testResults =
            pl::Array{sample(t0, 1e6), sample(t0 + 60, 2e6), sample(t0 + 120, 0, true), sample(t0 + 180, 5e5)};
        // The peak equals the largest sample speed, 2e6.
        monitor.peakRequestBytesPerSecond = 2e6;
        monitor.graphTypeSpeedNotResponseTime = true;
        monitor.graphIsLogType = false;
        panel.resize(800, 300);
        panel.show();
        QApplication::processEvents();
    }

    QImage render()
    {
        QImage image(panel.view()->size(), QImage::Format_ARGB32);
        panel.view()->render(&image);
        return image;
    }
    // The colour in the middle of the bar of sample `index`, as the last drawing placed it.
    QColor colorInBar(const QImage& image, std::size_t index)
    {
        const pl::Dict& dict = *(*monitor.testResults)[index].asDict();
        const auto rect = parseGraphRectString(*dict.at(samplekey::samplePlotRect).asString());
        EXPECT_TRUE(rect);
        // 3 points above the bar's bottom, at its horizontal centre.
        return image.pixelColor(static_cast<int>(rect->x + rect->width / 2), static_cast<int>(rect->bottom() - 3));
    }
    QColor theme(const char* name) const { return themeColor(colors, name); }

    DefaultColorTheme colors;
    URLResponseGraphPanel panel;
    int replacements = 0;
};

TEST_F(URLResponseGraphPanelTest, BarsArePaintedInTheirElementColoursWhereTheLayoutPutsThem)
{
    const QImage image = render();
    test::saveScreenshot(image, "url-response-graph-speed");
    EXPECT_TRUE(test::sameColor(colorInBar(image, 0), theme("URL Monitor Primary URL")));
    // Sample 2 is the failure and is expected in the error colour; pixel (3,3) lies outside all
    // bars.
    EXPECT_TRUE(test::sameColor(colorInBar(image, 2), theme("Error Condition")));
    EXPECT_TRUE(test::sameColor(image.pixelColor(3, 3), theme("URL Monitor Graph Background")));
}

TEST_F(URLResponseGraphPanelTest, ClickingABarSelectsItAndShowsItsText)
{
    render();
    const pl::Dict& dict = *(*monitor.testResults)[1].asDict();
    const auto rect = parseGraphRectString(*dict.at(samplekey::samplePlotRect).asString());
    ASSERT_TRUE(rect);
    // The click lands 1 point inside the bar's bottom-left corner.
    panel.graph().mouseDownURLGraph(rect->x + 1, rect->bottom() - 1);
    const QImage image = render();
    test::saveScreenshot(image, "url-response-graph-selected");
    EXPECT_TRUE(test::sameColor(colorInBar(image, 1), theme("Selected Sample")));
    EXPECT_EQ(replacements, 1);
}

TEST_F(URLResponseGraphPanelTest, ResponseTimeGraphOnALogScale)
{
    monitor.graphTypeSpeedNotResponseTime = false;
    monitor.graphIsLogType = true;
    // Switches to a response-time graph on a log scale before rendering.
    monitor.graphYTimeSeconds = 1.01;
    const QImage image = render();
    test::saveScreenshot(image, "url-response-graph-time-log");
    // The header part at the bottom of a success bar is in the full colour.
    EXPECT_TRUE(test::sameColor(colorInBar(image, 3), theme("URL Monitor Primary URL")));
}

TEST_F(URLResponseGraphPanelTest, ExportedPdfOpensAndIsNotBlank)
{
    const std::filesystem::path pdf = sessions.path() / "URL Response Graph.pdf";
    std::string error;
    ASSERT_TRUE(panel.exportPdf(pdf, &error)) << error;
    EXPECT_EQ(test::checkPdf(pdf), "");
    EXPECT_FALSE(panel.exportPdf(sessions.path() / "missing" / "graph.pdf", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(URLResponseGraphPanelTest, SlidersAndWheelFollowTheGraph)
{
    // The test expects a value of 60 to enter manual date range mode and show the offset slider;
    // the auto-scale button returns the slider to 1 and hides the offset slider.
    panel.xScaleSlider()->setValue(60);
    EXPECT_TRUE(panel.graph().manualDateRangeMode);
    EXPECT_FALSE(panel.xOffsetSlider()->isHidden());
    panel.autoScaleButton()->click();
    EXPECT_EQ(panel.xScaleSlider()->value(), 1);
    EXPECT_TRUE(panel.xOffsetSlider()->isHidden());
}

}  // namespace
}  // namespace vantorel
