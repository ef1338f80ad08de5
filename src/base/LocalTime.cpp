/*
 * Turns a Date into local calendar fields and names months, weekdays and day periods in the
 * LC_TIME locale of the environment, with English tables as the fallback. Each name lookup builds
 * a new TimeLocale, so a change in the environment takes effect at the next call. Table indexes
 * are wrapped modulo the table size, so out-of-range fields still pick a name. logDateStamp
 * combines these pieces into the monitor log prefix.
 */
#include "base/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace vantorel {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Wraps any value into range: tm_mon -1 gives (-1 % 12 + 12) % 12 = 11, which is December.
int monthIndex(const std::tm& fields) { return (fields.tm_mon % 12 + 12) % 12; }
int weekdayIndex(const std::tm& fields) { return (fields.tm_wday % 7 + 7) % 7; }

// The LC_TIME data of the environment's locale for the length of one lookup.
class TimeLocale {
public:
    // The empty name reads the locale from the environment; on failure the locale is null, and
    // text() then answers in English.
    TimeLocale() : locale_(newlocale(LC_TIME_MASK, "", locale_t{})) {}
    ~TimeLocale()
    {
        if (locale_) freelocale(locale_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    // The locale's text for `item`, or `english` when there is none the logs can carry.
    std::string text(nl_item item, const char* english) const
    {
        if (!locale_) return english;
        const char* text = nl_langinfo_l(item, locale_);
        if (!text || !*text) return english;
        const bool ascii = std::all_of(text, text + std::strlen(text), [](char c) { return (c & 0x80) == 0; });
        // Non-ASCII names pass only when the codeset is UTF-8. Outside glibc isUtf8 is always
        // false, so such names fall back to English.
        if (!ascii && !isUtf8()) return english;
        return text;
    }

private:
    bool isUtf8() const
    {
#ifdef __GLIBC__
        const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, locale_);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#else
        return false;
#endif
    }

    locale_t locale_;
};

}  // namespace

std::tm localCalendarFields(Date date)
{
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm fields{};
    // A time that localtime_r cannot represent gives all-zero fields, which index January and
    // Sunday.
    if (!localtime_r(&seconds, &fields)) return std::tm{};
    return fields;
}

std::string monthAbbreviation(const std::tm& fields)
{
    const int month = monthIndex(fields);
    return TimeLocale().text(static_cast<nl_item>(ABMON_1 + month), kMonths[month]);
}

std::string standaloneMonthAbbreviation(const std::tm& fields)
{
    const int month = monthIndex(fields);
#ifdef __GLIBC__
    // Locales without stand-alone forms give their ordinary abbreviations here.
    return TimeLocale().text(static_cast<nl_item>(_NL_ABALTMON_1 + month), kMonths[month]);
#else
    return TimeLocale().text(static_cast<nl_item>(ABMON_1 + month), kMonths[month]);
#endif
}

std::string weekdayAbbreviation(const std::tm& fields)
{
    const int weekday = weekdayIndex(fields);
    return TimeLocale().text(static_cast<nl_item>(ABDAY_1 + weekday), kWeekdays[weekday]);
}

std::string dayPeriod(const std::tm& fields)
{
    const bool morning = fields.tm_hour < 12;
    return TimeLocale().text(morning ? AM_STR : PM_STR, morning ? "AM" : "PM");
}

int displayHour(const std::tm& fields, bool use12Hour)
{
    if (!use12Hour) return fields.tm_hour;
    const int hour = fields.tm_hour % 12;
    // Hour 0 shows as 12, and hour 13 shows as 1.
    return hour == 0 ? 12 : hour;
}

std::string logDateStamp(Date date, bool use12Hour)
{
    const std::tm fields = localCalendarFields(date);
    char clock[32];
    std::snprintf(clock, sizeof clock, " %02d %d:%02d:%02d ", fields.tm_mday, displayHour(fields, use12Hour),
                  fields.tm_min, fields.tm_sec);
    // For 06:13:20 on May 9, the clock part is " 09 6:13:20 ", which gives "May 09 6:13:20 AM ".
    return standaloneMonthAbbreviation(fields) + clock + dayPeriod(fields) + " ";
}

}  // namespace vantorel
