// The real-time graph's processor time with four interfaces: the panel shown (offscreen), redrawn
// by the 1 s refresh, first without and then with the automatic scrolling chain. Prints the
// process's CPU time per wall-clock second for each run; asserts nothing.
//
//   realtime_graph_cpu_bench [--seconds N] [--width N] [--height N]

#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Fakes.h"
#include "themes/ColorLookup.h"
#include "traffic/RealtimeGraphModel.h"
#include "traffic/TrafficMonitor.h"
#include "ui/graphs/RealtimeGraphPainter.h"
#include "ui/graphs/RealtimeGraphPanel.h"

using namespace vantorel;

namespace {

class NoCounters final : public InterfaceCounters {
public:
    InterfaceCounterSnapshot read() override { return {}; }
};

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

struct Run {
    double cpuFraction = 0;
    int paints = 0;
};

// Runs the event loop for `seconds` with the refresh timer, and with the scrolling chain when
// `autoScroll` is set; answers the CPU time per second and the number of paintings.
Run run(RealtimeGraphPanel& panel, RealtimeGraphState& state, std::size_t strips, double seconds, bool autoScroll,
        bool refreshing = true)
{
    QTimer refresh;
    refresh.setInterval(1000);
    QObject::connect(&refresh, &QTimer::timeout, [&] { panel.markNeedsDisplay(); });
    if (refreshing) refresh.start();
    QTimer scroll;
    scroll.setSingleShot(true);
    std::function<void()> step = [&] {
        const AutoScrollStep next = autoScrollRealtimeGraphsStep(state, strips);
        if (next.redraw) panel.markNeedsDisplay();
        scroll.start(static_cast<int>(next.delay * 1000));
    };
    QObject::connect(&scroll, &QTimer::timeout, step);
    if (autoScroll) {
        state.realTimeScrollMode = 2;
        state.nextRealtimeGraphPercentScrollTarget = 1.0;
        step();
    }
    const int paintsBefore = panel.view()->paints();
    const double cpuBefore = processSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QApplication::exit(0); });
    QApplication::exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    scroll.stop();
    refresh.stop();
    return {(processSeconds() - cpuBefore) / wall, panel.view()->paints() - paintsBefore};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    double seconds = 20;
    int width = 900, height = 260;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        if (option == "--width") width = std::atoi(argv[i + 1]);
        if (option == "--height") height = std::atoi(argv[i + 1]);
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    NoCounters counters;
    TrafficMonitor monitor(platform, counters, TrafficParameters{});
    monitor.weHaveEnoughSamplesForGraphDrawing = true;
    std::uint64_t seed = 88172645463325252ull;
    const char* keys[] = {"eth0", "eth1", "wlan0", "192.168.1.1:WAN"};
    std::int64_t tag = 1;
    for (const char* key : keys) {
        InterfaceEntry& entry = monitor.masterNIClookup[key];
        entry.localName = key;
        entry.menuTag = tag++;
        entry.realtimeMetricMagnitudeUnitIndex = 1;
        entry.maxUnitBitsPerSecondVisibleOnRealtimeGraph = 80;
        RealtimeWindow& window = monitor.realtimeDisplaySamplesDict[key];
        for (int i = 0; i < width; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const double rate = static_cast<double>(seed % 10'000'000);
            window.push_back({rate, rate / 4, 1.0, Date(static_cast<double>(i))});
        }
    }
    RealtimeGraphState state;
    DefaultColorTheme colors;
    RealtimeGraphPanel panel(monitor, state, [] { return false; }, colors);
    panel.resize(width, height);
    panel.show();
    QApplication::processEvents();

    // One layout and painting into an image of the view's size, without the window system.
    std::vector<double> frames;
    QImage image(panel.view()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int f = 0; f < 31; ++f) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        paintRealtimeGraph(painter, QRectF(image.rect()), panel.view()->prepare(image.width(), image.height()), colors);
        painter.end();
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());

    // The event loop alone, with the panel shown and nothing to repaint: the floor of the runs below.
    const Run idle = run(panel, state, 4, seconds, false, false);
    const Run off = run(panel, state, 4, seconds, false);
    const Run on = run(panel, state, 4, seconds, true);
    std::printf("Real-time graph, 4 interfaces, %d x %d points, %.0f s per run (offscreen painting)\n", width, height,
                seconds);
    std::printf("  one frame (layout and painting into an image): median %.2f ms of 31\n", frames[15] * 1e3);
    std::printf("  idle event loop:         %.3f %% of one core, %d paintings\n", idle.cpuFraction * 100, idle.paints);
    std::printf("  automatic scrolling off: %.3f %% of one core, %d paintings\n", off.cpuFraction * 100, off.paints);
    std::printf("  automatic scrolling on:  %.3f %% of one core, %d paintings\n", on.cpuFraction * 100, on.paints);
    return 0;
}
