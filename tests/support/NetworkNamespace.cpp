/*
 * Manages one named network namespace through the ip command. create() adds the namespace and
 * brings its loopback up inside it, run() prefixes commands with ip netns exec, and the destructor
 * deletes it. enter() joins the namespace on a fresh thread through its file under /run/netns.
 */
#include "support/NetworkNamespace.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace vantorel::test {

namespace {
std::string errorText(int error) { return std::strerror(error); }
}  // namespace

std::unique_ptr<NetworkNamespace> NetworkNamespace::create(std::string& whyNot)
{
    if (geteuid() != 0) {
        whyNot = "needs root to create a network namespace (ip netns add)";
        return nullptr;
    }
    static std::atomic<int> counter{0};
    // The pid keeps parallel test processes apart, and the counter keeps namespaces within one
    // process apart.
    const std::string name = "vantorel-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const CommandResult added = runCommand({"ip", "netns", "add", name});
    if (!added.ok()) {
        whyNot = "ip netns add " + name + " failed: " + added.output;
        return nullptr;
    }
    // The constructor is private, so new is used instead of make_unique.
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
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        close(fd);
        if (joined != 0) {
            whyNot = "setns " + path + ": " + errorText(error);
            return;
        }
        entered = true;
        work();
    });
    // The join orders the thread's writes to whyNot and entered before they are read here.
    thread.join();
    return entered;
}

}  // namespace vantorel::test
