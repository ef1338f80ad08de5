#pragma once

#include "base/Logger.h"
#include "platform/RunLoop.h"
#include "platform/Speech.h"

#include <memory>

namespace vantorel {

// Speech where no engine or audio device answers: the text goes to the log and the speech is
// reported finished on the next turn of the run loop.
class LoggingSpeech final : public Speech {
public:
    LoggingSpeech(Logger& log, RunLoop& runLoop);
    void speak(const std::string& text) override;
    bool isSpeaking() const override { return state_->speaking; }
    void setFinishedHandler(std::function<void()> handler) override { state_->finished = std::move(handler); }

private:
    struct State {
        bool speaking = false;
        unsigned long long generation = 0;  // which text is being spoken
        std::function<void()> finished;
    };
    Logger& log_;
    RunLoop& runLoop_;
    // Posted work holds a weak reference, so nothing runs after the speech object is gone.
    std::shared_ptr<State> state_;
};

}  // namespace vantorel
