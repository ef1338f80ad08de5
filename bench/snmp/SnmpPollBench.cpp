// CPU of SNMP polling: 16 devices with 8 interfaces each, polled every 2 s by the manager, against
// scripted agents on 127.0.0.1 to 127.0.0.16 (one thread answering 16 UDP sockets). Prints the CPU seconds the
// monitoring side used per wall second, without the agents' own. Then the peer in the same run:
// Net-SNMP's snmpget asking each agent for the same values at the same interval (one process per
// device and poll, as a script polling with it would). Prints figures, asserts nothing.
//
// Usage: snmp_poll_bench [--seconds S]
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SnmpBytes.h"
#include "snmp/KZ_SNMP_Manager.h"
#include "support/BlockingRunLoop.h"
#include "udp/WorkerPool.h"

namespace vantorel {
namespace {

// 16 devices × 8 interfaces gives 128 interface entries for the manager to poll every 2 s.
constexpr int kDevices = 16;
constexpr int kInterfaces = 8;
constexpr double kSampleInterval = 2.0;

using test::Bytes;

// Adds user and system time for `who`: RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN, as called
// below.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads one BER element header at `i`: its tag, and where its content starts and ends.
bool element(const std::vector<std::uint8_t>& d, std::size_t i, std::uint8_t& tag, std::size_t& start,
             std::size_t& end)
{
    // Fewer than two bytes left means there is no tag and length to read.
    if (i + 2 > d.size()) return false;
    tag = d[i];
    std::size_t length = d[i + 1];
    start = i + 2;
    // Long form: 0x80 | N means the next N bytes hold the length, high byte first. Example: 30 82
    // 01 00 gives start = i + 4 and a length of 256.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        length = 0;
        for (std::size_t k = 0; k < count; ++k) length = (length << 8) | d.at(start + k);
        start += count;
    }
    end = start + length;
    // Returns false when the content would run past the data. The caller then drops the datagram.
    return end <= d.size();
}

// Always writes four big-endian content bytes, whatever the value's size. The tag decides the
// type: 0x02, 0x41 or 0x43 in this file.
Bytes integerElement(std::uint8_t tag, std::uint32_t value)
{
    return test::tlv(tag, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// The agents: every request answered at once, with counters that grow with time.
class ScriptedAgents {
public:
    // Opens one UDP socket per device, bound to 127.0.0.(n+1) with port 0. getsockname then
    // reports the port the kernel picked, which becomes ports_[n]. The serving thread starts only
    // after fds_ and ports_ are complete.
    ScriptedAgents()
    {
        for (int n = 0; n < kDevices; ++n) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<std::uint32_t>(n));  // 127.0.0.(n+1)
            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            socklen_t length = sizeof address;
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
            fds_.push_back(fd);
            ports_.push_back(ntohs(address.sin_port));
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedAgents()
    {
        // serve checks stop_ at least every 100 ms because of its poll timeout, so join returns
        // soon after.
        stop_ = true;
        thread_.join();
        for (int fd : fds_) close(fd);
    }
    const std::vector<std::uint16_t>& ports() const { return ports_; }
    // The agents thread's last CPU reading. It is refreshed on every loop pass, so a delta between
    // two reads is the agents' own CPU.
    double cpu() const { return cpu_.load(); }
    long answered() const { return answered_.load(); }

private:
    void serve()
    {
        // Elapsed time from this start drives uptime and the counter values, so the values grow
        // between polls.
        const auto start = std::chrono::steady_clock::now();
        std::vector<pollfd> watch;
        for (int fd : fds_) watch.push_back({fd, POLLIN, 0});
        std::vector<std::uint8_t> buffer(2048);
        while (!stop_) {
            // On a timeout, the CPU reading is still refreshed. RUSAGE_THREAD only measures the
            // calling thread, so it has to be read here.
            if (poll(watch.data(), watch.size(), 100) <= 0) {
                cpu_ = cpuSeconds(RUSAGE_THREAD);
                continue;
            }
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Handles at most one datagram per ready socket on each wakeup. Anything else queued
            // is picked up by the next poll.
            for (pollfd& p : watch) {
                if (!(p.revents & POLLIN)) continue;
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(p.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                             &length);
                if (got <= 0) continue;
                // Only the `got` bytes actually received are passed on.
                const Bytes reply = answer(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got), elapsed);
                if (!reply.empty())
                    sendto(p.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                // Counts every datagram received, including malformed ones that get no reply.
                ++answered_;
            }
            cpu_ = cpuSeconds(RUSAGE_THREAD);
        }
    }

    // Walks the request by hand: the outer SEQUENCE, then skips version and community, then enters
    // the PDU. It reads the request ID, skips error status and error index, then goes through each
    // varbind. Any element that doesn't fit yields an empty reply, and nothing is sent.
    static Bytes answer(const std::vector<std::uint8_t>& d, double elapsed)
    {
        std::uint8_t tag = 0;
        std::size_t s = 0, e = 0, i = 0;
        if (!element(d, 0, tag, s, e)) return {};
        i = s;
        for (int skip = 0; skip < 2; ++skip) {  // version, community
            if (!element(d, i, tag, s, e)) return {};
            i = e;
        }
        if (!element(d, i, tag, s, e)) return {};  // PDU
        i = s;
        if (!element(d, i, tag, s, e)) return {};
        std::uint32_t requestID = 0;
        // Builds the request ID big-endian from its content bytes. The value is echoed back so the
        // manager can match the reply.
        for (std::size_t k = s; k < e; ++k) requestID = (requestID << 8) | d[k];
        i = e;
        for (int skip = 0; skip < 2; ++skip) {
            if (!element(d, i, tag, s, e)) return {};
            i = e;
        }
        std::size_t listEnd = 0;
        if (!element(d, i, tag, s, listEnd)) return {};
        i = s;
        Bytes bindings;
        while (i < listEnd) {
            std::size_t bindEnd = 0;
            // The second call reads the OID, the first element inside the varbind. bindEnd still
            // marks where the next varbind starts.
            if (!element(d, i, tag, s, bindEnd) || !element(d, s, tag, s, e)) return {};
            const Bytes oid(d.begin() + static_cast<long>(s), d.begin() + static_cast<long>(e));
            bindings = test::concat({bindings, test::varBind(oid, valueFor(oid, elapsed))});
            i = bindEnd;
        }
        // Reply: version 0, community "bench", a GetResponse carrying the echoed request ID, error
        // status 0, error index 0, and the built bindings.
        Bytes message = test::concat({test::tlv(0x02, {0}), test::tlv(0x04, test::octets("bench")),
                                      test::tlv(0xA2, test::concat({integerElement(0x02, requestID),
                                                                    test::tlv(0x02, {0}), test::tlv(0x02, {0}),
                                                                    test::tlv(0x30, bindings)}))});
        return test::tlv(0x30, message);
    }

    // 2B 06 01 02 01 then the MIB-2 arcs.
    static Bytes valueFor(const Bytes& oid, double elapsed)
    {
        // These are the BER contents of 1.3.6.1.2.1.1.5.0, 1.3.6.1.2.1.1.3.0 and
        // 1.3.6.1.2.1.2.1.0.
        const Bytes sysName = test::hex("2B 06 01 02 01 01 05 00");
        const Bytes sysUpTime = test::hex("2B 06 01 02 01 01 03 00");
        const Bytes ifNumber = test::hex("2B 06 01 02 01 02 01 00");
        if (oid == sysName) return test::tlv(0x04, test::octets("bench-agent"));
        // Uptime in hundredths of a second. Example: 12.34 s gives 1,234.
        if (oid == sysUpTime) return integerElement(0x43, static_cast<std::uint32_t>(elapsed * 100));
        if (oid == ifNumber) return integerElement(0x02, kInterfaces);
        // 2B 06 01 02 01 02 02 01 <column> <interface>: ifDescr, ifInOctets, ifOutOctets.
        if (oid.size() == 10) {
            // Ten bytes are 8 prefix bytes plus a one-byte column and a one-byte interface number,
            // so only interfaces below 128 match.
            const std::uint8_t column = oid[8];
            const std::uint8_t number = oid[9];
            if (column == 2) return test::tlv(0x04, test::octets("eth" + std::to_string(number)));
            // The counters grow by 125,000 × interface number per second. Example: interface 3
            // after 10 s reads 3,750,000.
            if (column == 10 || column == 16)
                return integerElement(0x41, static_cast<std::uint32_t>(elapsed * 125000.0 * number));
        }
        // Any other OID is answered with NULL (05 00).
        return test::tlv(0x05, {});
    }

    // fds_ and ports_ share an index: entry n belongs to 127.0.0.(n+1).
    std::vector<int> fds_;
    std::vector<std::uint16_t> ports_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Atomic because the serving thread writes it while the main thread reads it.
    std::atomic<double> cpu_{0.0};
    std::atomic<long> answered_{0};
};

class NoDialogs final : public Dialogs {
public:
    // Every alert is answered with the first button, and every file panel returns no path.
    int runModalAlert(const AlertRequest&) override { return kAlertFirstButtonReturn; }
    std::optional<std::filesystem::path> runSavePanel(const FileRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> runOpenPanel(const FileRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseFolder(const FileRequest&) override { return std::nullopt; }
};

// The bench sends no router profile report, so no alert server is configured.
class NoHttp final : public HttpClient {
public:
    // Every request gets a null handle.
    std::unique_ptr<HttpRequestHandle> start(HttpRequest, HttpCallbacks) override { return nullptr; }
};

class NoAlertServer final : public AlertServerSettings {
public:
    std::string alertServerURL() const override { return {}; }
};

// Reports SNMP on and scanning off, and ignores every store. The device list is served from
// `list`, which run fills before the manager is built.
class MemorySettings final : public SnmpSettings {
public:
    std::optional<bool> storedSNMPstate() const override { return true; }
    void storeSNMPstate(bool) override {}
    std::optional<bool> storedSNMPscanState() const override { return false; }
    void storeSNMPscanState(bool) override {}
    std::optional<std::int64_t> SNMPScanRateTag() const override { return std::nullopt; }
    void storeSNMPScanRateTag(std::int64_t) override {}
    SnmpScanTexts snmpScanTexts() const override { return {}; }
    void storeSnmpScanTexts(const SnmpScanTexts&) override {}
    pl::Dict manuallyAddedIPList() const override { return list; }
    void storeManuallyAddedIPList(const pl::Dict&) override {}
    pl::Dict list;
};

class Host final : public SnmpManagerHost {
public:
    const pl::Dict& userAssignedDevicePropertiesDict() const override { return properties; }
    void setDeviceNameForKey(const std::string&, const std::string&) override {}
    pl::Dict properties;
};

// The peer: every interval one snmpget per device for uptime and both counters of every
// interface, waited for; its CPU is what the children used. False when snmpget cannot be run.
bool measurePeer(const ScriptedAgents& agents, double seconds)
{
    // Uptime plus columns 10 and 16 for interfaces 1 to 8 makes 17 OIDs.
    std::vector<std::string> oids{"1.3.6.1.2.1.1.3.0"};
    for (int i = 1; i <= kInterfaces; ++i) {
        oids.push_back("1.3.6.1.2.1.2.2.1.10." + std::to_string(i));
        oids.push_back("1.3.6.1.2.1.2.2.1.16." + std::to_string(i));
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Each child's stdout and stderr go to /dev/null.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // RUSAGE_CHILDREN includes only children that have been waited for. Every child is reaped
    // before the final reading, so the difference is the snmpget processes' CPU.
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    const double agentsBefore = agents.cpu();
    const auto wallStart = std::chrono::steady_clock::now();
    int polls = 0, failed = 0;
    // Round start times are absolute (0, 2, 4 s …), so a slow round does not shift later ones.
    // With 20 s this gives 10 rounds of 16, or 160 polls.
    for (auto next = wallStart; next < wallStart + std::chrono::duration<double>(seconds);
         next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(kSampleInterval))) {
        std::this_thread::sleep_until(next);
        std::vector<pid_t> children;
        // All 16 processes start before any wait, so each round's queries run at the same time.
        for (int n = 0; n < kDevices; ++n) {
            // SNMP v1, community "bench", numeric OIDs, 2 s timeout, no retries, and the agent's
            // address and port.
            std::vector<std::string> words{"snmpget", "-v1", "-c", "bench", "-On", "-t", "2", "-r", "0",
                                           "127.0.0." + std::to_string(n + 1) + ":" +
                                               std::to_string(agents.ports()[static_cast<std::size_t>(n)])};
            words.insert(words.end(), oids.begin(), oids.end());
            std::vector<char*> argv;
            // The pointers refer to `words`, which stays alive until the spawn has returned.
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            pid_t child = 0;
            if (posix_spawnp(&child, "snmpget", &quiet, nullptr, argv.data(), environ) != 0) {
                posix_spawn_file_actions_destroy(&quiet);
                return false;
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            // A nonzero exit or death by a signal counts as failed.
            failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
            ++polls;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double peerCpu = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    std::printf("peer: snmpget, one process per device and poll: %d polls (%d failed), %.1f s measured\n", polls,
                failed, wall);
    std::printf("peer CPU %.3f s (%.2f %% of one core), agents %.3f s\n", peerCpu, 100.0 * peerCpu / wall,
                agents.cpu() - agentsBefore);
    return true;
}

int run(double seconds)
{
    ScriptedAgents agents;
    test::BlockingRunLoop loop;
    WorkerPool pool(2);
    NoDialogs dialogs;
    NoHttp http;
    NoAlertServer alertServer;
    MemorySettings settings;
    Host host;
    for (int n = 0; n < kDevices; ++n) {
        const std::string ip = "127.0.0." + std::to_string(n + 1);
        for (int i = 1; i <= kInterfaces; ++i)
            settings.list[ip + "#" + std::to_string(i)] =
                pl::Dict{{"ipAddress", ip}, {"communityString", "bench"},
                         {"port", static_cast<std::int64_t>(agents.ports()[static_cast<std::size_t>(n)])},
                         {"interfaceString", std::to_string(i)}};
    }
    KZ_SNMP_Manager manager(SnmpManagerServices{loop, http, dialogs, settings, alertServer, host,
                                                requestorChannelFactory(SnmpRequestorContext{loop, pool}), {}});
    manager.setSampleInterval(kSampleInterval);
    manager.onOffSwitch(true);
    // Discovery: name, count and eight names at 0.5 s per step.
    const bool polling = loop.runUntil(
        [&] {
            for (const auto& [ip, device] : manager.SNMP_Devices_Dict())
                if (device->interfaceBuildState != 3) return false;
            return true;
        },
        30.0);
    if (!polling) {
        std::fprintf(stderr, "the devices did not finish discovery\n");
        return 1;
    }
    // Two whole intervals pass before the baselines are taken, so discovery traffic falls outside
    // the measurement.
    loop.runFor(2 * kSampleInterval);
    std::size_t collected = 0;
    const double processBefore = cpuSeconds(RUSAGE_SELF);
    const double agentsBefore = agents.cpu();
    const long answeredBefore = agents.answered();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto end = wallStart + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Each step runs the loop for one interval, then adds how many entries
        // packageDevicesStatus returns.
        loop.runFor(kSampleInterval);
        collected += manager.packageDevicesStatus().size();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double agentsCpu = agents.cpu() - agentsBefore;
    // The agents thread belongs to this process, so RUSAGE_SELF includes it. Subtracting the
    // agents' delta leaves the monitoring side.
    const double monitoringCpu = cpuSeconds(RUSAGE_SELF) - processBefore - agentsCpu;
    std::printf("devices %d, interfaces %d each, interval %.1f s, %.1f s measured\n", kDevices, kInterfaces,
                kSampleInterval, wall);
    std::printf("replies %ld, interface samples collected %zu\n", agents.answered() - answeredBefore, collected);
    std::printf("monitoring CPU %.3f s (%.2f %% of one core), agents %.3f s\n", monitoringCpu,
                100.0 * monitoringCpu / wall, agentsCpu);
    manager.onOffSwitch(false);
    // Runs after the manager is switched off, against the same agents and for the same duration.
    if (!measurePeer(agents, seconds)) std::printf("peer not measured: snmpget cannot be run (Debian's snmp)\n");
    return 0;
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    // Measures for 20 s unless --seconds is given.
    double seconds = 20.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    return vantorel::run(seconds);
}
