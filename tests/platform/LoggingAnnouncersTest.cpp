/*
 * Checks LoggingSpeech and LoggingNotifier. Speaking logs the text and counts as speaking until a
 * later turn of the run loop runs the posted finish. When a new text replaces one not yet
 * finished, only the newest reports. Destroying the speech object drops its pending finish. The
 * notifier logs title and text as one line, and nothing ever fires its activation handler.
 */
#include <gtest/gtest.h>
#include <memory>

#include "platform/LoggingNotifier.h"
#include "platform/LoggingSpeech.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

TEST(LoggingSpeech, LogsTheTextAndFinishesOnTheNextTurnOfTheRunLoop)
{
    test::VirtualRunLoop loop;
    test::RecordingLogger log;
    LoggingSpeech speech(log, loop);
    int finished = 0;
    speech.setFinishedHandler([&] { ++finished; });

    speech.speak("Connection Outage Detected");
    EXPECT_TRUE(log.contains("speech: Connection Outage Detected"));
    EXPECT_TRUE(speech.isSpeaking());
    EXPECT_EQ(finished, 0);  // never from inside speak()
    // Only here does the posted finish run, clearing isSpeaking and calling the handler once.
    loop.runPending();
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_EQ(finished, 1);
}

TEST(LoggingSpeech, ATextStartedOverAnotherReportsOnlyTheNewestAndNothingRunsOnceItIsGone)
{
    test::VirtualRunLoop loop;
    test::RecordingLogger log;
    auto speech = std::make_unique<LoggingSpeech>(log, loop);
    int finished = 0;
    speech->setFinishedHandler([&] { ++finished; });
    speech->speak("one");
    // "two" replaces "one" before either finish has run, so the single runPending below reports
    // once, not twice.
    speech->speak("two");
    loop.runPending();
    EXPECT_EQ(finished, 1);

    speech->speak("three");
    // Destroyed with the finish for "three" still posted, so the runPending below must not reach
    // the handler and the count stays at 1.
    speech.reset();
    loop.runPending();
    EXPECT_EQ(finished, 1);
}

TEST(LoggingNotifier, LogsTitleAndText)
{
    test::RecordingLogger log;
    LoggingNotifier notifier(log);
    notifier.setActivationHandler([] { FAIL() << "nothing can be clicked"; });
    notifier.post("Connection Restored", "Server communication established.");
    EXPECT_TRUE(log.contains("Connection Restored: Server communication established."));
}

}  // namespace
}  // namespace vantorel
