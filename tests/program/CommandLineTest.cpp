#include "program/CommandLine.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(CommandLineTest, ReadsEveryOptionInBothForms)
{
    auto options = CommandLine::parse({"--config-dir", "/c", "--data-dir=/d e", "--headless", "--speak"});
    ASSERT_FALSE(options.error);
    EXPECT_EQ(options.configDir, std::filesystem::path("/c"));
    EXPECT_EQ(options.dataDir, std::filesystem::path("/d e"));
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.speak);
    EXPECT_FALSE(CommandLine::parse({"--headless"}).speak);
    EXPECT_TRUE(CommandLine::parse({"--version"}).showVersion);
    EXPECT_TRUE(CommandLine::parse({"--help"}).showHelp);
}

TEST(CommandLineTest, RejectsWhatItDoesNotUnderstand)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--config-dir"}, {"--data-dir="}, {"--bogus"}, {"--headless=yes"}, {"--speak=yes"}, {"stray"}}) {
        EXPECT_TRUE(CommandLine::parse(arguments).error.has_value()) << arguments[0];
    }
}

}  // namespace
}  // namespace vantorel
