/*
 * Tests the locale-dependent names used in time stamps: month, stand-alone month and weekday
 * abbreviations, day periods and the 12-hour display hour, each read from a std::tm built by
 * `fields`. Each case makes its own ScopedEnvironment inside the loop body to choose the time
 * locale. A locale that is not chosen or cannot be loaded gives English names. The last test puts
 * these pieces together in the log stamp.
 */
#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include "support/ScopedEnvironment.h"

namespace vantorel {
namespace {

std::tm fields(int month, int weekday, int hour)
{
    std::tm parts{};
    // tm_mon counts from 0, so March (3) is stored as 2. tm_wday counts from Sunday as 0, so 2 is
    // Tuesday.
    parts.tm_mon = month - 1;
    parts.tm_wday = weekday;
    parts.tm_hour = hour;
    return parts;
}

struct Names {
    std::string month, standaloneMonth, weekday, morning, evening;
    // The defaulted == lets EXPECT_EQ compare all five names at once, and PrintTo below shows them
    // all when a check fails.
    bool operator==(const Names&) const = default;
};

// March, a Tuesday, 09:00 and 21:00.
Names namesNow()
{
    return {monthAbbreviation(fields(3, 2, 9)), standaloneMonthAbbreviation(fields(3, 2, 9)),
            weekdayAbbreviation(fields(3, 2, 9)), dayPeriod(fields(3, 2, 9)), dayPeriod(fields(3, 2, 21))};
}

void PrintTo(const Names& n, std::ostream* out)
{
    *out << n.month << " / " << n.standaloneMonth << " / " << n.weekday << " / " << n.morning << " / " << n.evening;
}

const Names kEnglish{"Mar", "Mar", "Tue", "AM", "PM"};

TEST(LocalTimeTest, NamesAreEnglishWhenNoLocaleIsChosenOrItCannotBeLoaded)
{
    // The null pointer stands for an unset time locale, and "xx_YY.UTF-8" for one that cannot be
    // loaded.
    for (const char* locale : {static_cast<const char*>(nullptr), "", "C", "POSIX", "C.UTF-8", "xx_YY.UTF-8"}) {
        test::ScopedEnvironment environment;
        environment.setTimeLocale(locale);
        EXPECT_EQ(namesNow(), kEnglish) << (locale ? locale : "(unset)");
    }
}

TEST(LocalTimeTest, NamesFollowTheTimeLocale)
{
    // The whole test is skipped if either locale is missing, since both the German and the Greek
    // cases need them.
    for (const char* locale : {"de_DE.UTF-8", "el_GR.UTF-8"})
        if (!test::timeLocaleIsInstalled(locale))
            GTEST_SKIP() << locale << " is not installed (scripts/setup makes it)";

    struct Case {
        const char* what;
        const char* name;
        const char* value;  // for the variable `name`; LC_TIME stays at "C" unless it is the one
        Names expected;
    } cases[] = {
        // German has no day periods of its own: the English ones stand in.
        {"LC_TIME", "LC_TIME", "de_DE.UTF-8", {"Mär", "Mär", "Di", "AM", "PM"}},
        // Greek has them, and a stand-alone month form distinct from the one within a date.
        {"LC_TIME", "LC_TIME", "el_GR.UTF-8", {"Μαρ", "Μάρ", "Τρι", "πμ", "μμ"}},
        // The C library's order: LC_ALL over LC_TIME, LANG only when neither is set.
        {"LC_ALL overrides LC_TIME", "LC_ALL", "de_DE.UTF-8", {"Mär", "Mär", "Di", "AM", "PM"}},
    };
    for (const Case& c : cases) {
        test::ScopedEnvironment environment;
        // LC_TIME is pinned to "C" first, so only the variable under test can bring in German or
        // Greek. In the LC_TIME cases the second set overwrites it.
        environment.setTimeLocale("C").set(c.name, c.value);
        EXPECT_EQ(namesNow(), c.expected) << c.what << " " << c.value;
    }
    test::ScopedEnvironment environment;
    // With no time locale set, LANG is the only source left, so "Mär" shows that LANG is read.
    environment.setTimeLocale(nullptr).set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(namesNow().month, "Mär") << "LANG alone";
}

TEST(LocalTimeTest, EveryMonthAndWeekdayHasAName)
{
    test::ScopedEnvironment environment;
    environment.setTimeLocale(nullptr);
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) EXPECT_EQ(monthAbbreviation(fields(month, 0, 0)), months[month - 1]);
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int day = 0; day < 7; ++day) EXPECT_EQ(weekdayAbbreviation(fields(1, day, 0)), days[day]);
    // Midnight and noon on the 12-hour clock.
    EXPECT_EQ(displayHour(fields(1, 0, 0), true), 12);
    EXPECT_EQ(displayHour(fields(1, 0, 12), true), 12);
    EXPECT_EQ(displayHour(fields(1, 0, 13), true), 1);
    EXPECT_EQ(displayHour(fields(1, 0, 13), false), 13);
    EXPECT_EQ(dayPeriod(fields(1, 0, 11)), "AM");
    // Hour 11 is the last AM hour and hour 12 the first PM hour.
    EXPECT_EQ(dayPeriod(fields(1, 0, 12)), "PM");
}

TEST(LocalTimeTest, LogDateStampOnBothClocks)
{
    test::ScopedEnvironment environment;
    environment.set("TZ", "UTC").setTimeLocale(nullptr);
    const Date morning(800000000.25);  // 2026-05-09 06:13:20.25 UTC
    const Date evening = morning.addingTimeInterval(12 * 3600);
    // The day keeps its leading zero, the hour has none, and the stamp ends with a space.
    EXPECT_EQ(logDateStamp(morning, true), "May 09 6:13:20 AM ");
    EXPECT_EQ(logDateStamp(evening, true), "May 09 6:13:20 PM ");
    EXPECT_EQ(logDateStamp(morning, false), "May 09 6:13:20 AM ");
    // The day period is appended on the 24-hour clock too, so 18:13:20 is followed by PM.
    EXPECT_EQ(logDateStamp(evening, false), "May 09 18:13:20 PM ");
    // Taking 6 h 13 min off gives 00:00:20, which the 12-hour form shows as 12:00:20 AM.
    EXPECT_EQ(logDateStamp(Date(800000000.25 - 6 * 3600 - 13 * 60), true), "May 09 12:00:20 AM ");
}

}  // namespace
}  // namespace vantorel
