#include "urlmonitor/PlaceholderURLProbe.h"

#include <gtest/gtest.h>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// Every test fails on the next turn, and a cancelled one never answers, not even after a new
// test has started in its place.
TEST(PlaceholderURLProbeTest, FailsEachTestOnceAndNeverAnswersACancelledOne)
{
    test::VirtualRunLoop loop;
    PlaceholderURLProbe probe(loop);
    std::vector<std::string> answers;
    auto callbacks = [&](const std::string& name) {
        URLProbeCallbacks c;
        c.finished = [&answers, name](const URLProbeOutcome& outcome) {
            EXPECT_FALSE(outcome.success);
            EXPECT_EQ(outcome.failureText, PlaceholderURLProbe::kFailureText);
            answers.push_back(name);
        };
        return c;
    };
    probe.start({}, callbacks("cancelled"));
    probe.cancel();
    probe.start({}, callbacks("second"));
    EXPECT_TRUE(probe.isRunning());
    EXPECT_TRUE(answers.empty());
    loop.advance(0.0);
    EXPECT_EQ(answers, std::vector<std::string>{"second"});
    EXPECT_FALSE(probe.isRunning());
}

}  // namespace
}  // namespace vantorel
