/*
 * Drives TrafficMonitor through the fixture's fake counters, recording delegate and virtual run
 * loop. SamplingRoundTest runs getSamplesFromNetworkDevices rounds against interface counters and
 * router samplers. ProcessSampleTest calls processTrafficSampleForNetKey directly with byte counts
 * and an interval of 2 s. Assertions read the monitor's state: the per-key entries in
 * masterNIClookup, the real-time windows, the status menu, the history graph model and what the
 * delegate was asked to draw. Rates in the comments are byte counts over that 2-second interval.
 */
#include <gmock/gmock.h>

#include "support/OffMainThread.h"
#include "traffic/NetworkHistoryFile.h"
#include "traffic/SpeedUnits.h"
#include "traffic/TrafficFixture.h"

namespace vantorel {
namespace {

using test::TrafficFixture;
using ::testing::ElementsAre;

// A router sampler handing over a fixed package.
class FixedRouterSampler final : public RouterSampler {
public:
    // Reports `running` and returns `package` by value on each call, so a test may change either
    // between rounds.
    bool samplerIsRunning() const override { return running; }
    CollectedSampleSet packageDevicesStatus() override { return package; }
    bool running = true;
    CollectedSampleSet package;
};

using TrafficMonitorDeathTest = TrafficFixture;

// One entry point of each source file: sampling, the status menu, the history buffers.
TEST_F(TrafficMonitorDeathTest, EntryPointsCalledFromAnotherThreadFailAtOnce)
{
    // With main-thread checks compiled out there is nothing to die on, so the test is skipped with
    // the shared message.
    if (!kMainThreadChecks) GTEST_SKIP() << test::kNoMainThreadChecks;
    EXPECT_DEATH(test::callOffTheMainThread([&] { monitor->getSamplesFromNetworkDevices(); }),
                 "getSamplesFromNetworkDevices.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { monitor->chooseNICforStatusMenu(1); }),
                 "chooseNICforStatusMenu.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { monitor->updateDrawingArraysForCurrentHistoryGraph(); }),
                 "updateDrawingArraysForCurrentHistoryGraph.*called off the main thread");
}

class SamplingRoundTest : public TrafficFixture {
protected:
    // Rounds as the controller's self-re-arming statTimer runs them, in virtual time.
    void runRounds(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            // Each round schedules the sampling call after testInterval and advances the virtual
            // clock by the same amount, so it runs within the round. The timer object is released
            // at the end of the iteration, after it has fired.
            std::unique_ptr<Timer> statTimer = env.runLoop.scheduleTimer(
                monitor->parameters.testInterval, false, [this] { monitor->getSamplesFromNetworkDevices(); });
            env.runLoop.advance(monitor->parameters.testInterval);
        }
    }
};

TEST_F(SamplingRoundTest, FirstRoundRecordsCountersOnlyButProcessesRouterEntries)
{
    // The first round only records eth0's counters, while the router package becomes a record at
    // once: 4000 bytes in over the 2 s interval is 2000 B/s.
    counters.set("eth0", 5000, 7000);
    FixedRouterSampler snmp;
    snmp.package["10.0.0.1#2"] = CollectedSample{4000, 2000, std::string("10.0.0.1#2"), std::string("router")};
    monitor->setRouterSamplers(nullptr, &snmp);

    runRounds(1);
    EXPECT_EQ(monitor->masterNIClookup.count("eth0"), 0u);
    ASSERT_EQ(monitor->masterNIClookup.count("10.0.0.1#2"), 1u);
    EXPECT_EQ(entry("10.0.0.1#2").ip_Interface, std::optional<std::string>("10.0.0.1#2"));
    EXPECT_DOUBLE_EQ(entry("10.0.0.1#2").hgDownSampleBuffer[0].value, 2000.0);

    // 4000 more bytes give 2000 B/s down, while up stays 0 because its counter did not move.
    counters.add("eth0", 4000, 0);
    runRounds(1);
    ASSERT_EQ(monitor->masterNIClookup.count("eth0"), 1u);
    EXPECT_DOUBLE_EQ(entry("eth0").hgDownSampleBuffer[0].value, 2000.0);
    EXPECT_DOUBLE_EQ(entry("eth0").hgUpSampleBuffer[0].value, 0.0);
}

TEST_F(SamplingRoundTest, TheInterfaceWithTheDefaultRouteIsDisplayedFirst)
{
    counters.set("eth1", 1000, 1000);
    counters.set("wlan0", 1000, 1000, "Wi-Fi");
    // The last interface added, wlan0, carries the default route.
    counters.interfaces.back().carriesDefaultRoute = true;
    runRounds(1);
    counters.add("eth1", 5000, 500);
    counters.add("wlan0", 9000, 900);
    runRounds(1);
    // Both interfaces have traffic, but the one with the default route becomes primary and is the
    // one displayed.
    EXPECT_EQ(monitor->primaryInterfaceKey, "wlan0");
    EXPECT_EQ(monitor->selectedPeaksNetworkBSDName, "wlan0");
    EXPECT_NE(monitor->selectedNICTag, 0);
}

TEST_F(SamplingRoundTest, CounterDecreaseCountsAsNoTrafficForThatDirection)
{
    // The download counter starts just under 2^32 and then falls to 200, so that direction counts
    // as 0. Upload rises by 4000, which is 2000 B/s.
    counters.set("eth0", 4294967000ull, 1000);
    runRounds(1);
    counters.set("eth0", 200, 5000);
    runRounds(1);
    const InterfaceEntry& e = entry("eth0");
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[0].value, 0.0);
    EXPECT_DOUBLE_EQ(e.hgUpSampleBuffer[0].value, 2000.0);
}

TEST_F(SamplingRoundTest, SixtyFourBitCountersAndSilentOrZeroInterfaces)
{
    counters.set("eth0", 10'000'000'000ull, 0);
    counters.set("wlan0", 0, 0);  // both counters zero: skipped
    counters.set("eth1", 100, 100);  // no change: not reported
    runRounds(1);
    // 6e9 bytes over 2 s give 3e9 B/s.
    counters.add("eth0", 6'000'000'000ull, 0);  // more than 2^32 in one interval
    runRounds(1);
    EXPECT_DOUBLE_EQ(entry("eth0").hgDownSampleBuffer[0].value, 3'000'000'000.0);
    EXPECT_EQ(monitor->masterNIClookup.count("wlan0"), 0u);
    EXPECT_EQ(monitor->masterNIClookup.count("eth1"), 0u);
}

TEST_F(SamplingRoundTest, RouterSamplersAreAskedOnlyWhileRunningAndSnmpWinsATie)
{
    FixedRouterSampler upnp, snmp;
    upnp.package["gw:5000"] = CollectedSample{1000, 0, std::string("gw:5000"), {}};
    snmp.package["gw:5000"] = CollectedSample{3000, 0, std::string("gw:5000"), {}};
    snmp.package["10.0.0.1#1"] = CollectedSample{100, 0, std::string("10.0.0.1#1"), {}};
    // While the SNMP sampler reports not running, only the UPnP package is used. Once it runs, its
    // value replaces UPnP's for the shared key and its own key is added.
    snmp.running = false;
    monitor->setRouterSamplers(&upnp, &snmp);
    CollectedSampleSet set = monitor->collectRealtimeNICStats();
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set["gw:5000"].bytesInLastSample, 1000u);
    snmp.running = true;
    set = monitor->collectRealtimeNICStats();
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set["gw:5000"].bytesInLastSample, 3000u);
}

TEST_F(SamplingRoundTest, UnreadableInterfaceListIsLoggedOnceAndRoutersStillCount)
{
    // Reading the interface list fails on every round. The error is logged once, while the UPnP
    // router still gives a record each round, at indices 0 to 2.
    counters.failWith = "netlink socket: Permission denied";
    FixedRouterSampler upnp;
    upnp.package["gw:5000"] = CollectedSample{1000, 0, std::string("gw:5000"), {}};
    monitor->setRouterSamplers(&upnp, nullptr);
    runRounds(3);
    int logged = 0;
    for (const auto& [level, line] : env.log.lines) logged += line.find("Permission denied") != std::string::npos;
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(entry("gw:5000").hgSampleAddIndex, 2);
}

TEST_F(SamplingRoundTest, MeasuredIntervalSpansTheRecordButTheRateUsesTheTestInterval)
{
    counters.set("eth0", 1, 1);
    runRounds(1);
    env.runLoop.advance(0.7);  // this round comes 2.7 s after the previous one
    counters.add("eth0", 2'000'000, 0);
    runRounds(1);
    const SampleRecord& r = entry("eth0").hgDownSampleBuffer[0];
    // The measured 2.7 s only moves the record's start back. The rate still divides 2,000,000
    // bytes by the 2 s testInterval.
    EXPECT_DOUBLE_EQ(r.value, 1'000'000.0);
    EXPECT_DOUBLE_EQ(r.end, now());
    EXPECT_NEAR(r.end - r.start, 2.7, 1e-6);  // times near 8e8 s resolve to ~1e-7
}

class ProcessSampleTest : public TrafficFixture {};

TEST_F(ProcessSampleTest, UnitsOfTheCurrentRatesAndTheLargerOne)
{
    // 125,000 B/s is 1,000,000 bits, still 1000 in unit 0, while 125,001 B/s passes into unit 1 as
    // 1.000008.
    sample("eth0", 250'000.0, 250'002.0);  // 125,000 and 125,001 bytes per second
    const InterfaceEntry& e = entry("eth0");
    EXPECT_EQ(e.currentDownUnitIndex, 0);
    EXPECT_DOUBLE_EQ(e.currentDownUnitBitsPerSecond, 1000.0);
    EXPECT_EQ(e.currentUpUnitIndex, 1);
    EXPECT_NEAR(e.currentUpUnitBitsPerSecond, 1.000008, 1e-12);
    EXPECT_EQ(e.currentLargerUnitIndex, 1);  // the larger unit wins over the larger number
    EXPECT_NEAR(e.currentLargerUnitBitsPerSecond, 1.000008, 1e-12);

    // 1000 and 2000 B/s are 8 and 16 kilobits, both in unit 0, so the larger number, 16, is kept.
    sample("eth0", 2000.0, 4000.0);  // same unit: the larger value
    EXPECT_EQ(e.currentLargerUnitIndex, 0);
    EXPECT_DOUBLE_EQ(e.currentLargerUnitBitsPerSecond, 16.0);
}

TEST_F(ProcessSampleTest, DecayingPeaksAndTheRateThatRaisedThem)
{
    sample("eth0", 2.0, 2.0);  // peaks start at 0: decay to 9300, 1 B/s stays below
    EXPECT_DOUBLE_EQ(entry("eth0").newHistoryGraphDownBytesPerSecondPeak, 9300.0);
    EXPECT_DOUBLE_EQ(entry("eth0").realTimeDownLocalPeakBPS, 0.0);

    // A down peak of 10,000 decays to 9300 and is beaten by the 10,000 B/s rate, which also
    // becomes the local real-time peak. An up peak of 0.9 comes out at 9300, as 0 did.
    entry("eth0").newHistoryGraphDownBytesPerSecondPeak = 10000.0;
    entry("eth0").newHistoryGraphUpBytesPerSecondPeak = 0.9;
    sample("eth0", 20000.0, 0.0);  // 10,000 B/s down beats the decayed 9300
    EXPECT_DOUBLE_EQ(entry("eth0").newHistoryGraphDownBytesPerSecondPeak, 10000.0);
    EXPECT_DOUBLE_EQ(entry("eth0").realTimeDownLocalPeakBPS, 10000.0);
    EXPECT_DOUBLE_EQ(entry("eth0").newHistoryGraphUpBytesPerSecondPeak, 9300.0);

    monitor->processTrafficSampleForNetKey("eth0", 0.0, 0.0, 2.0, env.runLoop.now(), std::nullopt);
    EXPECT_DOUBLE_EQ(entry("eth0").newHistoryGraphDownBytesPerSecondPeak, 9300.0);  // decays without traffic too
}

TEST_F(ProcessSampleTest, AllTimePeakScalesAndTheSlowlyRisingScaleRate)
{
    // 100 B/s is 800 bits, which is below the floor, so the scale takes the single-precision 1.2
    // instead.
    sample("eth0", 200.0, 0.0);  // 100 B/s: 0.8 kilobits, floored
    const InterfaceEntry& e = entry("eth0");
    EXPECT_DOUBLE_EQ(e.peakBytesPerSecondForNic, 100.0);
    EXPECT_EQ(e.unitBitsPerSecondGraphScale, 1.2000000476837158);
    EXPECT_EQ(e.maxUnitBitsPerSecondVisibleOnRealtimeGraph, 1.2000000476837158);
    EXPECT_DOUBLE_EQ(e.hgScaleSpeed, 100.0);

    sample("eth0", 2'000'000.0, 0.0);  // 1,000,000 B/s = 8 Mb
    EXPECT_EQ(e.metricMagnitudeUnitIndex, 1);
    EXPECT_DOUBLE_EQ(e.unitBitsPerSecondGraphScale, 8.0);
    EXPECT_DOUBLE_EQ(e.hgScaleSpeed, 1'000'000.0);  // below 50 records: jumps to the rate
    sample("eth0", 200.0, 0.0);
    EXPECT_EQ(e.metricMagnitudeUnitIndex, 1);  // never decreases

    entry("eth0").hgSampleAddIndex = 60;
    sample("eth0", 4'000'000.0, 0.0);  // 2,000,000 B/s at record 61: rises by a tenth
    // 1,000,000 rises by 200,000, a tenth of the 2,000,000 rate.
    EXPECT_DOUBLE_EQ(e.hgScaleSpeed, 1'200'000.0);
}

TEST_F(ProcessSampleTest, RealtimeWindowPeakAndTrimToGraphWidth)
{
    // Three whole points keep three samples. Rates are 1000, 3000, 2000 and 1000 B/s, so the peak,
    // 3000, sits at index 1.
    monitor->networkGraphWidth = 3.9;  // three whole points
    for (double bytes : {2000.0, 6000.0, 4000.0, 2000.0}) sample("eth0", bytes, 0.0);
    const RealtimeWindow& window = monitor->realtimeDisplaySamplesDict.at("eth0");
    ASSERT_EQ(window.size(), 4u);  // trimmed to 3, then the new sample
    EXPECT_DOUBLE_EQ(window[0].downBytesPerSecond, 1000.0);
    EXPECT_DOUBLE_EQ(window[3].sampleSeconds, 1.0);
    EXPECT_DOUBLE_EQ(entry("eth0").maxBytesVisibleOnRealtimeGraph, 3000.0);
    EXPECT_EQ(entry("eth0").realtimeGraphPeakIndex, 1);

    // Trimming drops the 1000 at the front, so 3000 moves to index 0 and stays the visible
    // maximum, also after the zero sample.
    sample("eth0", 2000.0, 0.0);  // the first sample leaves; the peak moves down one place
    EXPECT_EQ(entry("eth0").realtimeGraphPeakIndex, 0);
    EXPECT_DOUBLE_EQ(monitor->realtimeDisplaySamplesDict.at("eth0")[0].downBytesPerSecond, 3000.0);

    monitor->processTrafficSampleForNetKey("eth0", 0.0, 0.0, 2.0, env.runLoop.now(), std::nullopt);
    const RealtimeWindow& after = monitor->realtimeDisplaySamplesDict.at("eth0");
    EXPECT_DOUBLE_EQ(after[after.size() - 1].sampleSeconds, 0.0);  // a sample without traffic appends zeros
    EXPECT_DOUBLE_EQ(entry("eth0").maxBytesVisibleOnRealtimeGraph, 3000.0);
}

TEST_F(ProcessSampleTest, FirstTrafficAddsTheMenuItemUnderTheSavedName)
{
    // The saved name is applied to a new entry even when its first sample has no traffic. The menu
    // item and the first record wait for traffic.
    monitor->ipToDeviceNameDictionary["10.0.0.1#2"] = "Router WAN";
    monitor->processTrafficSampleForNetKey("10.0.0.1#2", 0.0, 0.0, 2.0, env.runLoop.now(), std::string("10.0.0.1#2"));
    EXPECT_EQ(entry("10.0.0.1#2").localName, "Router WAN");
    EXPECT_TRUE(monitor->statusMenu().items().empty());
    EXPECT_EQ(entry("10.0.0.1#2").hgSampleAddIndex, -1);  // no traffic, no record

    // The first traffic adds menu item tag 1, unchecked, and looking up an unknown key answers -1.
    sample("10.0.0.1#2", 100.0, 100.0);
    EXPECT_THAT(monitor->statusMenu().items(), ElementsAre(StatusMenuItem{1, "10.0.0.1#2", "Router WAN", false}));
    EXPECT_EQ(entry("10.0.0.1#2").menuTag, 1);
    EXPECT_EQ(monitor->statusMenuTagForBSDName("10.0.0.1#2"), 1);
    EXPECT_EQ(monitor->statusMenuTagForBSDName("nothing"), -1);
}

TEST_F(ProcessSampleTest, AutomaticChoiceOfTheDisplayedInterface)
{
    struct Case {
        std::string key;
        std::int64_t count;
        bool chosen;
    };
    // Each case builds a fresh monitor with the count set. en0 is taken at 0 and 4 but not at 5 or
    // 9, en1 at 10 but not 9, en2 at 20 but not 19, and eth0 at 22 but not 21. Every sample adds
    // one to the count, chosen or not.
    const Case cases[] = {
        {"en0", 0, true},   {"en0", 4, true},  {"en0", 5, false},   {"en1", 9, false},  {"en1", 10, true},
        {"en2", 19, false}, {"en2", 20, true}, {"eth0", 21, false}, {"eth0", 22, true}, {"en0", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " at " + std::to_string(c.count));
        makeMonitor();
        monitor->nicMenuResetCount = c.count;
        sample(c.key, 100.0, 100.0);
        EXPECT_EQ(monitor->selectedNICTag != 0, c.chosen);
        if (c.chosen) {
            EXPECT_EQ(monitor->selectedPeaksNetworkBSDName, c.key);
            EXPECT_TRUE(monitor->statusMenu().items().at(0).checked);
        }
        EXPECT_EQ(monitor->nicMenuResetCount, c.count + 1);
    }
}

TEST_F(ProcessSampleTest, DisplayedInterfaceGetsViewingTimeAndTheStatusItemTexts)
{
    sample("eth0", 250'000.0, 20'000'000.0);  // chosen at this sample (en0 rule does not apply: count 0 < 22)
    sample("eth1", 100.0, 100.0);
    monitor->chooseNICforStatusMenu(entry("eth0").menuTag);
    EXPECT_EQ(monitor->selectedPeaksNetworkBSDName, "eth0");
    delegate.drawn.clear();

    sample("eth0", 250'000.0, 20'000'000.0);  // 125,000 and 10,000,000 B/s
    sample("eth1", 100.0, 100.0);
    // Both first samples came before the choice (2 s each); since then only eth0 gathers time.
    EXPECT_DOUBLE_EQ(entry("eth0").durationDisplayedOnHG, 4.0);
    EXPECT_DOUBLE_EQ(entry("eth1").durationDisplayedOnHG, 2.0);
    ASSERT_EQ(delegate.drawn.size(), 1u);
    // 125,000 B/s is 1000 kilobits down, and 10,000,000 B/s is 80 megabits up. Only eth0, the
    // displayed interface, draws.
    EXPECT_EQ(delegate.drawn[0].first, "1000Kb\u2193");
    EXPECT_EQ(delegate.drawn[0].second, "80Mb\u2191");

    monitor->processTrafficSampleForNetKey("eth0", 0.0, 0.0, 2.0, env.runLoop.now(), std::nullopt);
    EXPECT_EQ(delegate.drawn.back(), (std::pair<std::string, std::string>{"0Kb\u2193", "0Kb\u2191"}));

    monitor->parameters.statusMenuState = false;  // the item is hidden: texts are built, nothing is drawn
    // 50 B/s is 400 bits, which shows as 0Kb.
    sample("eth0", 100.0, 100.0);
    EXPECT_EQ(delegate.drawn.size(), 2u);
    EXPECT_EQ(monitor->statusItemFirstString(), "0Kb\u2193");
}

// Displayed means: the interface's menu tag is the selected tag, 0 included.
TEST_F(ProcessSampleTest, AnInterfaceWithoutMenuItemIsDisplayedOnlyWhileNothingIsChosen)
{
    // The silent key never reaches the menu, so its tag stays 0, which matches the unset
    // selection. It therefore gains 2 s and one drawing per sample.
    auto silence = [&] {
        monitor->processTrafficSampleForNetKey("silent", 0.0, 0.0, 2.0, env.runLoop.now(), std::nullopt);
    };
    // Nothing chosen: the silent interface (which never gets a menu item) is the displayed one.
    for (int i = 0; i < 3; ++i) silence();
    EXPECT_EQ(entry("silent").menuTag, 0);
    EXPECT_DOUBLE_EQ(entry("silent").durationDisplayedOnHG, 6.0);
    ASSERT_EQ(delegate.drawn.size(), 3u);
    EXPECT_EQ(delegate.drawn.back(), (std::pair<std::string, std::string>{"0Kb\u2193", "0Kb\u2191"}));

    // Once an interface is chosen, only that one is.
    sample("eth0", 100.0, 100.0);
    monitor->chooseNICforStatusMenu(entry("eth0").menuTag);
    delegate.drawn.clear();
    for (int i = 0; i < 3; ++i) silence();
    // Once eth0 is chosen, the silent key no longer matches: no time is added and nothing is
    // drawn.
    EXPECT_DOUBLE_EQ(entry("silent").durationDisplayedOnHG, 6.0);
    EXPECT_TRUE(delegate.drawn.empty());
    sample("eth0", 100.0, 100.0);
    EXPECT_DOUBLE_EQ(entry("eth0").durationDisplayedOnHG, 4.0);  // its first sample came before the choice
}

// A router interface that is never displayed is still saved with the history, by its bytes.
TEST_F(ProcessSampleTest, BytesOfTheSessionCountForTheHistoryFileWithoutViewingTime)
{
    sample("eth0", 100.0, 100.0);
    monitor->chooseNICforStatusMenu(entry("eth0").menuTag);
    sample("eth0", 100.0, 100.0);
    const std::string router = "10.0.0.1#29";
    // The router carries 1000 + 500 bytes twice, and the zero sample between them adds nothing,
    // giving 3000 without any viewing time.
    sample(router, 1000.0, 500.0, 2.0, router);
    monitor->processTrafficSampleForNetKey(router, 0.0, 0.0, 2.0, env.runLoop.now(), router);
    sample(router, 1000.0, 500.0, 2.0, router);
    EXPECT_DOUBLE_EQ(entry(router).bytesCarriedThisSession, 3000.0);
    EXPECT_DOUBLE_EQ(entry(router).durationDisplayedOnHG, 0.0);
    // With room for three keys, the router follows the viewed eth0 on its bytes. With room for
    // one, only eth0 remains.
    EXPECT_THAT(trimmedmasterNIClookupKeysForFileSave(*monitor, 3), ElementsAre("eth0", router));
    EXPECT_THAT(trimmedmasterNIClookupKeysForFileSave(*monitor, 1), ElementsAre("eth0"));
}

TEST_F(ProcessSampleTest, InvertedRouterSwapsTheStatusItemTexts)
{
    pl::Dict profile;
    profile["invertInOut"] = 1;
    monitor->userAssignedDevicePropertiesDict["gw:5000"] = profile;
    sample("gw:5000", 2000.0, 0.0, 2.0, std::string("gw:5000"));
    monitor->chooseNICforStatusMenu(entry("gw:5000").menuTag);
    sample("gw:5000", 2000.0, 0.0, 2.0, std::string("gw:5000"));
    ASSERT_FALSE(delegate.drawn.empty());
    // The inverted profile swaps the two texts: the upload of 0 comes first with its arrow, and
    // the 8-kilobit download (2000 bytes in 2 s) comes second.
    EXPECT_EQ(delegate.drawn.back(), (std::pair<std::string, std::string>{"0Kb\u2191", "8Kb\u2193"}));
}

TEST_F(ProcessSampleTest, HistoryRecordsAndTheDrawBufferAppend)
{
    sample("eth0", 100.0, 50.0);
    monitor->chooseNICforStatusMenu(entry("eth0").menuTag);
    HistoryGraphModel& graph = monitor->historyGraph();
    graph.hgDownDrawBuffer.assign(10, 0);
    graph.hgUpDrawBuffer.assign(10, 0);
    graph.hgDrawBufferMaxSlots = 10;
    // Slots 5 to 9 are the last five of ten, so seven appends overrun them.
    graph.hgDrawAddIndex = 5;
    graph.recalculateHistoryGraphDrawBuffer = false;
    for (int i = 0; i < 7; ++i) sample("eth0", 100.0, 50.0);
    const InterfaceEntry& e = entry("eth0");
    EXPECT_EQ(e.hgSampleAddIndex, 7);
    // Records 1 to 7 follow the first at 0, and 50 bytes up in 2 s is 25 B/s.
    EXPECT_DOUBLE_EQ(e.hgUpSampleBuffer[7].value, 25.0);
    EXPECT_EQ(graph.hgDownDrawBuffer[6], 1);
    EXPECT_EQ(graph.hgDownDrawBuffer[9], 4);
    // The first five appends fill slots 5 to 9. The last two only raise the index, from 10 to 12.
    EXPECT_EQ(graph.hgDrawAddIndex, 12);  // counts on past the end; the buffer asks for a rebuild
    EXPECT_TRUE(graph.recalculateHistoryGraphDrawBuffer);
    EXPECT_TRUE(monitor->weHaveEnoughSamplesForGraphDrawing);
    EXPECT_EQ(graph.selectedHistoryGraphRawSampleCount, 7);
}

TEST_F(ProcessSampleTest, FullBufferWritesNothingAndTheRoundGrowsIt)
{
    monitor->parameters.hgSampleBufferIncrementSize = 20;
    sample("eth0", 100.0, 100.0);
    InterfaceEntry& e = entry("eth0");
    // The 25 samples aim at indices 0 to 24, but only 20 slots exist, so indices 20 to 24 are
    // never written.
    for (int i = 0; i < 24; ++i) sample("eth0", 100.0 + i, 100.0);
    EXPECT_EQ(e.hgSampleAddIndex, 24);  // past the last of 20 slots
    EXPECT_EQ(e.hgSampleSlotsAllocated, 20);

    monitor->getSamplesFromNetworkDevices();  // no interface reported; buffers are checked
    EXPECT_EQ(e.hgSampleSlotsAllocated, 40);
    EXPECT_EQ(e.hgSampleAddIndex, 19);  // back to the last record really written
    // Index 19 holds the sample with i = 18, which is 118 bytes over 2 s. Slot 20 of the grown
    // buffer is still empty.
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[19].value, 118.0 / 2.0);
    EXPECT_DOUBLE_EQ(e.hgDownSampleBuffer[20].start, 0.0);
    sample("eth0", 100.0, 100.0);
    EXPECT_EQ(e.hgSampleAddIndex, 20);
}

TEST_F(ProcessSampleTest, SilentRouterInterfacesExpireUnlessProtected)
{
    monitor->parameters.numberOfEmptySamplesUntilDeviceExpires = 5;
    // Keeping one key means only the top-ranked key, viewed, is protected from expiry.
    monitor->parameters.maxNICsToSave = 1;
    sample("viewed", 100.0, 100.0);
    monitor->chooseNICforStatusMenu(entry("viewed").menuTag);
    sample("viewed", 100.0, 100.0);  // viewing time 2 s: first in the ranking, protected
    sample("quiet", 100.0, 100.0);
    auto silence = [&](const std::string& key) {
        monitor->processTrafficSampleForNetKey(key, 0.0, 0.0, 2.0, env.runLoop.now(), std::nullopt);
    };
    for (int i = 0; i < 4; ++i) silence("quiet");
    // After four empty samples the counter is 5, equal to the limit, so the key stays.
    EXPECT_EQ(entry("quiet").samplesSinceDataDetected, 5);
    silence("quiet");  // counter 6 exceeds 5
    EXPECT_EQ(monitor->masterNIClookup.count("quiet"), 0u);
    EXPECT_EQ(monitor->realtimeDisplaySamplesDict.count("quiet"), 0u);
    EXPECT_EQ(monitor->statusMenu().items().size(), 1u);
    EXPECT_TRUE(monitor->historyGraph().recalculateHistoryGraphDrawBuffer);

    for (int i = 0; i < 10; ++i) silence("viewed");
    // Ten empty samples pass the limit, but the protected key is kept.
    EXPECT_EQ(monitor->masterNIClookup.count("viewed"), 1u);

    // A removal request overrides the protection on the next empty sample.
    entry("viewed").deviceRemovalRequested = true;
    silence("viewed");
    EXPECT_EQ(monitor->masterNIClookup.count("viewed"), 0u);
}

TEST_F(ProcessSampleTest, ViewingTimeRanking)
{
    // Keys are in table order: "a" 10, "b" 5, "c" 20, "d" never viewed.
    for (const char* key : {"a", "b", "c", "d"}) sample(key, 100.0, 100.0);
    entry("a").durationDisplayedOnHG = 10.0;
    entry("b").durationDisplayedOnHG = 5.0;
    entry("c").durationDisplayedOnHG = 20.0;
    entry("d").durationDisplayedOnHG = 0.0;
    // Keys with viewing time sort by it, longest first, and d, never viewed, is left out.
    EXPECT_THAT(monitor->nicKeysSortedByMostViewed(), ElementsAre("c", "a", "b"));
    EXPECT_THAT(monitor->topXnicKeysSortedByMostViewedAndTrimmedTo(2), ElementsAre("c", "a"));
    monitor->parameters.maxNICsToSave = 2;
    // With two to save, a and c are protected, while b and the unranked d are not.
    EXPECT_TRUE(monitor->deviceIsProtectedFromDeletion("a"));
    EXPECT_FALSE(monitor->deviceIsProtectedFromDeletion("b"));
    EXPECT_FALSE(monitor->deviceIsProtectedFromDeletion("d"));

    // The first key leads whatever its viewing time; others need some.
    entry("a").durationDisplayedOnHG = 0.0;
    EXPECT_THAT(monitor->nicKeysSortedByMostViewed(), ElementsAre("c", "b", "a"));
}

TEST_F(ProcessSampleTest, RenameAndRemove)
{
    sample("eth0", 100.0, 100.0);
    int changes = 0;
    monitor->statusMenu().onChange = [&] { ++changes; };
    monitor->renameDeviceWithIP_Port("eth0", "Office LAN");
    EXPECT_EQ(monitor->masterNIClookupDeviceNameForKey("eth0"), std::optional<std::string>("Office LAN"));
    EXPECT_EQ(monitor->statusMenu().items().at(0).title, "Office LAN");
    // An empty new name, an empty key and an unknown key change nothing and fire no onChange.
    monitor->renameDeviceWithIP_Port("eth0", "");
    monitor->renameDeviceWithIP_Port("", "x");
    monitor->renameDeviceWithIP_Port("unknown", "x");
    EXPECT_EQ(entry("eth0").localName, "Office LAN");
    EXPECT_FALSE(monitor->masterNIClookupDeviceNameForKey("unknown"));

    monitor->removeDeviceWithName("eth0");
    EXPECT_TRUE(monitor->masterNIClookup.empty());
    EXPECT_TRUE(monitor->realtimeDisplaySamplesDict.empty());
    EXPECT_TRUE(monitor->statusMenu().items().empty());
    // Only the first rename and the removal fired onChange.
    EXPECT_EQ(changes, 2);
    // Removing an item that is no longer in the menu answers false.
    EXPECT_FALSE(monitor->removeNICFromStatusMenu("eth0"));
}

TEST_F(ProcessSampleTest, ChoosingFromTheMenuMovesTheCheckMark)
{
    sample("eth0", 100.0, 100.0);
    sample("eth1", 100.0, 100.0);
    monitor->chooseNICforStatusMenu(1);
    // Sets state that a new choice must reset.
    monitor->historyGraph().selectedRawArrayIndex = 7;
    monitor->historyGraph().recalculateHistoryGraphDrawBuffer = false;
    monitor->chooseNICforStatusMenu(2);
    EXPECT_EQ(monitor->selectedPeaksNetworkBSDName, "eth1");
    EXPECT_FALSE(monitor->statusMenu().items()[0].checked);
    EXPECT_TRUE(monitor->statusMenu().items()[1].checked);
    EXPECT_EQ(monitor->historyGraph().selectedRawArrayIndex, -1);
    EXPECT_TRUE(monitor->historyGraph().recalculateHistoryGraphDrawBuffer);
    // There is one real-time redraw per choice.
    EXPECT_EQ(delegate.realtimeRedraws, 2);
}

TEST_F(ProcessSampleTest, BuildingTheNameListGivesPremadeEntriesByDisplayName)
{
    counters.set("enp3s0", 0, 0, "Ethernet");
    counters.set("wlp2s0", 0, 0, "Wi-Fi");
    // old exists before the rebuild and is gone after it. The list holds only the two counters'
    // interfaces, keyed by name and titled by display name.
    sample("old", 100.0, 100.0);
    monitor->buildNetworkInterfaceNameLookupList();
    ASSERT_EQ(monitor->masterNIClookup.size(), 2u);
    const InterfaceEntry& wifi = entry("wlp2s0");
    EXPECT_EQ(wifi.localName, "Wi-Fi");
    // Each new entry starts with 10000 slots and no record, and no menu item yet.
    EXPECT_EQ(wifi.hgSampleSlotsAllocated, 10000);
    EXPECT_EQ(wifi.hgSampleAddIndex, -1);
    EXPECT_EQ(wifi.hgDownSampleBuffer.slotCount(), 10000);
    EXPECT_TRUE(monitor->statusMenu().items().empty());
}

}  // namespace
}  // namespace vantorel
