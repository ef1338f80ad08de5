#include "platform/linux/NetlinkReachability.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// The netlink macros cast in the C way; these do the same arithmetic without it.
constexpr std::size_t align4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }
// align4 rounds up to a multiple of 4 as netlink does: align4(5) is 8 and align4(16) stays 16.
// These constants are the offsets where message and attribute payloads begin.
constexpr std::size_t kMessageHeaderLength = align4(sizeof(nlmsghdr));
constexpr std::size_t kAttributeHeaderLength = align4(sizeof(rtattr));

template <typename T>
const T* payloadOf(const nlmsghdr* header)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(header) + kMessageHeaderLength);
}

// Calls `visit(type, data, length)` for each attribute in [start, start + length).
template <typename Visit>
void forEachAttribute(const char* start, std::size_t length, Visit visit)
{
    // Stops at the first attribute whose length is shorter than its own header or runs past the
    // range, so a malformed list ends the walk. Example: rta_len 5 hands visit 1 byte of data and
    // advances 8. Once the aligned step reaches the remaining length, the last attribute has been
    // seen.
    while (length >= sizeof(rtattr)) {
        const auto* attribute = reinterpret_cast<const rtattr*>(start);
        if (attribute->rta_len < sizeof(rtattr) || attribute->rta_len > length) return;
        visit(attribute->rta_type, start + kAttributeHeaderLength, attribute->rta_len - kAttributeHeaderLength);
        const std::size_t step = align4(attribute->rta_len);
        if (step >= length) return;
        start += step;
        length -= step;
    }
}

// A payload shorter than four bytes reads as 0; memcpy avoids an unaligned load.
std::uint32_t readU32(const char* data, std::size_t length)
{
    std::uint32_t value = 0;
    if (length >= sizeof value) std::memcpy(&value, data, sizeof value);
    return value;
}

// Returns an empty string in three cases: a family other than IPv4 or IPv6, a payload too short
// for its family, or a failed inet_ntop.
std::string addressText(int family, const char* data, std::size_t length)
{
    char text[INET6_ADDRSTRLEN] = {};
    if ((family == AF_INET && length >= 4) || (family == AF_INET6 && length >= 16))
        if (inet_ntop(family, data, text, sizeof text)) return text;
    return {};
}

struct Link {
    std::string name;
    bool up = false;  // administratively up and operationally running
};

// table starts from rtm_table and is replaced by RTA_TABLE when present, since that attribute can
// carry table ids above 255.
struct Route {
    int family = AF_INET;
    unsigned char type = RTN_UNSPEC;
    unsigned char destinationLength = 0;
    std::uint32_t table = RT_TABLE_UNSPEC;
    int outputInterface = 0;
    std::uint32_t metric = 0;
    std::string gateway;
};

// A netlink route socket with one request at a time and its replies read to the end.
class NetlinkSocket {
public:
    static std::optional<NetlinkSocket> open(std::uint32_t groups, std::string& whyNot)
    {
        // Event sockets (non-zero groups) are non-blocking; the query socket blocks but gets a
        // receive timeout below.
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (groups ? SOCK_NONBLOCK : 0), NETLINK_ROUTE);
        if (fd < 0) {
            whyNot = std::string("netlink socket: ") + std::strerror(errno);
            return std::nullopt;
        }
        // Wrapping the descriptor before bind lets the bind-failure return close it through the
        // destructor.
        NetlinkSocket result(fd);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            whyNot = std::string("netlink bind: ") + std::strerror(errno);
            return std::nullopt;
        }
        if (!groups) {
            // A kernel that never answers must not hang the caller.
            timeval timeout{2, 0};
            // When the timeout expires, recv fails with EAGAIN, and request() returns that as its
            // error.
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        }
        return result;
    }

    // Moving leaves -1 in the source, so only one object closes the descriptor; assignment swaps,
    // so the old descriptor closes with the source.
    NetlinkSocket(NetlinkSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), sequence_(other.sequence_) {}
    NetlinkSocket& operator=(NetlinkSocket&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        std::swap(sequence_, other.sequence_);
        return *this;
    }
    ~NetlinkSocket()
    {
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }

    // Sends a request (header and payload in `message`) and hands every reply message to
    // `visit`. Returns 0, or the errno the kernel or the socket reported.
    template <typename Visit>
    int request(std::vector<char> message, bool dump, Visit visit)
    {
        // makeRequest has already set the message type; length, flags and a new sequence number
        // are filled in here.
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        header->nlmsg_len = static_cast<std::uint32_t>(message.size());
        header->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
        header->nlmsg_seq = ++sequence_;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
            return errno;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            // A dump may take many datagrams, each holding several messages. A non-dump request
            // ends at its first matching reply.
            const ssize_t count = recv(fd_, buffer.data(), buffer.size(), 0);
            if (count < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            std::size_t left = static_cast<std::size_t>(count);
            const char* at = buffer.data();
            while (left >= sizeof(nlmsghdr)) {
                const auto* reply = reinterpret_cast<const nlmsghdr*>(at);
                // A header that is too small or runs past the datagram ends parsing of that
                // datagram, and the next recv continues.
                if (reply->nlmsg_len < sizeof(nlmsghdr) || reply->nlmsg_len > left) break;
                // Messages with another sequence number are skipped, such as late replies to a
                // request that timed out.
                if (reply->nlmsg_seq == sequence_) {
                    if (reply->nlmsg_type == NLMSG_DONE) return 0;
                    if (reply->nlmsg_type == NLMSG_ERROR) {
                        const int error =
                            reply->nlmsg_len >= kMessageHeaderLength + sizeof(int) ? -*payloadOf<int>(reply) : EPROTO;
                        return error;
                    }
                    visit(reply);
                    if (!dump) return 0;
                }
                const std::size_t step = align4(reply->nlmsg_len);
                if (step >= left) break;
                at += step;
                left -= step;
            }
        }
    }

private:
    explicit NetlinkSocket(int fd) : fd_(fd) {}
    int fd_;
    std::uint32_t sequence_ = 0;
};

template <typename Body>
std::vector<char> makeRequest(std::uint16_t type, const Body& body, std::size_t extra = 0)
{
    // Zero-filled, with room after the aligned body for `extra` bytes of attributes that the
    // caller writes in place.
    std::vector<char> message(kMessageHeaderLength + align4(sizeof(Body)) + extra, 0);
    reinterpret_cast<nlmsghdr*>(message.data())->nlmsg_type = type;
    std::memcpy(message.data() + kMessageHeaderLength, &body, sizeof(Body));
    return message;
}

// Dumps every link into `links`, keyed by interface index and overwriting existing entries;
// returns 0 or the errno from request().
int readLinks(NetlinkSocket& socket, std::map<int, Link>& links)
{
    ifinfomsg body{};
    body.ifi_family = AF_UNSPEC;
    return socket.request(makeRequest(RTM_GETLINK, body), true, [&](const nlmsghdr* reply) {
        if (reply->nlmsg_type != RTM_NEWLINK || reply->nlmsg_len < kMessageHeaderLength + sizeof(ifinfomsg)) return;
        const auto* info = payloadOf<ifinfomsg>(reply);
        Link link;
        // A link counts as up only with both IFF_UP and IFF_RUNNING, so an enabled interface
        // without carrier counts as down.
        link.up = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
        const std::size_t offset = kMessageHeaderLength + align4(sizeof(ifinfomsg));
        if (reply->nlmsg_len > offset)
            forEachAttribute(reinterpret_cast<const char*>(reply) + offset, reply->nlmsg_len - offset,
                             [&](unsigned short type, const char* data, std::size_t length) {
                                 if (type == IFLA_IFNAME) link.name.assign(data, strnlen(data, length));
                             });
        links[info->ifi_index] = link;
    });
}

// Returns nothing for a message that is not RTM_NEWROUTE or is too short for an rtmsg. Otherwise
// the Route fields come from the rtmsg, then attributes override them in the order they appear.
std::optional<Route> parseRoute(const nlmsghdr* reply)
{
    if (reply->nlmsg_type != RTM_NEWROUTE || reply->nlmsg_len < kMessageHeaderLength + sizeof(rtmsg))
        return std::nullopt;
    const auto* info = payloadOf<rtmsg>(reply);
    Route route;
    route.family = info->rtm_family;
    route.type = info->rtm_type;
    route.destinationLength = info->rtm_dst_len;
    route.table = info->rtm_table;
    const std::size_t offset = kMessageHeaderLength + align4(sizeof(rtmsg));
    if (reply->nlmsg_len <= offset) return route;
    forEachAttribute(reinterpret_cast<const char*>(reply) + offset, reply->nlmsg_len - offset,
                     [&](unsigned short type, const char* data, std::size_t length) {
                         switch (type) {
                         case RTA_TABLE: route.table = readU32(data, length); break;
                         case RTA_OIF: route.outputInterface = static_cast<int>(readU32(data, length)); break;
                         case RTA_PRIORITY: route.metric = readU32(data, length); break;
                         case RTA_GATEWAY: route.gateway = addressText(route.family, data, length); break;
                         case RTA_MULTIPATH:
                             // The first next hop stands for the route.
                             if (route.outputInterface == 0 && length >= sizeof(rtnexthop)) {
                                 const auto* hop = reinterpret_cast<const rtnexthop*>(data);
                                 route.outputInterface = hop->rtnh_ifindex;
                                 const std::size_t hopLength = std::min<std::size_t>(hop->rtnh_len, length);
                                 if (hopLength > align4(sizeof(rtnexthop)))
                                     forEachAttribute(
                                         data + align4(sizeof(rtnexthop)), hopLength - align4(sizeof(rtnexthop)),
                                         [&](unsigned short hopType, const char* hopData, std::size_t hopDataLength) {
                                             if (hopType == RTA_GATEWAY)
                                                 route.gateway = addressText(route.family, hopData, hopDataLength);
                                         });
                             }
                             break;
                         default: break;
                         }
                     });
    return route;
}

// Returns default flags when the route's interface is unknown or the route is unreachable, so an
// unreachable answer never carries an interface name. A unicast route over a down link is
// unreachable, and a route without a gateway is marked direct.
ReachabilityFlags flagsForRoute(const Route& route, const std::map<int, Link>& links)
{
    ReachabilityFlags flags;
    const auto link = links.find(route.outputInterface);
    if (link == links.end()) return flags;
    flags.interfaceName = link->second.name;
    flags.isLocalAddress = route.type == RTN_LOCAL;
    // Local addresses are reached whatever the state of the interface that holds them.
    flags.reachable = flags.isLocalAddress || (route.type == RTN_UNICAST && link->second.up);
    if (!flags.reachable) return {};
    flags.gateway = route.gateway;
    flags.isDirect = route.gateway.empty();
    return flags;
}

// The flags for the default route: the lowest metric over an interface that is up, IPv4 first.
std::optional<ReachabilityFlags> defaultRouteFlags(NetlinkSocket& socket)
{
    // Link states come from a fresh dump because only routes over up links may win; any netlink
    // error returns nothing.
    std::map<int, Link> links;
    if (readLinks(socket, links) != 0) return std::nullopt;
    // Only main-table unicast routes with a zero-length destination count, and on equal metrics
    // the first seen is kept. IPv6 is consulted only when IPv4 has no candidate. With no candidate
    // in either family, the result is the same default flags that flagsForRoute gives an
    // unreachable route.
    for (const int family : {AF_INET, AF_INET6}) {
        rtmsg body{};
        body.rtm_family = static_cast<unsigned char>(family);
        std::optional<Route> best;
        const int error = socket.request(makeRequest(RTM_GETROUTE, body), true, [&](const nlmsghdr* reply) {
            const auto route = parseRoute(reply);
            if (!route || route->destinationLength != 0 || route->table != RT_TABLE_MAIN || route->type != RTN_UNICAST)
                return;
            const auto link = links.find(route->outputInterface);
            if (link == links.end() || !link->second.up) return;
            if (!best || route->metric < best->metric) best = route;
        });
        if (error != 0) return std::nullopt;
        if (best) return flagsForRoute(*best, links);
    }
    return ReachabilityFlags{};
}

// The flags for one IPv4 address: the kernel's own route lookup.
std::optional<ReachabilityFlags> addressFlags(NetlinkSocket& socket, const in_addr& address)
{
    std::map<int, Link> links;
    if (readLinks(socket, links) != 0) return std::nullopt;
    rtmsg body{};
    body.rtm_family = AF_INET;
    // A /32 destination plus an RTA_DST attribute asks the kernel for the route it would use to
    // that one address.
    body.rtm_dst_len = 32;
    // The attribute is a 4-byte header plus the 4-byte address, reserved by makeRequest rounded up
    // to 4.
    const std::size_t attributeLength = kAttributeHeaderLength + sizeof(in_addr);
    std::vector<char> message = makeRequest(RTM_GETROUTE, body, align4(attributeLength));
    auto* attribute = reinterpret_cast<rtattr*>(message.data() + kMessageHeaderLength + align4(sizeof(rtmsg)));
    attribute->rta_type = RTA_DST;
    attribute->rta_len = static_cast<unsigned short>(attributeLength);
    std::memcpy(reinterpret_cast<char*>(attribute) + kAttributeHeaderLength, &address, sizeof address);
    std::optional<Route> found;
    const int error =
        socket.request(std::move(message), false, [&](const nlmsghdr* reply) { found = parseRoute(reply); });
    // No route at all is an answer, not a failure.
    if (error == ENETUNREACH || error == EHOSTUNREACH || error == EACCES || error == EINVAL) return ReachabilityFlags{};
    if (error != 0) return std::nullopt;
    // A reply that isn't a route also reads as not reachable.
    if (!found) return ReachabilityFlags{};
    return flagsForRoute(*found, links);
}

}  // namespace

struct NetlinkReachability::Shared {
    std::mutex mutex;  // guards the query socket, used by the listener and by flags()
    std::optional<NetlinkSocket> query;
    std::optional<NetlinkSocket> events;
    // The destructor writes this eventfd to stop the listener; it stays -1 until create() makes
    // it.
    int stopFd = -1;
    in_addr address{};
    bool defaultRoute = false;
    std::mutex reportedMutex;
    ReachabilityFlags lastReported;  // guarded by reportedMutex
    double settleSeconds = 0.2;
    std::function<void(const ReachabilityFlags&)> handler;  // main thread only

    ~Shared()
    {
        if (stopFd >= 0) close(stopFd);
    }

    // Holds the mutex for the whole query, so that requests from flags() and from the listener
    // never interleave on the query socket.
    std::optional<ReachabilityFlags> compute()
    {
        std::lock_guard lock(mutex);
        return defaultRoute ? defaultRouteFlags(*query) : addressFlags(*query, address);
    }

    // Reads every pending event; their content does not matter, only that something changed.
    void drain()
    {
        char buffer[8192];
        for (;;) {
            // MSG_DONTWAIT makes the read fail once the queue is empty, which ends the loop; other
            // errors also stop it.
            const ssize_t count = recv(events->fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            // ENOBUFS: events were lost, which still means a change.
            if (count > 0 || (count < 0 && (errno == EINTR || errno == ENOBUFS))) continue;
            return;
        }
    }

    // Waits for an event or the stop signal; false when stopping. `timeoutMs` < 0 waits forever;
    // `timedOut` tells a quiet period from an event.
    bool wait(int timeoutMs, bool& timedOut)
    {
        pollfd fds[2] = {{events->fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            const int ready = poll(fds, 2, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            // Activity on the stop eventfd or a poll error other than EINTR ends the listener;
            // otherwise ready 0 means the timeout passed without an event.
            if (ready < 0 || fds[1].revents != 0) return false;
            timedOut = ready == 0;
            return true;
        }
    }
};

std::unique_ptr<NetlinkReachability> NetlinkReachability::create(RunLoop& runLoop, const std::string& address,
                                                                 std::string& whyNot, double settleSeconds)
{
    std::unique_ptr<NetlinkReachability> result(new NetlinkReachability(runLoop, address));
    Shared& shared = *result->shared_;
    if (inet_pton(AF_INET, address.c_str(), &shared.address) != 1) {
        whyNot = "not an IPv4 address: " + address;
        return nullptr;
    }
    shared.defaultRoute = shared.address.s_addr == htonl(INADDR_ANY);
    shared.settleSeconds = settleSeconds;
    // Any failure before the thread starts returns null, and the unique_ptr frees everything with
    // no listener to join.
    shared.query = NetlinkSocket::open(0, whyNot);
    if (!shared.query) return nullptr;
    shared.events = NetlinkSocket::open(
        RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE, whyNot);
    if (!shared.events) return nullptr;
    shared.stopFd = eventfd(0, EFD_CLOEXEC);
    if (shared.stopFd < 0) {
        whyNot = std::string("eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    // The first reading becomes lastReported, so the listener posts only changes from it; a failed
    // first query fails creation.
    const auto initial = shared.compute();
    if (!initial) {
        whyNot = "netlink route query failed";
        return nullptr;
    }
    shared.lastReported = *initial;
    // The thread starts last, after every field it reads is set. Its raw pointer stays valid
    // because the destructor joins the thread.
    result->listener_ = std::thread([raw = result.get()] { raw->listen(); });
    return result;
}

NetlinkReachability::NetlinkReachability(RunLoop& runLoop, std::string target)
    : runLoop_(runLoop), target_(std::move(target)), shared_(std::make_unique<Shared>())
{
}

NetlinkReachability::~NetlinkReachability()
{
    if (listener_.joinable()) {
        const std::uint64_t one = 1;
        // eventfd takes 8-byte writes; the non-zero counter makes stopFd readable, and wait()
        // treats that as the stop signal.
        [[maybe_unused]] const ssize_t written = write(shared_->stopFd, &one, sizeof one);
        listener_.join();
    }
}

// Queries on the caller's thread and shares the query socket with the listener under Shared's
// mutex.
ReachabilityFlags NetlinkReachability::flags()
{
    // A failed query reads as the last known state rather than as a change.
    if (auto flags = shared_->compute()) return *flags;
    std::lock_guard lock(shared_->reportedMutex);
    return shared_->lastReported;
}

void NetlinkReachability::setChangeHandler(std::function<void(const ReachabilityFlags&)> handler)
{
    shared_->handler = std::move(handler);
}

void NetlinkReachability::listen()
{
    Shared& shared = *shared_;
    // Example: settleSeconds 0.2 gives settleMs 200 and longestBurst 2000 ms. After the first
    // event the loop drains until 200 ms pass without an event or 2 s have passed since the burst
    // began, then queries once. The max keeps the timeout at least 1 ms for a zero or tiny settle
    // time.
    const int settleMs = std::max(1, static_cast<int>(shared.settleSeconds * 1000.0));
    const auto longestBurst = std::chrono::milliseconds(settleMs * 10);
    bool timedOut = false;
    for (;;) {
        if (!shared.wait(-1, timedOut)) return;
        shared.drain();
        // Let the burst settle: a link coming up brings its addresses and routes one by one.
        const auto burstStart = std::chrono::steady_clock::now();
        for (;;) {
            if (!shared.wait(settleMs, timedOut)) return;
            if (timedOut) break;
            shared.drain();
            if (std::chrono::steady_clock::now() - burstStart >= longestBurst) break;
        }
        const auto flags = shared.compute();
        // A failed query posts nothing; the next event tries again.
        if (!flags) continue;
        {
            std::lock_guard lock(shared.reportedMutex);
            // Unchanged flags post nothing, so a burst that ends where it began stays silent.
            if (*flags == shared.lastReported) continue;
            shared.lastReported = *flags;
        }
        runLoop_.post(alive_.guard([this, flags = *flags] {
            // With no handler set, a posted change is dropped.
            if (!shared_->handler) return;
            auto handler = shared_->handler;  // the handler may replace itself
            handler(flags);
        }));
    }
}

// Logs why watching failed and falls back to an UnavailableReachability for the same address, so
// callers always get an object.
std::unique_ptr<Reachability> makeReachability(RunLoop& runLoop, Logger& log, const std::string& address)
{
    std::string whyNot;
    if (auto reachability = NetlinkReachability::create(runLoop, address, whyNot)) return reachability;
    log.warning("reachability of " + address + " is not watched: " + whyNot);
    return std::make_unique<UnavailableReachability>(address);
}

}  // namespace vantorel
