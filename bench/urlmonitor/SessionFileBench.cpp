// Saves and loads a URL Monitor session of 100,000 samples (about eleven and a half days of
// tests every 10 s) with the session file code, and has Python's plistlib read the same file and
// write the same dictionary. Prints times, ratios and peak memory. Every measurement runs in its
// own process so one's memory does not count for another.
//
//   urlmonitor_session_bench [--repeat N] [--keep DIR]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/BenchChild.h"
#include "urlmonitor/URLMonitorConfig.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace {

using namespace vantorel;
using namespace vantorel::bench;
namespace fs = std::filesystem;

constexpr int kSamples = 100'000;
constexpr const char* kPrimary = "http://www.example.test/";
constexpr const char* kSecondary = "http://isp.example.test/";

std::string decimal(long long value) { return std::to_string(value); }

// A monitor's mix: mostly primary successes with their unique URL, a secondary test after every
// failure, one failure in twenty.
pl::Dict sample(int i)
{
    // Sample i starts 10 s after sample i-1 from a fixed base, so every call builds the same
    // dictionary and loadChild can rebuild any sample to compare. For example, sample 3's token is
    // 900003.
    const double start = 800'000'000.0 + 10.0 * i;
    // Indices 7, 27, 47, ... are failures. networkUp is "0" only at 7, 47, 87, ..., which is every
    // other failure.
    if (i % 20 == 7)
        return pl::Dict{{samplekey::URL, kPrimary},
                        {samplekey::uniqueURL, std::string(kPrimary) + "?uniqifyingToken=" + decimal(900'000 + i)},
                        {samplekey::requestStartDate, start},
                        {samplekey::dataEndDate, start + 10.0},
                        {samplekey::urlFailure, "YES"},
                        {samplekey::networkUp, i % 40 == 7 ? "0" : "1"},
                        {samplekey::error, "The request timed out."},
                        {samplekey::testProtocolType, "http"}};
    // Indices 8, 28, 48, ..., each right after a failure, are the secondary test.
    if (i % 20 == 8)
        return pl::Dict{{samplekey::URL, kSecondary},
                        {samplekey::uniqueURL, std::string(kSecondary) + "?uniqifyingToken=" + decimal(900'000 + i)},
                        {samplekey::HeaderStatusCode, "200"},
                        {samplekey::secondaryURLResponded, "1"},
                        {samplekey::requestStartDate, start},
                        {samplekey::headerEndDate, start + 0.031},
                        {samplekey::dataEndDate, start + 0.047},
                        {samplekey::dataSize, "5120"},
                        {samplekey::bytesPerSecond, "320000.000"},
                        {samplekey::speedIsEstimated, "1"},
                        {samplekey::testProtocolType, "http"}};
    // Sizes run from 1000000 to 1049999 bytes, header times from 0.020 to 0.032 s and body times
    // from 6.00 to 6.16 s. For i=0 the rate is 1000000 / 6.0, written as "166666.667".
    const long long size = 1'000'000 + (i * 7919) % 50'000;
    const double header = 0.02 + (i % 13) * 0.001;
    const double body = 6.0 + (i % 17) * 0.01;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%1.3f", static_cast<double>(size) / body);
    return pl::Dict{{samplekey::URL, kPrimary},
                    {samplekey::uniqueURL, std::string(kPrimary) + "?uniqifyingToken=" + decimal(900'000 + i)},
                    {samplekey::HeaderStatusCode, "200"},
                    {samplekey::requestStartDate, start},
                    {samplekey::headerEndDate, start + header},
                    {samplekey::dataEndDate, start + header + body},
                    {samplekey::dataSize, decimal(size)},
                    {samplekey::bytesPerSecond, std::string(rate)},
                    {samplekey::testProtocolType, "http"}};
}

pl::Array samples()
{
    pl::Array list;
    // Reserving all 100000 slots avoids moving dictionaries as the list grows.
    list.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) list.emplace_back(sample(i));
    return list;
}

URLMonitorSessionSave sessionSave(const pl::Array& list)
{
    URLMonitorConfig config;
    config.primaryURL = kPrimary;
    config.secondaryURL = kSecondary;
    config.emailAlertTargets = {"ops@example.test"};
    URLMonitorSessionSave save;
    save.configuration = monitorConfigToDict(config);
    save.sessionWasActiveWhenLastSaved = true;
    // save keeps a pointer to list, not a copy, so the list must outlive save; saveChild builds
    // the list first and keeps both as locals.
    save.testResults = &list;
    // The logs as a long run leaves them: the activity log is capped at a million characters.
    save.activityLogText.reserve(1'000'000);
    // Appends whole blocks until the text reaches 999000 characters, so it ends at most one block
    // past that, within the reserved million.
    while (save.activityLogText.size() < 999'000)
        save.activityLogText += "  May 09 6:13:20 AM \n  Retrieved URL: http://www.example.test/\n"
                                "  Average Data Speed:      1.33 Mbps\n\n";
    for (int i = 0; i < 200; ++i) save.websiteOutageLogText += "May 09 6:13:20 AM  Server not responding: x\n";
    save.longestResponseTime = 10.2;
    save.graphYTimeSeconds = 13.26;
    save.peakRequestBytesPerSecond = 170'000;
    return save;
}

int saveChild(const fs::path& file)
{
    const pl::Array list = samples();
    const URLMonitorSessionSave save = sessionSave(list);
    // Taken after the samples and session are built, so it shows the memory holding them before
    // writing starts. peak_rss covers building and writing together.
    const long long before = statusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!writeURLMonitorSessionFile(file, save, &error)) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        return 1;
    }
    // The figures go out as name=value lines for runChild in the parent to parse.
    std::printf("seconds=%.6f\nrss_before=%lld\npeak_rss=%lld\n", secondsSince(start), before, peakRssBytes());
    return 0;
}

int loadChild(const fs::path& file)
{
    // Only the read is timed; the spot checks below are not.
    const auto start = std::chrono::steady_clock::now();
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(file);
    const double elapsed = secondsSince(start);
    if (!loaded) {
        std::fprintf(stderr, "load failed: %s\n", loaded.error.c_str());
        return 1;
    }
    // Spot checks that the samples came back as they were made.
    int intact = 0;
    const pl::Array& list = loaded.session->testResults;
    // Checks samples 0, 997, 1994, ..., 99700, 101 in all. checked is counted from kSamples, so a
    // short list shows fewer intact than checked.
    for (int i = 0; i < kSamples && static_cast<std::size_t>(i) < list.size(); i += 997) {
        const pl::Dict* got = list[static_cast<std::size_t>(i)].asDict();
        // A sample counts as intact only if it is a dictionary equal to the one sample(i)
        // rebuilds.
        intact += got && *got == sample(i) ? 1 : 0;
    }
    std::printf("seconds=%.6f\npeak_rss=%lld\nsamples=%zu\nintact=%d\nchecked=%d\n", elapsed, peakRssBytes(),
                list.size(), intact, (kSamples + 996) / 997);
    return 0;
}

int orchestrate(const char* self, int repeat, const fs::path& folder)
{
    const fs::path ours = folder / "URL Monitor Session 1.vrms";
    const fs::path theirs = folder / "plistlib.vrms";
    Figures save, load, python;
    std::printf("urlmonitor_session_bench: %d samples, a 1 MB activity log; best of %d runs each (plistlib: 1)\n",
                kSamples, repeat);
    // Flushes the heading before the first child starts, since the children's failure lines go to
    // the standard error they share with this process.
    std::fflush(stdout);
    // Save runs before load because load-child reads the file save-child wrote. The Python script
    // then reads that same file and writes its own.
    if (!bestOf({self, "save-child", ours.string()}, repeat, save)) return 1;
    if (!bestOf({self, "load-child", ours.string()}, repeat, load)) return 1;
    if (!bestOf({"python3", PLISTLIB_SESSION_BENCH_SCRIPT, ours.string(), theirs.string()}, 1, python)) return 1;

    const double mb = 1e6;
    // Both files must exist here, or fs::file_size throws std::filesystem::filesystem_error.
    std::printf("file size (ours / plistlib):        %8.1f MB / %.1f MB\n",
                static_cast<double>(fs::file_size(ours)) / mb, static_cast<double>(fs::file_size(theirs)) / mb);
    std::printf("\n%-36s %10s %10s %8s\n", "", "ours", "plistlib", "ratio");
    // The ratio is plistlib's time divided by ours, so 2.0 s against 0.5 s prints 4.0x. Above 1
    // means ours was faster.
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "save (atomic, incl. fsync)", save["seconds"], python["write_seconds"],
                python["write_seconds"] / save["seconds"]);
    std::printf("%-36s %9.3fs %9.3fs %7.1fx\n", "load (read and check)", load["seconds"], python["read_seconds"],
                python["read_seconds"] / load["seconds"]);
    std::printf("%-36s %8.1fMB\n", "RSS holding the samples, before save", save["rss_before"] / mb);
    std::printf("%-36s %8.1fMB\n", "peak RSS while saving", save["peak_rss"] / mb);
    std::printf("%-36s %8.1fMB %8.1fMB   (plistlib: load and dump in one process)\n", "peak RSS while loading",
                load["peak_rss"] / mb, python["peak_rss"] / mb);
    std::printf("%-36s %10.0f %10.0f\n", "samples read", load["samples"], python["samples"]);
    std::printf("%-36s %7.0f of %.0f\n", "spot-checked samples intact", load["intact"], load["checked"]);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // A child mode needs exactly its name and a file. Any other command line is the parent's and
    // goes to runMeasurements.
    if (argc == 3 && std::strcmp(argv[1], "save-child") == 0) return saveChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "load-child") == 0) return loadChild(argv[2]);

    return runMeasurements(argc, argv, "urlmonitor-session-bench", orchestrate);
}
