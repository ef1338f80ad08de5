// Host name lookups through the real system resolver, pointed at a DNS server the test runs
// (the process has a network and mount namespace of its own, see PrivateResolver.h): every
// lookup asks the server, and an owner that gives a lookup up is never held by it.

#include "platform/HostLookup.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "support/LocalDnsServer.h"
#include "support/PrivateResolver.h"

namespace vantorel::test {
namespace {

std::string privateResolverMissing;  // why the process could not get its own resolver

using Clock = std::chrono::steady_clock;

// Collects one lookup's result from the pool thread.
struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<HostLookupResult> result;
    int calls = 0;

    HostLookup::Completion completion()
    {
        return [this](HostLookupResult found) {
            std::lock_guard lock(mutex);
            ++calls;
            result = std::move(found);
            arrived.notify_all();
        };
    }
    bool waitFor(double seconds)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return result.has_value(); });
    }
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

bool eventually(const std::function<bool()>& done, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(NumericHostAddress, AddressTextsNeedNoLookup)
{
    const struct {
        const char* host;
        int family;  // 0: a name, or nothing
        const char* numeric;
    } cases[] = {
        {"127.0.0.1", AF_INET, "127.0.0.1"},
        {"198.18.2.1", AF_INET, "198.18.2.1"},
        {"::1", AF_INET6, "::1"},
        {"2001:DB8::1", AF_INET6, "2001:db8::1"},
        {"127.1", AF_INET, "127.0.0.1"},
        {"web01.test", 0, ""},
        {"", 0, ""},
        {"[::1]", 0, ""},
        {"1.2.3.4 ", 0, ""},
        {"localhost", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto address = numericHostAddress(c.host);
        ASSERT_EQ(address.has_value(), c.family != 0);
        if (!address) continue;
        EXPECT_EQ(address->family, c.family);
        EXPECT_EQ(address->numeric, c.numeric);
        EXPECT_GE(address->socketAddress.size(), 16u);
    }
}

class HostLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateResolverMissing.empty()) GTEST_SKIP() << privateResolverMissing;
        std::string whyNot;
        dns = std::make_unique<LocalDnsServer>("127.0.0.1", whyNot);
        ASSERT_TRUE(dns->listening()) << whyNot;
        // Lookups given up by an earlier test may still run; each test starts with none.
        ASSERT_TRUE(eventually([] { return HostLookup::threadsUnderWay() == 0; }, 10.0));
    }

    std::unique_ptr<LocalDnsServer> dns;
};

TEST_F(HostLookupTest, EveryLookupAsksTheServerAndNothingIsKept)
{
    dns->addRecord("web.test", "127.0.0.2");
    for (int i = 1; i <= 3; ++i) {
        Answer answer;
        auto lookup = HostLookup::start("web.test", answer.completion());
        ASSERT_TRUE(answer.waitFor(10.0));
        ASSERT_EQ(answer.result->addresses.size(), 1u) << answer.result->error;
        EXPECT_EQ(answer.result->addresses[0].numeric, "127.0.0.2");
        EXPECT_EQ(answer.result->addresses[0].family, AF_INET);
        EXPECT_EQ(dns->queries("web.test"), i);
    }

    // An unknown name, then the server gone: no address, and the resolver's words for why.
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "server stopped" : "unknown name");
        if (stopped) dns->stop();
        Answer answer;
        auto lookup = HostLookup::start(stopped ? "web.test" : "nowhere.test", answer.completion());
        ASSERT_TRUE(answer.waitFor(10.0));
        EXPECT_TRUE(answer.result->addresses.empty());
        EXPECT_FALSE(answer.result->error.empty());
    }
}

TEST_F(HostLookupTest, ALookupGivenUpNeverAnswersAndHoldsNobodyUp)
{
    dns->addRecord("slow.test", "127.0.0.3");
    dns->addRecord("web.test", "127.0.0.2");
    dns->setMode(LocalDnsServer::Mode::Silent);
    Answer abandoned;
    auto lookup = HostLookup::start("slow.test", abandoned.completion());
    ASSERT_TRUE(eventually([&] { return dns->queries("slow.test") == 1; }, 5.0));
    const auto before = Clock::now();
    lookup.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 1.0) << "giving up must not wait";
    EXPECT_EQ(HostLookup::threadsUnderWay(), 1) << "the resolver still holds the lookup";

    // The server answers again: a new lookup is answered at once, beside the one still held.
    dns->setMode(LocalDnsServer::Mode::Answer);
    Answer next;
    auto second = HostLookup::start("web.test", next.completion());
    ASSERT_TRUE(next.waitFor(3.0));
    ASSERT_EQ(next.result->addresses.size(), 1u) << next.result->error;

    // Once the resolver's own time-out ends the held lookup, its answer goes nowhere.
    ASSERT_TRUE(eventually([] { return HostLookup::threadsUnderWay() == 0; }, 10.0));
    EXPECT_EQ(abandoned.callCount(), 0);
}

TEST_F(HostLookupTest, LookupsBeyondThePoolWaitAndThoseGivenUpWhileWaitingNeverRun)
{
    dns->setMode(LocalDnsServer::Mode::Silent);
    const int total = HostLookup::kMaxThreads + 4;
    std::vector<std::unique_ptr<Answer>> answers;
    std::vector<std::unique_ptr<HostLookup>> lookups;
    auto name = [](int i) { return "held" + std::to_string(i) + ".test"; };
    for (int i = 0; i < total; ++i) {
        answers.push_back(std::make_unique<Answer>());
        lookups.push_back(HostLookup::start(name(i), answers.back()->completion()));
    }
    auto asked = [&] {
        int count = 0;
        for (int i = 0; i < total; ++i) count += dns->queries(name(i)) > 0 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(eventually([&] { return asked() == HostLookup::kMaxThreads; }, 5.0)) << asked();
    EXPECT_EQ(HostLookup::threadsUnderWay(), HostLookup::kMaxThreads);
    lookups.clear();

    // The held lookups end with the resolver's time-out; the waiting ones were dropped.
    ASSERT_TRUE(eventually([] { return HostLookup::threadsUnderWay() == 0; }, 10.0));
    EXPECT_EQ(asked(), HostLookup::kMaxThreads);
    for (const auto& answer : answers) EXPECT_EQ(answer->callCount(), 0);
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
