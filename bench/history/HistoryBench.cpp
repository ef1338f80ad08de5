// Saves and loads a full three-interface, 30-day network history (1,296,000 slots per buffer, six
// buffers of 31,104,000 bytes) with the session file code, and has Python's plistlib read the
// same file and write the same dictionary. Prints times, ratios and peak memory. Every
// measurement runs in its own process so one's memory does not count for another.
//
//   history_bench [--repeat N] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "plist/XmlPlist.h"
#include "support/BenchChild.h"
#include "traffic/NetworkHistoryFile.h"

namespace {

using namespace vantorel;
using namespace vantorel::bench;
namespace fs = std::filesystem;

// 30 days × 86400 s ÷ 2 s per slot = 1,296,000.
constexpr std::int64_t kSlots = 1'296'000;  // 30 days at 2 s
// These keys are the table keys. The second and third are also written as the entries'
// ip_Interface.
constexpr const char* kKeys[] = {"en0", "192.168.1.1#1", "192.168.1.1:5000"};
// Six buffers × 1,296,000 slots × 24 bytes per record = 186,624,000 bytes. Each 24-byte record is
// the three doubles of a SampleRecord.
constexpr double kDataBytes = 6.0 * static_cast<double>(kSlots) * 24.0;

// A record depends only on interface, direction and slot, so loadChild can recompute what any slot
// should hold without keeping the history. For example, interface 0, upload, slot 1 gives (7919 +
// 17) mod 100,000 = 7936, times 12.5 = 99,200.
SampleRecord record(int interface, bool upload, std::int64_t i)
{
    const double start = 800'000'000.0 + 2.0 * static_cast<double>(i);
    return SampleRecord{start, start + 2.0,
                        static_cast<double>((i * 7919 + interface * 31 + (upload ? 17 : 0)) % 100'000) * 12.5};
}

// A full history: every slot of every buffer holds a record.
TrafficMonitor::InterfaceTable history()
{
    TrafficMonitor::InterfaceTable table;
    for (int n = 0; n < 3; ++n) {
        InterfaceEntry entry;
        entry.localName = std::string("Interface ") + std::to_string(n);
        if (n > 0) entry.ip_Interface = kKeys[n];
        // Each buffer is zero-filled first, then every slot is written below.
        entry.hgDownSampleBuffer = SampleBuffer(std::calloc(kSlots, sizeof(SampleRecord)), kSlots);
        entry.hgUpSampleBuffer = SampleBuffer(std::calloc(kSlots, sizeof(SampleRecord)), kSlots);
        for (std::int64_t i = 0; i < kSlots; ++i) {
            entry.hgDownSampleBuffer[i] = record(n, false, i);
            entry.hgUpSampleBuffer[i] = record(n, true, i);
        }
        entry.hgSampleSlotsAllocated = kSlots;
        entry.hgSampleAddIndex = kSlots - 1;
        // 30 days in seconds, less the interface number, so the three entries differ in this
        // field.
        entry.durationDisplayedOnHG = 2'592'000.0 - n;
        entry.peakBytesPerSecondForNic = 1.25e6;
        table.emplace(kKeys[n], std::move(entry));
    }
    return table;
}

pl::Array events()
{
    pl::Array list;
    // Sixty events an hour apart from the same base date as the records. The type cycles through 1
    // to 9.
    for (int i = 0; i < 60; ++i)
        list.push_back(pl::Dict{{"logEntryType", 1 + i % 9},
                                {"eventDate", Date(800'000'000.0 + 3600.0 * i)},
                                {"totalTestFailuresDuringOutage", i}});
    return list;
}

int saveChild(const fs::path& file)
{
    // The history is built before the clock starts, so only writing the file is timed.
    const TrafficMonitor::InterfaceTable table = history();
    const pl::Array logEvents = events();
    // Read after the history exists, so it shows the memory of holding the history before saving
    // begins.
    const long long before = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const NetworkHistorySave save{&table, {kKeys[0], kKeys[1], kKeys[2]}, &logEvents, {}};
    if (!writeNetworkHistoryFile(file, save, &error)) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        return 1;
    }
    // Reports on standard output as name=value lines. The parent reads these back by name, as in
    // save["seconds"].
    std::printf("seconds=%.6f\nrss_before=%lld\npeak_rss=%lld\n", secondsSince(start), before, peakRssBytes());
    return 0;
}

int loadChild(const fs::path& file)
{
    const auto start = std::chrono::steady_clock::now();
    pl::ReadResult read = pl::readXmlFile(file);
    // Fails on a read error and also when the top-level value is not a dictionary.
    if (!read || !read.value->asDict()) {
        std::fprintf(stderr, "read failed: %s\n", read.error.c_str());
        return 1;
    }
    NetworkHistoryLoadOptions options;
    options.capacity = kSlots;
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*read.value->asDict()), options);
    // Frees the parsed tree before the clock stops, so its release counts in the load time.
    read.value.reset();
    const double elapsed = secondsSince(start);
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error.c_str());
        return 1;
    }
    int intact = 0;
    for (const auto& [key, entry] : loaded.contents->masterNIClookup) {
        // Turns the key back into the interface number that `record` was given when saving.
        const int n = static_cast<int>(std::find(std::begin(kKeys), std::end(kKeys), key) - std::begin(kKeys));
        for (const auto* buffer : {&entry.hgDownSampleBuffer, &entry.hgUpSampleBuffer}) {
            // A buffer counts as intact only if its size and newest-slot index match a full
            // history.
            bool same = buffer->slotCount() == kSlots && entry.hgSampleAddIndex == kSlots - 1;
            // Checks every 997th slot, 1300 slots per buffer from 0 to 1,295,103. memcmp needs
            // each double to come back bit for bit.
            for (std::int64_t i = 0; same && i < kSlots; i += 997) {
                const SampleRecord expected = record(n, buffer == &entry.hgUpSampleBuffer, i);
                same = std::memcmp(&(*buffer)[i], &expected, sizeof expected) == 0;
            }
            intact += same ? 1 : 0;
        }
    }
    std::printf("seconds=%.6f\npeak_rss=%lld\nbuffers=%d\n", elapsed, peakRssBytes(), intact);
    return 0;
}

// Runs each measurement as a child process of this program or of the Python script and collects
// the figures each one prints. Any failed run ends the whole benchmark with status 1.
int orchestrate(const char* self, int repeat, const fs::path& folder)
{
    const fs::path ours = folder / "Network Log 1.vrnh";
    const fs::path theirs = folder / "plistlib.vrnh";
    const std::string script = PLISTLIB_HISTORY_BENCH_SCRIPT;
    Figures save, saveInMemory, load, python;
    std::printf(
        "history_bench: 3 interfaces x 2 buffers x %lld slots (30 days at 2 s), 60 outage events; "
        "best of %d runs each (plistlib: 1)\n",
        static_cast<long long>(kSlots), repeat);
    std::fflush(stdout);
    if (!bestOf({self, "save-child", ours.string()}, repeat, save)) return 1;
    // The same save onto a memory file system, where the final sync costs nothing.
    const fs::path shm = "/dev/shm";
    std::optional<fs::path> inMemory;
    if (fs::is_directory(shm)) {
        // The process id makes the name unique to this run. The file is removed once its runs are
        // done.
        inMemory = shm / ("history-bench-" + std::to_string(::getpid()) + ".vrnh");
        if (!bestOf({self, "save-child", inMemory->string()}, repeat, saveInMemory)) return 1;
        fs::remove(*inMemory);
    }
    if (!bestOf({self, "load-child", ours.string()}, repeat, load)) return 1;
    if (!bestOf({"python3", script, ours.string(), theirs.string()}, 1, python)) return 1;

    const double mb = 1e6;
    const double fileBytes = static_cast<double>(fs::file_size(ours));
    std::printf("data (6 buffers):                   %8.1f MB\n", kDataBytes / mb);
    std::printf("file size (ours / plistlib):        %8.1f MB / %.1f MB\n", fileBytes / mb,
                static_cast<double>(fs::file_size(theirs)) / mb);
    std::printf("\n%-36s %10s %10s %8s\n", "", "ours", "plistlib", "ratio");
    // Each ratio is plistlib's time over ours, so a value above 1 means this code was faster. The
    // targets line asks for at least 3.
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "save (atomic, incl. fsync to disk)", save["seconds"],
                python["write_seconds"], python["write_seconds"] / save["seconds"]);
    if (inMemory)
        std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "save (atomic, onto /dev/shm)", saveInMemory["seconds"],
                    python["write_seconds"], python["write_seconds"] / saveInMemory["seconds"]);
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "load (read, check, build buffers)", load["seconds"],
                python["read_seconds"], python["read_seconds"] / load["seconds"]);
    std::printf("%-36s %8.1fMB\n", "RSS holding the history, before save", save["rss_before"] / mb);
    // The limit is 186.6 MB of data plus 64 MB, about 250.6 MB.
    std::printf("%-36s %8.1fMB   (limit: data + 64 MB = %.1f MB; margin %.1f MB)\n", "peak RSS while saving",
                save["peak_rss"] / mb, (kDataBytes + 64e6) / mb, (kDataBytes + 64e6 - save["peak_rss"]) / mb);
    std::printf("%-36s %8.1fMB %8.1fMB   (plistlib: load and dump in one process)\n", "peak RSS while loading",
                load["peak_rss"] / mb, python["peak_rss"] / mb);
    std::printf("%-36s %10.0f %10.0f\n", "buffers intact after load (of 6)", load["buffers"], python["buffers"]);
    std::printf(
        "\ntargets: save and load at least 3x faster than plistlib; peak RSS while saving at most data + 64 MB\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly three arguments with a child verb run a single measurement. This is how
    // orchestrate's child processes re-enter this program. Anything else runs the whole
    // comparison.
    if (argc == 3 && std::strcmp(argv[1], "save-child") == 0) return saveChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "load-child") == 0) return loadChild(argv[2]);

    return runMeasurements(argc, argv, "history-bench", orchestrate);
}
