/*
 * Checks that a created namespace exists under /run/netns, runs commands with lo up, puts only the
 * entered thread inside, and is gone after destruction.
 */
#include "support/NetworkNamespace.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantorel::test {
namespace {

ino_t currentNetworkNamespace()
{
    struct stat info {};
    // The inode of this thread's net link identifies its namespace; a failed stat leaves 0.
    stat("/proc/thread-self/ns/net", &info);
    return info.st_ino;
}

TEST(NetworkNamespace, RunsCommandsAndThreadsInsideAndIsDeletedAfterwards)
{
    std::string whyNot;
    auto space = NetworkNamespace::create(whyNot);
    if (!space) GTEST_SKIP() << whyNot;
    const std::string name = space->name();
    EXPECT_EQ(name.rfind("vantorel-", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists("/run/netns/" + name));

    const CommandResult links = space->run({"ip", "-o", "link", "show"});
    ASSERT_TRUE(links.ok()) << links.output;
    EXPECT_NE(links.output.find("lo:"), std::string::npos);
    EXPECT_NE(links.output.find("UP"), std::string::npos);
    EXPECT_FALSE(space->run({"false"}).ok());

    const ino_t host = currentNetworkNamespace();
    ino_t inside = 0;
    ASSERT_TRUE(space->enter([&] { inside = currentNetworkNamespace(); }, whyNot)) << whyNot;
    EXPECT_NE(inside, host);
    // setns on the helper thread leaves the test's own thread in the host namespace.
    EXPECT_EQ(currentNetworkNamespace(), host);

    space.reset();
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name));
}

}  // namespace
}  // namespace vantorel::test
