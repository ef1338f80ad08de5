/*
 * Tests the regime store over a fake platform's data folder and settings. It covers the built-in
 * regime and its lists, the names found by walking the "Test Regimes" folder, and saving and
 * deleting a regime in the subfolder where it was found. It also covers refusing any name that
 * leads outside that folder. Regime files are written and read directly through the shared
 * helpers, so each test checks the files on disk as well as the store's answers.
 */
#include "connection/TestRegimeStore.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "connection/DefaultTestRegime.h"
#include "connection/RegimeFiles.h"
#include "plist/XmlPlist.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

AddressRecord record(const std::string& address, std::int64_t total, std::int64_t successful, std::int64_t failed)
{
    // Keys "a", "t", "s" and "f" take the address and the three counts in parameter order.
    return AddressRecord{{"a", address}, {"t", total}, {"s", successful}, {"f", failed}};
}

std::vector<std::string> addresses(const AddressList& list)
{
    std::vector<std::string> result;
    for (const auto& entry : list) result.push_back(recordAddress(entry));
    return result;
}

// Letters, digits and hyphens in dot-separated labels, at least two of them: no scheme, port,
// path or user part.
bool isBareHostName(const std::string& name)
{
    // Rejects an empty name, a leading or trailing dot, and an empty label: "a..b" fails.
    if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos) return false;
    // At least one dot, so at least two labels: "host" fails, "a.b" passes.
    if (name.find('.') == std::string::npos) return false;
    // Only lowercase ASCII letters count, so "Ex.com" fails even though it has letters and a dot.
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// A store over a temporary data folder and the settings table.
class TestRegimeStoreTest : public ::testing::Test {
protected:
    // The same folder the tester fixture writes regimes into.
    fs::path regimesFolder() const { return tp.files.layout().applicationDataDirectory / "Test Regimes"; }

    void writeRegimeFile(const fs::path& relative, const TestRegime& regime)
    {
        test::writeRegimeFile(regimesFolder(), relative, regime);
    }
    std::optional<TestRegime> readRegimeFile(const fs::path& relative)
    {
        return test::readRegimeFile(regimesFolder(), relative);
    }

    // Empty when no name is stored, which is what the checks on the built-in regime expect.
    std::optional<std::string> storedRegimeName() const { return tp.preferences.string("currentTestRegimeName"); }

    test::TestPlatform tp;
    Settings settings{tp.preferences};
    TestRegimeStore store{tp.files, tp.log, settings};
};

TEST_F(TestRegimeStoreTest, DefaultRegimeHoldsTheBuiltInLists)
{
    // A name is stored first so the check below shows it is gone after asking for the built-in
    // regime.
    tp.preferences.set("currentTestRegimeName", "Mine");
    const TestRegime regime = store.defaultTestRegime();
    EXPECT_EQ(regime.regimeName, "Default");
    EXPECT_EQ(regime.httpURLArray.size(), 7589u);
    EXPECT_EQ(regime.pingURLArray.size(), 7148u);
    EXPECT_EQ(regime.pingIPAddressArray.size(), 16u);
    EXPECT_FALSE(storedRegimeName()) << "the built-in regime is never stored, nor named in the preferences";

    // Bare host names only (they are sent as "http://" + name + query), never repeated.
    std::set<std::string> seen;
    // One set serves both lists, so a name appearing in both the HTTP and ping lists also fails.
    for (const AddressList* list : {&regime.httpURLArray, &regime.pingURLArray}) {
        for (const auto& entry : *list) {
            EXPECT_TRUE(isBareHostName(recordAddress(entry))) << recordAddress(entry);
            EXPECT_TRUE(seen.insert(recordAddress(entry)).second) << recordAddress(entry);
            // Every built-in entry starts with all three counts at zero.
            EXPECT_EQ(entry, record(recordAddress(entry), 0, 0, 0));
        }
    }
    EXPECT_EQ(recordAddress(regime.httpURLArray.front()), defaultHttpHostNames().front());
    EXPECT_EQ(recordAddress(regime.pingURLArray.front()), defaultPingHostNames().front());

    // Four dot-separated parts, each matching only values 0 to 255.
    const std::regex dottedQuad("(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}");
    std::set<std::string> resolvers;
    std::set<std::string> networks;  // first octet: a rough count of distinct operators
    for (const auto& entry : regime.pingIPAddressArray) {
        const std::string& address = recordAddress(entry);
        EXPECT_TRUE(std::regex_match(address, dottedQuad)) << address;
        resolvers.insert(address);
        networks.insert(address.substr(0, address.find('.')));
    }
    // All 16 resolver addresses are distinct.
    EXPECT_EQ(resolvers.size(), 16u);
    EXPECT_GE(networks.size(), 6u);

    // The empty name and "Default" both mean it.
    for (const char* name : {"", "Default"}) EXPECT_EQ(store.regimeWithName(name).httpURLArray, regime.httpURLArray);
}

TEST_F(TestRegimeStoreTest, NamesComeFromTheFolderWalkWithoutExtrasOrHiddenFiles)
{
    // The regime carries no name of its own, and its HTTP entry has non-zero counts to show they
    // survive a read.
    const TestRegime regime{std::nullopt,
                            {record("alpha.example", 3, 2, 1)},
                            {record("p.example", 0, 0, 0)},
                            {record("192.0.2.1", 0, 0, 0)}};
    writeRegimeFile("Alpha", regime);
    writeRegimeFile("Nested/Beta", TestRegime{std::nullopt, {record("beta.example", 0, 0, 0)}, {}, {}});
    writeRegimeFile("_extras/Gamma", regime);
    writeRegimeFile("Nested/_EXTRAS/Delta", regime);
    writeRegimeFile(".Hidden", regime);
    writeRegimeFile("Default", regime);  // could never be chosen apart from the built-in regime

    // "Default" comes first and is not repeated for the file of that name. Folders named "_extras"
    // in any letter case and dot files are skipped, and a nested file is listed by its own name.
    EXPECT_EQ(store.loadTestRegimeNames(), (std::vector<std::string>{"Default", "Alpha", "Beta"}));
    // A regime in a subfolder reads from where the walk found it; counters come with it.
    EXPECT_EQ(addresses(store.regimeWithName("Beta").httpURLArray), std::vector<std::string>{"beta.example"});
    const TestRegime alpha = store.regimeWithName("Alpha");
    // The name is not filled in from the file name when the file itself holds none.
    EXPECT_FALSE(alpha.regimeName);
    EXPECT_EQ(alpha.httpURLArray, regime.httpURLArray);
    EXPECT_EQ(alpha.pingIPAddressArray, regime.pingIPAddressArray);
}

TEST_F(TestRegimeStoreTest, ARegimeFoundInASubfolderIsSavedAndDeletedThere)
{
    writeRegimeFile("Nested/Beta", TestRegime{std::nullopt, {record("beta.example", 0, 0, 0)}, {}, {}});
    // The walk runs before saving, so the store has found Beta under "Nested".
    store.loadTestRegimeNames();

    // The regime's own name "ignored" plays no part; the file is chosen by the name passed to
    // save.
    const TestRegime counted{"ignored", {record("beta.example", 4, 3, 1)}, {record("p.example", 1, 1, 0)}, {}};
    ASSERT_TRUE(store.saveTestRegime("Beta", counted));
    EXPECT_FALSE(fs::exists(regimesFolder() / "Beta")) << "a second file of the same name would shadow the first";
    const auto saved = readRegimeFile("Nested/Beta");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->httpURLArray, counted.httpURLArray);
    EXPECT_EQ(saved->pingURLArray, counted.pingURLArray);
    EXPECT_EQ(store.loadTestRegimeNames(), (std::vector<std::string>{"Default", "Beta"}));

    // Deleting succeeds once; the second attempt finds no file and reports false.
    EXPECT_TRUE(store.deleteTestRegimeFile("Beta"));
    EXPECT_FALSE(fs::exists(regimesFolder() / "Nested" / "Beta"));
    EXPECT_FALSE(store.deleteTestRegimeFile("Beta"));
    EXPECT_EQ(store.loadTestRegimeNames(), std::vector<std::string>{"Default"});
}

TEST_F(TestRegimeStoreTest, ANameOutsideTheFolderIsNeverReadNorWritten)
{
    // A regime file beside the folder, named through the preferences.
    writeRegimeFile("../Outside", TestRegime{std::nullopt, {record("outside.example", 0, 0, 0)}, {}, {}});
    // The stored name points one level above the regimes folder.
    tp.preferences.set("currentTestRegimeName", "../Outside");
    // The stored name is handed back as it stands, without any check.
    ASSERT_EQ(store.currentTestRegimeName(), "../Outside");

    // Reading falls back to the built-in regime and also removes the stored name.
    const TestRegime regime = store.regimeWithName("../Outside");
    EXPECT_EQ(regime.regimeName, "Default");
    EXPECT_EQ(regime.httpURLArray.size(), 7589u);
    EXPECT_FALSE(storedRegimeName());
    EXPECT_FALSE(store.testRegimeDirectoryURL_withName("../Outside"));

    // Both save and delete refuse the escaping name, and the file beside the folder is left in
    // place.
    EXPECT_FALSE(store.saveTestRegime("../Escape", regime));
    EXPECT_FALSE(fs::exists(regimesFolder().parent_path() / "Escape"));
    EXPECT_FALSE(store.deleteTestRegimeFile("../Outside"));
    EXPECT_TRUE(fs::exists(regimesFolder().parent_path() / "Outside"));
}

}  // namespace
}  // namespace vantorel
