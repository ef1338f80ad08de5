#pragma once

#include "platform/RunLoop.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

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

// The status light's short flicker on a failed test: ten ticks of 0.03 s alternating the caution
// and red images, ending on caution, on red while an outage is declared, or on green when up.
class StatusLightFlicker {
public:
    static constexpr double kTick = 0.03;
    static constexpr int kTicks = 10;

    struct Display {
        std::function<void(const std::string& image)> showImage;
        std::function<bool()> outageDeclared;
        std::function<int()> connectionState;
    };

    StatusLightFlicker(RunLoop& runLoop, Display display);

    void start();
    bool isRunning() const { return statusLightFlickerTimer_ != nullptr; }
    void testingStatusLightFlicker();
    int statusLightFlickerCountdown() const { return countdown_; }

private:
    RunLoop& runLoop_;
    Display display_;
    int countdown_ = 0;
    std::unique_ptr<Timer> statusLightFlickerTimer_;
};

}  // namespace vantorel
