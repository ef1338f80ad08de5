/*
 * Starts and stops the external SNMP agents that the tests talk to over loopback UDP. ChildProcess
 * spawns a program with the test's environment plus extra entries. It sends the program's output
 * to a log file or to a pipe read line by line, and on destruction it terminates and reaps the
 * program. SnmpdAgent writes an snmpd configuration into its own TemporaryFolder, picks a port
 * with freeUdpPort, launches snmpd and polls it with the snmpget client until it answers.
 * ScriptedAgent writes its rounds of reply datagrams as JSON, launches the Python script, learns
 * the port from the script's first output line and then follows the "answered N" lines it prints.
 */
#include "SnmpAgents.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "SnmpBytes.h"
#include "support/Subprocess.h"

// environ is the POSIX global environment list; start copies it so the child inherits the test's
// variables.
extern char** environ;

namespace vantorel::test {

namespace {
using Clock = std::chrono::steady_clock;

// Returns the milliseconds left until deadline, clamped at 0, so poll gets an immediate check
// instead of a negative timeout, which poll treats as waiting forever.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                const std::filesystem::path& logFile, std::string& error)
{
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin reads /dev/null so the child never waits on the test's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Without a log file, stdout and stderr share one pipe. O_CLOEXEC keeps both original pipe
    // ends out of the child after exec, while the dup2 copies on descriptors 1 and 2 survive.
    if (logFile.empty()) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            posix_spawn_file_actions_destroy(&actions);
            return std::nullopt;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    } else {
        // Opens the log directly as the child's stdout and then duplicates it onto stderr, so both
        // streams land in one file; the open must come before the dup2.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) envStrings.emplace_back(*entry);
    // The extra "NAME=value" entries follow the inherited ones in the block handed to the child.
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> env;
    for (auto& entry : envStrings) env.push_back(entry.data());
    env.push_back(nullptr);
    // posix_spawnp takes non-const char* arrays, so argv is copied into strings that the pointers
    // can reference; both vectors must outlive the spawn call.
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (auto& word : words) args.push_back(word.data());
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0] and reports failure through its return value rather
    // than through errno.
    const int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that, once the child exits, read on the pipe sees
    // end-of-file and readLine returns none. In the log-file case pipeFds stays -1 and output
    // holds -1.
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    UniqueFd output(pipeFds[0]);
    if (spawnError != 0) {
        error = argv[0] + ": " + std::strerror(spawnError);
        return std::nullopt;
    }
    return ChildProcess(pid, std::move(output));
}

// The source's pid becomes -1, so its destructor returns at once and only this object signals and
// reaps the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)), pending_(std::move(other.pending_))
{
}

ChildProcess::~ChildProcess()
{
    // A moved-from object has pid -1 and so has no child to stop.
    if (pid_ <= 0) return;
    // Asks for a clean exit first and polls every 10 ms for up to 5 s. Past that the child is
    // killed and waited for without WNOHANG, so it is reaped. If running() already reaped it,
    // waitpid returns -1 and the loop ends.
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::running()
{
    int status = 0;
    // waitpid with WNOHANG returns 0 only while the child lives. Once the child has exited, this
    // call reaps it, so later calls also return false.
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

std::optional<std::string> ChildProcess::readLine(double seconds)
{
    // One deadline covers the whole call, so several partial reads still wait at most `seconds` in
    // total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
        // Complete lines are served from bytes buffered by earlier reads before the pipe is
        // touched. For example, pending_ "port 4\nansw" returns "port 4" and keeps "answ" for the
        // next call.
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (!output_.valid()) return std::nullopt;
        pollfd watch{output_.get(), POLLIN, 0};
        const int ready = poll(&watch, 1, remainingMs(deadline));
        // A signal interrupting poll retries with the time left instead of failing.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[512];
        const ssize_t count = read(output_.get(), buffer, sizeof buffer);
        // Zero means the child closed its output; a last fragment without a newline stays in
        // pending_ and is never returned.
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

TemporaryFolder::TemporaryFolder()
{
    // mkdtemp replaces the trailing XXXXXX with a unique name and creates the directory. On
    // failure path_ stays empty, which SnmpdAgent::start checks before using it.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-snmp-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps cleanup failures from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::uint16_t freeUdpPort()
{
    // Binding port 0 lets the kernel choose a free port, which getsockname reads back. The socket
    // closes on return, so another process can take the port before the agent binds it. Any
    // failure yields 0, which SnmpdAgent::start treats as no port.
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!fd.valid() || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool SnmpdAgent::start(std::string& why)
{
    if (folder_.path().empty()) {
        why = "no temporary folder";
        return false;
    }
    // Both the agent's and the client's saved state live under the temporary folder, so the
    // destructor removes them.
    const auto persistent = folder_.path() / "persist";
    std::filesystem::create_directories(persistent);
    const auto config = folder_.path() / "snmpd.conf";
    {
        std::ofstream out(config);
        out << "rocommunity " << kCommunity << " 127.0.0.1\n"
            << "sysName " << kSysName << "\n"
            << "sysLocation loopback test\n"
            << "[snmp] persistentDir " << persistent.string() << "\n";
    }
    port_ = freeUdpPort();
    if (port_ == 0) {
        why = "no free UDP port on 127.0.0.1";
        return false;
    }
    // -f keeps snmpd in the foreground so the spawned pid is the agent itself. -Lo logs to stdout,
    // which is the log file here. -C skips the default configuration files and -c names this one,
    // while MIBS= stops MIB loading.
    const std::vector<std::string> argv{"snmpd", "-f", "-Lo", "-C", "-c", config.string(), "-p",
                                        (folder_.path() / "snmpd.pid").string(),
                                        "udp:127.0.0.1:" + std::to_string(port_)};
    auto started = ChildProcess::start(argv, {"SNMP_PERSISTENT_DIR=" + persistent.string(), "MIBS="},
                                       folder_.path() / "snmpd.log", why);
    if (!started) return false;
    process_.emplace(std::move(*started));

    // Polls sysName every 100 ms for up to 15 s and returns as soon as snmpget yields any value;
    // an agent that has exited ends the wait early.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    std::string output;
    while (Clock::now() < deadline) {
        if (!process_->running()) break;
        if (!snmpget({"1.3.6.1.2.1.1.5.0"}, output).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // On failure, why carries the agent's whole log and the last snmpget output.
    std::ifstream log(folder_.path() / "snmpd.log");
    std::stringstream text;
    text << log.rdbuf();
    why = "snmpd did not answer on 127.0.0.1:" + std::to_string(port_) + "; its log:\n" + text.str() +
          "\nsnmpget said:\n" + output;
    return false;
}

std::map<std::string, std::string> SnmpdAgent::snmpget(const std::vector<std::string>& oids, std::string& output) const
{
    // The client gets its own configuration and persistent folders too.
    const std::string env = "env";
    // env sets the variables for snmpget only. -m "" and MIBS= load no MIBs, -On prints numeric
    // OIDs, -Ot prints TimeTicks as raw ticks, -Oe prints enumerations as numbers, and -r 1 -t 1
    // allow one retry with a one-second timeout.
    std::vector<std::string> argv{env, "SNMPCONFPATH=" + folder_.path().string(),
                                  "SNMP_PERSISTENT_DIR=" + (folder_.path() / "client").string(), "MIBS=",
                                  "snmpget", "-v1", "-c", kCommunity, "-m", "", "-On", "-Ot", "-Oe", "-r", "1",
                                  "-t", "1", "127.0.0.1:" + std::to_string(port_)};
    // Each OID gets a leading dot, matching the numeric -On output whose leading dot is stripped
    // from the keys below.
    for (const auto& oid : oids) argv.push_back("." + oid);
    const CommandResult result = runCommand(argv);
    output = result.output;
    std::map<std::string, std::string> values;
    if (!result.ok()) return values;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find(" = ");
        // Only result lines of the form ".OID = value" count; any other output line is skipped.
        if (line.empty() || line[0] != '.' || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 3);
        const auto colon = value.find(": ");
        // Drops the type prefix when its colon comes before any quote, then drops the outer
        // quotes. For example, `.1.3.6.1.2.1.1.5.0 = STRING: "vantorel-test-agent"` becomes key
        // 1.3.6.1.2.1.1.5.0 with value vantorel-test-agent. A value with no quote passes the check
        // because find returns npos.
        if (colon != std::string::npos && value.find('"') > colon) value = value.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(1, equals - 1)] = value;
    }
    return values;
}

bool ScriptedAgent::start(const std::vector<std::vector<std::vector<std::uint8_t>>>& rounds, std::string& why)
{
    // The script file is a JSON array of rounds, each an array of datagrams written as hex without
    // spaces. For example, rounds {30 00} and {02 01 05, 05 00} give
    // [["3000"],\n["020105","0500"]].
    const auto script = folder_.path() / "script.json";
    {
        std::ofstream out(script);
        out << "[";
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            out << (r ? ",\n" : "") << "[";
            for (std::size_t d = 0; d < rounds[r].size(); ++d) {
                std::string text = hexText(rounds[r][d]);
                std::erase(text, ' ');
                out << (d ? "," : "") << '"' << text << '"';
            }
            out << "]";
        }
        out << "]\n";
    }
    // With no log file the output comes through the pipe. The first line must be "port N" within
    // 10 s, and the text after the five-character prefix becomes the port.
    auto started = ChildProcess::start({"python3", SCRIPTED_AGENT, script.string()}, {}, {}, why);
    if (!started) return false;
    process_.emplace(std::move(*started));
    const auto line = process_->readLine(10);
    if (!line || line->rfind("port ", 0) != 0) {
        why = "the scripted agent did not start: " + line.value_or("(no output)");
        return false;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
    return true;
}

bool ScriptedAgent::waitForRound(int round, double seconds)
{
    // answered_ keeps the highest round reported, so a later call returns at once for rounds
    // already seen. Each read gets its own `seconds`, and any line other than "answered K" ends
    // the wait with false.
    while (answered_ < round) {
        const auto line = process_->readLine(seconds);
        if (!line || line->rfind("answered ", 0) != 0) return false;
        answered_ = std::stoi(line->substr(9));
    }
    return true;
}

}  // namespace vantorel::test
