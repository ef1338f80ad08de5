#include "platform/LoggingSpeech.h"

namespace vantorel {

LoggingSpeech::LoggingSpeech(Logger& log, RunLoop& runLoop) : log_(log), runLoop_(runLoop) {}

void LoggingSpeech::speak(const std::string& text)
{
    log_.info("speech: " + text);
    speaking_ = true;
    const auto generation = ++generation_;
    runLoop_.post(alive_.guard([this, generation] {
        // A newer text stopped this one; only the newest is reported.
        if (!speaking_ || generation_ != generation) return;
        speaking_ = false;
        if (finished_) {
            auto finished = finished_;  // the handler may replace itself
            finished();
        }
    }));
}

}  // namespace vantorel
