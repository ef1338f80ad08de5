/*
 * Checks that recording a configuration dictionary adds it only when the list does not already
 * hold an equal one, puts the newest entry first, and writes the whole list back to the settings
 * store on each record. It also checks that the list starts from what the store already holds and
 * that removing rows is written back.
 */
#include "urlmonitor/RecentConfigurations.h"

#include <gtest/gtest.h>

#include "urlmonitor/MemoryURLMonitorSettings.h"
#include "urlmonitor/URLMonitorConfig.h"

namespace vantorel {
namespace {

TEST(RecentConfigurationsTest, EqualConfigurationIsListedOnceAndTheFrameCounts)
{
    test::MemoryURLMonitorSettings settings;
    RecentConfigurations recent(settings);
    URLMonitorConfig config;
    config.primaryURL = "http://a.test";
    config.secondaryURL = "http://b.test";

    EXPECT_TRUE(recent.record(monitorConfigToDict(config)));
    // An equal dictionary returns false and the list stays at one entry.
    EXPECT_FALSE(recent.record(monitorConfigToDict(config)));
    EXPECT_EQ(recent.recentMonitoringURLs().size(), 1u);

    // Only the window moved: a new entry, newest first.
    config.windowFrame = {10, 10, 500, 400};
    // The whole dictionary is compared, so a changed frame alone makes it a different
    // configuration.
    EXPECT_TRUE(recent.record(monitorConfigToDict(config)));
    ASSERT_EQ(recent.recentMonitoringURLs().size(), 2u);
    EXPECT_EQ(recent.recentMonitoringURLs()[0], pl::Value(monitorConfigToDict(config)));
    // Every record writes the list, whether or not it grew.
    EXPECT_EQ(settings.recentWrites, 3);
    // The store holds the same list that the object reports.
    EXPECT_EQ(settings.recent, recent.recentMonitoringURLs());
}

TEST(RecentConfigurationsTest, StartsFromTheStoredListAndRemovesRows)
{
    test::MemoryURLMonitorSettings settings;
    // The store is filled before construction so that the constructor can read it in.
    settings.recent = {pl::Value(pl::Dict{{"primaryURL", pl::Value("old")}})};
    RecentConfigurations recent(settings);
    // Returns false because "old" is already in the list it read from the store.
    EXPECT_FALSE(recent.record(pl::Dict{{"primaryURL", pl::Value("old")}}));
    EXPECT_TRUE(recent.record(pl::Dict{{"primaryURL", pl::Value("new")}}));
    // Row 5 is past the end of the two rows, so the list is left as it was.
    recent.removeRow(5);
    EXPECT_EQ(recent.recentMonitoringURLs().size(), 2u);
    // Newest first, the rows are "new" then "old"; removing row 1 drops "old", and the store is
    // left holding only "new".
    recent.removeRow(1);
    ASSERT_EQ(settings.recent.size(), 1u);
    EXPECT_EQ(settings.recent[0], pl::Value(pl::Dict{{"primaryURL", pl::Value("new")}}));
}

}  // namespace
}  // namespace vantorel
