#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"
#include "platform/RunLoop.h"

namespace vantorel {

// The running text of the connection tester's activity window: one stamped line per entry,
// oldest first, not saved. Observers (the window, the headless standard-output writer) follow
// it line by line.
class ActivityLog {
public:
    // A text longer than this many characters is replaced by its newest line.
    static constexpr std::size_t kMaximumCharacters = 1'000'000;

    // `line` is the appended stamp + text + "\n"; `restarted` says the text was just replaced
    // by this line alone, so a follower should clear what it shows first.
    using Observer = std::function<void(std::string_view line, bool restarted)>;
    using ObserverId = std::uint64_t;

    explicit ActivityLog(RunLoop& runLoop) : runLoop_(runLoop) {}
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Appends stamp + text + "\n", the stamp being now in local time.
    void activityLogEntry(std::string_view text);

    const std::string& text() const { return text_; }
    // The text of the newest entry, without its stamp and line break.
    const std::string& lastEntryText() const { return lastEntryText_; }
    // Characters (Unicode code points) in the text.
    std::size_t characterCount() const { return characters_; }

    // Set by the controller from its 12-hour setting; applies to lines added afterwards.
    void setUse12HourTimeFormat(bool use12Hour) { use12HourTimeFormat_ = use12Hour; }
    bool use12HourTimeFormat() const { return use12HourTimeFormat_; }

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // "LLL dd h:mm:ss " (12-hour) or "LLL dd H:mm:ss " (24-hour) of `date` in local time,
    // for example "Mar 07 3:04:05 "; the month is named in the language of LC_TIME.
    static std::string stamp(Date date, bool use12Hour);

private:
    RunLoop& runLoop_;
    std::string text_;
    std::string lastEntryText_;
    std::size_t characters_ = 0;
    bool use12HourTimeFormat_ = false;
    ObserverId nextObserverId_ = 1;
    std::vector<std::pair<ObserverId, Observer>> observers_;
};

}  // namespace vantorel
