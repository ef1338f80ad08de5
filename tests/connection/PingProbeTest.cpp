#include "connection/PingProbe.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"

namespace vantorel {
namespace {

// The probe on its own. The tester's use of each outcome is tested through the tester; here:
// which outcome belongs to which ping once pings are given up, and what an outcome carries that
// the tester does not use.
class PingProbeTest : public ::testing::Test {
protected:
    PingProbeTest()
        : probe([record = pings] { return std::make_unique<test::RecordingPingEngine>(record); }, log, "monitor", 1.5)
    {
    }

    PingProbe::OutcomeHandler recording(const std::string& name)
    {
        return [this, name](const PingProbe::Outcome& outcome) {
            outcomes.push_back(name + (outcome.succeeded ? " answered by " + outcome.summary.host : " failed"));
        };
    }
    // The engine ends its oldest outstanding ping, as it does, in queue order.
    void reply(const std::string& host)
    {
        GBPingSummary summary;
        summary.host = host;
        summary.status = GBPingStatus::Success;
        probe.pingDidReceiveReplyWithSummary(engineToken, summary);
    }

    test::RecordingLogger log;
    std::shared_ptr<test::PingRecord> pings = std::make_shared<test::PingRecord>();
    PingProbe probe;
    test::VirtualRunLoop runLoop;
    GBZOPing engineToken{runLoop, log};
    std::vector<std::string> outcomes;
};

TEST_F(PingProbeTest, APingGivenUpNeverTakesTheOutcomeOfTheNextOne)
{
    // Given up by starting another: the engine still ends the first ping first.
    ASSERT_TRUE(probe.start("a.test", recording("a")));
    ASSERT_TRUE(probe.start("b.test", recording("b")));
    EXPECT_EQ(pings->queued.size(), 2u);
    reply("a.test");
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(probe.isUnderWay());
    reply("b.test");
    EXPECT_EQ(outcomes, std::vector<std::string>{"b answered by b.test"});
    EXPECT_FALSE(probe.isUnderWay());

    // Given up by cancelling, then a new ping before the old one has ended.
    outcomes.clear();
    ASSERT_TRUE(probe.start("c.test", recording("c")));
    probe.cancel();
    EXPECT_FALSE(probe.isUnderWay());
    ASSERT_TRUE(probe.start("d.test", recording("d")));
    probe.pingDidTimeoutWithSummary(engineToken, GBPingSummary{});  // c's
    EXPECT_TRUE(outcomes.empty());
    reply("d.test");
    EXPECT_EQ(outcomes, std::vector<std::string>{"d answered by d.test"});

    // An outcome with nothing outstanding is no ping's.
    reply("stray.test");
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(log.contains("monitor: ping outcome without a ping under way, ignored"));
    // One engine for all of them, with the probe's time-out.
    EXPECT_EQ(pings->timeouts, std::vector<double>{1.5});
}

TEST_F(PingProbeTest, OutcomesCarryTheRoundTripAndTheFailure)
{
    std::vector<PingProbe::Outcome> seen;
    auto keep = [&seen](const PingProbe::Outcome& outcome) { seen.push_back(outcome); };

    probe.start("a.test", keep);
    GBPingSummary summary;
    summary.host = "192.0.2.1";
    summary.sendDate = Date(100.0);
    summary.receiveDate = Date(100.25);
    probe.pingDidReceiveReplyWithSummary(engineToken, summary);
    probe.start("b.test", keep);
    probe.pingDidFailToSendPingWithSummary(engineToken, GBPingSummary{},
                                           PingError{PingError::kPOSIXDomain, 0, "no route"});
    probe.start("c.test", keep);
    probe.pingDidTimeoutWithSummary(engineToken, GBPingSummary{});

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].succeeded);
    EXPECT_EQ(seen[0].roundTrip, 0.25);
    EXPECT_EQ(seen[0].summary.host, "192.0.2.1");
    EXPECT_FALSE(seen[0].failure);
    EXPECT_FALSE(seen[1].succeeded);
    EXPECT_EQ(seen[1].failure, PingProbe::Failure::FailedToSend);
    EXPECT_EQ(seen[1].errorDescription, "no route");
    EXPECT_EQ(seen[2].failure, PingProbe::Failure::Timeout);
    EXPECT_EQ(seen[2].roundTrip, 0.0);
}

TEST_F(PingProbeTest, AHandlerMayStartTheNextPing)
{
    PingProbe::OutcomeHandler chained = [&](const PingProbe::Outcome& outcome) {
        outcomes.push_back(outcome.summary.host);
        if (pings->queued.size() < 3) probe.start("next.test", chained);
    };
    probe.start("first.test", chained);
    reply("first.test");
    EXPECT_TRUE(probe.isUnderWay());
    reply("next.test");
    reply("next.test");
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first.test", "next.test", "next.test"}));
    EXPECT_FALSE(probe.isUnderWay());

    // Without an engine nothing is sent, and the caller hears it at once.
    PingProbe engineless({}, log, "monitor");
    EXPECT_FALSE(engineless.start("a.test", chained));
    EXPECT_FALSE(engineless.isUnderWay());
    EXPECT_TRUE(log.contains("monitor: no ping engine"));
}

}  // namespace
}  // namespace vantorel
