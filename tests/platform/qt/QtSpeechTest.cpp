#include "platform/qt/QtSpeech.h"

#include <gtest/gtest.h>

#include "platform/qt/QtRunLoop.h"
#include "support/Fakes.h"
#include "support/QtEventWait.h"

namespace vantorel {
namespace {

// Whatever this machine has (an engine with an audio device, an engine without one, or no
// engine), every text ends with one finished callback, and a text nobody heard is in the log.
TEST(QtSpeechTest, EveryTextFinishesOnceAndUnheardTextsGoToTheLog)
{
    test::RecordingLogger log;
    QtRunLoop runLoop;
    std::string whyNot;
    auto speech = QtSpeech::create(log, runLoop, whyNot);
    if (!speech) GTEST_SKIP() << whyNot;

    int finished = 0;
    speech->setFinishedHandler([&] { ++finished; });
    for (const char* text : {"Connection Outage Detected", "Web site outages will be announced."}) {
        SCOPED_TRACE(text);
        const int before = finished;
        speech->speak(text);
        EXPECT_EQ(finished, before) << "finished from inside speak()";
        EXPECT_TRUE(speech->isSpeaking());
        ASSERT_TRUE(test::runEventsUntil([&] { return finished == before + 1; }, 30.0));
        EXPECT_FALSE(speech->isSpeaking());
        if (speech->fellBack()) {
            EXPECT_TRUE(log.contains(std::string("speech: ") + text));
        }
    }
    test::runEventsFor(0.3);
    EXPECT_EQ(finished, 2);
}

TEST(QtSpeechTest, AnEngineThatNeverStartsSpeakingFallsBackToTheLog)
{
    test::RecordingLogger log;
    QtRunLoop runLoop;
    std::string whyNot;
    // A start time-out shorter than any engine's start-up plays an engine that hangs.
    auto speech = QtSpeech::create(log, runLoop, whyNot, 0.0);
    if (!speech) GTEST_SKIP() << whyNot;
    int finished = 0;
    speech->setFinishedHandler([&] { ++finished; });
    speech->speak("DNS outage detected, Direct IP traffic is still flowing.");
    ASSERT_TRUE(test::runEventsUntil([&] { return finished == 1; }, 10.0));
    EXPECT_TRUE(speech->fellBack());
    EXPECT_TRUE(log.contains("speech: DNS outage detected, Direct IP traffic is still flowing."));
    test::runEventsFor(0.3);
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace vantorel
