/*
 * Builds the activity log's running text. Each entry is stamped with the run loop's current local
 * time and appended, and the log keeps a code-point count of the text alongside it. Once that
 * count passes the limit, the whole text becomes the newest line alone. Observers hear each
 * appended line, in the order they were added, with a flag for a restart.
 */
#include "connection/ActivityLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/LocalTime.h"

namespace vantorel {

namespace {

// Counts code points: every byte that does not continue a UTF-8 sequence starts a character.
std::size_t countCharacters(std::string_view text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (0xC3 0xA9) only 0xC3 counts,
    // giving 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string ActivityLog::stamp(Date date, bool use12Hour)
{
    const std::tm local = localCalendarFields(date);
    char clock[32];
    std::snprintf(clock, sizeof clock, " %02d %d:%02d:%02d ", local.tm_mday, displayHour(local, use12Hour),
                  local.tm_min, local.tm_sec);
    return standaloneMonthAbbreviation(local) + clock;
}

void ActivityLog::activityLogEntry(std::string_view text)
{
    lastEntryText_.assign(text);
    std::string line = stamp(runLoop_.now(), use12HourTimeFormat_);
    line.append(text);
    line.push_back('\n');

    const std::size_t lineCharacters = countCharacters(line);
    text_.append(line);
    characters_ += lineCharacters;
    bool restarted = false;
    // The check comes after the append, so the text restarts as just the new line, and that line
    // alone may still exceed the limit.
    if (characters_ > kMaximumCharacters) {
        text_ = line;
        characters_ = lineCharacters;
        restarted = true;
    }

    // A snapshot, so an observer may add or remove observers while being told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer(line, restarted);
}

ActivityLog::ObserverId ActivityLog::addObserver(Observer observer)
{
    const ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void ActivityLog::removeObserver(ObserverId id)
{
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace vantorel
