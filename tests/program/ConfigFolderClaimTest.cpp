/*
 * Checks the exclusive claim on a configuration folder. A first take holds a lock. A second take
 * in the same process gets no lock but a refusal naming the holder's pid and the folder. A path
 * whose parent is a regular file yields neither lock nor refusal, only one warning.
 */
#include "program/ConfigFolderClaim.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/Fakes.h"

namespace vantorel {
namespace {

TEST(ConfigFolderClaimTest, SecondClaimIsRefusedWithAMessageNamingTheHolderAndTheFolder)
{
    test::TemporaryFolder root;
    test::RecordingLogger log;
    const auto folder = root.path() / "config";
    auto first = ConfigFolderClaim::take(folder, log);
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.refusal);

    // The second take runs in this same process, so the recorded holder is this test's own pid;
    // the refusal is returned rather than logged, which is why the logger stays empty.
    auto second = ConfigFolderClaim::take(folder, log);
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.holder, ::getpid());
    ASSERT_TRUE(second.refusal);
    EXPECT_EQ(*second.refusal, "another vantorel (pid " + std::to_string(::getpid()) + ") is using " + folder.string());
    EXPECT_TRUE(log.lines.empty());
}

TEST(ConfigFolderClaimTest, RefusalWithoutAKnownHolderStillNamesTheFolder)
{
    EXPECT_EQ(ConfigFolderClaim::refusalMessage(std::nullopt, "/home/u/.config/vantorel"),
              "another vantorel is using /home/u/.config/vantorel");
    EXPECT_EQ(ConfigFolderClaim::refusalMessage(4242, "/c"), "another vantorel (pid 4242) is using /c");
}

TEST(ConfigFolderClaimTest, FolderThatCannotBeLockedWarnsAndLetsTheProgramRun)
{
    test::TemporaryFolder root;
    test::RecordingLogger log;
    std::ofstream(root.path() / "file") << "x";
    // The parent of this path is a regular file, so no folder can exist there; the claim gives up
    // with a warning and no refusal, so the program may still start.
    auto claim = ConfigFolderClaim::take(root.path() / "file" / "config", log);
    EXPECT_FALSE(claim.lock);
    EXPECT_FALSE(claim.refusal);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, LogLevel::Warning);
    EXPECT_TRUE(log.contains("would not be noticed"));
}

}  // namespace
}  // namespace vantorel
