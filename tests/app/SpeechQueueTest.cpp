/*
 * Drives SpeechQueue on a virtual run loop whose clock moves only when a test advances it. The
 * fake synthesizer records each start time and text, and finishes after a fixed duration by
 * calling back into the queue. That callback is what lets the queue start the next text after a
 * two-second gap. The file also checks the status-light flicker sequence.
 */
#include "app/SpeechQueue.h"
#include "support/VirtualRunLoop.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// A synthesizer that takes `duration` seconds per text and records when each one started.
class TimedSynthesizer {
public:
    TimedSynthesizer(test::VirtualRunLoop& loop, double duration) : loop_(loop), duration_(duration) {}
    // The queue is built after its synthesizer functions, so they capture a reference to a pointer
    // that the test fills in once the queue exists.
    SpeechQueue::Synthesizer bind(SpeechQueue*& queue)
    {
        return {[this, &queue](const std::string& text) {
                    started.emplace_back(loop_.now().timeIntervalSinceReferenceDate(), text);
                    speaking = true;
                    // Each start replaces the pending finish timer. This works because the queue
                    // starts a text only after the previous one has finished.
                    finish_ = loop_.scheduleTimer(duration_, false, [this, &queue] {
                        speaking = false;
                        // Reports the end of speech so the queue can schedule the next text.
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
    // Each text takes 3 s: "one" starts at 2.0 after the gap, ends at 5.0 and "two" starts at 7.0;
    // "two" ends at 10.0 and "three" starts at 12.0.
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
    // "first" runs from 2.0 to 6.0. "second", queued at 3.0 while speaking, waits for the end plus
    // the 2 s gap: 6 + 2 = 8.0.
    EXPECT_DOUBLE_EQ(synthesizer.started[1].first, 8.0);
}

TEST(StatusLightFlickerTest, EndsOnCautionRedOrGreen)
{
    struct Case {
        bool outage;
        int state;
        std::vector<std::string> lastImages;
        std::size_t ticks;
    } cases[] = {
        {false, 1, {"Caution-Pearl-32.png"}, 10},
        {true, 4, {"Red-Pearl-32.png"}, 9},
        {false, 0, {"Caution-Pearl-32.png", "Green-Pearl-32.png"}, 10},
    };
    // Each case must stop within one second, start red, and end with the case's last images:
    // caution, red during an outage, or caution then green in state 0.
    for (const Case& c : cases) {
        test::VirtualRunLoop loop{Date(0)};
        std::vector<std::string> shown;
        StatusLightFlicker flicker(loop, {[&](const std::string& image) { shown.push_back(image); },
                                          [&] { return c.outage; }, [&] { return c.state; }});
        flicker.start();
        EXPECT_TRUE(flicker.isRunning());
        loop.advance(1.0);
        EXPECT_FALSE(flicker.isRunning());
        EXPECT_EQ(shown.front(), "Red-Pearl-32.png");  // countdown 10 is even
        // In state 0 the extra final green image is left out, so only the flicker's own ticks are
        // counted.
        const std::size_t imageTicks = shown.size() - (c.state == 0 ? 1 : 0);
        EXPECT_EQ(imageTicks, c.ticks) << c.state;
        EXPECT_TRUE(std::equal(c.lastImages.rbegin(), c.lastImages.rend(), shown.rbegin())) << c.state;
    }
}

}  // namespace
}  // namespace vantorel
