/*
 * Runs a program as a child with posix_spawnp and collects everything it writes to standard output
 * and standard error through one pipe. It then reaps the child and records the exit code.
 * runPython builds a python3 -c command line and hands it to runCommand.
 */
#include "support/Subprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    // With an empty argv the default result is returned: not started, exit status -1 and no
    // output.
    if (argv.empty()) return result;
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe's own ends from staying open in the child after exec. The dup2
    // copies on fds 1 and 2 do not carry the flag.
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
    // The parent closes its write end so that read reaches end of file once the child, the only
    // writer left, is done.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.output = describe(argv) + ": " + errorText(spawnError);
        return result;
    }
    result.started = true;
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
    // Retried on EINTR so that the child is reaped and its status is read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child killed by a signal also reports -1, the same as one that never ran.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult runPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv);
}

}  // namespace vantorel::test
