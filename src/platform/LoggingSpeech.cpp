#include "platform/LoggingSpeech.h"

namespace vantorel {

LoggingSpeech::LoggingSpeech(Logger& log, RunLoop& runLoop)
    : log_(log), runLoop_(runLoop), state_(std::make_shared<State>())
{
}

void LoggingSpeech::speak(const std::string& text)
{
    log_.info("speech: " + text);
    state_->speaking = true;
    const auto generation = ++state_->generation;
    runLoop_.post([weak = std::weak_ptr<State>(state_), generation] {
        const auto state = weak.lock();
        // A newer text stopped this one; only the newest is reported.
        if (!state || !state->speaking || state->generation != generation) return;
        state->speaking = false;
        if (state->finished) {
            auto finished = state->finished;  // the handler may replace itself
            finished();
        }
    });
}

}  // namespace vantorel
