#pragma once

#include <functional>
#include <string>

namespace vantorel {

// What the system can say about reaching a target without sending anything to it.
struct ReachabilityFlags {
    bool reachable = false;  // a route leads there over an interface that is up
    bool isDirect = false;  // on a directly attached network: no gateway on the way
    bool isLocalAddress = false;  // the target is one of this machine's own addresses
    std::string interfaceName;  // the interface the route leaves by; empty when unreachable
    std::string gateway;  // the next hop; empty when direct or unreachable

    bool operator==(const ReachabilityFlags&) const = default;
};

// Watches whether one target is reachable, the way "kNetworkReachabilityChangedNotification"
// reports it: the change handler runs on the main thread when the flags for the target change
// (bursts of network configuration changes are reported once, after they settle).
class Reachability {
public:
    static constexpr const char* kChangedNotification = "kNetworkReachabilityChangedNotification";
    // The targets the controller watches: the default route and the link-local network.
    static constexpr const char* kDefaultRouteAddress = "0.0.0.0";
    static constexpr const char* kLinkLocalAddress = "169.254.0.0";

    virtual ~Reachability() = default;
    virtual const std::string& target() const = 0;
    // The flags now, asked of the system.
    virtual ReachabilityFlags flags() = 0;
    virtual void setChangeHandler(std::function<void(const ReachabilityFlags&)> handler) = 0;
};

}  // namespace vantorel
