/*
 * Turns outage event records into stamped, coloured text entries kept newest first, and encodes
 * the log for export. textForEvent picks a record's text, colour name and date by its type;
 * activityLogEntry stamps that text, puts it on top, adds its characters to the running count and
 * tells the observer. generateOutageLog rebuilds the whole log from records and holds the observer
 * back until the end. When the count passes the maximum, only the newest entry stays and the
 * observer is told of a reset.
 */
#include "connection/OutageLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/LocalTime.h"
#include "connection/ConnectionState.h"
#include "connection/EnglishDuration.h"

namespace vantorel {

namespace {

// Counts code points, not bytes: every byte that is not a UTF-8 continuation byte (10xxxxxx)
// starts one character, so "é" (C3 A9) counts as 1.
std::size_t countCharacters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// None when the key is absent; otherwise whatever asDate makes of the member.
std::optional<Date> dateMember(const pl::Dict& event, std::string_view key)
{
    if (const auto it = event.find(key); it != event.end()) return it->second.asDate();
    return std::nullopt;
}

// The duration is 0 when either date is missing, and the failure count follows on a line of its
// own.
std::string outageEndedText(const char* prefix, const pl::Dict& event)
{
    const auto start = dateMember(event, "outageStartDate");
    const auto end = dateMember(event, "outageEndDate");
    // A start at 10:00:00 and an end at 10:02:30 give 150 seconds for englishDurationString.
    const double seconds = (start && end) ? end->timeIntervalSince(*start) : 0.0;
    char failures[96];
    std::snprintf(failures, sizeof failures, "\n%li tests failed during the outage.",
                  static_cast<long>(pl::integerMember(event, "totalTestFailuresDuringOutage")));
    return std::string(prefix) + englishDurationString(seconds) + failures;
}

}  // namespace

// The day is padded to two digits but the hour is not, so the 5th at 9:07:03 shows " 05 9:07:03 "
// between the month abbreviation and the day period.
std::string OutageLog::stamp(Date date, bool use12Hour)
{
    const std::tm local = localCalendarFields(date);
    char clock[32];
    std::snprintf(clock, sizeof clock, " %02d %d:%02d:%02d ", local.tm_mday, displayHour(local, use12Hour),
                  local.tm_min, local.tm_sec);
    return standaloneMonthAbbreviation(local) + clock + dayPeriod(local) + " \n";
}

std::optional<OutageLog::EventText> OutageLog::textForEvent(const pl::Dict& event)
{
    const auto typeIt = event.find("logEntryType");
    if (typeIt == event.end()) return std::nullopt;
    const auto number = typeIt->second.integerValue();
    // A record with no type, or a type outside 1 to 9, adds no entry, and the cast only ever sees
    // numbers 1 to 9.
    if (!number || *number < 1 || *number > 9) return std::nullopt;
    const auto type = static_cast<OutageEventType>(*number);
    static constexpr const char* kUp = "Network Up Outage Log";
    static constexpr const char* kDown = "Network Down Outage Log";
    static constexpr const char* kStarted = "Network Outage Log Started";
    switch (type) {
    case OutageEventType::TestingStarted: {
        // "testingStartDate" is tried first and "connectionTestingStartedDate" is the fallback;
        // with neither, activityLogEntry stamps the entry with now.
        auto date = dateMember(event, "testingStartDate");
        if (!date) date = dateMember(event, "connectionTestingStartedDate");
        return EventText{"Internet Connection Testing Started", kStarted, date};
    }
    case OutageEventType::ConnectionOnline:
        return EventText{"Connection Online", kUp, dateMember(event, "connectionOnlineDate")};
    case OutageEventType::TestingStopped:
        return EventText{"Internet Connection Testing Stopped", kStarted, dateMember(event, "testingStopDate")};
    case OutageEventType::ConnectionOutage:
        return EventText{"Connection Outage Detected", kDown, dateMember(event, "outageStartDate")};
    case OutageEventType::OutageEnded:
        // The outage end is stamped with its end date, while its text measures the outage from its
        // start date.
        return EventText{outageEndedText("Network Up. Outage lasted ", event), kUp, dateMember(event, "outageEndDate")};
    case OutageEventType::DNSOutage:
        return EventText{
            "DNS Outage Detected - URL Domain Names are not being resolved to IP addresses by the DNS "
            "Server your Internet connection is using, but IP address based traffic is still flowing "
            "over the connection.  Check your local DNS settings or the DNS server they point to.",
            kDown, dateMember(event, "DNS_OutageStartDate")};
    case OutageEventType::DNSOnline:
        return EventText{"DNS is back online.", kUp, dateMember(event, "connectionOnlineDate")};
    case OutageEventType::IPTrafficFlowing:
        return EventText{"IP traffic is flowing.", kUp, dateMember(event, "connectionOnlineDate")};
    case OutageEventType::OutageEndedByIPTraffic:
        return EventText{outageEndedText("IP Traffic Detected. Outage lasted ", event), kUp,
                         dateMember(event, "outageEndDate")};
    }
    // Reached only by an enum value that none of the cases names.
    return std::nullopt;
}

void OutageLog::connectionOutageLogEntryForEvent(const pl::Dict& event)
{
    // Records whose type has no text add nothing and tell no observer.
    if (auto entry = textForEvent(event)) activityLogEntry(entry->text, entry->colorName, entry->date);
}

void OutageLog::activityLogEntry(std::string_view text, std::string_view colorName, std::optional<Date> date)
{
    const Date when = date.value_or(now_());
    // The text gets two newlines, so every entry ends with a blank line in plainText.
    OutageLogEntry entry{when, stamp(when, use12HourTimeFormat_), std::string(text) + "\n\n", std::string(colorName)};
    // Counted before the move, since the entry's strings are gone after it.
    const std::size_t entryCharacters = countCharacters(entry.stamp) + countCharacters(entry.text);
    entries_.push_front(std::move(entry));
    characters_ += entryCharacters;
    // Over the limit the log keeps only the new entry and the count restarts from it: with 999,990
    // characters held and a 20-character entry, 1,000,010 passes 1,000,000 and one entry of 20
    // remains. The observer gets nullptr because more than the top changed.
    if (characters_ > kMaximumCharacters) {
        entries_.erase(entries_.begin() + 1, entries_.end());
        characters_ = entryCharacters;
        if (observer_) observer_(nullptr);
        return;
    }
    if (observer_) observer_(&entries_.front());
}

void OutageLog::generateOutageLog(const pl::Array& events)
{
    // The observer is moved aside so the rebuild does not report each entry; it is told once, with
    // nullptr, at the end.
    auto observer = std::move(observer_);
    observer_ = nullptr;
    entries_.clear();
    characters_ = 0;
    // Elements that are not dictionaries are skipped; because each entry goes on top, the array's
    // last record ends first.
    for (const pl::Value& event : events)
        if (const pl::Dict* record = event.asDict()) connectionOutageLogEntryForEvent(*record);
    observer_ = std::move(observer);
    if (observer_) observer_(nullptr);
}

std::string OutageLog::plainText() const
{
    std::string text;
    // Each entry's text already carries its trailing blank line.
    for (const OutageLogEntry& entry : entries_) {
        text += entry.stamp;
        text += entry.text;
    }
    return text;
}

std::vector<std::uint8_t> OutageLog::utf16WithByteOrderMark(std::string_view utf8)
{
    // Starts with FF FE and writes each UTF-16 unit low byte first. Two bytes per input byte is an
    // upper bound: sequences of 1 to 3 bytes become one unit, 4-byte sequences two units, and each
    // bad byte one unit.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    out.reserve(2 + utf8.size() * 2);
    auto put = [&out](std::uint32_t unit) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The replacement is kept for lead bytes that start no sequence: stray continuation bytes
        // and F8 and above.
        std::uint32_t codePoint = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            codePoint = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
        }
        if (length > 1) {
            // A sequence running past the end becomes a single U+FFFD for the lead, and the next
            // byte is read on its own.
            if (i + length > utf8.size()) {
                length = 1;
            } else {
                // Keeps the lead's payload bits: 0xFF >> 3 = 0x1F for two bytes, 0x0F for three,
                // 0x07 for four.
                codePoint = lead & (0xFF >> (length + 1));
                for (std::size_t k = 1; k < length; ++k) {
                    const auto next = static_cast<unsigned char>(utf8[i + k]);
                    if ((next & 0xC0) != 0x80) {
                        codePoint = 0xFFFD;
                        // Only the bytes before the breaking one are consumed, so that byte is
                        // decoded afresh as a lead.
                        length = k;
                        break;
                    }
                    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
                    codePoint = (codePoint << 6) | (next & 0x3F);
                }
            }
        }
        // Values above U+10FFFF and surrogate values cannot stand as one code point, so they
        // become U+FFFD.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
        // Encoded as a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 | 0x3D =
        // D83D and 0xDC00 | 0x200 = DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            put(0xD800 | (codePoint >> 10));
            put(0xDC00 | (codePoint & 0x3FF));
        } else {
            put(codePoint);
        }
        i += length;
    }
    return out;
}

}  // namespace vantorel
