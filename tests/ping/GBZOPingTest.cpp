// The engine's queue and failure paths in virtual time. Sockets come from openers that refuse
// or hand out a UDP socket, so nothing is sent anywhere.

#include "ping/GBZOPing.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include "RecordingPingDelegate.h"
#include "support/Fakes.h"
#include "support/VirtualRunLoop.h"

namespace vantorel::test {
namespace {

using Kind = RecordingPingDelegate::Kind;

// Runs the loop's posted work until `condition` holds; the engine's threads work in real time.
bool waitFor(VirtualRunLoop& loop, const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        loop.runPending();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Refuses both socket kinds as the kernel does for a process outside ping_group_range and
// without CAP_NET_RAW.
struct RefusingOpener {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    icmp::SocketOpener opener()
    {
        return [calls = calls](int, int type, int) {
            ++*calls;
            errno = (type & SOCK_RAW) == SOCK_RAW ? EPERM : EACCES;
            return -1;
        };
    }
};

struct EngineFixture : ::testing::Test {
    VirtualRunLoop loop;
    RecordingLogger log;
    RefusingOpener refusing;
    RecordingPingDelegate delegate;
};

TEST_F(EngineFixture, QueueingWithoutHostOrDelegateDoesNothing)
{
    GBZOPing ping(loop, log, refusing.opener());
    ping.addPingToQueue(std::nullopt, &delegate);
    ping.addPingToQueue("127.0.0.1", nullptr);
    EXPECT_FALSE(ping.isPinging());
    EXPECT_EQ(ping.pendingPingCount(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.advance(1.0);
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(*refusing.calls, 0);
}

TEST_F(EngineFixture, RefusedSocketsFailToSendNamingPingGroupRangeAndLogOnce)
{
    GBZOPing ping(loop, log, refusing.opener());
    EXPECT_EQ(ping.setupQueueName(), "Ping setup queue");
    ping.addPingToQueue("127.0.0.1", &delegate);
    ping.addPingToQueue("::1", &delegate);
    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 1; }));
    loop.advance(GBZOPing::kQueueGap);
    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 2; }));

    for (const auto& event : delegate.events) {
        EXPECT_EQ(event.kind, Kind::FailToSend);
        EXPECT_EQ(event.error.code, 0);
        EXPECT_EQ(event.error.domain, PingError::kPOSIXDomain);
        EXPECT_NE(event.error.message.find("net.ipv4.ping_group_range"), std::string::npos) << event.error.message;
        EXPECT_EQ(event.summary.status, GBPingStatus::Fail);
        EXPECT_EQ(event.summary.payloadSize, 56u);
        EXPECT_EQ(event.summary.ttl, 49u);
        EXPECT_FALSE(event.summary.sendDate.has_value());
    }
    EXPECT_EQ(delegate.events[0].summary.host, "127.0.0.1");
    EXPECT_EQ(delegate.events[1].summary.host, "::1");
    EXPECT_EQ(*refusing.calls, 4);  // datagram, then raw, for each ping
    EXPECT_EQ(ping.socket(), 0);
    EXPECT_EQ(ping.nextSequenceNumber(), 0u);  // nothing was sent

    std::lock_guard lock(log.mutex);
    int warnings = 0;
    for (const auto& [level, line] : log.lines)
        if (line.find("net.ipv4.ping_group_range") != std::string::npos) {
            ++warnings;
            EXPECT_EQ(level, LogLevel::Warning);
        }
    EXPECT_EQ(warnings, 1);
}

TEST_F(EngineFixture, NextPingStartsTwoTenthsOfASecondAfterACompletionEvenWhenQueuedInTheCallback)
{
    GBZOPing ping(loop, log, refusing.opener());
    int queuedInCallback = 0;
    delegate.onEvent = [&](GBZOPing& engine, const RecordingPingDelegate::Event& event) {
        if (event.kind == Kind::FailToSend && queuedInCallback++ == 0) engine.addPingToQueue("127.0.0.3", &delegate);
    };
    ping.addPingToQueue("127.0.0.1", &delegate);
    ping.addPingToQueue("127.0.0.2", &delegate);
    EXPECT_TRUE(ping.isPinging());
    EXPECT_EQ(ping.pendingPingCount(), 1u);

    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 1; }));
    EXPECT_FALSE(ping.isPinging());
    EXPECT_EQ(ping.pendingPingCount(), 2u);  // the second, and the one queued by the callback
    // A start takes the ping off the queue at once; its outcome may arrive within the same
    // advance, so the queue length is what shows when it started.
    loop.advance(0.199);
    EXPECT_EQ(ping.pendingPingCount(), 2u);
    loop.advance(0.002);
    EXPECT_EQ(ping.pendingPingCount(), 1u);

    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 2; }));
    loop.advance(0.199);
    EXPECT_EQ(ping.pendingPingCount(), 1u);
    loop.advance(0.002);
    EXPECT_EQ(ping.pendingPingCount(), 0u);
    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 3; }));
    std::vector<std::string> hosts;
    for (const auto& event : delegate.completions()) hosts.push_back(event.summary.host);
    EXPECT_EQ(hosts, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    EXPECT_FALSE(delegate.offThread);

    // An idle engine, its gap over, starts a new ping at once.
    loop.advance(1.0);
    ping.addPingToQueue("127.0.0.4", &delegate);
    EXPECT_TRUE(ping.isPinging());
}

TEST_F(EngineFixture, SendErrorEndsThePingOnceWithTheErrorNumber)
{
    // A UDP socket stands in for the ICMP socket: sendto() refuses port 0 with EINVAL, so the
    // request never leaves, and the listening thread must not report a second outcome.
    std::atomic<int> opened = 0;
    auto udpOpener = [&](int domain, int, int) {
        ++opened;
        return ::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    };
    GBZOPing ping(loop, log, udpOpener);
    ping.setTimeout(0.3);
    ping.setDebug(true);
    ping.addPingToQueue("127.0.0.1", &delegate);
    ASSERT_TRUE(waitFor(loop, [&] { return delegate.completionCount() == 1; }));
    const auto event = delegate.completions().front();
    EXPECT_EQ(event.kind, Kind::FailToSend);
    EXPECT_EQ(event.error.code, EINVAL);
    EXPECT_NE(event.error.message.find("Negative bytes sent return value from sendto()."), std::string::npos);
    EXPECT_EQ(event.error.description(), "Negative bytes sent return value from sendto(). Invalid argument");
    EXPECT_EQ(event.summary.status, GBPingStatus::Fail);
    EXPECT_EQ(event.summary.sequenceNumber, 0u);
    EXPECT_TRUE(event.summary.sendDate.has_value());
    EXPECT_EQ(ping.nextSequenceNumber(), 1u);
    EXPECT_EQ(ping.socket(), 0);
    EXPECT_EQ(ping.hostAddressString(), "127.0.0.1");
    EXPECT_EQ(ping.hostAddressFamily(), AF_INET);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(log.contains("sendPing"));
    EXPECT_TRUE(log.contains("pingCompleteTasks"));

    // Well past the time-out: still exactly one outcome.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    loop.advance(1.0);
    EXPECT_EQ(delegate.events.size(), 1u);
}

TEST(PingErrorTest, DescriptionsAreInPlainWords)
{
    const struct {
        int code;
        const char* message;
        const char* description;
    } cases[] = {
        {0, "Host name resolution failed: Name or service not known",
         "Host name resolution failed: Name or service not known"},
        {13, "Permission denied", "Permission denied"},
        {13, "", "Permission denied"},
        {9, "No socket set up.", "No socket set up. (Bad file descriptor)"},
        {105, "ENOBUFS - did not send expected number of bytes",
         "ENOBUFS - did not send expected number of bytes (No buffer space available)"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ((PingError{PingError::kPOSIXDomain, c.code, c.message}.description()), c.description);
    }
}

TEST_F(EngineFixture, DestroyedEngineCallsNobody)
{
    {
        GBZOPing ping(loop, log, refusing.opener());
        ping.addPingToQueue("127.0.0.1", &delegate);
        ping.addPingToQueue("127.0.0.2", &delegate);
        // Let the first outcome be posted, but not delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    loop.advance(1.0);
    EXPECT_TRUE(delegate.events.empty());
}

}  // namespace
}  // namespace vantorel::test
