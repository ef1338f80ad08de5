/*
 * Checks the timing of SpeechQueue using a fake synthesizer on a virtual run loop, where each text
 * takes a fixed number of virtual seconds and the fake records the virtual time each text started.
 * The queue takes the synthesizer before the queue exists, so the fake reaches the queue through a
 * pointer that the test fills in right after construction. The fake's finish timer clears its
 * speaking flag and calls speechSynthesizerDidFinishSpeaking on that pointer.
 */
#include "alerts/SpeechQueue.h"

#include <gtest/gtest.h>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// A synthesizer that takes `duration` seconds per text and records when each one started.
class TimedSynthesizer {
public:
    TimedSynthesizer(test::VirtualRunLoop& loop, double duration) : loop_(loop), duration_(duration) {}
    // The pointer is captured by reference, so the finish timer reads it only when it fires; it
    // must be set before the run loop advances.
    SpeechQueue::Synthesizer bind(SpeechQueue*& queue)
    {
        return {[this, &queue](const std::string& text) {
                    started.emplace_back(loop_.now().timeIntervalSinceReferenceDate(), text);
                    speaking = true;
                    finish_ = loop_.scheduleTimer(duration_, false, [this, &queue] {
                        speaking = false;
                        queue->speechSynthesizerDidFinishSpeaking();
                    });
                },
                [this] { return speaking; }};
    }
    std::vector<std::pair<double, std::string>> started;
    bool speaking = false;

private:
    test::VirtualRunLoop& loop_;
    double duration_;
    std::unique_ptr<Timer> finish_;
};

TEST(SpeechQueueTest, TextsAreSpokenInOrderTwoSecondsApart)
{
    test::VirtualRunLoop loop{Date(0)};
    TimedSynthesizer synthesizer(loop, 3.0);
    SpeechQueue* queuePointer = nullptr;
    SpeechQueue queue(loop, synthesizer.bind(queuePointer));
    queuePointer = &queue;

    queue.queueSpeechText("one");
    queue.queueSpeechText("two");
    queue.queueSpeechText("three");
    loop.advance(20.0);
    // With 3-second texts, one starts at 2.0 and ends at 5.0, two starts 2 seconds later at 7.0
    // and ends at 10.0, and three starts at 12.0.
    const std::vector<std::pair<double, std::string>> expected = {{2.0, "one"}, {7.0, "two"}, {12.0, "three"}};
    EXPECT_EQ(synthesizer.started, expected);
}

TEST(SpeechQueueTest, TextQueuedWhileSpeakingWaitsForTheEndPlusTheGap)
{
    test::VirtualRunLoop loop{Date(0)};
    TimedSynthesizer synthesizer(loop, 4.0);
    SpeechQueue* queuePointer = nullptr;
    SpeechQueue queue(loop, synthesizer.bind(queuePointer));
    queuePointer = &queue;
    queue.queueSpeechText("first");
    loop.advance(3.0);  // speaking since 2.0
    queue.queueSpeechText("second");
    loop.advance(10.0);
    ASSERT_EQ(synthesizer.started.size(), 2u);
    // The first text runs from 2.0 to 6.0, so the second, queued at 3.0, starts at 6.0 plus the
    // 2-second gap.
    EXPECT_DOUBLE_EQ(synthesizer.started[1].first, 8.0);
}

}  // namespace
}  // namespace vantorel
