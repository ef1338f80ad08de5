#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/InterfaceCounters.h"

namespace vantorel {

// What the kernel says about a link, enough to name it for people.
struct LinkTypeFacts {
    unsigned short arphrdType = 0;  // ARPHRD_* of the link
    std::string_view linkKind;  // rtnetlink IFLA_INFO_KIND: "bridge", "tun", "wireguard", ...
    bool wireless = false;  // the link has a wireless extension or an 802.11 phy
    std::string_view devType;  // DEVTYPE of the link's uevent: "wlan", "wwan", "bridge", ...
};

// "Ethernet", "Wi-Fi", "Bridge", "VPN", ... for a link; "Loopback" for loopback links (which the
// counters never report).
std::string interfaceDisplayName(const LinkTypeFacts& facts);

// Interfaces with a usable default route in the kernel's /proc/net/route and /proc/net/ipv6_route
// tables (rejecting routes and loopback left out).
std::set<std::string> defaultRouteInterfacesFromProcTables(std::string_view ipv4Routes, std::string_view ipv6Routes);

// Reads every link and its 64-bit byte counters with one rtnetlink RTM_GETLINK dump
// (IFLA_STATS64). Display names come from the link type, the link kind and sysfs, looked up once
// per link and kept while the link keeps its index and name.
class LinuxInterfaceCounters final : public InterfaceCounters {
public:
    LinuxInterfaceCounters();
    ~LinuxInterfaceCounters() override;
    LinuxInterfaceCounters(const LinuxInterfaceCounters&) = delete;
    LinuxInterfaceCounters& operator=(const LinuxInterfaceCounters&) = delete;

    InterfaceCounterSnapshot read() override;

private:
    bool openSocket(std::string& error);
    void closeSocket();

    int fd_ = -1;
    unsigned sequence_ = 0;
    // Interface index to (name, display name).
    std::map<int, std::pair<std::string, std::string>> names_;
};

}  // namespace vantorel
