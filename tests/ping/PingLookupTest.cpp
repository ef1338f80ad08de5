// The engine with host names, against a DNS server of the test's own (the process takes a
// network and mount namespace first thing, see PrivateResolver.h): the time-out runs from the
// start of the ping and covers the lookup, and nothing waits for a lookup the resolver holds.

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingPingDelegate.h"
#include "ping/GBZOPing.h"
#include "support/BlockingRunLoop.h"
#include "support/Fakes.h"
#include "support/LocalDnsServer.h"
#include "support/PrivateResolver.h"
#include "support/Subprocess.h"

namespace vantorel::test {
namespace {

std::string privateResolverMissing;

using Kind = RecordingPingDelegate::Kind;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

class PingLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateResolverMissing.empty()) GTEST_SKIP() << privateResolverMissing;
        std::string whyNot;
        dns = std::make_unique<LocalDnsServer>("127.0.0.1", whyNot);
        ASSERT_TRUE(dns->listening()) << whyNot;
        dns->addRecord("host.test", "127.0.0.1");
        // 192.0.2.0/24 leads out of one end of a veth pair to a neighbour that does not exist,
        // so requests there vanish (a blackhole route would refuse them at once).
        const std::vector<std::vector<std::string>> commands = {
            {"ip", "link", "add", "silent0", "type", "veth", "peer", "name", "silent1"},
            {"ip", "link", "set", "silent0", "up"},
            {"ip", "link", "set", "silent1", "up"},
            {"ip", "addr", "add", "198.51.100.1/24", "dev", "silent0"},
            {"ip", "neigh", "replace", "198.51.100.2", "lladdr", "02:00:00:00:00:02", "dev", "silent0", "nud",
             "permanent"},
            {"ip", "route", "add", "192.0.2.0/24", "via", "198.51.100.2"},
        };
        runCommand({"ip", "link", "del", "silent0"});  // left by an earlier test of this process
        for (const auto& command : commands) {
            const CommandResult result = runCommand(command);
            ASSERT_TRUE(result.ok()) << command[1] << " " << command[2] << ": " << result.output;
        }
        dns->addRecord("quiet.test", "192.0.2.1");
    }

    std::unique_ptr<LocalDnsServer> dns;
    BlockingRunLoop loop;
    RecordingLogger log;
    RecordingPingDelegate delegate;
};

TEST_F(PingLookupTest, ALookupThatOutlivesTheTimeoutEndsThePingWithinIt)
{
    GBZOPing ping(loop, log);
    ping.setTimeout(1.0);
    dns->setMode(LocalDnsServer::Mode::Silent);
    const auto queued = Clock::now();
    ping.addPingToQueue("host.test", &delegate);
    ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 1; }, 10.0));
    const auto failure = delegate.completions().front();
    EXPECT_EQ(failure.kind, Kind::FailToSend);
    EXPECT_EQ(failure.error.code, 0);
    EXPECT_EQ(failure.error.description(), "Host name lookup timed out (no answer within the ping's time-out)");
    EXPECT_GE(secondsSince(queued, failure.at), 0.99);
    // The resolver itself would have waited 4 s.
    EXPECT_LT(secondsSince(queued, failure.at), 3.0) << "the lookup was not bounded by the time-out";
    EXPECT_EQ(delegate.events.size(), 1u);

    // DNS answers again: the next ping goes out at once, although the first lookup still runs.
    dns->setMode(LocalDnsServer::Mode::Answer);
    ping.addPingToQueue("host.test", &delegate);
    ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 2; }, 2.0));
    EXPECT_EQ(delegate.completions().back().kind, Kind::Reply);
    EXPECT_EQ(dns->queries("host.test"), 2);
}

TEST_F(PingLookupTest, TheReplyWaitsOnlyForWhatTheLookupLeftOfTheTimeout)
{
    GBZOPing ping(loop, log);
    ping.setTimeout(1.0);
    dns->setAnswerDelay(0.6);
    const auto queued = Clock::now();
    ping.addPingToQueue("quiet.test", &delegate);
    ASSERT_TRUE(loop.runUntil([&] { return delegate.completionCount() == 1; }, 10.0));
    ASSERT_EQ(delegate.events.size(), 2u);
    EXPECT_EQ(delegate.events[0].kind, Kind::Send);
    EXPECT_GE(secondsSince(queued, delegate.events[0].at), 0.59);
    const auto& outcome = delegate.events[1];
    EXPECT_EQ(outcome.kind, Kind::Timeout);
    EXPECT_EQ(outcome.summary.status, GBPingStatus::Fail);
    EXPECT_EQ(ping.hostAddressString(), "192.0.2.1");
    EXPECT_GE(secondsSince(queued, outcome.at), 0.99);
    // A full second of waiting after the late answer would end at 1.6 s.
    EXPECT_LT(secondsSince(queued, outcome.at), 1.4);
}

TEST_F(PingLookupTest, DestroyingTheEngineDuringALookupReturnsAtOnceWithoutCallbacks)
{
    dns->setMode(LocalDnsServer::Mode::Silent);
    auto ping = std::make_unique<GBZOPing>(loop, log);
    ping->setTimeout(30.0);
    ping->addPingToQueue("host.test", &delegate);
    // Nothing is posted while the lookup waits, so the loop would not look; poll the server.
    for (int i = 0; i < 500 && dns->queries("host.test") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(dns->queries("host.test"), 1);
    const auto before = Clock::now();
    ping.reset();
    EXPECT_LT(secondsSince(before, Clock::now()), 1.0) << "the engine waited for the lookup";
    loop.runFor(0.3);
    EXPECT_TRUE(delegate.events.empty());
}

}  // namespace
}  // namespace vantorel::test

int main(int argc, char** argv)
{
    // First, while the process has one thread: the namespaces are the whole process's.
    std::string whyNot;
    if (!vantorel::test::usePrivateResolver(vantorel::test::kSlowResolverOptions, whyNot))
        vantorel::test::privateResolverMissing = "needs a resolver of its own: " + whyNot;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
