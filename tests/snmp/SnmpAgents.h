#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/UniqueFd.h"

namespace vantorel::test {

// A program the test started, stopped (SIGTERM, then SIGKILL) and reaped when destroyed.
class ChildProcess {
public:
    // Standard output and error go to `logFile`, or to a pipe readable with readLine when
    // `logFile` is empty. `environment` entries ("NAME=value") are added to the test's own.
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment,
                                             const std::filesystem::path& logFile, std::string& error);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    // One line of output, waiting up to `seconds`; none at the end or on time-out.
    std::optional<std::string> readLine(double seconds);
    bool running();
    pid_t pid() const { return pid_; }

private:
    ChildProcess(pid_t pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {}
    pid_t pid_ = -1;
    UniqueFd output_;
    std::string pending_;
};

// A temporary folder, removed with its contents when destroyed.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeUdpPort();

// Net-SNMP's agent on a loopback port, with its own configuration and persistent folder.
class SnmpdAgent {
public:
    static constexpr const char* kCommunity = "vantorel-test";
    static constexpr const char* kSysName = "vantorel-test-agent";

    // Starts the agent and waits until it answers; on failure `why` says what went wrong.
    bool start(std::string& why);
    std::uint16_t port() const { return port_; }

    // snmpget's values for full dotted OIDs ("1.3.6.1.2.1.1.5.0"), keyed the same way, as text
    // without type and quotes; numbers as decimal (TimeTicks as ticks). Empty on failure.
    std::map<std::string, std::string> snmpget(const std::vector<std::string>& oids, std::string& output) const;

private:
    TemporaryFolder folder_;
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> process_;
};

// The scripted agent of scripted_agent.py, with its rounds of datagrams.
class ScriptedAgent {
public:
    bool start(const std::vector<std::vector<std::vector<std::uint8_t>>>& rounds, std::string& why);
    std::uint16_t port() const { return port_; }
    // Waits until the agent has answered `round` (from 1).
    bool waitForRound(int round, double seconds);

private:
    TemporaryFolder folder_;
    std::uint16_t port_ = 0;
    int answered_ = 0;
    std::optional<ChildProcess> process_;
};

}  // namespace vantorel::test
