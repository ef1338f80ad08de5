/*
 * Checks how headless runs turn log entries into text. Each line gets a millisecond stamp with its
 * offset, a category and the entry's text without line breaks. A monitor's text becomes one titled
 * line per non-blank line. A writer attached to the activity log writes only while it exists.
 */
#include "program/HeadlessLogWriter.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

TEST(HeadlessLogWriterTest, OneLinePerEntryWithAnExactStamp)
{
    // Pinning TZ to UTC and calling tzset makes the offset +00:00 on any machine; Date(0) prints
    // as 2001-01-01 at midnight, so Date(0.5) adds 500 ms.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(HeadlessLogWriter::formatLine(Date(0.5), "activity", "\nSwitched to test regime: Home\n"),
              "2001-01-01T00:00:00.500+00:00 activity: Switched to test regime: Home\n");
    // Inner line breaks become " | ", while leading and trailing ones are dropped, so one entry
    // never spans two lines.
    EXPECT_EQ(HeadlessLogWriter::formatLine(Date(0), "outage", "Network Up. Outage lasted 5 minutes\n3 tests failed"),
              "2001-01-01T00:00:00.000+00:00 outage: Network Up. Outage lasted 5 minutes | 3 tests failed\n");
}

// A monitor's text may hold several lines (a stamped save notice between line breaks): each
// becomes its own line with the monitor's title, and blank ones are dropped.
TEST(HeadlessLogWriterTest, MonitorTextsBecomeOneTitledLinePerLine)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string stamp = "2001-01-01T00:00:01.000+00:00 ";
    EXPECT_EQ(HeadlessLogWriter::formatMonitorLines(Date(1), "monitor-outage", "http://shop.test/",
                                                    " Device Outage Log Started"),
              stamp + "monitor-outage: [http://shop.test/] Device Outage Log Started\n");
    EXPECT_EQ(HeadlessLogWriter::formatMonitorLines(Date(1), "monitor-activity", "URL Monitor 2",
                                                    "\nJan 01 0:00:01 : Saved file /s/a.vrms\n  \r\nsecond\r\n"),
              stamp + "monitor-activity: [URL Monitor 2] Jan 01 0:00:01 : Saved file /s/a.vrms\n" + stamp +
                  "monitor-activity: [URL Monitor 2] second\n");
    // Text made only of line breaks and spaces yields no output at all, not an empty titled line.
    EXPECT_EQ(HeadlessLogWriter::formatMonitorLines(Date(1), "monitor-activity", "t", "\n \n"), "");
}

TEST(HeadlessLogWriterTest, FollowsTheActivityLogWithoutItsWindowStamp)
{
    setenv("TZ", "UTC", 1);
    tzset();
    test::VirtualRunLoop loop(Date(0));
    ActivityLog log(loop);
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream collects the writer's output in memory; buffer and size are only valid after
    // fclose, and buffer must be released with free.
    std::FILE* out = open_memstream(&buffer, &size);
    {
        HeadlessLogWriter writer(log, loop, out);
        log.activityLogEntry("HTTP test of example.test");
    }
    // The writer was destroyed at the end of the block above, so this entry must not appear: the
    // writer stopped following the log.
    log.activityLogEntry("not written after the writer is gone");
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), "2001-01-01T00:00:00.000+00:00 activity: HTTP test of example.test\n");
    free(buffer);
}

}  // namespace
}  // namespace vantorel
