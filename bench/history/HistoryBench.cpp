// Saves and loads a full three-interface, 30-day network history (1,296,000 slots per buffer, six
// buffers of 31,104,000 bytes) with the session file code, and has Python's plistlib read the
// same file and write the same dictionary. Prints times, ratios and peak memory. Every
// measurement runs in its own process so one's memory does not count for another.
//
//   history_bench [--repeat N] [--keep DIR]
#include "plist/XmlPlist.h"
#include "traffic/NetworkHistoryFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace vantorel;
namespace fs = std::filesystem;

constexpr std::int64_t kSlots = 1'296'000;  // 30 days at 2 s
constexpr const char* kKeys[] = {"en0", "192.168.1.1#1", "192.168.1.1:5000"};
constexpr double kDataBytes = 6.0 * static_cast<double>(kSlots) * 24.0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long long statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length) * 1024;
    return 0;
}

SampleRecord record(int interface, bool upload, std::int64_t i)
{
    const double start = 800'000'000.0 + 2.0 * static_cast<double>(i);
    return SampleRecord{start, start + 2.0, static_cast<double>((i * 7919 + interface * 31 + (upload ? 17 : 0)) % 100'000) * 12.5};
}

// A full history: every slot of every buffer holds a record.
TrafficMonitor::InterfaceTable history()
{
    TrafficMonitor::InterfaceTable table;
    for (int n = 0; n < 3; ++n) {
        InterfaceEntry entry;
        entry.localName = std::string("Interface ") + std::to_string(n);
        if (n > 0) entry.ip_Interface = kKeys[n];
        entry.hgDownSampleBuffer = SampleBuffer(std::calloc(kSlots, sizeof(SampleRecord)), kSlots);
        entry.hgUpSampleBuffer = SampleBuffer(std::calloc(kSlots, sizeof(SampleRecord)), kSlots);
        for (std::int64_t i = 0; i < kSlots; ++i) {
            entry.hgDownSampleBuffer[i] = record(n, false, i);
            entry.hgUpSampleBuffer[i] = record(n, true, i);
        }
        entry.hgSampleSlotsAllocated = kSlots;
        entry.hgSampleAddIndex = kSlots - 1;
        entry.durationDisplayedOnHG = 2'592'000.0 - n;
        entry.peakBytesPerSecondForNic = 1.25e6;
        table.emplace(kKeys[n], std::move(entry));
    }
    return table;
}

pl::Array events()
{
    pl::Array list;
    for (int i = 0; i < 60; ++i)
        list.push_back(pl::Dict{{"logEntryType", 1 + i % 9}, {"eventDate", Date(800'000'000.0 + 3600.0 * i)},
                                {"totalTestFailuresDuringOutage", i}});
    return list;
}

int saveChild(const fs::path& file)
{
    const TrafficMonitor::InterfaceTable table = history();
    const pl::Array logEvents = events();
    const long long before = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const NetworkHistorySave save{&table, {kKeys[0], kKeys[1], kKeys[2]}, &logEvents, {}};
    if (!writeNetworkHistoryFile(file, save, &error)) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("seconds=%.6f\nrss_before=%lld\npeak_rss=%lld\n", secondsSince(start), before, statusBytes("VmHWM:"));
    return 0;
}

int loadChild(const fs::path& file)
{
    const auto start = std::chrono::steady_clock::now();
    pl::ReadResult read = pl::readXmlFile(file);
    if (!read || !read.value->asDict()) {
        std::fprintf(stderr, "read failed: %s\n", read.error.c_str());
        return 1;
    }
    NetworkHistoryLoadOptions options;
    options.capacity = kSlots;
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*read.value->asDict()), options);
    read.value.reset();
    const double elapsed = secondsSince(start);
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error.c_str());
        return 1;
    }
    int intact = 0;
    for (const auto& [key, entry] : loaded.contents->masterNIClookup) {
        const int n = static_cast<int>(std::find(std::begin(kKeys), std::end(kKeys), key) - std::begin(kKeys));
        for (const auto* buffer : {&entry.hgDownSampleBuffer, &entry.hgUpSampleBuffer}) {
            bool same = buffer->slotCount() == kSlots && entry.hgSampleAddIndex == kSlots - 1;
            for (std::int64_t i = 0; same && i < kSlots; i += 997) {
                const SampleRecord expected = record(n, buffer == &entry.hgUpSampleBuffer, i);
                same = std::memcmp(&(*buffer)[i], &expected, sizeof expected) == 0;
            }
            intact += same ? 1 : 0;
        }
    }
    std::printf("seconds=%.6f\npeak_rss=%lld\nbuffers=%d\n", elapsed, statusBytes("VmHWM:"), intact);
    return 0;
}

using Figures = std::map<std::string, double>;

// Runs a child and collects its key=value lines.
bool run(std::vector<std::string> arguments, Figures& figures)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return false;
    }
    std::string output;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", arguments[0].c_str(), arguments.size() > 1 ? arguments[1].c_str() : "");
        return false;
    }
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        if (const auto equals = line.find('='); equals != std::string::npos)
            figures[line.substr(0, equals)] = std::atof(line.c_str() + equals + 1);
        at = end + 1;
    }
    return true;
}

// Best of `repeat` runs for times, largest of the memory figures.
bool best(const std::vector<std::string>& arguments, int repeat, Figures& result)
{
    for (int i = 0; i < repeat; ++i) {
        Figures figures;
        if (!run(arguments, figures)) return false;
        for (const auto& [key, value] : figures) {
            const bool time = key.find("seconds") != std::string::npos;
            if (!result.count(key)) result[key] = value;
            else result[key] = time ? std::min(result[key], value) : std::max(result[key], value);
        }
    }
    return true;
}

int orchestrate(const char* self, int repeat, const fs::path& folder)
{
    const fs::path ours = folder / "Network Log 1.vrnh";
    const fs::path theirs = folder / "plistlib.vrnh";
    const std::string script = PLISTLIB_HISTORY_BENCH_SCRIPT;
    Figures save, saveInMemory, load, python;
    std::printf("history_bench: 3 interfaces x 2 buffers x %lld slots (30 days at 2 s), 60 outage events; "
                "best of %d runs each (plistlib: 1)\n",
                static_cast<long long>(kSlots), repeat);
    std::fflush(stdout);
    if (!best({self, "save-child", ours.string()}, repeat, save)) return 1;
    // The same save onto a memory file system, where the final sync costs nothing.
    const fs::path shm = "/dev/shm";
    std::optional<fs::path> inMemory;
    if (fs::is_directory(shm)) {
        inMemory = shm / ("history-bench-" + std::to_string(::getpid()) + ".vrnh");
        if (!best({self, "save-child", inMemory->string()}, repeat, saveInMemory)) return 1;
        fs::remove(*inMemory);
    }
    if (!best({self, "load-child", ours.string()}, repeat, load)) return 1;
    if (!best({"python3", script, ours.string(), theirs.string()}, 1, python)) return 1;

    const double mb = 1e6;
    const double fileBytes = static_cast<double>(fs::file_size(ours));
    std::printf("data (6 buffers):                   %8.1f MB\n", kDataBytes / mb);
    std::printf("file size (ours / plistlib):        %8.1f MB / %.1f MB\n", fileBytes / mb,
                static_cast<double>(fs::file_size(theirs)) / mb);
    std::printf("\n%-36s %10s %10s %8s\n", "", "ours", "plistlib", "ratio");
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "save (atomic, incl. fsync to disk)", save["seconds"],
                python["write_seconds"], python["write_seconds"] / save["seconds"]);
    if (inMemory)
        std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "save (atomic, onto /dev/shm)", saveInMemory["seconds"],
                    python["write_seconds"], python["write_seconds"] / saveInMemory["seconds"]);
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "load (read, check, build buffers)", load["seconds"],
                python["read_seconds"], python["read_seconds"] / load["seconds"]);
    std::printf("%-36s %8.1fMB\n", "RSS holding the history, before save", save["rss_before"] / mb);
    std::printf("%-36s %8.1fMB   (limit: data + 64 MB = %.1f MB; margin %.1f MB)\n", "peak RSS while saving",
                save["peak_rss"] / mb, (kDataBytes + 64e6) / mb, (kDataBytes + 64e6 - save["peak_rss"]) / mb);
    std::printf("%-36s %8.1fMB %8.1fMB   (plistlib: load and dump in one process)\n", "peak RSS while loading",
                load["peak_rss"] / mb, python["peak_rss"] / mb);
    std::printf("%-36s %10.0f %10.0f\n", "buffers intact after load (of 6)", load["buffers"], python["buffers"]);
    std::printf("\ntargets: save and load at least 3x faster than plistlib; peak RSS while saving at most data + 64 MB\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "save-child") == 0) return saveChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "load-child") == 0) return loadChild(argv[2]);

    int repeat = 3;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--repeat N] [--keep DIR]\n", argv[0]);
            return 2;
        }
    }
    fs::path folder;
    if (keep) {
        folder = *keep;
        fs::create_directories(folder);
    } else {
        std::string pattern = (fs::temp_directory_path() / "history-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const int status = orchestrate(self.c_str(), repeat, folder);
    if (!keep) fs::remove_all(folder);
    return status;
}
