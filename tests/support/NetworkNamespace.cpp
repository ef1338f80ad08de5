#include "support/NetworkNamespace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantorel::test {

namespace {
std::string errorText(int error) { return std::strerror(error); }

std::string describe(const std::vector<std::string>& argv)
{
    std::string text;
    for (const auto& word : argv) text += (text.empty() ? "" : " ") + word;
    return text;
}
}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv)
{
    CommandResult result;
    if (argv.empty()) return result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = "pipe: " + errorText(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.output = describe(argv) + ": " + errorText(spawnError);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
        if (count > 0) {
            result.output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::unique_ptr<NetworkNamespace> NetworkNamespace::create(std::string& whyNot)
{
    if (geteuid() != 0) {
        whyNot = "needs root to create a network namespace (ip netns add)";
        return nullptr;
    }
    static std::atomic<int> counter{0};
    const std::string name = "vantorel-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const CommandResult added = runCommand({"ip", "netns", "add", name});
    if (!added.ok()) {
        whyNot = "ip netns add " + name + " failed: " + added.output;
        return nullptr;
    }
    std::unique_ptr<NetworkNamespace> space(new NetworkNamespace(name));
    const CommandResult up = space->run({"ip", "link", "set", "lo", "up"});
    if (!up.ok()) {
        whyNot = "could not bring lo up in " + name + ": " + up.output;
        return nullptr;  // the destructor deletes the namespace
    }
    return space;
}

NetworkNamespace::~NetworkNamespace() { runCommand({"ip", "netns", "delete", name_}); }

CommandResult NetworkNamespace::run(const std::vector<std::string>& argv) const
{
    std::vector<std::string> full{"ip", "netns", "exec", name_};
    full.insert(full.end(), argv.begin(), argv.end());
    return runCommand(full);
}

CommandResult NetworkNamespace::setSysctl(const std::string& key, const std::string& value) const
{
    return run({"sysctl", "-q", "-w", key + "=" + value});
}

bool NetworkNamespace::enter(const std::function<void()>& work, std::string& whyNot) const
{
    const std::string path = "/run/netns/" + name_;
    bool entered = false;
    std::thread thread([&] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            whyNot = "open " + path + ": " + errorText(errno);
            return;
        }
        // setns changes only this thread, which is why the work runs on a thread of its own.
        const int joined = setns(fd, CLONE_NEWNET);
        const int error = errno;
        close(fd);
        if (joined != 0) {
            whyNot = "setns " + path + ": " + errorText(error);
            return;
        }
        entered = true;
        work();
    });
    thread.join();
    return entered;
}

}  // namespace vantorel::test
