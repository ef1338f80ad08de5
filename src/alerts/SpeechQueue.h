#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace vantorel {

// Spoken announcements, one at a time, oldest first: each text starts 2 s after it is queued on
// an idle synthesizer, or 2 s after the previous text ends.
class SpeechQueue {
public:
    static constexpr double kGap = 2.0;

    struct Synthesizer {
        std::function<void(const std::string&)> speak;
        std::function<bool()> isSpeaking;
    };

    SpeechQueue(RunLoop& runLoop, Synthesizer synthesizer);

    void queueSpeechText(const std::string& text);
    void speakNextSpeechQueueItem();
    // The synthesizer's "finished speaking" callback.
    void speechSynthesizerDidFinishSpeaking();

    const std::deque<std::string>& speechStringQueue() const { return queue_; }
    bool hasPendingStart() const { return speechQueueTimer_ != nullptr; }

private:
    void scheduleNext();
    RunLoop& runLoop_;
    Synthesizer synthesizer_;
    std::deque<std::string> queue_;
    std::unique_ptr<Timer> speechQueueTimer_;
};

}  // namespace vantorel
