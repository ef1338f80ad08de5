// The engine against the kernel's ICMP, inside a network namespace made for each test: replies
// from loopback through datagram and raw sockets, silent addresses routed to a black hole,
// names that do not resolve, refused sockets.

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "RecordingPingDelegate.h"
#include "ping/GBZOPing.h"
#include "support/BlockingRunLoop.h"
#include "support/Fakes.h"
#include "support/NetworkNamespace.h"

namespace vantorel::test {
namespace {

using Kind = RecordingPingDelegate::Kind;
using Clock = std::chrono::steady_clock;

// Fractional seconds, so timings can be checked against bounds such as 0.99 or 1.99.
double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Reads the current process's view, so it returns the host's value unless called from inside the
// namespace.
std::string hostPingGroupRange()
{
    std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
    std::string low, high;
    file >> low >> high;
    return low + " " + high;
}

// Passes socket(2) through and notes which kinds were opened.
struct CountingOpener {
    // Held through a shared_ptr so the engine's copy of the opener and the test read one record;
    // the mutex covers opens from whichever thread the engine uses.
    struct Record {
        std::mutex mutex;
        std::vector<int> types;  // SOCK_DGRAM or SOCK_RAW of every socket opened
        int calls = 0;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    icmp::SocketOpener opener()
    {
        // The lambda copies the shared_ptr, so the record outlives the CountingOpener if the
        // engine keeps the opener longer.
        return [record = record](int domain, int type, int protocol) {
            const int fd = ::socket(domain, type, protocol);
            std::lock_guard lock(record->mutex);
            ++record->calls;
            // calls counts every attempt, including refused ones, but types grows only on success.
            // SOCK_CLOEXEC is masked off so the type compares equal to plain SOCK_DGRAM or
            // SOCK_RAW.
            if (fd >= 0) record->types.push_back(type & ~SOCK_CLOEXEC);
            return fd;
        };
    }
    int calls() const
    {
        std::lock_guard lock(record->mutex);
        return record->calls;
    }
    std::vector<int> types() const
    {
        std::lock_guard lock(record->mutex);
        return record->types;
    }
};

// Removes CAP_NET_RAW from the calling thread; threads it starts afterwards inherit that.
bool dropRawSocketCapabilityOnThisThread()
{
    // Version 3 with pid 0 addresses the calling thread and needs two data structs, each holding
    // 32 capability bits.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // index picks which of the two structs holds the capability, and bit its position in that
    // 32-bit word.
    const unsigned index = CAP_NET_RAW / 32;
    const unsigned bit = 1u << (CAP_NET_RAW % 32);
    // Clearing permitted as well as effective stops the thread from raising the capability again.
    data[index].effective &= ~bit;
    data[index].permitted &= ~bit;
    data[index].inheritable &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

enum class SocketMode { Datagram, Raw };

class PingInNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the namespace exists, so it holds the host's value for TearDown to compare.
        hostRange_ = hostPingGroupRange();
        std::string whyNot;
        space_ = NetworkNamespace::create(whyNot);
        // A missing namespace skips the test rather than failing it.
        if (!space_) GTEST_SKIP() << "ICMP tests need a network namespace: " << whyNot;
        // Requests to these documentation prefixes vanish: they are routed out of one end of a
        // veth pair to a neighbour that does not exist (a permanent entry, so no ARP or ND), and
        // the other end drops frames not addressed to it. A "blackhole" route would not do: the
        // kernel refuses locally sent packets on it (EINVAL) instead of swallowing them.
        const std::vector<std::vector<std::string>> commands = {
            {"ip", "link", "add", "silent0", "type", "veth", "peer", "name", "silent1"},
            {"ip", "link", "set", "silent0", "up"},
            {"ip", "link", "set", "silent1", "up"},
            {"ip", "addr", "add", "198.51.100.1/24", "dev", "silent0"},
            {"ip", "-6", "addr", "add", "2001:db8:1::1/64", "dev", "silent0", "nodad"},
            {"ip", "neigh", "add", "198.51.100.2", "lladdr", "02:00:00:00:00:02", "dev", "silent0", "nud", "permanent"},
            {"ip", "-6", "neigh", "add", "2001:db8:1::2", "lladdr", "02:00:00:00:00:02", "dev", "silent0", "nud",
             "permanent"},
            {"ip", "route", "add", "192.0.2.0/24", "via", "198.51.100.2"},
            {"ip", "-6", "route", "add", "2001:db8::/32", "via", "2001:db8:1::2"},
        };
        // Each command runs inside the namespace. The first failure ends SetUp with the command's
        // first two words and its output, and the test body does not run.
        for (const auto& command : commands) {
            const CommandResult result = space_->run(command);
            ASSERT_TRUE(result.ok()) << command[0] << " " << command[1] << ": " << result.output;
        }
    }

    void TearDown() override
    {
        // The namespace is torn down first, so the host value is read only after nothing of it
        // remains.
        space_.reset();
        EXPECT_EQ(hostPingGroupRange(), hostRange_) << "the host's ping_group_range must never change";
    }

    // Datagram: every group may open unprivileged ICMP sockets. Raw: none may ("1 0", the
    // kernel default), so root falls back to raw sockets.
    void useMode(SocketMode mode)
    {
        // "0 2147483647" covers every group id. "1 0" is an empty range because low is above high.
        const auto result =
            space_->setSysctl("net.ipv4.ping_group_range", mode == SocketMode::Datagram ? "0 2147483647" : "1 0");
        ASSERT_TRUE(result.ok()) << result.output;
    }

    void inside(const std::function<void()>& work)
    {
        std::string whyNot;
        // A failure to enter fails the test, and work does not run.
        ASSERT_TRUE(space_->enter(work, whyNot)) << whyNot;
    }

    std::unique_ptr<NetworkNamespace> space_;
    std::string hostRange_;
};

// Each test gets one socket mode and one loopback address, four combinations in all.
class PingReplies : public PingInNamespace,
                    public ::testing::WithParamInterface<std::tuple<SocketMode, const char*>> {};

TEST_P(PingReplies, ReplyFromLoopbackWithPlausibleRoundTrip)
{
    const auto [mode, address] = GetParam();
    useMode(mode);
    // The parameters are copied into the lambda, and address is turned into a std::string so ==
    // compares text, not pointers.
    inside([&, mode = mode, address = std::string(address)] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        CountingOpener counting;
        GBZOPing ping(loop, log, counting.opener());
        ping.setTimeout(3.0);
        ping.setNextSequenceNumber(99);  // the reply to 99 must still count after the wrap
        ping.addPingToQueue(address, &delegate);
        ping.addPingToQueue(address, &delegate);
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 2; }, 10.0));

        // Four events in order Send, outcome, Send, outcome: the second ping is sent only after
        // the first ends.
        ASSERT_EQ(delegate.events.size(), 4u);
        for (int index : {0, 2}) EXPECT_EQ(delegate.events[index].kind, Kind::Send);
        const auto replies = delegate.completions();
        const bool ipv4 = address == "127.0.0.1";
        for (std::size_t index = 0; index < replies.size(); ++index) {
            const GBPingSummary& summary = replies[index].summary;
            ASSERT_EQ(replies[index].kind, Kind::Reply) << "ping " << index;
            EXPECT_EQ(summary.status, GBPingStatus::Success);
            // The first ping carries 99 and the second 0, so the counter wraps after 99;
            // nextSequenceNumber is then 1.
            EXPECT_EQ(summary.sequenceNumber, index == 0 ? 99u : 0u);
            EXPECT_EQ(summary.payloadSize, 56u);
            EXPECT_EQ(summary.host, address);
            EXPECT_EQ(summary.ttl, 64u);  // the reply's, not the 49 set on the request
            ASSERT_TRUE(summary.sendDate && summary.receiveDate);
            EXPECT_GT(summary.rtt(), 0.0);
            EXPECT_LT(summary.rtt(), 1.0);
        }
        EXPECT_EQ(ping.nextSequenceNumber(), 1u);
        EXPECT_EQ(ping.socket(), 0);
        EXPECT_EQ(ping.hostAddressString(), address);
        EXPECT_EQ(ping.hostAddressFamily(), ipv4 ? AF_INET : AF_INET6);
        const int expectedType = mode == SocketMode::Datagram ? SOCK_DGRAM : SOCK_RAW;
        // Two sockets of the mode's type: each ping opened its own.
        EXPECT_EQ(counting.types(), (std::vector<int>{expectedType, expectedType}));
        // Every callback arrived on the thread that ran this lambda.
        EXPECT_FALSE(delegate.offThread);
    });
}

INSTANTIATE_TEST_SUITE_P(Loopback, PingReplies,
                         ::testing::Combine(::testing::Values(SocketMode::Datagram, SocketMode::Raw),
                                            ::testing::Values("127.0.0.1", "::1")),
                         [](const auto& paramInfo) {
                             // Produces suite names such as DatagramIPv4 or RawIPv6.
                             const bool datagram = std::get<0>(paramInfo.param) == SocketMode::Datagram;
                             const bool ipv4 = std::string(std::get<1>(paramInfo.param)) == "127.0.0.1";
                             return std::string(datagram ? "Datagram" : "Raw") + (ipv4 ? "IPv4" : "IPv6");
                         });

// The two pings are queued at once, but the second may go out only 0.2 s after the first reply.
// The check runs on the engine's own dates and on the arrival times; 199 ms leaves room for clock
// rounding.
TEST_F(PingInNamespace, TwoPingsQueuedBackToBackStartApartWithTheirOwnIdentifiers)
{
    useMode(SocketMode::Datagram);
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        GBZOPing ping(loop, log);
        ping.addPingToQueue("127.0.0.1", &delegate);
        ping.addPingToQueue("127.0.0.1", &delegate);
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 2; }, 10.0));
        ASSERT_EQ(delegate.events.size(), 4u);
        const auto& firstDone = delegate.events[1];
        const auto& secondSent = delegate.events[2];
        ASSERT_EQ(firstDone.kind, Kind::Reply);
        ASSERT_EQ(secondSent.kind, Kind::Send);
        EXPECT_GE(secondSent.summary.sendDate->timeIntervalSince(*firstDone.summary.receiveDate), 0.2);
        EXPECT_GE(secondSent.at - firstDone.at, std::chrono::milliseconds(199));
        // Each ping carries its own identifier, and the second reply continues the sequence at 1.
        EXPECT_NE(delegate.events[0].identifier, secondSent.identifier);
        EXPECT_EQ(delegate.events[3].kind, Kind::Reply);
        EXPECT_EQ(delegate.events[3].summary.sequenceNumber, 1u);
    });
}

TEST_F(PingInNamespace, UnresolvableNameFailsToSendWithCodeZeroAndNoSocket)
{
    useMode(SocketMode::Datagram);
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        CountingOpener counting;
        GBZOPing ping(loop, log, counting.opener());
        ping.addPingToQueue("no-such-host.invalid", &delegate);
        // 30 s leaves room for a lookup of a name that cannot exist.
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 1; }, 30.0));
        const auto failure = delegate.completions().front();
        EXPECT_EQ(failure.kind, Kind::FailToSend);
        EXPECT_EQ(failure.error.code, 0);
        EXPECT_EQ(failure.summary.status, GBPingStatus::Fail);
        EXPECT_EQ(failure.summary.host, "no-such-host.invalid");
        // The lookup failed before any socket was asked for.
        EXPECT_EQ(counting.calls(), 0);
        EXPECT_EQ(delegate.events.size(), 1u);
    });
}

TEST_F(PingInNamespace, AnyHostTextEndsInExactlyOneFailureAndTheQueueGoesOn)
{
    useMode(SocketMode::Datagram);
    // Each entry must fail on its own. The string of length 14 keeps the bytes after the embedded
    // NUL, so the text is not cut at it.
    const std::vector<std::string> badHosts = {
        "",
        std::string(2000, 'a'),
        "::::",
        " ",
        "127.0.0.1 ",
        "host with spaces",
        "http://127.0.0.1/path",
        std::string("127.0.0.1\0evil", 14),
        "999.1.1.1",
        "[::1]",
    };
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        GBZOPing ping(loop, log);
        ping.setTimeout(2.0);
        for (const auto& host : badHosts) ping.addPingToQueue(host, &delegate);
        ping.addPingToQueue("127.0.0.1", &delegate);
        // Up to 120 s, because the eleven pings run one after another, each with a 2 s time-out.
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == badHosts.size() + 1; }, 120.0));
        // The extra 0.3 s lets any stray callback arrive before the counts are checked.
        loop.runFor(0.3);

        const auto outcomes = delegate.completions();
        ASSERT_EQ(outcomes.size(), badHosts.size() + 1);
        for (std::size_t index = 0; index < badHosts.size(); ++index) {
            EXPECT_EQ(outcomes[index].kind, Kind::FailToSend) << "host #" << index;
            EXPECT_EQ(outcomes[index].summary.host, badHosts[index]);
            EXPECT_EQ(outcomes[index].error.code, 0);
            EXPECT_FALSE(outcomes[index].error.message.empty());
        }
        EXPECT_EQ(outcomes.back().kind, Kind::Reply);
        // One failure per bad host, plus a Send and a Reply for the loopback ping: n + 2 events.
        EXPECT_EQ(delegate.events.size(), badHosts.size() + 2);  // only the last one was sent
    });
}

// One silent address per family, both routed to the neighbour that does not exist.
class SilentAddress : public PingInNamespace, public ::testing::WithParamInterface<const char*> {};

TEST_P(SilentAddress, EndsAfterTheTimeoutThroughTheTimeoutCallback)
{
    useMode(SocketMode::Datagram);
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        GBZOPing ping(loop, log);
        ping.setTimeout(1.0);
        ping.addPingToQueue(GetParam(), &delegate);
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 1; }, 10.0));
        ASSERT_EQ(delegate.events.size(), 2u);
        ASSERT_EQ(delegate.events[0].kind, Kind::Send);
        const auto& outcome = delegate.events[1];
        EXPECT_EQ(outcome.kind, Kind::Timeout);
        EXPECT_EQ(outcome.summary.status, GBPingStatus::Fail);
        // With no reply there is no receive date, and rtt reads as 0.
        EXPECT_FALSE(outcome.summary.receiveDate.has_value());
        EXPECT_EQ(outcome.summary.rtt(), 0.0);
        // Measured from the Send event, not from queueing, so only the wait for a reply is
        // counted.
        const double waited = secondsBetween(delegate.events[0].at, outcome.at);
        EXPECT_GE(waited, 0.99);
        EXPECT_LT(waited, 5.0);
    });
}

INSTANTIATE_TEST_SUITE_P(BlackHole, SilentAddress, ::testing::Values("192.0.2.1", "2001:db8::1"),
                         [](const auto& paramInfo) {
                             // Any colon marks the address as IPv6 in the test name.
                             return std::string(paramInfo.param).find(':') != std::string::npos ? "IPv6" : "IPv4";
                         });

TEST_F(PingInNamespace, TimeoutOfZeroWaitsTwoSeconds)
{
    useMode(SocketMode::Datagram);
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        GBZOPing ping(loop, log);
        // The bounds below expect a zero time-out to wait two seconds.
        ping.setTimeout(0.0);
        ping.addPingToQueue("192.0.2.7", &delegate);
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 1; }, 10.0));
        ASSERT_EQ(delegate.events.size(), 2u);
        EXPECT_EQ(delegate.events[1].kind, Kind::Timeout);
        const double waited = secondsBetween(delegate.events[0].at, delegate.events[1].at);
        EXPECT_GE(waited, 1.99);
        EXPECT_LT(waited, 6.0);
    });
}

TEST_F(PingInNamespace, WithoutPermissionForAnyIcmpSocketTheFailureNamesPingGroupRange)
{
    useMode(SocketMode::Raw);  // "1 0": no group may open datagram ICMP sockets
    inside([&] {
        // Dropped before the engine is built, so any thread the engine starts also lacks the
        // capability and raw sockets are refused too.
        ASSERT_TRUE(dropRawSocketCapabilityOnThisThread());
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        CountingOpener counting;
        GBZOPing ping(loop, log, counting.opener());
        ping.addPingToQueue("127.0.0.1", &delegate);
        ping.addPingToQueue("::1", &delegate);
        ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 2; }, 10.0));
        for (const auto& outcome : delegate.completions()) {
            EXPECT_EQ(outcome.kind, Kind::FailToSend);
            EXPECT_EQ(outcome.error.code, 0);
            EXPECT_NE(outcome.error.message.find("net.ipv4.ping_group_range"), std::string::npos);
        }
        // Two refused attempts per ping, and no socket opened.
        EXPECT_EQ(counting.calls(), 4);
        EXPECT_TRUE(counting.types().empty());
        // log.lines is read under the logger's own mutex. Both errors carry the sysctl name, but
        // the log mentions it only once across both pings.
        std::lock_guard lock(log.mutex);
        int mentions = 0;
        for (const auto& [level, line] : log.lines)
            if (line.find("net.ipv4.ping_group_range") != std::string::npos) ++mentions;
        EXPECT_EQ(mentions, 1);
    });
}

TEST_F(PingInNamespace, DestroyingTheEngineWhileAPingWaitsEndsAtOnceWithoutCallbacks)
{
    useMode(SocketMode::Datagram);
    inside([&] {
        BlockingRunLoop loop;
        RecordingLogger log;
        RecordingPingDelegate delegate;
        // Held in a unique_ptr so it can be destroyed in the middle of a wait.
        auto ping = std::make_unique<GBZOPing>(loop, log);
        ping->setTimeout(30.0);
        ping->addPingToQueue("192.0.2.9", &delegate);
        ping->addPingToQueue("127.0.0.1", &delegate);
        // Returns on the first Send to the silent address, while the loopback ping is still
        // queued.
        ASSERT_TRUE(loop.runUntil([&] { return !delegate.events.empty(); }, 10.0));
        ASSERT_EQ(delegate.events[0].kind, Kind::Send);
        const auto before = Clock::now();
        ping.reset();
        // Well under the 30 s time-out.
        EXPECT_LT(secondsBetween(before, Clock::now()), 5.0) << "the wait must not run to its time-out";
        loop.runFor(0.5);
        // Only the Send remains: neither the pending time-out nor the queued ping reported
        // anything.
        EXPECT_EQ(delegate.events.size(), 1u);
    });
}

}  // namespace
}  // namespace vantorel::test
