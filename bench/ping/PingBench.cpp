// Round-trip times of the ping engine beside iputils ping, and the CPU the engine uses while it
// waits for a reply. Prints figures; asserts nothing.
//
//   ping_bench [--count N] [--silent ADDRESS] [ADDRESS...]
//
// Addresses default to ::1 and 127.0.0.1. --silent names an address that never answers (the
// run-ping-bench script routes one into a black hole inside its network namespace).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "base/StderrLogger.h"
#include "ping/GBZOPing.h"
#include "support/BlockingRunLoop.h"
#include "support/Subprocess.h"

using namespace vantorel;

namespace {

// Records each reply's round trip and counts failures. Every outcome except a send calls finish,
// which counts one ping as done, so done reaches the number queued once each ping has ended.
struct Collector final : GBZOPingDelegate {
    std::vector<double> rttMilliseconds;
    int failures = 0;
    int done = 0;
    std::function<void()> onSend;
    std::function<void()> onDone;
    // Only signals the send. It does not count toward done, because the ping has not ended yet.
    void pingDidSendPingWithSummary(GBZOPing&, const GBPingSummary&) override
    {
        if (onSend) onSend();
    }
    void pingDidReceiveReplyWithSummary(GBZOPing&, const GBPingSummary& summary) override
    {
        // The summary gives seconds. Figures here are in milliseconds to match iputils ping.
        rttMilliseconds.push_back(summary.rtt() * 1000.0);
        finish();
    }
    // A reply that does not match is counted as a failure, and the ping is done.
    void pingDidReceiveUnexpectedReplyWithSummary(GBZOPing&, const GBPingSummary&) override
    {
        ++failures;
        finish();
    }
    void pingDidFailToSendPingWithSummary(GBZOPing&, const GBPingSummary&, const PingError& error) override
    {
        std::fprintf(stderr, "ping failed to send: %s\n", error.description().c_str());
        ++failures;
        finish();
    }
    void pingDidFailWithError(GBZOPing&, const PingError& error) override
    {
        std::fprintf(stderr, "ping failed: %s\n", error.description().c_str());
        ++failures;
        finish();
    }
    void finish()
    {
        ++done;
        if (onDone) onDone();
    }
};

// Takes the values by copy, so sorting leaves the caller's list unchanged. An even count averages
// the two middle values: {1, 3, 4, 10} gives 3.5.
std::optional<double> median(std::vector<double> values)
{
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// iputils ping at the engine's pace: one request every 0.2 s.
std::vector<double> iputilsRoundTrips(const std::string& address, int count)
{
    // -n skips name lookup, -c stops after `count` requests and -i 0.2 sets the gap.
    const std::string output =
        test::runCommand({"ping", "-n", "-c", std::to_string(count), "-i", "0.2", address}).output;
    std::vector<double> times;
    // Picks each reply's time from lines like "time=0.045 ms". Output without such fields yields
    // no times.
    static const std::regex timeField(R"(time=([0-9.]+) ms)");
    for (std::sregex_iterator it(output.begin(), output.end(), timeField), end; it != end; ++it)
        times.push_back(std::stod((*it)[1].str()));
    if (times.empty()) std::fprintf(stderr, "iputils ping gave no times:\n%s\n", output.c_str());
    return times;
}

std::vector<double> engineRoundTrips(const std::string& address, int count, int& failures)
{
    test::BlockingRunLoop loop;
    StderrLogger logger(LogLevel::Warning);
    GBZOPing ping(loop, logger);
    ping.setTimeout(3.0);
    Collector collector;
    // All pings are queued at once. The loop runs until each has ended or count × 4 seconds pass,
    // so 20 pings allow 80 s.
    for (int i = 0; i < count; ++i) ping.addPingToQueue(address, &collector);
    loop.runUntil([&] { return collector.done == count; }, count * 4.0);
    failures = collector.failures;
    return collector.rttMilliseconds;
}

double cpuSeconds(const rusage& usage)
{
    // User and system seconds and microseconds are summed separately, then joined.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void measureWaitingCpu(const std::string& silentAddress)
{
    test::BlockingRunLoop loop;
    StderrLogger logger(LogLevel::Warning);
    GBZOPing ping(loop, logger);
    ping.setTimeout(0.0);  // the 2 s default wait
    Collector collector;
    rusage atSend{}, atDone{};
    Date sentAt, doneAt;
    // Samples process CPU and wall time when the request goes out and again when it ends. The
    // difference covers only the waiting.
    collector.onSend = [&] {
        getrusage(RUSAGE_SELF, &atSend);
        sentAt = Date::systemNow();
    };
    collector.onDone = [&] {
        getrusage(RUSAGE_SELF, &atDone);
        doneAt = Date::systemNow();
    };
    ping.addPingToQueue(silentAddress, &collector);
    loop.runUntil([&] { return collector.done == 1; }, 10.0);
    // An unset send time means the send callback never ran, so there is no window to measure.
    if (collector.done != 1 || sentAt == Date()) {
        std::printf("CPU while waiting: no measurement (the ping to %s did not go out)\n", silentAddress.c_str());
        return;
    }
    const double cpu = cpuSeconds(atDone) - cpuSeconds(atSend);
    std::printf(
        "CPU while waiting: a ping to the silent address %s waited %.3f s for its reply; "
        "the whole process used %.4f s of CPU (user + system) meanwhile (%.2f%%)\n",
        silentAddress.c_str(), doneAt.timeIntervalSince(sentAt), cpu, 100.0 * cpu / doneAt.timeIntervalSince(sentAt));
}

std::string socketMode()
{
    // If the file cannot be read, the defaults 1 and 0 leave an empty range, and the raw-socket
    // line is reported.
    std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
    long low = 1, high = 0;
    file >> low >> high;
    const long group = static_cast<long>(getegid());
    return group >= low && group <= high ? "datagram ICMP sockets (this group is within net.ipv4.ping_group_range)"
                                         : "raw ICMP sockets (net.ipv4.ping_group_range excludes this group)";
}

}  // namespace

int main(int argc, char** argv)
{
    int count = 20;
    std::string silent;
    std::vector<std::string> addresses;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The count is at least 1 even for 0, negative or non-numeric input. Any word that is not
        // a known option with a value is taken as an address.
        if (argument == "--count" && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--silent" && i + 1 < argc) {
            silent = argv[++i];
        } else {
            addresses.push_back(argument);
        }
    }
    if (addresses.empty()) addresses = {"::1", "127.0.0.1"};

    std::printf("Engine socket kind: %s\n", socketMode().c_str());
    for (const auto& address : addresses) {
        int failures = 0;
        // The engine runs before iputils ping for each address, so the two never send at the same
        // time.
        const auto engine = engineRoundTrips(address, count, failures);
        const auto iputils = iputilsRoundTrips(address, count);
        const auto engineMedian = median(engine);
        const auto iputilsMedian = median(iputils);
        std::printf(
            "%-10s engine: median %s ms over %zu replies (%d failed)   iputils ping: median %s ms over %zu replies\n",
            address.c_str(), engineMedian ? std::to_string(*engineMedian).c_str() : "-", engine.size(), failures,
            iputilsMedian ? std::to_string(*iputilsMedian).c_str() : "-", iputils.size());
        if (engineMedian && iputilsMedian) {
            const double difference = *engineMedian - *iputilsMedian;
            std::printf(
                "%-10s difference %+.3f ms: %s\n", address.c_str(), difference,
                std::abs(difference) <= 0.2 ? "within 0.2 ms of iputils ping" : "NOT within 0.2 ms of iputils ping");
        }
    }
    // The waiting measurement runs only when an address was given with --silent.
    if (!silent.empty()) measureWaitingCpu(silent);
    return 0;
}
