/*
 * Runs a measuring program as a child with its standard output on a pipe, and parses the
 * "name=value" lines it prints into a map of numbers. It can repeat a child and keep the best
 * value of each figure. The parent's entry point reads its options and picks or creates a working
 * folder. It then hands that folder and this program's own path to the measuring callback.
 * Children read their clock and memory through the same helpers.
 */
#include "support/BenchChild.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so each child inherits this process's environment, including the PATH
// used to find a program named without a slash.
extern char** environ;

namespace vantorel::bench {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long long statusBytes(const char* field)
{
    // A line such as "VmHWM:    5120 kB" must start with the field name, colon included. atoll
    // skips the spaces and stops at " kB", so that line gives 5120 * 1024 = 5242880.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length) * 1024;
    return 0;
}

long long peakRssBytes() { return statusBytes("VmHWM:"); }

bool runChild(std::vector<std::string> arguments, Figures& figures)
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
        // A last line with no newline ends at the output's end: find returns npos and min clamps
        // it. Lines without '=' are skipped, a repeated name keeps its last value, and a
        // non-number value becomes 0.
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        if (const auto equals = line.find('='); equals != std::string::npos)
            figures[line.substr(0, equals)] = std::atof(line.c_str() + equals + 1);
        at = end + 1;
    }
    return true;
}

bool bestOf(const std::vector<std::string>& arguments, int repeat, Figures& result)
{
    for (int i = 0; i < repeat; ++i) {
        Figures figures;
        if (!runChild(arguments, figures)) return false;
        for (const auto& [key, value] : figures) {
            // For example, runs reporting seconds 0.52 then 0.48 keep 0.48, while peak_rss 100
            // then 120 keeps 120. A failed run returns at once, leaving result with the figures of
            // earlier runs.
            const bool time = key.find("seconds") != std::string::npos;
            if (!result.count(key))
                result[key] = value;
            else
                result[key] = time ? std::min(result[key], value) : std::max(result[key], value);
        }
    }
    return true;
}

int runMeasurements(int argc, char** argv, const char* folderPrefix, const Measurements& measure)
{
    int repeat = 3;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            // "--repeat 0" or a non-number still gives one run. An unknown option, or one with no
            // value after it, prints usage and returns 2.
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
        std::string pattern = (fs::temp_directory_path() / (std::string(folderPrefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    }
    // Children start from this absolute path, so posix_spawnp does not search PATH for them.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const int status = measure(self.c_str(), repeat, folder);
    if (!keep) fs::remove_all(folder);
    return status;
}

}  // namespace vantorel::bench
