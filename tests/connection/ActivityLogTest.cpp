/*
 * Tests ActivityLog. It covers the static stamp formatter in both clock forms and in a German time
 * locale, and appending entries at the virtual run loop's time while observers hear each line. It
 * also covers restarting the log once it would pass its character limit, and counting characters
 * rather than bytes. The fixture pins TZ to UTC and the English names, and `utc` builds dates from
 * calendar fields.
 */
#include "connection/ActivityLog.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "support/ScopedEnvironment.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// Stamps use local time and the names of LC_TIME; the tests pin the zone and the English names so
// the expected texts hold everywhere.
class ActivityLogTest : public ::testing::Test {
protected:
    ActivityLogTest() { environment.set("TZ", "UTC").setTimeLocale(nullptr); }
    test::ScopedEnvironment environment;

    static Date utc(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // timegm reads the fields as UTC, so the date does not depend on the machine's zone.
        return Date::fromUnixSeconds(static_cast<double>(timegm(&parts)));
    }
};

TEST_F(ActivityLogTest, StampsIn12And24HourForms)
{
    struct Case {
        Date date;
        bool use12Hour;
        const char* stamp;
    };
    const Case cases[] = {
        {utc(2026, 3, 7, 15, 4, 5), false, "Mar 07 15:04:05 "}, {utc(2026, 3, 7, 15, 4, 5), true, "Mar 07 3:04:05 "},
        {utc(2026, 12, 31, 0, 0, 9), false, "Dec 31 0:00:09 "}, {utc(2026, 12, 31, 0, 0, 9), true, "Dec 31 12:00:09 "},
        {utc(2026, 1, 1, 12, 30, 0), true, "Jan 01 12:30:00 "},
    };
    for (const auto& c : cases) EXPECT_EQ(ActivityLog::stamp(c.date, c.use12Hour), c.stamp) << c.stamp;
}

TEST_F(ActivityLogTest, StampNamesTheMonthInTheTimeLocale)
{
    if (!test::timeLocaleIsInstalled("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/setup makes it)";
    environment.setTimeLocale("de_DE.UTF-8");
    EXPECT_EQ(ActivityLog::stamp(utc(2026, 3, 7, 15, 4, 5), false), "Mär 07 15:04:05 ");
}

TEST_F(ActivityLogTest, AppendsStampedLinesAtTheRunLoopsTimeAndTellsObservers)
{
    test::VirtualRunLoop runLoop(utc(2026, 3, 7, 15, 4, 5));
    ActivityLog log(runLoop);
    std::vector<std::pair<std::string, bool>> seen;
    log.addObserver([&](std::string_view line, bool restarted) { seen.emplace_back(line, restarted); });

    log.activityLogEntry("Sent ping URL request");
    // Two virtual seconds later the second entry is stamped 15:04:07, shown as 3:04:07 once the
    // 12-hour form is on.
    runLoop.advance(2.0);
    log.setUse12HourTimeFormat(true);
    log.activityLogEntry("\nSwitched to test regime: Default\n");

    // Every entry gets a newline after it, even when its text already ends with one. A leading
    // newline stays right after the stamp.
    EXPECT_EQ(log.text(),
              "Mar 07 15:04:05 Sent ping URL request\n"
              "Mar 07 3:04:07 \nSwitched to test regime: Default\n\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, "Mar 07 3:04:07 \nSwitched to test regime: Default\n\n");
    // A false flag tells observers that the log was only appended to.
    EXPECT_FALSE(seen[1].second);
}

TEST_F(ActivityLogTest, TextLongerThanAMillionCharactersBecomesTheNewestLine)
{
    test::VirtualRunLoop runLoop(utc(2026, 3, 7, 15, 4, 5));
    ActivityLog log(runLoop);
    const std::string stamp = "Mar 07 15:04:05 ";
    // Each entry is stamp + 983 characters + "\n" = 1,000 characters: 1,000 of them fill the
    // log to exactly the limit, which is still kept.
    const std::string filler(983, 'x');
    for (int i = 0; i < 1000; ++i) log.activityLogEntry(filler);
    // A log of exactly kMaximumCharacters is kept; only passing that length restarts it.
    ASSERT_EQ(log.characterCount(), ActivityLog::kMaximumCharacters);
    ASSERT_EQ(log.text().size(), ActivityLog::kMaximumCharacters);

    bool restarted = false;
    const auto id = log.addObserver([&](std::string_view, bool replaced) { restarted = replaced; });
    // This entry would push the log past the limit. The log is cleared and holds only this line,
    // and observers are told with the flag set.
    log.activityLogEntry("Ping timed out\n");
    EXPECT_EQ(log.text(), stamp + "Ping timed out\n\n");
    EXPECT_EQ(log.characterCount(), log.text().size());
    EXPECT_TRUE(restarted);
    log.removeObserver(id);
}

TEST_F(ActivityLogTest, CountsCharactersNotBytes)
{
    test::VirtualRunLoop runLoop(utc(2026, 3, 7, 15, 4, 5));
    ActivityLog log(runLoop);
    log.activityLogEntry("Switched to test regime: Büro ✅");
    // "ü" and "✅" count as one character each but take several UTF-8 bytes. So the count equals
    // the length of the same text with one ASCII letter in place of each.
    EXPECT_EQ(log.characterCount(), std::string("Mar 07 15:04:05 Switched to test regime: Bxro x\n").size());
    EXPECT_GT(log.text().size(), log.characterCount());
}

}  // namespace
}  // namespace vantorel
