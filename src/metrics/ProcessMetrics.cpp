/*
 * Reads the process's figures from procfs at each scrape and turns each one into a Prometheus
 * metric family holding a single client metric. The constructor reads the boot time from the
 * system stat file once. Collect then reads the process's stat line, counts the entries of its fd
 * folder and asks getrlimit for the descriptor limit. A figure whose source cannot be read or
 * parsed is left out of that scrape's families without failing the others. The parse helpers take
 * text rather than paths, so they work on any content they are given.
 */
#include "metrics/ProcessMetrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <prometheus/metric_family.h>

namespace vantorel {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    // Returns none when the file cannot be opened; otherwise it returns the whole content, newline
    // included.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at single spaces, as the kernel writes the fields.
std::vector<std::string_view> fields(std::string_view text)
{
    std::vector<std::string_view> out;
    // Empty fields from doubled spaces are dropped. A trailing newline stays on the last field,
    // and unsignedField strips it.
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view field = text.substr(0, space);
        if (!field.empty()) out.push_back(field);
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return out;
}

std::optional<std::uint64_t> unsignedField(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12 " fails the end check, and empty text fails the parse.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Sets the counter or the gauge value according to the type, on a single metric with no labels.
prometheus::MetricFamily family(const char* name, const char* help, prometheus::MetricType type, double value)
{
    prometheus::MetricFamily family;
    family.name = name;
    family.help = help;
    family.type = type;
    prometheus::ClientMetric metric;
    if (type == prometheus::MetricType::Counter)
        metric.counter.value = value;
    else
        metric.gauge.value = value;
    family.metric.push_back(std::move(metric));
    return family;
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view line)
{
    // The command name may hold ")" itself, as in "(a) b)", so only the last one marks its end.
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After the name: state (field 3) onwards. utime and stime are fields 14 and 15, starttime 22,
    // vsize 23 and rss 24 (numbered from 1 as the kernel's documentation does).
    const std::vector<std::string_view> rest = fields(line.substr(close + 1));
    // field - 3 maps the kernel's numbering onto rest: state (field 3) is rest[0], so utime (14)
    // is rest[11]. A line cut short gives none for the missing fields.
    auto at = [&](std::size_t field) { return field - 3 < rest.size() ? unsignedField(rest[field - 3]) : std::nullopt; };
    const auto user = at(14), system = at(15), start = at(22), vsize = at(23), rss = at(24);
    // One missing or non-numeric figure makes the whole line unusable.
    if (!user || !system || !start || !vsize || !rss) return std::nullopt;
    return ProcStat{*user, *system, *start, *vsize, *rss};
}

std::optional<std::uint64_t> parseBootTime(std::string_view procStat)
{
    std::size_t at = 0;
    while (at < procStat.size()) {
        std::size_t end = procStat.find('\n', at);
        if (end == std::string_view::npos) end = procStat.size();
        const std::string_view line = procStat.substr(at, end - at);
        // The value follows the six characters of "btime ", so "btime 1000" gives 1000.
        if (line.starts_with("btime ")) return unsignedField(line.substr(6));
        at = end + 1;
    }
    return std::nullopt;
}

// The tick rate and page size are read once. Collect leaves out the stat figures when the tick
// rate is not positive.
ProcessMetrics::ProcessMetrics(std::filesystem::path procSelf, std::filesystem::path procStat)
    : procSelf_(std::move(procSelf)), ticksPerSecond_(sysconf(_SC_CLK_TCK)), pageSize_(sysconf(_SC_PAGESIZE))
{
    // The boot time never changes while we run.
    if (const auto text = readFile(procStat)) bootTime_ = parseBootTime(*text);
}

std::vector<prometheus::MetricFamily> ProcessMetrics::Collect() const
{
    using prometheus::MetricType;
    std::vector<prometheus::MetricFamily> families;
    const auto text = readFile(procSelf_ / "stat");
    // CPU time is user plus system ticks over the tick rate: 150 and 50 ticks at 100 per second
    // give 2.0 seconds.
    if (const auto stat = text ? parseProcStat(*text) : std::nullopt; stat && ticksPerSecond_ > 0) {
        const auto ticks = static_cast<double>(ticksPerSecond_);
        families.push_back(family("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
                                  MetricType::Counter,
                                  static_cast<double>(stat->userTicks + stat->systemTicks) / ticks));
        // The resident size comes in pages: 1000 pages of 4096 bytes give 4096000 bytes.
        families.push_back(family("process_resident_memory_bytes", "Resident memory size in bytes.", MetricType::Gauge,
                                  static_cast<double>(stat->residentPages) * static_cast<double>(pageSize_)));
        families.push_back(family("process_virtual_memory_bytes", "Virtual memory size in bytes.", MetricType::Gauge,
                                  static_cast<double>(stat->virtualBytes)));
        // Boot time plus the start ticks converted to seconds: btime 1000 and starttime 500 at 100
        // per second give 1005.
        if (bootTime_)
            families.push_back(family("process_start_time_seconds",
                                      "Start time of the process since unix epoch in seconds.", MetricType::Gauge,
                                      static_cast<double>(*bootTime_) + static_cast<double>(stat->startTicks) / ticks));
    }
    std::error_code error;
    std::size_t open = 0;
    // increment(error) does not throw. An error at any point of the walk leaves process_open_fds
    // out of this scrape.
    for (std::filesystem::directory_iterator it(procSelf_ / "fd", error), end; !error && it != end; it.increment(error))
        ++open;
    // The count includes the descriptor of the walk itself, as other clients' counts do.
    if (!error)
        families.push_back(family("process_open_fds", "Number of open file descriptors.", MetricType::Gauge,
                                  static_cast<double>(open)));
    rlimit limit{};
    // An unlimited soft limit has no finite number to report, so the metric is left out.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        families.push_back(family("process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
                                  static_cast<double>(limit.rlim_cur)));
    return families;
}

}  // namespace vantorel
