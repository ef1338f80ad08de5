/*
 * Speaks queued texts one at a time, each one only from a one-shot run-loop timer, and, further
 * down, runs the status light's flicker on a repeating timer. Queueing arms the timer only when
 * the synthesizer is idle and no start is pending. While texts remain, the synthesizer's finish
 * callback arms the timer again.
 */
#include "app/SpeechQueue.h"

namespace vantorel {

SpeechQueue::SpeechQueue(RunLoop& runLoop, Synthesizer synthesizer)
    : runLoop_(runLoop), synthesizer_(std::move(synthesizer))
{
}

void SpeechQueue::scheduleNext()
{
    speechQueueTimer_ = runLoop_.scheduleTimer(kGap, false, [this] { speakNextSpeechQueueItem(); });
}

void SpeechQueue::queueSpeechText(const std::string& text)
{
    queue_.push_back(text);
    // If the synthesizer is busy, nothing is armed here: its finish callback schedules the next
    // start instead.
    if (!synthesizer_.isSpeaking() && !speechQueueTimer_) scheduleNext();
}

void SpeechQueue::speakNextSpeechQueueItem()
{
    // Cleared first, so hasPendingStart turns false even when the queue is empty and a later text
    // can arm a new start.
    speechQueueTimer_.reset();
    if (queue_.empty()) return;
    const std::string text = std::move(queue_.front());
    queue_.pop_front();
    synthesizer_.speak(text);
}

void SpeechQueue::speechSynthesizerDidFinishSpeaking()
{
    if (!queue_.empty()) scheduleNext();
}

StatusLightFlicker::StatusLightFlicker(RunLoop& runLoop, Display display)
    : runLoop_(runLoop), display_(std::move(display))
{
}

void StatusLightFlicker::start()
{
    countdown_ = kTicks;
    statusLightFlickerTimer_ = runLoop_.scheduleTimer(kTick, true, [this] { testingStatusLightFlicker(); });
}

void StatusLightFlicker::testingStatusLightFlicker()
{
    display_.showImage(countdown_ % 2 == 1 ? "Caution-Pearl-32.png" : "Red-Pearl-32.png");
    if (countdown_ == 1 || (countdown_ == 2 && display_.outageDeclared())) {
        statusLightFlickerTimer_.reset();
        countdown_ = 0;
        if (display_.connectionState() == 0) display_.showImage("Green-Pearl-32.png");
        return;
    }
    --countdown_;
}

}  // namespace vantorel
