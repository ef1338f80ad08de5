#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Subprocess.h"

namespace vantorel::test {

// A network namespace made for one test ("vantorel-<pid>-<n>") with its loopback interface up,
// deleted when the object goes. Nothing done inside it reaches the host's network or sysctls.
class NetworkNamespace {
public:
    // Null, with the reason in `whyNot`, when the process is not root or `ip netns` fails; tests
    // pass that reason to GTEST_SKIP.
    static std::unique_ptr<NetworkNamespace> create(std::string& whyNot);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }

    // Runs a program inside the namespace (`ip netns exec`).
    CommandResult run(const std::vector<std::string>& argv) const;
    // Sets one of the namespace's own sysctls, such as "net.ipv4.ping_group_range".
    CommandResult setSysctl(const std::string& key, const std::string& value) const;

    // Runs `work` on a new thread that has joined the namespace and waits for it; threads that
    // `work` starts are inside as well. False, with the reason in `whyNot`, when joining failed
    // (then `work` does not run).
    bool enter(const std::function<void()>& work, std::string& whyNot) const;

private:
    explicit NetworkNamespace(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

}  // namespace vantorel::test
