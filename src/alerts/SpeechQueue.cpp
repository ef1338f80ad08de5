/*
 * Keeps texts in a deque and starts each one from a one-shot timer of kGap seconds. While that
 * timer exists, a start is pending.
 */
#include "alerts/SpeechQueue.h"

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
    // A timer is started only on an idle synthesizer with no start pending; otherwise the finish
    // callback schedules the text later.
    if (!synthesizer_.isSpeaking() && !speechQueueTimer_) scheduleNext();
}

void SpeechQueue::speakNextSpeechQueueItem()
{
    // The timer is cleared first, so a later queueSpeechText or finish callback can schedule the
    // next start.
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

}  // namespace vantorel
