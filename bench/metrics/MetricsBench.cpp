// Figures for the metrics endpoint. Prints figures measured in this run; asserts nothing.
//
//   metrics_bench [--rounds N]
//
// 1. One scrape of an instance with 50 interfaces and 200 URL Monitors (each testing a primary
//    and a secondary URL by HTTP, so both histograms exist): the time to collect and serialize it
//    and its size in bytes.
// 2. The CPU cost of keeping the metrics current: interface sampling rounds of those 50
//    interfaces, every 0.5 s of virtual time, with and without the metrics attached, in this
//    thread's CPU time; and the cost of one URL Monitor sample reaching the metrics. The share of
//    one core is the extra CPU time per round over the 0.5 s between rounds, plus 200 monitors'
//    samples at their shortest interval.

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/connectionStatus.h"
#include "metrics/ControllerMetrics.h"
#include "support/Fakes.h"
#include "urlmonitor/URLMonitorSessionFile.h"

using namespace vantorel;

namespace {

constexpr int kInterfaces = 50;
constexpr int kMonitors = 200;
constexpr double kSampleInterval = 0.5;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct MainInterfaceStub final : HeadlessMainInterface {};

// A controller on the virtual run loop with 50 busy interfaces and 200 URL Monitors; testing off.
struct Instance {
    Instance()
    {
        env.preferences.set("ACT_state", false);
        env.preferences.set("totalAppLaunches", 5);
        for (int i = 0; i < kInterfaces; ++i) env.interfaceCounters.set("eth" + std::to_string(i), 1000, 1000, "Ethernet " + std::to_string(i));
        controller = std::make_unique<connectionStatus>(platform, settings, view, connectionStatus::Options{});
        controller->traffic().parameters.testInterval = kSampleInterval;
        for (int i = 0; i < kMonitors; ++i) {
            urlTester& monitor = controller->urlMonitors().newMonitor();
            monitor.setURLFieldText(URLField::Primary, "http://shop" + std::to_string(i) + ".example.com/");
            monitor.setURLFieldText(URLField::Secondary, "http://isp" + std::to_string(i) + ".example.net/");
        }
    }
    void sampleRound()
    {
        for (int i = 0; i < kInterfaces; ++i) env.interfaceCounters.add("eth" + std::to_string(i), 125'000, 40'000);
        env.runLoop.advance(kSampleInterval);
        controller->traffic().getSamplesFromNetworkDevices();
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    MainInterfaceStub view;
    std::unique_ptr<connectionStatus> controller;
};

pl::Dict httpSample(const std::string& url, double start)
{
    return pl::Dict{{samplekey::URL, url},
                    {samplekey::requestStartDate, start},
                    {samplekey::headerEndDate, start + 0.08},
                    {samplekey::dataEndDate, start + 0.35},
                    {samplekey::testProtocolType, "http"}};
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 2000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);

    // --- Sampling with and without the metrics -------------------------------------------------
    double bare = 0;
    double watched = 0;
    {
        Instance instance;
        for (int i = 0; i < 10; ++i) instance.sampleRound();
        const double start = threadCpuSeconds();
        for (int i = 0; i < rounds; ++i) instance.sampleRound();
        bare = (threadCpuSeconds() - start) / rounds;
    }
    Instance instance;
    ControllerMetrics metrics(*instance.controller, [&] { return instance.env.runLoop.now(); });
    for (int i = 0; i < 10; ++i) instance.sampleRound();
    const double start = threadCpuSeconds();
    for (int i = 0; i < rounds; ++i) instance.sampleRound();
    watched = (threadCpuSeconds() - start) / rounds;

    // --- URL Monitor samples ------------------------------------------------------------------
    // Straight to the metrics' observer, as each monitor's appendSample hands it on.
    auto& monitors = instance.controller->urlMonitors().monitors();
    URLMonitorMetrics& monitorMetrics = metrics.monitors();
    int samples = 0;
    const double sampleStart = threadCpuSeconds();
    for (int pass = 0; pass < 20; ++pass) {
        for (const auto& monitor : monitors) {
            monitorMetrics.monitorSampleAdded(*monitor, httpSample(monitor->config().primaryURL, 800000000.0 + pass));
            monitorMetrics.monitorSampleAdded(*monitor, httpSample(monitor->config().secondaryURL, 800000000.5 + pass));
            samples += 2;
        }
    }
    const double perSample = (threadCpuSeconds() - sampleStart) / samples;

    // --- One scrape ---------------------------------------------------------------------------
    std::string text;
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const double t = wallSeconds();
        text = metrics.scrapeText();
        best = std::min(best, wallSeconds() - t);
    }
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';

    // The shortest URL Monitor test interval is 1 s (ping), 10 s for HTTP; take 1 s for all.
    const double share = (watched - bare) / kSampleInterval + perSample * kMonitors * 2 / 1.0;
    std::printf("scrape of %d interfaces and %d URL Monitors (x2 URLs): %.2f ms, %zu bytes, %zu lines\n",
                kInterfaces, kMonitors, best * 1e3, text.size(), lines);
    std::printf("sampling round of %d interfaces: %.1f us bare, %.1f us with metrics (+%.1f us)\n", kInterfaces,
                bare * 1e6, watched * 1e6, (watched - bare) * 1e6);
    std::printf("one URL Monitor sample into the metrics: %.2f us\n", perSample * 1e6);
    std::printf("CPU share of one core for the metrics, rounds every %.1f s and every monitor URL sampled each second: "
                "%.3f %%\n",
                kSampleInterval, share * 100);
    return 0;
}
