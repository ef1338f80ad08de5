/*
 * Converts the text of XML property-list integers, reals and dates to values and back. Each parser
 * trims ASCII white space and checks the form by hand before it hands the digits to from_chars,
 * which ignores the locale. Dates count seconds from 2001-01-01T00:00:00Z. They are converted
 * through day counts since 1970 by the civil-calendar helpers, and formatting clamps them into the
 * years that a four-digit field can hold.
 */
#include "plist/PlistText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vantorel::pl {

namespace {

constexpr bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (civil calendar arithmetic).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day last so the month lengths before it
    // are fixed. For example, 2001-01-01 becomes year 2000 with a day of year of 306.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. The -399 makes the division round toward minus infinity
    // for negative years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Subtracting 719468 makes 1970-01-01 come out as zero: era 4 gives 584388 days, year of era
    // 369 gives 135080 more, and 584388 + 135080 = 719468.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Subtracting the leap days of each 4-, 100- and 400-year cycle lets a plain division by 365
    // give the year within the era.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the next civil year, which undoes the March-based count.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr std::int64_t kSecondsPerDay = 86400;
// Computed once at start-up; property-list dates count their seconds from this day.
const std::int64_t kReferenceDay = daysFromCivil(2001, 1, 1);

bool isLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` decimal digits at `text[at]`.
std::optional<unsigned> digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<Value> parseIntegerText(std::string_view text)
{
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Hex needs at least one digit after the prefix. A bare "0x" therefore stays base 10, and
    // from_chars stops at the 'x', so it is rejected.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Rejects a second sign, as in "+-5", before from_chars sees the digits.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!negative) return Value(static_cast<unsigned long long>(magnitude));
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // Negative magnitudes stop at 2^63. Exactly 2^63 is built from the int64 minimum, because
    // negating 2^63 as long long would overflow.
    if (magnitude > kMinMagnitude) return std::nullopt;
    if (magnitude == kMinMagnitude) return Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()));
    return Value(-static_cast<long long>(magnitude));
}

std::optional<double> parseRealText(std::string_view text)
{
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    const double sign = negative ? -1.0 : 1.0;
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equalsIgnoringCase(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // Only plain decimal forms from here; from_chars would take "nan(...)" and "infinity" too.
    for (const char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!allowed) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    // from_chars leaves the value untouched when it is out of range, so strtod reads the checked
    // text again.
    if (error == std::errc::result_out_of_range) {
        // Overflow to infinity and underflow to zero, as strtod reads them.
        const std::string copy(text);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return sign * value;
}

std::size_t formatReal(double value, char* out)
{
    if (std::isnan(value)) {
        std::copy_n("nan", 3, out);
        return 3;
    }
    if (std::isinf(value)) {
        const char* text = value > 0 ? "+infinity" : "-infinity";
        std::copy_n(text, 9, out);
        return 9;
    }
    // Writes the shortest form that reads back exactly. 32 characters cover any double; for
    // example, "-1.7976931348623157e+308" takes 24.
    const auto result = std::to_chars(out, out + 32, value);
    return static_cast<std::size_t>(result.ptr - out);
}

std::optional<Date> parseDateText(std::string_view text)
{
    text = trim(text);
    // YYYY-MM-DDTHH:MM:SS then optional .fraction then Z
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z')
        return std::nullopt;
    // The separators were checked by position first, so the digit fields sit at fixed offsets. A
    // year is any four digits, 0000 to 9999.
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Day limits follow the month and the leap year, so 2023-02-29 is absent. A leap second of 60
    // is refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;
    double fraction = 0.0;
    // Everything between the seconds and the Z must be empty, or a dot and at least one digit; for
    // example, ".25" adds 0.25 s.
    const std::string_view rest = text.substr(19, text.size() - 20);
    if (!rest.empty()) {
        if (rest.size() < 2 || rest.front() != '.') return std::nullopt;
        double scale = 0.1;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day) - kReferenceDay;
    // For example, 2001-01-02T00:00:01Z gives 1 day and 86401 seconds.
    const std::int64_t seconds = days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
    return Date(static_cast<double>(seconds) + fraction);
}

std::string formatDate(Date date)
{
    // The bounds are the first second of year 1 and the last second of 9999, the years that four
    // digits can write.
    static const double kEarliest = static_cast<double>((daysFromCivil(1, 1, 1) - kReferenceDay) * kSecondsPerDay);
    static const double kLatest =
        static_cast<double>((daysFromCivil(9999, 12, 31) - kReferenceDay) * kSecondsPerDay + kSecondsPerDay - 1);
    // Flooring first turns a negative time such as -0.5 s into -1, which writes
    // 2000-12-31T23:59:59Z instead of rounding toward the reference date.
    double seconds = std::floor(date.timeIntervalSinceReferenceDate());
    if (std::isnan(seconds)) seconds = 0.0;
    if (seconds < kEarliest) seconds = kEarliest;
    if (seconds > kLatest) seconds = kLatest;
    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / kSecondsPerDay;
    std::int64_t inDay = whole % kSecondsPerDay;
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 becomes day -1 at second 86399.
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --days;
    }
    const Civil civil = civilFromDays(days + kReferenceDay);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(civil.year),
                  civil.month, civil.day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return text;
}

}  // namespace vantorel::pl
