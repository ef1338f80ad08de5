// Writes and reads an XML property list shaped like a network history file with three
// interfaces (six sample buffers of 31,104,000 bytes and a few hundred small keys), with this
// project's reader and writer and with Python's plistlib, and prints times, ratios and peak
// memory. Every measurement runs in its own process so one's memory does not count for another.
//
//   plist_bench [--repeat N] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "plist/XmlPlist.h"
#include "support/BenchChild.h"

namespace {

using namespace vantorel;
using namespace vantorel::bench;
namespace fs = std::filesystem;

// 31,104,000 is a multiple of 24. It gives the 1,296,000 slot count stored below. It is not a
// multiple of the 4,096-byte block, so `payload` copies a partial block at the end.
constexpr std::size_t kDataBytes = 31'104'000;  // 1,296,000 sample records of 24 bytes

// Fills one 4,096-byte block where byte i is (7i + seed) mod 256, then repeats that block across
// all kDataBytes. Because 7 is odd, every run of 256 bytes holds each byte value once. Different
// seeds shift the pattern, so the six payloads differ from one another. Example: seed 3 starts 3,
// 10, 17, …
pl::Data payload(int seed)
{
    pl::Data block(4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 256);
    pl::Data data(kDataBytes);
    // The block is written 7,593 times in full (31,100,928 bytes). The last pass copies only the
    // remaining 3,072 bytes, so the copy never runs past the end of `data`.
    for (std::size_t at = 0; at < kDataBytes; at += block.size())
        std::memcpy(data.data() + at, block.data(), std::min(block.size(), kDataBytes - at));
    return data;
}

// The same document plistlib_bench.py builds.
pl::Value document()
{
    // Each of the three interfaces gets two payloads, with seeds 2n and 2n+1, so seeds 0 to 5 give
    // six distinct buffers. With kDataBytes / 24 = 1,296,000, the slot count is 1,296,000 and the
    // add index is 1,295,999.
    pl::Dict interfaces;
    const char* names[] = {"en0", "192.168.1.1#1", "192.168.1.1:5000"};
    for (int n = 0; n < 3; ++n) {
        interfaces[names[n]] = pl::Dict{
            {"localName", "Interface " + std::to_string(n)},
            {"hgSampleSlotsAllocated", static_cast<long long>(kDataBytes / 24)},
            {"hgSampleAddIndex", static_cast<long long>(kDataBytes / 24 - 1)},
            {"durationDisplayedOnHG", 2592000.0},
            {"downloadSamples", payload(2 * n)},
            {"uploadSamples", payload(2 * n + 1)},
        };
    }
    // Sixty outage events, one hour apart. logEntryType cycles through 1 to 9. Each note contains
    // '&', '<' and '>', which an XML writer has to escape, so the run includes escaping.
    pl::Array events;
    for (int i = 0; i < 60; ++i) {
        events.push_back(pl::Dict{
            {"logEntryType", 1 + i % 9},
            {"eventDate", Date(800'000'000.0 + 3600.0 * i)},
            {"totalTestFailuresDuringOutage", i},
            {"note", "outage " + std::to_string(i) + " & <details>"},
        });
    }
    // Eighty keys from "setting000" to "setting079"; 10 characters plus the terminator fit in
    // key[16]. Odd i stores the real i × 1.5 (i = 3 gives 4.5), and even i stores a string.
    pl::Dict settings;
    for (int i = 0; i < 80; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "setting%03d", i);
        settings[key] = i % 2 ? pl::Value(i * 1.5) : pl::Value("value " + std::to_string(i));
    }
    return pl::Dict{
        {"masterNIClookup", std::move(interfaces)},
        {"networkOutageLogEvents", std::move(events)},
        {"settings", std::move(settings)},
        {"savedDate", Date(820'000'000.0)},
        {"fileVersion", 3},
    };
}

// Builds the document before the clock starts, so construction time is not counted. It then times
// two writes to the same path: a plain stream through writeXml, then writeXmlFileAtomically. The
// printed key=value names are the ones orchestrate looks up as "seconds" and "atomic_seconds".
int writeChild(const fs::path& file)
{
    const pl::Value value = document();
    auto start = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    // Because of short-circuiting, writeXml runs only on an opened file. A failing fclose also
    // counts as a failed write, since buffered output is flushed at close.
    if (!out || !pl::writeXml(value, out) || std::fclose(out) != 0) {
        std::fprintf(stderr, "write failed\n");
        return 1;
    }
    std::printf("seconds=%.6f\n", secondsSince(start));
    start = std::chrono::steady_clock::now();
    std::string error;
    // This overwrites the file just written. The readers later parse the atomically written copy.
    if (!pl::writeXmlFileAtomically(file, value, &error)) {
        std::fprintf(stderr, "atomic write failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("atomic_seconds=%.6f\n", secondsSince(start));
    return 0;
}

// Only readXmlFile is timed. After that it counts the download and upload payloads that came back
// as data of exactly kDataBytes. A missing or wrongly shaped entry simply isn't counted, so the
// result ranges from 0 to 6.
int readChild(const fs::path& file)
{
    const auto start = std::chrono::steady_clock::now();
    pl::ReadResult result = pl::readXmlFile(file);
    const double elapsed = secondsSince(start);
    if (!result) {
        std::fprintf(stderr, "read failed: %s\n", result.error.c_str());
        return 1;
    }
    int payloads = 0;
    // If "masterNIClookup" is missing or is not a dictionary, no payload is counted and the result
    // stays 0.
    if (const pl::Value* interfaces = result.value->find("masterNIClookup"); interfaces && interfaces->asDict())
        for (const auto& [name, entry] : *interfaces->asDict())
            for (const char* key : {"downloadSamples", "uploadSamples"})
                if (const pl::Value* data = entry.find(key);
                    data && data->asData() && data->asData()->size() == kDataBytes)
                    ++payloads;
    // Printed only after the timing, so formatting is not part of `elapsed`.
    std::printf("seconds=%.6f\npeak_rss=%lld\npayloads=%d\n", elapsed, peakRssBytes(), payloads);
    return 0;
}

// Each measurement is one command line handed to bestOf: this program in a child mode, or python3
// running the plistlib script. The write must come first, because both reads parse ours.plist.
// Python's write goes to its own file, and its read uses ours, so both readers see identical
// input.
int orchestrate(const char* self, int repeat, const fs::path& folder)
{
    const fs::path ours = folder / "ours.plist";
    const fs::path theirs = folder / "plistlib.plist";
    const std::string script = PLISTLIB_BENCH_SCRIPT;
    Figures ourWrite, ourRead, pyWrite, pyRead;
    std::printf("plist_bench: six <data> values of %zu bytes plus a few hundred small keys; best of %d runs each\n",
                kDataBytes, repeat);
    // The header is flushed before any child process is started.
    std::fflush(stdout);
    if (!bestOf({self, "write-child", ours.string()}, repeat, ourWrite)) return 1;
    if (!bestOf({self, "read-child", ours.string()}, repeat, ourRead)) return 1;
    if (!bestOf({"python3", script, "write", theirs.string()}, repeat, pyWrite)) return 1;
    if (!bestOf({"python3", script, "read", ours.string()}, repeat, pyRead)) return 1;

    // Peak RSS is compared with this size, because ours.plist is the file both readers parsed.
    const double fileBytes = static_cast<double>(fs::file_size(ours));
    const double mb = 1e6;
    std::printf("file size (ours):           %8.1f MB\n", fileBytes / mb);
    std::printf("file size (plistlib):       %8.1f MB\n", static_cast<double>(fs::file_size(theirs)) / mb);
    std::printf("decoded <data> bytes:       %8.1f MB\n", 6.0 * kDataBytes / mb);
    std::printf("\n%-34s %10s %10s %8s\n", "", "ours", "plistlib", "ratio");
    // The ratio is the plistlib time divided by ours, so values above 1 mean this project is
    // faster. Example: 6.0 s against 1.5 s prints 4.0x.
    std::printf("%-34s %9.3fs %9.3fs %7.1fx\n", "write (stream to file)", ourWrite["seconds"], pyWrite["seconds"],
                pyWrite["seconds"] / ourWrite["seconds"]);
    std::printf("%-34s %9.3fs %10s\n", "write atomically (incl. fsync)", ourWrite["atomic_seconds"], "-");
    std::printf("%-34s %9.3fs %9.3fs %7.1fx\n", "read (our file)", ourRead["seconds"], pyRead["seconds"],
                pyRead["seconds"] / ourRead["seconds"]);
    std::printf("%-34s %8.1fMB %8.1fMB\n", "peak RSS while reading", ourRead["peak_rss"] / mb, pyRead["peak_rss"] / mb);
    std::printf("%-34s %9.2fx %9.2fx\n", "peak RSS / file size", ourRead["peak_rss"] / fileBytes,
                pyRead["peak_rss"] / fileBytes);
    // Figures hold doubles, so the payload counts are printed with %.0f.
    std::printf("%-34s %10.0f %10.0f\n", "payloads read intact (of 6)", ourRead["payloads"], pyRead["payloads"]);
    std::printf("\ntargets: read and write at least 3x faster than plistlib, peak RSS at most 1.6x the file size\n");
    return 0;
}

}  // namespace

// Exactly two arguments naming a child mode run that single measurement in this process. Any other
// command line goes to runMeasurements, which is given orchestrate.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write-child") == 0) return writeChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "read-child") == 0) return readChild(argv[2]);

    return runMeasurements(argc, argv, "plist-bench", orchestrate);
}
