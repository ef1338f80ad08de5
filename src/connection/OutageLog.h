#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "plist/Value.h"

namespace vantorel {

// One entry of the connection outage log: its stamp line, its text and the colour element
// (a theme entry name) the text is drawn in. The stamp is drawn in "Outage Log Date Stamp".
struct OutageLogEntry {
    Date date;
    std::string stamp;
    std::string text;
    std::string colorName;
};

// The text of the connection outage log, newest entry on top, built from outage event records.
// The records, not this text, are what is saved; the text can be rebuilt from them at any time.
class OutageLog {
public:
    static constexpr std::size_t kMaximumCharacters = 1'000'000;
    static constexpr const char* kDateStampColor = "Outage Log Date Stamp";

    // Told of every change: an entry added on top, or the whole log reset (then `entry` is none
    // and the log holds what entries() returns).
    using Observer = std::function<void(const OutageLogEntry* entry)>;

    explicit OutageLog(std::function<Date()> now) : now_(std::move(now)) {}

    // Adds the text of an event record per its type; types without a text add nothing.
    void connectionOutageLogEntryForEvent(const pl::Dict& event);
    // Inserts `text` at the top with its stamp (the given date, or now).
    void activityLogEntry(std::string_view text, std::string_view colorName, std::optional<Date> date);
    // Empties the log and adds every record in array order, so the newest ends on top.
    void generateOutageLog(const pl::Array& events);

    // The entry a record shows: its text, colour and date; none for types without text.
    struct EventText {
        std::string text;
        std::string colorName;
        std::optional<Date> date;
    };
    static std::optional<EventText> textForEvent(const pl::Dict& event);

    // "LLL dd h:mm:ss a \n" (12-hour) or "LLL dd H:mm:ss a \n", local time; month and day
    // period in the language of LC_TIME.
    static std::string stamp(Date date, bool use12Hour);

    void setUse12HourTimeFormat(bool use12Hour) { use12HourTimeFormat_ = use12Hour; }

    // Newest first.
    const std::deque<OutageLogEntry>& entries() const { return entries_; }
    // The log as plain text: each entry's stamp line, text and a blank line, newest first.
    std::string plainText() const;
    std::size_t characterCount() const { return characters_; }

    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // The plain text as UTF-16 little-endian with a byte-order mark, the export file's form.
    static std::vector<std::uint8_t> utf16WithByteOrderMark(std::string_view utf8);

private:
    std::function<Date()> now_;
    std::deque<OutageLogEntry> entries_;
    std::size_t characters_ = 0;
    bool use12HourTimeFormat_ = false;
    Observer observer_;
};

}  // namespace vantorel
