#pragma once

#include <functional>
#include <string>

#include "base/LivenessToken.h"
#include "base/Logger.h"
#include "platform/RunLoop.h"
#include "platform/Speech.h"

namespace vantorel {

// Speech where no engine or audio device answers: the text goes to the log and the speech is
// reported finished on the next turn of the run loop.
class LoggingSpeech final : public Speech {
public:
    LoggingSpeech(Logger& log, RunLoop& runLoop);
    void speak(const std::string& text) override;
    bool isSpeaking() const override { return speaking_; }
    void setFinishedHandler(std::function<void()> handler) override { finished_ = std::move(handler); }

private:
    Logger& log_;
    RunLoop& runLoop_;
    bool speaking_ = false;
    unsigned long long generation_ = 0;  // which text is being spoken
    std::function<void()> finished_;
    // Posted finish reports check it, so nothing runs after the speech object is gone.
    LivenessToken alive_;
};

}  // namespace vantorel
