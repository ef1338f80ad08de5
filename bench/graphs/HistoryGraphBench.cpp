// Figures for a full redraw of the history graph: rebuilding the draw buffers of the displayed
// interface, laying the graph out and painting it, with three interfaces of 30 days of 2-second
// records loaded. Prints figures measured in this run; asserts nothing.
//
//   history_graph_bench [--days N] [--width N] [--frames N]
//
// 1. Draw buffers alone: the peak scans over the displayed interface's whole history.
// 2. A full frame: draw buffers, layout and painting into an image of the view's size.
// 3. Layout and painting alone (a frame whose draw buffers are current: a new sample).

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/LinuxSystemInfo.h"
#include "support/Fakes.h"
#include "themes/ColorLookup.h"
#include "traffic/HistoryGraphLayout.h"
#include "traffic/TrafficMonitor.h"
#include "ui/graphs/HistoryGraphPainter.h"

using namespace vantorel;
using Clock = std::chrono::steady_clock;

namespace {

class NoCounters final : public InterfaceCounters {
public:
    InterfaceCounterSnapshot read() override { return {}; }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Figures {
    double median = 0, fastest = 0, slowest = 0;
};

// Runs the step frames + 1 times and keeps all but the first timing. The upper middle of the
// sorted times is the median, so with the default 31 frames the 31 kept times give index 15, the
// true middle. The list is sorted, so front and back are the fastest and slowest.
template <typename Step>
Figures measure(int frames, Step step)
{
    std::vector<double> times;
    for (int f = 0; f < frames + 1; ++f) {
        const auto start = Clock::now();
        step();
        if (f > 0) times.push_back(seconds(Clock::now() - start));  // the first frame starts the pool
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Fills both sample buffers of one interface with records back to back, 2 s long, ending at `end`.
// The seed is taken by value, so each call gets its own sequence from the seed it is given.
void fill(InterfaceEntry& entry, TrafficMonitor& monitor, std::int64_t records, double end, std::uint64_t seed)
{
    entry.hgDownSampleBuffer = monitor.historyStorage().newSampleBuffer(records);
    entry.hgUpSampleBuffer = monitor.historyStorage().newSampleBuffer(records);
    entry.hgSampleSlotsAllocated = records;
    for (std::int64_t i = 0; i < records; ++i) {
        // A xorshift step with shifts 13, 7 and 17 gives repeatable, spread-out values with no
        // library state.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Counts back from the newest slot. For 30 days (1,296,000 records), slot 0 ends at end −
        // 2,591,998 and starts at end − 2,592,000, exactly 30 days before `end`.
        const double recordEnd = end - 2.0 * static_cast<double>(records - 1 - i);
        // Download rates fall in 0 to 9,999,999 bytes per second, matching the scale speed set
        // below. Uploads are a third of the download in the same slot.
        const double value = static_cast<double>(seed % 10'000'000);
        entry.hgDownSampleBuffer[i] = SampleRecord{recordEnd - 2.0, recordEnd, value};
        entry.hgUpSampleBuffer[i] = SampleRecord{recordEnd - 2.0, recordEnd, value / 3.0};
    }
    // Marks the last slot as the newest record, so the buffer reads as full.
    entry.hgSampleAddIndex = records - 1;
    entry.hgScaleSpeed = 10'000'000;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    int days = 30, width = 1600, frames = 31;
    // Options are read in name–value pairs. An unknown name is skipped along with the word after
    // it. A trailing name with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--days") days = std::atoi(argv[i + 1]);
        if (option == "--width") width = std::atoi(argv[i + 1]);
        if (option == "--frames") frames = std::atoi(argv[i + 1]);
    }
    const int height = 260;
    // The widening to 64 bits comes before the multiply. Thirty days give 30 × 86400 / 2 =
    // 1,296,000 records per direction.
    const std::int64_t records = static_cast<std::int64_t>(days) * 86400 / 2;

    test::TestPlatform env;
    LinuxSystemInfo system;
    // The real machine's processor count goes into the fake platform, so the peak scans run with
    // this machine's processors. The same count feeds the scan-thread figure printed below.
    env.systemInfo.processors = system.activeProcessorCount();
    Platform platform = env.platform();
    NoCounters counters;
    TrafficParameters parameters;
    parameters.maxHistoryGraphSamples = records;
    parameters.maxNICsToSave = 3;
    TrafficMonitor monitor(platform, counters, parameters);
    const double end = env.runLoop.now().timeIntervalSinceReferenceDate();
    std::uint64_t seed = 88172645463325252ull;
    for (const char* key : {"eth0", "wlan0", "192.168.1.1:WAN"}) {
        // Every interface key gets a different seed: the first gets the base plus 7919, the next
        // the base plus 15,838, and so on.
        InterfaceEntry& entry = monitor.masterNIClookup[key];
        entry.localName = key;
        fill(entry, monitor, records, end, seed += 7919);
    }
    // This must name the same interface as the scene's entry below. Otherwise the draw buffers
    // would be built for an interface the scene does not show.
    monitor.selectedPeaksNetworkBSDName = "wlan0";
    monitor.weHaveEnoughSamplesForGraphDrawing = true;
    HistoryGraphModel& graph = monitor.historyGraph();
    graph.historyGraphViewWidth = width;

    // A week of outages and sleeps spread over the month, as a busy machine would log them.
    HistoryGraphScene scene;
    scene.bounds = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    scene.entry = &monitor.masterNIClookup.at("wlan0");
    scene.interfaceKey = "wlan0";
    scene.enoughSamples = true;
    scene.now = end;
    // Each day gets one 300 s outage starting an hour into the day and one 1800 s sleep starting
    // two hours in. Day 0 starts at end − 30 × 86400, the start of the loaded history, so 30 days
    // add 30 spans of each kind.
    for (int d = 0; d < days; ++d) {
        const double dayStart = end - 86400.0 * (days - d);
        scene.outages.push_back({dayStart + 3600, dayStart + 3900});
        scene.sleeps.push_back({dayStart + 7200, dayStart + 9000});
    }
    DefaultColorTheme colors;
    HistoryGraphLayout layout;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);

    auto drawBuffers = [&] {
        // The flag is raised before every call, so each timing is a rebuild. Without it, the call
        // would see buffers that are already current.
        graph.recalculateHistoryGraphDrawBuffer = true;
        monitor.updateDrawingArraysForCurrentHistoryGraph();
    };
    auto layOutAndPaint = [&] {
        layoutHistoryGraph(scene, graph, layout);
        // The painter lives only for this call. It finishes the image when the lambda returns,
        // before the next frame begins.
        QPainter painter(&image);
        paintHistoryGraph(painter, layout, colors);
    };

    const Figures buffers = measure(frames, drawBuffers);
    const Figures full = measure(frames, [&] {
        drawBuffers();
        layOutAndPaint();
    });
    // Runs after the full frames, so layout works on the draw buffers those frames left current.
    const Figures paintOnly = measure(frames, layOutAndPaint);
    // The saved image is the last frame painted, from the layout-and-painting run.
    image.save("history-graph-bench.png");

    std::printf("History graph redraw (%d days of 2 s records = %lld per direction, 3 interfaces loaded)\n", days,
                static_cast<long long>(records));
    std::printf("  view: %d x %d points, %zu bars, %zu outage and %zu sleep spans drawn\n", width, height,
                layout.bars.size(), layout.outageSpans.size(), layout.sleepSpans.size());
    std::printf("  processors / scan threads:  %u / %u\n", env.systemInfo.processors,
                std::max(1u, env.systemInfo.processors / 2));
    std::printf("  draw buffers alone:         median %.2f ms (fastest %.2f, slowest %.2f) of %d\n",
                buffers.median * 1e3, buffers.fastest * 1e3, buffers.slowest * 1e3, frames);
    std::printf("  full frame:                 median %.2f ms (fastest %.2f, slowest %.2f) of %d (aim: 16 ms)\n",
                full.median * 1e3, full.fastest * 1e3, full.slowest * 1e3, frames);
    std::printf("  layout and painting alone:  median %.2f ms (fastest %.2f, slowest %.2f) of %d\n",
                paintOnly.median * 1e3, paintOnly.fastest * 1e3, paintOnly.slowest * 1e3, frames);
    return 0;
}
