#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <prometheus/collectable.h>

namespace vantorel {

// The figures of /proc/<pid>/stat the process metrics use.
struct ProcStat {
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    // Clock ticks after boot at which the process started.
    std::uint64_t startTicks = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t residentPages = 0;
};

// Parses the one line of /proc/<pid>/stat. The command name is in parentheses and may itself hold
// spaces and parentheses, so the fields are counted from its last ")".
std::optional<ProcStat> parseProcStat(std::string_view line);
// The "btime" line of /proc/stat: the boot time in seconds since 1970.
std::optional<std::uint64_t> parseBootTime(std::string_view procStat);

// The standard process metrics (process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds, process_start_time_seconds),
// read from /proc at each scrape: the C++ client library has no collector of its own for them.
// Any thread; a figure that cannot be read is left out of that scrape.
class ProcessMetrics final : public prometheus::Collectable {
public:
    // `procSelf` is the process's folder ("/proc/self"), `procStat` the system's "/proc/stat".
    explicit ProcessMetrics(std::filesystem::path procSelf = "/proc/self", std::filesystem::path procStat = "/proc/stat");

    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    std::filesystem::path procSelf_;
    std::optional<std::uint64_t> bootTime_;
    long ticksPerSecond_;
    long pageSize_;
};

}  // namespace vantorel
