/*
 * Unit tests of the tester's ping probes, run on the ProbeTest fixture's fake ping engines, run
 * loop and log capture. Each test starts a tester in some method and answers the queued ping
 * through the engine delegate with a reply, a time-out, a failure or a set-up error. It then
 * checks the record counters "t", "s" and "f", the run of consecutive ping failures, the smart
 * ping-only override, the reports, the log lines and the next scheduled date. Probes are stepped
 * one at a time with runProbe, so each check sees the state between one outcome and the next
 * probe.
 */
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "ProbeTestSupport.h"

namespace vantorel {
namespace {

using test::ProbeTest;

class ConnectionPingProbingTest : public ProbeTest {};

TEST_F(ConnectionPingProbingTest, APingIsSentThroughAnEngineMadeOnFirstUse)
{
    // Method tag 2 is ping-only, as the status line below shows; the first probe goes out as part
    // of starting.
    createAndStart(2);
    EXPECT_EQ(pings->enginesMade, 1);
    // The one engine was made with a single time-out value, 3.0.
    EXPECT_EQ(pings->timeouts, std::vector<double>{3.0});
    ASSERT_EQ(pings->queued.size(), 1u);
    EXPECT_EQ(pings->queued[0].host, "p1.test");
    EXPECT_NE(pings->queued[0].delegate, nullptr);
    EXPECT_EQ(tester->totalPingTests(), 1);
    EXPECT_EQ(tester->currentTestURL(), "p1.test");
    EXPECT_EQ(tester->testingProtocolMode(), connectionTester::kPingHostMode);
    // The address is echoed for a regime of the user's; then the request line.
    EXPECT_EQ(lines(), (std::vector<std::string>{" • Testing Mode: Ping Only\n", "p1.test", "Sent ping URL request"}));

    // After the reply, IPv4-address testing sends the next ping to the first address through the
    // same engine, so enginesMade stays 1 while the ping count reaches 2.
    pingReply();
    tester->invokeIP_AddressBasedTesting();
    clearLines();
    runProbe();
    EXPECT_EQ(pings->enginesMade, 1);
    EXPECT_EQ(tester->totalPingTests(), 2);
    EXPECT_EQ(lines(), (std::vector<std::string>{"10.0.0.1", "Sent ping IP request"}));
}

TEST_F(ConnectionPingProbingTest, TheBuiltInRegimesAddressesAreNotEchoed)
{
    // With no regime name in the preferences the built-in regime is current, and its addresses are
    // left out of the log.
    tp.preferences.remove("currentTestRegimeName");
    createAndStart(2);
    ASSERT_TRUE(tester->currentRegimeIsDefault());
    EXPECT_EQ(lines(), (std::vector<std::string>{" • Testing Mode: Ping Only\n", "Sent ping URL request"}));
}

TEST_F(ConnectionPingProbingTest, AReplyCountsReportsLogsAndSchedules)
{
    struct Case {
        bool addressMode;
        std::string report;
    };
    for (const Case& c : {Case{false, "goodURL"}, Case{true, "goodIP"}}) {
        SCOPED_TRACE(c.addressMode);
        reports.reports.clear();
        createAndStart(2);
        // Address mode is reached by timing out the first host-name probe and sending the next
        // probe, which is then an IPv4 ping.
        if (c.addressMode) {
            tester->invokeIP_AddressBasedTesting();
            pingTimeout();
            runProbe();
        }
        reports.reports.clear();
        clearLines();
        // The override is set before the reply so the check below can see whether the reply lifts
        // it.
        tester->setOnlyDoPingTests(true);
        pingReply("", 56);
        const TestRegimeList list = c.addressMode ? kPingIPAddressList : kPingHostList;
        EXPECT_EQ(counter(record(list, 0), "t"), 1);
        EXPECT_EQ(counter(record(list, 0), "s"), 1);
        EXPECT_EQ(tester->consecutivePingFailures(), 0);
        // IPv4-address probes do not lift the smart override; host-name probes do.
        EXPECT_EQ(tester->onlyDoPingTests(), c.addressMode);
        EXPECT_EQ(reports.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(lines(), std::vector<std::string>{"Received 56 bytes from server\n"});
        // The fixture's wait starts at 5 s and the time-out in address mode leaves it alone; a
        // reply grows it by 5 s before scheduling, giving 10 s.
        EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()), 10.0);
    }
}

// Every outcome but a reply, with what it does to the run, the smart rule and the log.
TEST_F(ConnectionPingProbingTest, EachFailedOutcomeCountsReportsAndLogsItsLine)
{
    // runGrows says whether the failure run goes from 3 to 4, smartRule is the expected ping-only
    // override afterwards, and reportedWhenOff whether the outcome still reaches the reports once
    // the switch is off.
    struct Case {
        const char* name;
        std::function<void(ProbeTest&)> answer;
        std::string line;
        bool runGrows;
        bool smartRule;
        bool reportedWhenOff;
        ConnectionProbeOutcome outcome;
    };
    using O = ConnectionProbeOutcome;
    // One POSIX error shared by the failing cases; its description is what their log lines quote.
    const PingError error{PingError::kPOSIXDomain, 13, "Permission denied"};
    // Only the set-up error leaves the failure run at 3 and is still reported with the switch off;
    // a failure to send grows the run but does not set the smart override.
    const Case cases[] = {
        {"unexpected reply", [](ProbeTest& t) { t.pingUnexpected(); }, "Unexpected ping reply\n", true, true, false, O::Failure},
        {"time-out", [](ProbeTest& t) { t.pingTimeout(); }, "Ping timed out\n", true, true, false, O::Timeout},
        {"failure", [error](ProbeTest& t) { t.engineDelegate().pingDidFailWithError(t.engineToken, error); },
         "Ping failed.  Error: Permission denied\n", true, true, false, O::Failure},
        {"failure to send",
         [error](ProbeTest& t) {
             t.engineDelegate().pingDidFailToSendPingWithSummary(t.engineToken, t.failedSummary(), error);
         },
         "Ping failed to send: Permission denied\n", true, false, false, O::Failure},
        {"set-up error", [error](ProbeTest& t) { t.engineDelegate().pingReportPingSetupError(t.engineToken, error); },
         "Ping setup error\n", false, false, true, O::SetupError},
    };
    for (const auto& c : cases) {
        for (bool addressMode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (addressMode ? ", IPv4 address" : ", host name"));
            // Smart mode with three ping failures behind and HTTP working: one more sets the override.
            createAndStart(0);
            // In smart mode the first probe is HTTP; completing it with 200 makes HTTP count as
            // working.
            http.complete(http.lastIndex(), 200);
            // Each round times out a ping and completes the following HTTP probe, so the ping run
            // reaches 3 while HTTP keeps succeeding.
            for (int i = 0; i < 3; ++i) {
                runProbe();  // ping
                pingTimeout();
                runProbe();  // HTTP
                http.complete(http.lastIndex(), 200);
            }
            ASSERT_EQ(tester->consecutivePingFailures(), 3);
            if (addressMode) tester->invokeIP_AddressBasedTesting();
            // This probe is the ping whose outcome the case supplies.
            runProbe();
            const TestRegimeList list = addressMode ? kPingIPAddressList : kPingHostList;
            const std::size_t index = addressMode ? 0 : 0;
            // Counters are taken now because the setup rounds already counted on the same record.
            const auto totalBefore = counter(record(list, index), "t");
            const auto failedBefore = counter(record(list, index), "f");
            reports.reports.clear();
            reports.probeResults.clear();
            clearLines();

            c.answer(*this);
            // Every outcome reaches the observers, with its method and without a latency.
            ASSERT_EQ(reports.probeResults.size(), 1u);
            EXPECT_EQ(reports.probeResults[0].method,
                      addressMode ? ConnectionProbeMethod::PingAddress : ConnectionProbeMethod::PingHost);
            EXPECT_EQ(reports.probeResults[0].outcome, c.outcome);
            EXPECT_FALSE(reports.probeResults[0].latency);
            EXPECT_EQ(counter(record(list, index), "t"), totalBefore + 1);
            EXPECT_EQ(counter(record(list, index), "f"), failedBefore + 1);
            EXPECT_EQ(tester->consecutivePingFailures(), c.runGrows ? 4 : 3);
            EXPECT_EQ(tester->onlyDoPingTests(), c.smartRule);
            EXPECT_EQ(reports.reports, std::vector<std::string>{addressMode ? "failedIP" : "failedURL"});
            EXPECT_EQ(lines(), std::vector<std::string>{c.line});
            // A failed outcome schedules after the current interval without changing it.
            EXPECT_EQ(tester->nextConnectionTestDate()->timeIntervalSince(tp.runLoop.now()),
                      tester->currentConnectionTestIntervalSeconds());

            // The same outcome after the switch went off.
            runProbe();
            // A fresh ping must be under way for the second answer: if the probe just sent was
            // HTTP, it is completed and one more probe is sent.
            if (http.count() && http.exchange(http.lastIndex()).active()) {
                http.complete(http.lastIndex(), 200);
                runProbe();
            }
            tester->ACTonOffSwitch(false);
            reports.reports.clear();
            reports.probeResults.clear();
            c.answer(*this);
            // With the switch off only the set-up error still reaches the reports, the
            // probe-result observers hear every outcome, and nothing is scheduled.
            EXPECT_EQ(reports.reports.size(), c.reportedWhenOff ? 1u : 0u);
            EXPECT_EQ(reports.probeResults.size(), 1u);
            EXPECT_FALSE(tester->nextConnectionTestDate());
        }
    }
}

TEST_F(ConnectionPingProbingTest, WithoutAnEngineTheProbeFailsAsASetUpErrorAndTestingGoesOn)
{
    tp.preferences.set("ConnectionTestMethodTag", pl::Value(2));
    create();
    // The empty factory is set before the first probe, which falls within the one second advanced
    // next, so no engine can be made for it.
    tester->setPingEngineFactory({});
    tp.runLoop.advance(1.0);
    EXPECT_TRUE(logged("Ping setup error\n"));
    EXPECT_FALSE(logged("Sent ping URL request"));
    EXPECT_EQ(reports.reports, std::vector<std::string>{"failedURL"});
    EXPECT_EQ(counter(record(kPingHostList, 0), "f"), 1);
    EXPECT_TRUE(tester->nextConnectionTestDate());
    // The reason goes to the platform log, not the activity log.
    EXPECT_TRUE(tp.log.contains("no ping engine"));
}

TEST_F(ConnectionPingProbingTest, RepliesGrowTheAddressListUntilTheHostListWasWalkedOnce)
{
    // Ping-only over hosts p1 to p3: each IPv4 reply joins the address list until the last host
    // has been sent, and p2's reply carries a host name, so it adds nothing.
    createAndStart(2);
    pingReply("192.0.2.1");  // p1
    runProbe();
    pingReply("p2.test");  // an IPv6 reply names the host as queued
    runProbe();
    pingReply("192.0.2.3");  // p3: the list wraps with this probe
    runProbe();
    pingReply("192.0.2.4");
    std::vector<std::string> addresses;
    for (const auto& r : tester->pingIPAddressArray()) addresses.push_back(recordAddress(r));
    EXPECT_EQ(addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "192.0.2.1"}))
        << "the reply to p3 came after the wrap";
    // The new record goes at the end and equals what makeAddressRecord builds from the address.
    EXPECT_EQ(tester->pingIPAddressArray().back(), makeAddressRecord("192.0.2.1"));

    // While the host list has not been walked, IPv4 probes' replies join as well.
    pings->queued.clear();
    // Five ping hosts and one address, so the host list is far from walked during the probes
    // below.
    useRegime(names("h", ".test", 3), names("p", ".test", 5), names("10.0.0.", "", 1));
    createAndStart(2);
    tester->invokeIP_AddressBasedTesting();
    pingReply("198.51.100.7");  // p1
    runProbe();  // 10.0.0.1
    // The reply repeats an address already in the list, and it is appended again, giving three
    // records.
    pingReply("10.0.0.1");
    ASSERT_EQ(tester->pingIPAddressArray().size(), 3u);
    EXPECT_EQ(recordAddress(tester->pingIPAddressArray()[2]), "10.0.0.1");
    // None of these is a dotted quad of four numbers up to 255, so no reply here adds a record.
    for (const char* notAnAddress : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.", "a.b.c.d", "::1", ""}) {
        runProbe();
        pingReply(notAnAddress[0] ? notAnAddress : "x");
    }
    EXPECT_EQ(tester->pingIPAddressArray().size(), 3u);
}

TEST_F(ConnectionPingProbingTest, CountersStopAtTheLargestSignedValue)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    TestRegime regime{std::nullopt,
                      connectionTester::urlDictArrayFromURLStringArray(names("h", ".test", 3)),
                      {AddressRecord{{"a", "p1.test"}, {"t", kMax}, {"s", kMax}, {"f", 7}},
                       AddressRecord{{"a", "p2.test"}, {"t", kMax}, {"s", 1}, {"f", kMax}}},
                      connectionTester::urlDictArrayFromURLStringArray(names("10.0.0.", "", 1))};
    useRegime(regime);
    createAndStart(2);
    // p1 has "t" and "s" at the maximum and gets a reply; p2 has "t" and "f" at the maximum and
    // times out; neither record moves, and p1's "f" of 7 is left as well.
    pingReply();
    runProbe();
    pingTimeout();
    EXPECT_EQ(record(kPingHostList, 0), (AddressRecord{{"a", "p1.test"}, {"t", kMax}, {"s", kMax}, {"f", 7}}));
    EXPECT_EQ(record(kPingHostList, 1), (AddressRecord{{"a", "p2.test"}, {"t", kMax}, {"s", 1}, {"f", kMax}}));
}

TEST_F(ConnectionPingProbingTest, FailureRunsStopAt100)
{
    createAndStart(2);
    // 150 time-outs in a row; the run stops growing at 100 and a single reply sets it back to 0.
    for (int i = 0; i < 150; ++i) {
        pingTimeout();
        runProbe();
    }
    EXPECT_EQ(tester->consecutivePingFailures(), 100);
    pingReply();
    EXPECT_EQ(tester->consecutivePingFailures(), 0);
}

}  // namespace
}  // namespace vantorel
