/*
 * Tests Files and FolderLayout against a temporary folder and a fake environment. walkFiles must
 * skip dot-named entries and any folder named _extras in any letter case, with everything below
 * them, and must return nothing for a missing folder. writeAtomically must replace a file's whole
 * contents and leave no temporary file beside it, or else fail with a message.
 * FolderLayout::resolve must prefer explicit config and data folders over HOME and XDG_DATA_HOME.
 */
#include "platform/Files.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path)
{
    // Creates any missing parent folders first, then writes a one-byte file.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(FilesTest, WalkSkipsHiddenEntriesAndExtrasFoldersInAnyCase)
{
    test::TemporaryFolder root;
    touch(root.path() / "Alpha");
    touch(root.path() / ".hidden");
    touch(root.path() / "sub" / "Beta");
    touch(root.path() / "_extras" / "Gamma");
    touch(root.path() / "sub" / "_EXTRAS" / "Delta");
    // Epsilon lies under a dot-named folder, and Delta under an upper-case _EXTRAS one. Neither
    // may be listed.
    touch(root.path() / ".git" / "Epsilon");

    std::vector<std::string> names;
    for (const auto& path : Files::walkFiles(root.path())) names.push_back(path.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST(FilesTest, WalkOfMissingFolderIsEmpty) { EXPECT_TRUE(Files::walkFiles("/nonexistent/vantorel/folder").empty()); }

TEST(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    test::TemporaryFolder root;
    const fs::path target = root.path() / "file.txt";
    ASSERT_TRUE(Files::writeAtomically(target, std::string_view("first version")));
    ASSERT_TRUE(Files::writeAtomically(target, std::string_view("second")));
    EXPECT_EQ(Files::readAll(target), "second");
    // Exactly one entry remains in the folder: the target itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
}

TEST(FilesTest, AtomicWriteIntoMissingFolderFailsWithMessage)
{
    std::string error;
    EXPECT_FALSE(Files::writeAtomically("/nonexistent/vantorel/file", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
}

std::optional<std::string> fakeEnvironment(const char* name)
{
    const std::string key = name;
    // Only HOME and XDG_DATA_HOME are set. Every other variable is absent, so the config folder
    // falls back to HOME/.config.
    if (key == "HOME") return "/home/user";
    if (key == "XDG_DATA_HOME") return "/xdg/data";
    return std::nullopt;
}

TEST(FilesTest, LayoutFollowsOptionsThenXdg)
{
    const auto fromXdg = FolderLayout::resolve(std::nullopt, std::nullopt, fakeEnvironment);
    EXPECT_EQ(fromXdg.configDirectory, fs::path("/home/user/.config/vantorel"));
    EXPECT_EQ(fromXdg.applicationDataDirectory, fs::path("/xdg/data/Vantorel"));
    EXPECT_EQ(fromXdg.documentsDirectory, fs::path("/home/user/Documents"));

    // When a data folder is given, documents go under it instead of HOME/Documents.
    const auto fromOptions = FolderLayout::resolve(fs::path("/c"), fs::path("/d"), fakeEnvironment);
    EXPECT_EQ(fromOptions.configDirectory, fs::path("/c"));
    EXPECT_EQ(fromOptions.applicationDataDirectory, fs::path("/d"));
    EXPECT_EQ(fromOptions.documentsDirectory, fs::path("/d/Documents"));
    EXPECT_EQ(Files(fromOptions).preferencesFile(), fs::path("/c/preferences.plist"));
}

}  // namespace
}  // namespace vantorel
