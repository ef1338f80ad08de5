/*
 * Checks PlistPreferencesStore against real files in a temporary folder. Each set or remove writes
 * the whole store through to the file, and a new store on the same path reads it back. The file is
 * narrowed to owner-only on each write. Typed reads return nothing for a value of another type. A
 * file that cannot be parsed into a dictionary is renamed aside with a UTC time stamp, and the
 * store starts empty. While writes fail, values stay in memory and the failure is logged once
 * until writing works again.
 */
#include "platform/PlistPreferencesStore.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "plist/XmlPlist.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Binary mode, so the bytes compared are exactly the bytes written, control characters included.
std::string contentsOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Sorted so the list does not depend on the order the directory yields.
std::vector<fs::path> corruptCopies(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("preferences.plist.corrupt-")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

class PlistPreferencesStoreTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // The "config" folder does not exist yet, so the store's first write must create it.
    fs::path file = folder.path() / "config" / "preferences.plist";
    test::RecordingLogger log;
};

TEST_F(PlistPreferencesStoreTest, ChangesAreWrittenThroughAndReadBackByTheNextStore)
{
    {
        PlistPreferencesStore store(file, log);
        EXPECT_FALSE(store.contains("testInterval"));
        EXPECT_FALSE(fs::exists(file));  // nothing written until something changes
        store.set("testInterval", 2.5);
        store.set("ACT_state", true);
        // Stored as the string "6", yet integer() below reads 6: a numeric string counts as an
        // integer, while "not a number" in a later test does not.
        store.set("URLfailureOutageThreshhold", "6");
        store.set("manuallyAddedIPList", pl::Dict{{"192.168.1.1#1", pl::Dict{{"port", 161}}}});
        store.set("bookmark", pl::Data{1, 2, 3});
        store.set("gone", 1);
        store.remove("gone");
        // Removing a key that was never set is not an error: the log stays empty below.
        store.remove("never there");
    }
    PlistPreferencesStore reopened(file, log);
    EXPECT_EQ(reopened.real("testInterval"), 2.5);
    EXPECT_EQ(reopened.boolean("ACT_state"), true);
    EXPECT_EQ(reopened.integer("URLfailureOutageThreshhold"), 6);
    // Nested dictionaries survive the round trip, keys containing '#' included.
    EXPECT_EQ(reopened.dictionary("manuallyAddedIPList")->at("192.168.1.1#1").find("port")->asInt64(), 161);
    EXPECT_EQ(reopened.data("bookmark"), (pl::Data{1, 2, 3}));
    EXPECT_FALSE(reopened.contains("gone"));
    EXPECT_TRUE(log.lines.empty());
}

mode_t modeOf(const fs::path& path)
{
    // The mask keeps only the permission bits (setuid, setgid and sticky included), dropping the
    // file-type bits that st_mode also carries.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(PlistPreferencesStoreTest, OnlyTheOwnerMayReadTheFile)
{
    {
        PlistPreferencesStore store(file, log);
        store.set("communityString", "private");
        EXPECT_EQ(modeOf(file), 0600u);
    }
    // A file from an earlier version, readable by everyone: reading leaves it, the next write
    // narrows it.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    PlistPreferencesStore store(file, log);
    EXPECT_EQ(store.string("communityString"), "private");
    // Reading leaves the wider mode alone; only the write that follows narrows it.
    EXPECT_EQ(modeOf(file), 0644u);
    store.remove("communityString");
    // A remove is a write too, so it narrows the mode to 0600.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlistPreferencesStoreTest, TypedReadsOfAValueOfTheWrongTypeAreAbsent)
{
    PlistPreferencesStore store(file, log);
    store.set("dict", pl::Dict{{"a", 1}});
    store.set("array", pl::Array{1});
    store.set("text", "not a number");
    store.set("number", 5);
    store.set("data", pl::Data{1});
    store.set("date", Date(5.0));

    EXPECT_FALSE(store.integer("dict"));
    EXPECT_FALSE(store.real("array"));
    EXPECT_FALSE(store.boolean("data"));
    EXPECT_FALSE(store.integer("text"));
    // A date is not an integer, even though it was made from the number 5.0.
    EXPECT_FALSE(store.integer("date"));
    EXPECT_FALSE(store.string("number"));
    EXPECT_FALSE(store.array("dict"));
    EXPECT_FALSE(store.dictionary("array"));
    EXPECT_FALSE(store.data("text"));
    EXPECT_FALSE(store.string("absent"));
    // An integer read as a real widens to 5.0, unlike the mismatches above.
    EXPECT_EQ(store.real("number"), 5.0);
}

struct BadFile {
    const char* name;
    std::string contents;
};

TEST_F(PlistPreferencesStoreTest, AnUnusableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // Two of the cases fail to parse, and two parse but are unusable: an empty file, and a
    // well-formed plist whose root is an array rather than a dictionary.
    const BadFile cases[] = {
        {"truncated", pl::toXmlString(pl::Dict{{"a", 1}}).substr(0, 120)},
        {"not XML", "\x01\x02garbage"},
        {"empty", ""},
        {"root is an array", pl::toXmlString(pl::Array{1, 2})},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from no folder at all, so copies moved aside by earlier cases cannot
        // interfere.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        writeText(file, contents);
        test::RecordingLogger caseLog;

        PlistPreferencesStore store(file, caseLog);
        EXPECT_FALSE(store.contains("a"));
        ASSERT_TRUE(store.movedAsideFile());
        // The suffix is a UTC stamp of 8 date digits, 'T', 6 time digits and 'Z'.
        EXPECT_TRUE(std::regex_match(store.movedAsideFile()->filename().string(),
                                     std::regex(R"(preferences\.plist\.corrupt-\d{8}T\d{6}Z)")))
            << *store.movedAsideFile();
        EXPECT_EQ(store.movedAsideFile()->parent_path(), file.parent_path());
        EXPECT_EQ(contentsOf(*store.movedAsideFile()), contents);
        EXPECT_FALSE(fs::exists(file));
        // Exactly one log line, and it names the moved-aside copy.
        ASSERT_EQ(caseLog.lines.size(), 1u);
        EXPECT_NE(caseLog.lines[0].second.find(store.movedAsideFile()->string()), std::string::npos);

        store.set("a", 2);
        // After the move, writes go to a fresh file, and a new store reads it without logging
        // anything more.
        EXPECT_EQ(PlistPreferencesStore(file, caseLog).integer("a"), 2);
        EXPECT_EQ(caseLog.lines.size(), 1u);
    }
}

// Both stores run within the same second, so both would get the same time-stamped name; the second
// must not overwrite the first copy.
TEST_F(PlistPreferencesStoreTest, ASecondCorruptFileInTheSameSecondDoesNotReplaceTheFirst)
{
    fs::create_directories(file.parent_path());
    writeText(file, "first");
    PlistPreferencesStore first(file, log);
    writeText(file, "second");
    PlistPreferencesStore second(file, log);

    const auto copies = corruptCopies(file.parent_path());
    ASSERT_EQ(copies.size(), 2u);
    // Which copy's name sorts first is not fixed, so the contents are compared as a sorted pair.
    std::vector<std::string> contents{contentsOf(copies[0]), contentsOf(copies[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(PlistPreferencesStoreTest, FailedWritesAreLoggedOncePerRunAndValuesStayInMemory)
{
    // A regular file where the folder should be: neither the folder nor the file can be made,
    // even for root.
    const fs::path blocker = folder.path() / "blocked";
    writeText(blocker, "in the way");
    const fs::path blockedFile = blocker / "preferences.plist";
    PlistPreferencesStore store(blockedFile, log);

    store.set("a", 1);
    store.set("b", 2);
    store.remove("a");
    EXPECT_EQ(store.integer("b"), 2);
    EXPECT_FALSE(store.contains("a"));
    // Three failing changes (two sets and a remove) produce a single Error line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, LogLevel::Error);

    fs::remove(blocker);
    store.set("c", 3);
    // The write after recovery carries the whole in-memory state, so "b", set while writes were
    // failing, is on disk.
    EXPECT_EQ(PlistPreferencesStore(blockedFile, log).integer("b"), 2);
    // Taken after recovery, so any lines logged while recovering are not counted against the next
    // failure.
    const std::size_t afterRecovery = log.lines.size();

    fs::remove_all(blocker);
    writeText(blocker, "in the way again");
    store.set("d", 4);
    store.set("e", 5);
    // Writes fail again: two failing sets add exactly one more line.
    EXPECT_EQ(log.lines.size(), afterRecovery + 1);
}

}  // namespace
}  // namespace vantorel
