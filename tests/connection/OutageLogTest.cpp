/*
 * Tests the outage log: entries built from event records keyed by "logEntryType", stamps in 24-
 * and 12-hour form, rebuilding from a stored event array, the cap on total characters, and UTF-16
 * export. The fixture pins the zone to UTC and the default time locale, so every stamp below is
 * computed from seconds after the zero date. The log's clock returns the member `now`, which is
 * used for records that carry no date of their own.
 */
#include "connection/OutageLog.h"

#include <gtest/gtest.h>

#include "support/ScopedEnvironment.h"

namespace vantorel {
namespace {

class OutageLogTest : public ::testing::Test {
protected:
    // Without a fixed zone and locale the expected stamp strings would depend on the machine
    // running the tests.
    OutageLogTest() { environment.set("TZ", "UTC").setTimeLocale(nullptr); }
    test::ScopedEnvironment environment;
    // 13 * 3600 + 16 * 60 + 22 = 47782 seconds, which is 13:16:22 on the first day.
    Date now{3600.0 * 13 + 16 * 60 + 22};  // Jan 01 13:16:22
    // The lambda reads `now` on every call, so a test that changes `now` changes the time of
    // display.
    OutageLog log{[this] { return now; }};
};

// Members are written after the type, so a member named "logEntryType" would override `type`.
pl::Dict event(std::int64_t type, std::initializer_list<std::pair<const char*, pl::Value>> members)
{
    pl::Dict record;
    record["logEntryType"] = type;
    for (const auto& [key, value] : members) record[key] = value;
    return record;
}

TEST_F(OutageLogTest, EntriesCarryStampTextAndColourNewestFirst)
{
    // Date(0) stamps as "0:00:00 AM", so the log is in 24-hour form by default (12-hour form would
    // give "12:00:00").
    log.connectionOutageLogEntryForEvent(event(1, {{"testingStartDate", Date(0)}}));
    // The outage runs from 100 to 3800 seconds, 3700 in all: 1 hour, 1 minute and 40 seconds,
    // shown as hours and minutes only. The entry is stamped at its end date, 3800 s = 1:03:20.
    log.connectionOutageLogEntryForEvent(event(
        5, {{"outageStartDate", Date(100)}, {"outageEndDate", Date(3800)}, {"totalTestFailuresDuringOutage", 9}}));
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].text,
              "Network Up. Outage lasted 1 hours, 1 minutes.\n9 tests failed during the outage.\n\n");
    EXPECT_EQ(log.entries()[0].colorName, "Network Up Outage Log");
    EXPECT_EQ(log.entries()[0].stamp, "Jan 01 1:03:20 AM \n");
    EXPECT_EQ(log.plainText(),
              "Jan 01 1:03:20 AM \nNetwork Up. Outage lasted 1 hours, 1 minutes.\n9 tests failed during the outage.\n\n"
              "Jan 01 0:00:00 AM \nInternet Connection Testing Started\n\n");
}

TEST_F(OutageLogTest, StampFollowsTheTwelveHourSetting)
{
    // The 24-hour form still appends the day period, and hours are not zero-padded.
    EXPECT_EQ(OutageLog::stamp(now, false), "Jan 01 13:16:22 PM \n");
    EXPECT_EQ(OutageLog::stamp(now, true), "Jan 01 1:16:22 PM \n");
    // In 12-hour form hour zero becomes 12.
    EXPECT_EQ(OutageLog::stamp(Date(30), true), "Jan 01 12:00:30 AM \n");
}

TEST_F(OutageLogTest, StampNamesMonthAndDayPeriodInTheTimeLocale)
{
    // The test is skipped rather than failed when the locale is missing.
    if (!test::timeLocaleIsInstalled("el_GR.UTF-8"))
        GTEST_SKIP() << "el_GR.UTF-8 is not installed (scripts/setup makes it)";
    environment.setTimeLocale("el_GR.UTF-8");
    // 2001-03-07 21:04:05 UTC: the month stands on its own, so its stand-alone form.
    const Date march(((31 + 28 + 6) * 24 + 21) * 3600.0 + 4 * 60 + 5);
    EXPECT_EQ(OutageLog::stamp(march, true), "Μάρ 07 9:04:05 μμ \n");
    EXPECT_EQ(OutageLog::stamp(march, false), "Μάρ 07 21:04:05 μμ \n");
}

TEST_F(OutageLogTest, EveryTypeHasItsTextAndUnknownTypesNone)
{
    const std::pair<std::int64_t, const char*> texts[] = {{2, "Connection Online"},
                                                          {3, "Internet Connection Testing Stopped"},
                                                          {4, "Connection Outage Detected"},
                                                          {7, "DNS is back online."},
                                                          {8, "IP traffic is flowing."}};
    // The type is streamed into the failure message so a mismatch names the failing type.
    for (const auto& [type, text] : texts) EXPECT_EQ(OutageLog::textForEvent(event(type, {}))->text, text) << type;
    EXPECT_TRUE(OutageLog::textForEvent(event(6, {}))->text.starts_with("DNS Outage Detected - URL Domain Names"));
    // A 61-second outage is given in seconds, unlike the 3700-second one above, and no trailing
    // blank line is added here.
    EXPECT_EQ(
        OutageLog::textForEvent(
            event(9, {{"outageStartDate", Date(0)}, {"outageEndDate", Date(61)}, {"totalTestFailuresDuringOutage", 1}}))
            ->text,
        "IP Traffic Detected. Outage lasted 61 seconds.\n1 tests failed during the outage.");
    // Type 10 and a record with no type both yield no text at all.
    EXPECT_FALSE(OutageLog::textForEvent(event(10, {})));
    EXPECT_FALSE(OutageLog::textForEvent(pl::Dict{}));
    // A record without its date is stamped with the time of display.
    log.connectionOutageLogEntryForEvent(event(2, {}));
    // The time of display is stamped in the log's default 24-hour form.
    EXPECT_EQ(log.entries()[0].stamp, OutageLog::stamp(now, false));
    // A type-1 record without "testingStartDate" uses "connectionTestingStartedDate".
    EXPECT_EQ(OutageLog::textForEvent(event(1, {{"connectionTestingStartedDate", Date(5)}}))->date, Date(5));
}

TEST_F(OutageLogTest, RebuildGivesTheOrderOfLiveLoggingAndRestamps)
{
    // The type-4 event at 50000 s is 13:53:20, the first entry once the log is rebuilt newest
    // first.
    const pl::Array events = {event(1, {{"testingStartDate", Date(0)}}), event(2, {{"connectionOnlineDate", Date(1)}}),
                              event(4, {{"outageStartDate", Date(50000)}})};
    for (const auto& e : events) log.connectionOutageLogEntryForEvent(*e.asDict());
    const std::string live = log.plainText();
    int resets = 0;
    // The observer is passed null for a reset, so `resets` counts resets and ignores added
    // entries.
    log.setObserver([&](const OutageLogEntry* entry) { resets += entry == nullptr; });
    log.generateOutageLog(events);
    EXPECT_EQ(log.plainText(), live);
    // Rebuilding resets exactly once, not once per event.
    EXPECT_EQ(resets, 1);
    log.setUse12HourTimeFormat(true);
    log.generateOutageLog(events);
    EXPECT_EQ(log.entries()[0].stamp, "Jan 01 1:53:20 PM \n");
}

TEST_F(OutageLogTest, ALogBeyondAMillionCharactersKeepsOnlyTheNewestEntry)
{
    // Two such entries total 1,200,000 characters, above the cap, while one alone stays under it.
    const std::string big(600'000, 'x');
    log.activityLogEntry(big, "c", std::nullopt);
    log.activityLogEntry(big, "c", std::nullopt);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_LT(log.characterCount(), OutageLog::kMaximumCharacters);
}

TEST(OutageLogExportTest, Utf16WithByteOrderMark)
{
    // The expected bytes start with the byte-order mark, then two bytes for each UTF-16 unit.
    const auto bytes = OutageLog::utf16WithByteOrderMark("A\xC3\xA9\xF0\x9F\x98\x80\n");
    const std::vector<std::uint8_t> expected = {0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, '\n', 0};
    EXPECT_EQ(bytes, expected);
    // A truncated sequence still yields one unit after the mark, not an empty result.
    EXPECT_EQ(OutageLog::utf16WithByteOrderMark("\xC3"), (std::vector<std::uint8_t>{0xFF, 0xFE, 0xFD, 0xFF}));
}

}  // namespace
}  // namespace vantorel
