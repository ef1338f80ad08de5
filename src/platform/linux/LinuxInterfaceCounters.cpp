/*
 * Builds a snapshot of each link's received and sent byte counts from one rtnetlink RTM_GETLINK
 * dump. It names each link for people and marks the links that carry a default route. read() opens
 * the netlink socket or reuses the open one, sends the dump request and passes each RTM_NEWLINK
 * reply to parseLink. Display names come from interfaceDisplayName, fed with sysfs facts, and are
 * cached in names_. Default-route membership is parsed separately from the /proc/net route tables.
 * A netlink failure empties the snapshot and closes the socket, so the next read starts with a
 * fresh one.
 */
#include "platform/linux/LinuxInterfaceCounters.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorel {

// The checks run in priority order and the first match wins, so kind and device-type tests come
// before the ARPHRD fallback. For example, a link of kind "bridge" with ARPHRD_ETHER yields
// "Bridge", not "Ethernet", and a "wireguard" link with ARPHRD_NONE yields "VPN".
std::string interfaceDisplayName(const LinkTypeFacts& facts)
{
    const std::string_view kind = facts.linkKind;
    if (facts.arphrdType == ARPHRD_LOOPBACK) return "Loopback";
    if (facts.wireless || facts.devType == "wlan") return "Wi-Fi";
    if (facts.devType == "wwan") return "Cellular";
    if (kind == "wireguard" || kind == "tun" || facts.arphrdType == ARPHRD_NONE || facts.arphrdType == ARPHRD_PPP)
        return "VPN";
    if (kind == "bridge" || facts.devType == "bridge") return "Bridge";
    if (kind == "bond" || facts.devType == "bond") return "Bond";
    if (kind == "vlan" || facts.devType == "vlan") return "VLAN";
    if (kind == "veth") return "Virtual Ethernet";
    if (kind == "dummy") return "Dummy";
    if (kind == "ifb") return "Intermediate Functional Block";
    if (kind == "macvlan" || kind == "ipvlan" || kind == "macvtap") return "Virtual LAN";
    if (kind == "ipip" || kind == "gre" || kind == "gretap" || kind == "sit" || kind == "ip6tnl" || kind == "vxlan" ||
        kind == "geneve" || facts.arphrdType == ARPHRD_TUNNEL || facts.arphrdType == ARPHRD_TUNNEL6 ||
        facts.arphrdType == ARPHRD_SIT || facts.arphrdType == ARPHRD_IPGRE)
        return "Tunnel";
    if (facts.devType == "bluetooth" || facts.devType == "bnep") return "Bluetooth PAN";
    switch (facts.arphrdType) {
    case ARPHRD_ETHER: return "Ethernet";
    case ARPHRD_INFINIBAND: return "InfiniBand";
    case ARPHRD_CAN: return "CAN";
    // Anything unmatched gets the generic name, including a zero ARPHRD type with an empty kind
    // and device type.
    default: return "Network Interface";
    }
}

namespace {

// Returns the text after "DEVTYPE=" (8 characters, hence substr(8)) from the first such line of
// the sysfs uevent file. It returns an empty string when the file can't be read or has no such
// line.
std::string devTypeOf(const std::string& name)
{
    std::ifstream uevent("/sys/class/net/" + name + "/uevent");
    std::string line;
    while (std::getline(uevent, line))
        if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
    return {};
}

// Only existence is tested: either sysfs entry makes the link wireless, and the filled stat info
// is discarded.
bool isWireless(const std::string& name)
{
    struct stat info {};
    const std::string base = "/sys/class/net/" + name;
    return stat((base + "/wireless").c_str(), &info) == 0 || stat((base + "/phy80211").c_str(), &info) == 0;
}

// The message's payload; NLMSG_DATA would cast the constness away.
template <typename T>
const T* payloadOf(const nlmsghdr* header)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(header) + NLMSG_HDRLEN);
}

// haveStats records that 64-bit counters were seen, so a 32-bit IFLA_STATS attribute can't
// overwrite them.
struct LinkFacts {
    int index = 0;
    unsigned short type = 0;
    unsigned flags = 0;
    std::string name;
    std::string kind;
    bool haveStats = false;
    std::uint64_t received = 0, sent = 0;
};

// Reads the attributes of one RTM_NEWLINK message.
bool parseLink(const nlmsghdr* header, LinkFacts& link)
{
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return false;
    const auto* info = payloadOf<ifinfomsg>(header);
    link.index = info->ifi_index;
    link.type = info->ifi_type;
    link.flags = info->ifi_flags;
    // IFLA_PAYLOAD counts only the bytes after the ifinfomsg, where IFLA_RTA starts the walk, and
    // RTA_OK stops at a truncated attribute.
    int remaining = static_cast<int>(IFLA_PAYLOAD(header));
    // The kernel aligns attributes, so this walk only reinterprets aligned netlink memory.
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
        const void* payload = RTA_DATA(attribute);
        const std::size_t length = RTA_PAYLOAD(attribute);
        switch (attribute->rta_type) {
        case IFLA_IFNAME:
            // strnlen bounds the name by the attribute length, so a name without a terminating NUL
            // can't be read past its attribute.
            link.name.assign(static_cast<const char*>(payload), strnlen(static_cast<const char*>(payload), length));
            break;
        case IFLA_STATS64:
            if (length >= sizeof(rtnl_link_stats64)) {
                rtnl_link_stats64 stats;
                // Copied out rather than read in place, because attribute data is only 4-byte
                // aligned.
                std::memcpy(&stats, payload, sizeof stats);
                link.received = stats.rx_bytes;
                link.sent = stats.tx_bytes;
                link.haveStats = true;
            }
            break;
        case IFLA_STATS:
            // The 64-bit values win in either arrival order: a later IFLA_STATS64 overwrites, and
            // haveStats blocks a later IFLA_STATS.
            if (!link.haveStats && length >= sizeof(rtnl_link_stats)) {
                rtnl_link_stats stats;
                std::memcpy(&stats, payload, sizeof stats);
                link.received = stats.rx_bytes;
                link.sent = stats.tx_bytes;
            }
            break;
        case IFLA_LINKINFO: {
            // IFLA_LINKINFO nests further attributes; only IFLA_INFO_KIND is kept, and a repeated
            // one replaces the earlier.
            int nestedRemaining = static_cast<int>(length);
            for (const rtattr* nested = static_cast<const rtattr*>(payload); RTA_OK(nested, nestedRemaining);
                 nested = RTA_NEXT(nested, nestedRemaining)) {
                if (nested->rta_type != IFLA_INFO_KIND) continue;
                const char* text = static_cast<const char*>(RTA_DATA(nested));
                link.kind.assign(text, strnlen(text, RTA_PAYLOAD(nested)));
            }
            break;
        }
        default: break;
        }
    }
    // A link without an IFLA_IFNAME is not added by the caller.
    return !link.name.empty();
}

}  // namespace

LinuxInterfaceCounters::LinuxInterfaceCounters() = default;

LinuxInterfaceCounters::~LinuxInterfaceCounters() { closeSocket(); }

bool LinuxInterfaceCounters::openSocket(std::string& error)
{
    // Repeated reads share one descriptor until a failure closes it.
    if (fd_ >= 0) return true;
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) {
        error = std::string("netlink socket: ") + std::strerror(errno);
        return false;
    }
    // nl_pid stays 0 so the kernel assigns the port id, and no multicast groups are joined.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = std::string("netlink bind: ") + std::strerror(errno);
        closeSocket();
        return false;
    }
    return true;
}

void LinuxInterfaceCounters::closeSocket()
{
    // Resetting fd_ lets repeated calls do nothing and lets openSocket reopen.
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

namespace {

std::string readProcTable(const char* path)
{
    // An unreadable file yields an empty string, which the route parser turns into no interfaces.
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// Splits each line into whitespace-separated fields. An IPv4 line counts when destination and mask
// are both "00000000" and its hexadecimal flags have the up bit but not the reject bit. For
// example, "0003" parses to 3, and 3 & 0x0001 is set while 3 & 0x0200 is clear. IPv6 lines need a
// 32-zero destination, prefix length "00", the same flag test and an interface other than "lo".
// The set keeps one entry when both tables name an interface.
std::set<std::string> defaultRouteInterfacesFromProcTables(std::string_view ipv4Routes, std::string_view ipv6Routes)
{
    constexpr unsigned long kRouteUp = 0x0001;
    constexpr unsigned long kRouteReject = 0x0200;
    std::set<std::string> interfaces;
    auto eachLine = [](std::string_view table, auto&& handle) {
        std::istringstream lines{std::string(table)};
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> parts;
            for (std::string part; fields >> part;) parts.push_back(part);
            handle(parts);
        }
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    eachLine(ipv4Routes, [&](const std::vector<std::string>& f) {
        // The IPv4 table's header row starts with "Iface"; it is skipped, and so are short lines.
        if (f.size() < 8 || f[0] == "Iface") return;
        const unsigned long flags = std::strtoul(f[3].c_str(), nullptr, 16);
        if (f[1] == "00000000" && f[7] == "00000000" && (flags & kRouteUp) && !(flags & kRouteReject))
            interfaces.insert(f[0]);
    });
    // Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface
    eachLine(ipv6Routes, [&](const std::vector<std::string>& f) {
        // Lines with fewer than ten fields, an empty line included, are skipped.
        if (f.size() < 10) return;
        const unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
        if (f[0] == std::string(32, '0') && f[1] == "00" && (flags & kRouteUp) && !(flags & kRouteReject) &&
            f[9] != "lo")
            interfaces.insert(f[9]);
    });
    return interfaces;
}

// Collects the links only from replies that carry this request's sequence number, up to
// NLMSG_DONE, then builds one reading per non-loopback link in dump order. A cached display name
// is reused only when the link keeps both its index and its name; a new or renamed link gets a
// fresh sysfs lookup.
InterfaceCounterSnapshot LinuxInterfaceCounters::read()
{
    InterfaceCounterSnapshot snapshot;
    // Each failure after the socket opens goes through here and returns a snapshot with ok false,
    // an error text and no interfaces.
    auto fail = [&](std::string text) {
        snapshot.ok = false;
        snapshot.error = std::move(text);
        snapshot.interfaces.clear();
        // A fresh socket next time: a half-read dump must not leak into the next request.
        closeSocket();
        return snapshot;
    };
    if (!openSocket(snapshot.error)) {
        snapshot.ok = false;
        return snapshot;
    }

    // The header and the zeroed ifinfomsg sit back to back as one message, and AF_UNSPEC asks for
    // links of every family.
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // A new sequence number lets the reply loop skip messages left from an earlier request.
    request.header.nlmsg_seq = ++sequence_;
    request.info.ifi_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
        0)
        return fail(std::string("netlink send: ") + std::strerror(errno));

    std::vector<LinkFacts> links;
    // Page-aligned and large enough for the kernel's dump chunks (it fills up to 32 KiB).
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    bool done = false;
    while (!done) {
        const ssize_t received = recv(fd_, buffer.data(), buffer.size() * sizeof(std::uint64_t), 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("netlink receive: ") + std::strerror(errno));
        }
        if (received == 0) return fail("netlink receive: connection closed");
        int remaining = static_cast<int>(received);
        // NLMSG_OK stops at the first truncated header, and the rest of that datagram is ignored.
        for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            if (header->nlmsg_seq != sequence_) continue;
            if (header->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* failure = payloadOf<nlmsgerr>(header);
                // The nlmsgerr error field is a negative errno, hence the negation.
                return fail(std::string("netlink dump: ") + std::strerror(-failure->error));
            }
            if (header->nlmsg_type != RTM_NEWLINK) continue;
            LinkFacts link;
            if (parseLink(header, link)) links.push_back(std::move(link));
        }
    }

    // names is rebuilt from this dump alone, so vanished links leave the cache when it replaces
    // names_.
    std::map<int, std::pair<std::string, std::string>> names;
    std::map<std::string, int> displayNameUses;
    for (const LinkFacts& link : links) {
        if (link.type == ARPHRD_LOOPBACK || (link.flags & IFF_LOOPBACK)) continue;
        auto known = names_.find(link.index);
        std::string displayName;
        if (known != names_.end() && known->second.first == link.name) {
            displayName = known->second.second;
        } else {
            const std::string devType = devTypeOf(link.name);
            displayName = interfaceDisplayName(LinkTypeFacts{link.type, link.kind, isWireless(link.name), devType});
        }
        names[link.index] = {link.name, displayName};
        // The counts and names_ both hold undecorated names, so the suffixes added below never
        // pile up across reads.
        ++displayNameUses[displayName];
        snapshot.interfaces.push_back(InterfaceCounterReading{link.name, displayName, link.received, link.sent, false});
    }
    const std::set<std::string> routed =
        defaultRouteInterfacesFromProcTables(readProcTable("/proc/net/route"), readProcTable("/proc/net/ipv6_route"));
    for (InterfaceCounterReading& reading : snapshot.interfaces)
        reading.carriesDefaultRoute = routed.contains(reading.name);
    names_ = std::move(names);
    // Two links of one kind would look alike in the menu; their kernel names tell them apart.
    for (InterfaceCounterReading& reading : snapshot.interfaces)
        if (displayNameUses[reading.displayName] > 1) reading.displayName += " (" + reading.name + ")";
    return snapshot;
}

}  // namespace vantorel
