#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/LivenessToken.h"
#include "base/Logger.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"

namespace vantorel {

// Reachability from the kernel's routing tables. A listening thread sleeps on a netlink route
// socket subscribed to link, address and route changes (IPv4 and IPv6); after a burst of
// changes has been quiet for `settleSeconds` (or has gone on for ten times that) it works out
// the flags again and, when they differ from the last ones reported, posts the change handler
// to the run loop. Both sockets are opened by the constructor, so they belong to the network
// namespace of the constructing thread.
//
// Flags: for "0.0.0.0" the best default route (IPv4 first, then IPv6) over an interface that is
// up; for any other IPv4 address the kernel's route lookup for it.
class NetlinkReachability final : public Reachability {
public:
    // Null, with the reason in `whyNot`, when the address is not IPv4 or netlink is unavailable.
    static std::unique_ptr<NetlinkReachability> create(RunLoop& runLoop, const std::string& address,
                                                       std::string& whyNot, double settleSeconds = 0.2);
    ~NetlinkReachability() override;
    NetlinkReachability(const NetlinkReachability&) = delete;
    NetlinkReachability& operator=(const NetlinkReachability&) = delete;

    const std::string& target() const override { return target_; }
    ReachabilityFlags flags() override;
    void setChangeHandler(std::function<void(const ReachabilityFlags&)> handler) override;

    struct Shared;

private:
    NetlinkReachability(RunLoop& runLoop, std::string target);
    void listen();

    RunLoop& runLoop_;
    std::string target_;
    std::unique_ptr<Shared> shared_;
    // Posted changes check it: none reaches a monitor that is gone.
    LivenessToken alive_;
    std::thread listener_;
};

// A target that never changes and is never reachable: for systems without netlink.
class UnavailableReachability final : public Reachability {
public:
    explicit UnavailableReachability(std::string target) : target_(std::move(target)) {}
    const std::string& target() const override { return target_; }
    ReachabilityFlags flags() override { return {}; }
    void setChangeHandler(std::function<void(const ReachabilityFlags&)>) override {}

private:
    std::string target_;
};

// The reachability monitor the program uses for one target (Reachability::kDefaultRouteAddress,
// Reachability::kLinkLocalAddress): netlink, or a silent stand-in with a warning in the log.
std::unique_ptr<Reachability> makeReachability(RunLoop& runLoop, Logger& log, const std::string& address);

}  // namespace vantorel
