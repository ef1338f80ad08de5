/*
 * Checks NetlinkReachability in a network namespace made for each test. Two monitors are created
 * inside it, one for the default-route address and one for the link-local address, and their
 * handlers record every flags value. The test drives links, addresses and routes with ip, while a
 * BlockingRunLoop delivers the results. Only real changes in reachability reach a handler, once
 * per change even when netlink sends a burst. A destroyed monitor never calls back and leaves no
 * descriptor open. A target that is not an IPv4 address is refused with a reason. Tests skip where
 * no namespace can be made.
 */
#include "platform/linux/NetlinkReachability.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "support/BlockingRunLoop.h"
#include "support/NetworkNamespace.h"

namespace vantorel {
namespace {

using test::BlockingRunLoop;
using test::NetworkNamespace;

// The iterator's own descriptor is counted every time, so two counts taken with nothing else
// changed come out equal.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A monitor and, in order, every flags value its handler has received.
struct Watch {
    std::unique_ptr<NetlinkReachability> monitor;
    std::vector<ReachabilityFlags> changes;
};

class NetlinkReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        space = NetworkNamespace::create(whyNot);
        if (!space) GTEST_SKIP() << whyNot;
        // Taken before the monitors exist, then compared after both are destroyed to show that
        // their sockets were closed.
        descriptorsBefore = openDescriptors();
        // The monitors' sockets must be opened inside the namespace, so they are made there.
        ASSERT_TRUE(space->enter(
            [&] {
                defaultRoute.monitor = NetlinkReachability::create(loop, Reachability::kDefaultRouteAddress, whyNot);
                linkLocal.monitor = NetlinkReachability::create(loop, Reachability::kLinkLocalAddress, whyNot);
            },
            whyNot))
            << whyNot;
        ASSERT_TRUE(defaultRoute.monitor) << whyNot;
        ASSERT_TRUE(linkLocal.monitor) << whyNot;
        // The handlers capture pointers to fixture members, which stay at one address for the
        // whole test.
        for (Watch* watch : {&defaultRoute, &linkLocal})
            watch->monitor->setChangeHandler(
                [watch](const ReachabilityFlags& flags) { watch->changes.push_back(flags); });
    }

    // Runs ip with the given arguments inside the namespace, so its changes are seen only by the
    // monitors there.
    void ip(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command{"ip"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = space->run(command);
        ASSERT_TRUE(result.ok()) << result.output;
    }

    // Declared before the Watch members, so it is destroyed after them and outlives both monitors.
    BlockingRunLoop loop;
    std::unique_ptr<NetworkNamespace> space;
    std::size_t descriptorsBefore = 0;
    Watch defaultRoute, linkLocal;
};

TEST_F(NetlinkReachabilityTest, AddressesAndRoutesInsideTheNamespaceFireTheCallbackOncePerChange)
{
    // A new namespace has no addresses or routes, so neither target starts out reachable.
    EXPECT_FALSE(defaultRoute.monitor->flags().reachable);
    EXPECT_FALSE(linkLocal.monitor->flags().reachable);

    // Links coming up change nothing reachable: events, but no callback.
    ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    ip({"link", "set", "v1", "up"});
    ip({"link", "set", "v0", "up"});
    // Long enough for any event to arrive and settle; links coming up alone must not call either
    // handler.
    loop.runFor(0.8);
    EXPECT_TRUE(defaultRoute.changes.empty());
    EXPECT_TRUE(linkLocal.changes.empty());

    // An address brings its network's route: the link-local network is now directly reachable.
    ip({"address", "add", "169.254.7.1/16", "dev", "v0"});
    ASSERT_TRUE(loop.runUntil([&] { return !linkLocal.changes.empty(); }, 5.0));
    EXPECT_TRUE(linkLocal.changes.back().reachable);
    EXPECT_TRUE(linkLocal.changes.back().isDirect);
    EXPECT_EQ(linkLocal.changes.back().interfaceName, "v0");
    EXPECT_TRUE(defaultRoute.changes.empty());

    // The default route goes through a gateway, so the report names it and is not direct.
    ip({"route", "add", "default", "via", "169.254.7.2", "dev", "v0"});
    ASSERT_TRUE(loop.runUntil([&] { return !defaultRoute.changes.empty(); }, 5.0));
    const ReachabilityFlags up = defaultRoute.changes.back();
    EXPECT_TRUE(up.reachable);
    EXPECT_FALSE(up.isDirect);
    EXPECT_EQ(up.gateway, "169.254.7.2");
    EXPECT_EQ(up.interfaceName, "v0");
    // The stored flags match the last value reported.
    EXPECT_EQ(defaultRoute.monitor->flags(), up);

    // Taking the link down removes routes in a burst of events; each monitor reports once.
    const std::size_t linkLocalBefore = linkLocal.changes.size();
    ip({"link", "set", "v0", "down"});
    ASSERT_TRUE(loop.runUntil(
        [&] { return defaultRoute.changes.size() == 2 && linkLocal.changes.size() == linkLocalBefore + 1; }, 5.0));
    // After the expected counts are reached, a further wait shows that no second report follows
    // from the same burst.
    loop.runFor(0.8);
    EXPECT_EQ(defaultRoute.changes.size(), 2u);
    EXPECT_FALSE(defaultRoute.changes.back().reachable);
    EXPECT_EQ(linkLocal.changes.size(), linkLocalBefore + 1);
    EXPECT_FALSE(linkLocal.changes.back().reachable);
}

TEST_F(NetlinkReachabilityTest, ClosingStopsTheListenerAndReleasesItsSockets)
{
    ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    ip({"link", "set", "v1", "up"});
    ip({"link", "set", "v0", "up"});
    ip({"address", "add", "169.254.9.1/16", "dev", "v0"});
    // Closed while the change may still be settling or posted: nothing may run afterwards.
    defaultRoute.monitor.reset();
    linkLocal.monitor.reset();
    // This route would make the default target reachable, but both monitors are already gone.
    ip({"route", "add", "default", "dev", "v0"});
    loop.runFor(0.8);
    EXPECT_TRUE(defaultRoute.changes.empty());
    EXPECT_TRUE(linkLocal.changes.empty());
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(NetlinkReachability, RefusesATargetThatIsNotAnIpv4Address)
{
    BlockingRunLoop loop;
    std::string whyNot;
    // A host name rather than an address: create returns null and the reason mentions IPv4.
    EXPECT_EQ(NetlinkReachability::create(loop, "example.invalid", whyNot), nullptr);
    EXPECT_NE(whyNot.find("IPv4"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
