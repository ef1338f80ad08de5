/*
 * Tests CommandLine::parse. Options with a value are accepted as "--name value" or "--name=value",
 * alongside flags, session files, a single export, and the history export with its format and
 * interface. Anything the parser does not accept must come back as an error, not as a partly
 * filled result.
 */
#include "program/CommandLine.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(CommandLineTest, ReadsEveryOptionInBothForms)
{
    // An "=" value keeps its space, so "/d e" is one path.
    auto options = CommandLine::parse({"--config-dir", "/c", "--data-dir=/d e", "--headless", "--speak"});
    ASSERT_FALSE(options.error);
    EXPECT_EQ(options.configDir, std::filesystem::path("/c"));
    EXPECT_EQ(options.dataDir, std::filesystem::path("/d e"));
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.speak);
    // Without --speak, speak stays false even when running headless.
    EXPECT_FALSE(CommandLine::parse({"--headless"}).speak);
    EXPECT_TRUE(CommandLine::parse({"--version"}).showVersion);
    EXPECT_TRUE(CommandLine::parse({"--help"}).showHelp);
}

TEST(CommandLineTest, RejectsWhatItDoesNotUnderstand)
{
    // The rejected cases include a missing or empty value and an unknown option. Flags given a
    // value are refused, as are positional words such as notes.txt although shop.vrms is taken as
    // a session file. Two exports together are refused, or an export with an extra file. So are an
    // unknown format and the history options without their export.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--config-dir"},
                                               {"--data-dir="},
                                               {"--bogus"},
                                               {"--headless=yes"},
                                               {"--speak=yes"},
                                               {"stray"},
                                               {"notes.txt"},
                                               {"--export-csv"},
                                               {"--export-outage-log="},
                                               {"--export-csv", "a.vrms", "--export-outage-log", "b.vrms"},
                                               {"--export-csv", "a.vrms", "b.vrms"},
                                               {"b.vrms", "--export-outage-log=a.vrms"},
                                               {"--export-history"},
                                               {"--export-history", "a.vrnh", "--format", "xml"},
                                               {"--export-history", "a.vrnh", "--format"},
                                               {"--export-history", "a.vrnh", "--interface="},
                                               {"--export-history", "a.vrnh", "--export-outage-log", "a.vrnh"},
                                               // The history's options alone, or with another export.
                                               {"--format", "json"},
                                               {"--export-csv", "a.vrms", "--format=csv"},
                                               {"--export-outage-log", "a.vrnh", "--interface", "eth0"}}) {
        // Each of these only needs to set error; no other field is checked.
        EXPECT_TRUE(CommandLine::parse(arguments).error.has_value()) << ::testing::PrintToString(arguments);
    }
}

TEST(CommandLineTest, SessionFilesAndExports)
{
    // Holds one command line with the session files, export kind and export file it must produce.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::filesystem::path> sessionFiles;
        SessionExport sessionExport;
        std::filesystem::path exportFile;
    };
    // An export takes its file as its value, so sessionFiles stays empty in those cases.
    const std::vector<Case> cases = {
        {{"shop.vrms"}, {"shop.vrms"}, SessionExport::None, {}},
        {{"--headless", "/s/a.vrms", "b c.vrms"}, {"/s/a.vrms", "b c.vrms"}, SessionExport::None, {}},
        {{"--export-csv", "a.vrms"}, {}, SessionExport::TestResultsCSV, "a.vrms"},
        {{"--export-outage-log=/s/a b.vrms"}, {}, SessionExport::OutageLog, "/s/a b.vrms"},
        // The export's value is whatever follows, as for the folders.
        {{"--export-csv", "--notes"}, {}, SessionExport::TestResultsCSV, "--notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto options = CommandLine::parse(c.arguments);
        ASSERT_FALSE(options.error) << *options.error;
        EXPECT_EQ(options.sessionFiles, c.sessionFiles);
        EXPECT_EQ(options.sessionExport, c.sessionExport);
        EXPECT_EQ(options.exportFile, c.exportFile);
    }
}

TEST(CommandLineTest, HistoryExportWithItsFormatAndInterface)
{
    // With only the file given, the format defaults to CSV and no interface is set.
    auto options = CommandLine::parse({"--export-history", "/h/Network Log 3.vrnh"});
    ASSERT_FALSE(options.error) << *options.error;
    EXPECT_EQ(options.sessionExport, SessionExport::History);
    EXPECT_EQ(options.exportFile, std::filesystem::path("/h/Network Log 3.vrnh"));
    EXPECT_EQ(options.historyFormat, HistoryTextFormat::CSV);
    EXPECT_FALSE(options.historyInterface);

    // In any order, in both forms.
    options = CommandLine::parse({"--format=json", "--interface", "192.168.1.1#2", "--export-history=a.vrnh"});
    ASSERT_FALSE(options.error) << *options.error;
    EXPECT_EQ(options.sessionExport, SessionExport::History);
    EXPECT_EQ(options.historyFormat, HistoryTextFormat::JSON);
    EXPECT_EQ(options.historyInterface, "192.168.1.1#2");
}

}  // namespace
}  // namespace vantorel
