// Figures for interface sampling and the history graph's draw buffers. Prints figures and ratios
// measured in this run; asserts nothing.
//
//   traffic_bench [--samples N] [--records N] [--repeats N]
//
// 1. One processTrafficSampleForNetKey call in steady state (the displayed interface, its
//    real-time window full, history appended): heap allocations counted by a replaced global
//    operator new, and the time per call.
// 2. Draw-buffer generation over 1,296,000 records per direction into 850 columns, against the
//    bytes it must read divided by this machine's memcpy bandwidth measured here.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/LinuxSystemInfo.h"
#include "support/Fakes.h"
#include "traffic/TrafficMonitor.h"

namespace {

// Counts every call of the replaced operator new. Relaxed ordering is enough because only the
// total is read.
std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The replaced operators pair malloc with free themselves; GCC cannot see that through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so a zero-size request asks for one byte. A null result then
    // always means failure, which is thrown as std::bad_alloc.
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
// Array allocations go through the single-object form, so they are counted too.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
// The sized forms ignore the size, since free needs only the block.
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

using namespace vantorel;
using Clock = std::chrono::steady_clock;

namespace {

// Returns an empty snapshot; the benchmarks feed rates straight into the monitor instead.
class NoCounters final : public InterfaceCounters {
public:
    InterfaceCounterSnapshot read() override { return {}; }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TrafficParameters benchParameters()
{
    TrafficParameters parameters;
    // The same history capacity as the draw-buffer benchmark's default record count.
    parameters.maxHistoryGraphSamples = 1'296'000;
    parameters.maxNICsToSave = 3;
    return parameters;
}

struct DrawingDelegate final : TrafficMonitorDelegate {
    void drawSpeedInStatusItemWithFirstString(std::string_view first, std::string_view second) override
    {
        // Summing the text sizes keeps a result of every status-item draw, which benchSample
        // prints.
        drawnBytes += first.size() + second.size();
    }
    std::size_t drawnBytes = 0;
};

void benchSample(std::int64_t samples)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    NoCounters counters;
    TrafficParameters parameters = benchParameters();
    parameters.hgSampleBufferIncrementSize = samples + 1000;  // the buffer never fills during the run
    DrawingDelegate delegate;
    TrafficMonitor monitor(platform, counters, parameters, &delegate);
    monitor.networkGraphWidth = 800.0;
    HistoryGraphModel& graph = monitor.historyGraph();
    graph.hgDownDrawBuffer.assign(1000, 0);
    graph.hgUpDrawBuffer.assign(1000, 0);
    // 1000 draw slots. The measured loop wraps the add index once it passes 900, so 100 slots stay
    // as margin.
    graph.hgDrawBufferMaxSlots = 1000;

    const std::string displayed = "eth0", other = "wlan0";
    double now = 800'000'000.0;
    auto feed = [&](std::int64_t i) {
        // Rates that move between units and raise and lower the peaks.
        const double down = 1000.0 + static_cast<double>((i * 7919) % 250'000);
        const double up = 10.0 + static_cast<double>((i * 104729) % 4'000'000);
        // The clock moves 2 s per sample, matching the 2.0 interval passed with it.
        now += 2.0;
        monitor.processTrafficSampleForNetKey(displayed, down, up, 2.0, Date(now), std::nullopt);
    };
    // Warm up: entries, windows and the menu item exist; the window is full.
    for (std::int64_t i = 0; i < 1000; ++i) feed(i);
    // A second interface is sampled before the choice. eth0 must already have an entry, or
    // masterNIClookup.at throws std::out_of_range.
    monitor.processTrafficSampleForNetKey(other, 5000.0, 10.0, 2.0, Date(now), std::nullopt);
    monitor.chooseNICforStatusMenu(monitor.masterNIClookup.at(displayed).menuTag);
    for (std::int64_t i = 0; i < 1000; ++i) feed(i);
    // The second warm-up pass runs with eth0 displayed. The draw index is then reset so measuring
    // starts from the buffer's first slot.
    graph.hgDrawAddIndex = 0;

    // Only allocations between these two loads are counted, which keeps the warm-up and the
    // printing out of the figure.
    const std::uint64_t allocationsBefore = allocations.load();
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < samples; ++i) {
        feed(i);
        if (graph.hgDrawAddIndex > 900) graph.hgDrawAddIndex = 0;  // as a redraw would
    }
    const double elapsed = seconds(Clock::now() - start);
    const std::uint64_t allocated = allocations.load() - allocationsBefore;

    std::printf("processTrafficSampleForNetKey, steady state (displayed interface, %.0f-point window)\n",
                monitor.networkGraphWidth);
    std::printf("  calls:                    %lld\n", static_cast<long long>(samples));
    std::printf("  heap allocations:         %llu (%.6f per call)\n", static_cast<unsigned long long>(allocated),
                static_cast<double>(allocated) / static_cast<double>(samples));
    // For example, 0.2 s over 2,000,000 calls prints 100.0 ns.
    std::printf("  time per call:            %.1f ns\n", elapsed / static_cast<double>(samples) * 1e9);
    std::printf("  status item texts drawn:  %zu bytes (kept so the work is not optimised away)\n\n",
                delegate.drawnBytes);
}

double memcpyBandwidth(std::size_t bytes, int repeats)
{
    std::vector<char> from(bytes, 1), to(bytes, 0);
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        // One source byte changes before each copy and is checked afterwards, so every memcpy has
        // new data and is seen to move it. r indexes the buffers, so repeats must not exceed
        // bytes.
        from[static_cast<std::size_t>(r)] = static_cast<char>(r);
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        best = std::min(best, seconds(Clock::now() - start));
        if (to[static_cast<std::size_t>(r)] != static_cast<char>(r)) std::abort();
    }
    // Uses the fastest copy: 268435456 bytes in 0.02 s give about 13.4e9 bytes per second.
    return static_cast<double>(bytes) / best;
}

void benchDrawBuffers(std::int64_t records, int repeats)
{
    test::TestPlatform env;
    LinuxSystemInfo system;
    // The fake platform gets this machine's processor count, which the printout below also halves
    // into the scan thread count.
    env.systemInfo.processors = system.activeProcessorCount();
    Platform platform = env.platform();
    NoCounters counters;
    TrafficMonitor monitor(platform, counters, benchParameters());
    HistoryGraphModel& graph = monitor.historyGraph();
    graph.historyGraphViewWidth = 900.0;  // 850 columns

    InterfaceEntry entry;
    entry.hgDownSampleBuffer = monitor.historyStorage().newSampleBuffer(records);
    entry.hgUpSampleBuffer = monitor.historyStorage().newSampleBuffer(records);
    entry.hgSampleSlotsAllocated = records;
    const double end = env.runLoop.now().timeIntervalSinceReferenceDate();
    std::uint64_t seed = 88172645463325252ull;
    for (std::int64_t i = 0; i < records; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Records last 2 s and end 2 s apart, and the last one ends at the run loop's current
        // time. With records=3 they end at now-4, now-2 and now.
        const double recordEnd = end - 2.0 * static_cast<double>(records - 1 - i);
        // Values run from 0 to 9999999, and the upload record carries a third of the same value.
        const double value = static_cast<double>(seed % 10'000'000);
        entry.hgDownSampleBuffer[i] = SampleRecord{recordEnd - 2.0, recordEnd, value};
        entry.hgUpSampleBuffer[i] = SampleRecord{recordEnd - 2.0, recordEnd, value / 3.0};
    }
    // The add index points at the last record written, as if the buffer had just been filled.
    entry.hgSampleAddIndex = records - 1;

    std::vector<double> times;
    for (int r = 0; r < repeats + 1; ++r) {
        // Set before every run so each run asks for the draw buffer to be recalculated.
        graph.recalculateHistoryGraphDrawBuffer = true;
        const auto start = Clock::now();
        graph.generateHistoryGraphDrawingDataConcurrentlyForNicDict(entry);
        if (r > 0) times.push_back(seconds(Clock::now() - start));  // the first run starts the pool
    }
    std::sort(times.begin(), times.end());
    // With the default 15 timed runs, the median is the eighth fastest, times[7].
    const double median = times[times.size() / 2];

    // With the default 1296000 records of 24 bytes, this is 1296000 * 2 * 24 = 62208000 bytes,
    // 62.2 MB.
    const double bytesRead = static_cast<double>(records) * 2.0 * sizeof(SampleRecord);
    const double bandwidth = memcpyBandwidth(256u << 20, 8);
    // The time memcpy would need just to move those bytes; for example, 62.2 MB at 12.4 GB/s is
    // about 5.0 ms. The printed ratio is the median divided by this.
    const double bound = bytesRead / bandwidth;
    // Half the processors, at least one: 8 give 4, and 1 gives 1 rather than 0.
    const unsigned tasks = std::max(1u, env.systemInfo.processors / 2);

    std::printf("Draw buffer generation (%lld records per direction, 850 columns)\n", static_cast<long long>(records));
    std::printf("  processors / scan threads: %u / %u\n", env.systemInfo.processors, tasks);
    std::printf("  draw slots filled:         %lld\n", static_cast<long long>(graph.hgDrawAddIndex + 1));
    std::printf("  generation time (median of %d): %.2f ms (fastest %.2f ms)\n", repeats, median * 1e3,
                times.front() * 1e3);
    std::printf("  bytes to read:             %.1f MB (24-byte records, both directions)\n", bytesRead / 1e6);
    std::printf("  memcpy bandwidth:          %.2f GB/s (best of 8 copies of 256 MiB)\n", bandwidth / 1e9);
    std::printf("  bound (bytes / bandwidth): %.2f ms\n", bound * 1e3);
    std::printf("  ratio to the bound:        %.2f (target: at most 3)\n", median / bound);
}

}  // namespace

int main(int argc, char** argv)
{
    std::int64_t samples = 2'000'000, records = 1'296'000;
    int repeats = 15;
    // Options are read in name-value pairs. An unknown name is skipped along with the value after
    // it, and a last name with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--samples")
            samples = std::atoll(argv[i + 1]);
        else if (option == "--records")
            records = std::atoll(argv[i + 1]);
        else if (option == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    benchSample(samples);
    benchDrawBuffers(records, repeats);
    return 0;
}
