/*
 * Tests KZ_UPnP_Device's polling of a gateway's byte counters on virtual time. The fixture gives
 * the device a control URL and marks support found, so requestCurrentStats sends a request at
 * once. Each test answers the newest FakeHttpClient request by hand and advances the
 * VirtualRunLoop to reach the next poll. In method 1, received and sent totals are separate
 * requests, sent in-then-out; in method 2 one request to the WANCommonIFC1 path returns both. The
 * tests check deltas, per-second rates, normalization, switching methods when counters stay zero,
 * giving up, failures and the forget after 61 failures in a row.
 */
#include "upnp/KZ_UPnP_Device.h"

#include <gtest/gtest.h>

#include "upnp/UPnPText.h"
#include "UPnPFakes.h"

namespace vantorel::test {
namespace {

// Records each forget request and every status the device reports, so tests can check that a given
// status was passed to the owner.
struct RecordingOwner final : UPnPDeviceOwner {
    void deviceForgetRequest(const std::string& key) override { forgotten.push_back(key); }
    void reloadDeviceListDisplay() override {}
    void deviceStatusChanged(const KZ_UPnP_Device& device) override
    {
        statuses.push_back(device.userVisibleStatusString());
    }
    std::vector<std::string> forgotten;
    std::vector<std::string> statuses;
};

class UPnPDeviceTest : public ::testing::Test {
protected:
    UPnPDeviceTest()
    {
        device.ipPort = "192.168.1.1:5000";
        device.WANControlURL = "ctl/CmnIfCfg";
        device.UPnP_DataMonitoringSupportFound = true;
    }
    // Answers the newest request with `body` (a 200).
    void answer(const std::string& body) { http.complete(http.lastIndex(), 200, body); }
    // A method-2 request is recognised by its URL suffix; method 1 goes to the control URL
    // instead.
    bool lastIsMethod2() const { return http.last().url.ends_with("/igdupnp/control/WANCommonIFC1"); }
    // The second header carries the SOAP action as service#action, so its suffix names the counter
    // asked for.
    std::string lastAction() const { return http.last().headers.at(1).second; }

    VirtualRunLoop loop;
    FakeHttpClient http;
    RecordingOwner owner;
    // The 2.0 is the interval the tests see between polls, as the 1.99 s and 2.01 s checks show.
    KZ_UPnP_Device device{owner, http, loop, 2.0, 0};
};

TEST_F(UPnPDeviceTest, FirstTotalGivesNoDeltaAndTheInRequestRepeatsAfterTheInterval)
{
    device.requestCurrentStats();
    ASSERT_EQ(http.count(), 1u);
    EXPECT_TRUE(lastAction().ends_with("#GetTotalBytesReceived"));
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    // With no earlier total there is nothing to subtract, so the delta is 0 and the status is not
    // yet a success.
    EXPECT_EQ(device.bytesInLastSample, 0);
    EXPECT_EQ(device.bytesReceived, 1000);
    EXPECT_FALSE(device.userVisibleStatusString().starts_with("✅"));
    // The request went out at 0 s, so the next in request is due 2 s later: none at 1.99 s, one at
    // 2.01 s.
    loop.advance(1.99);
    EXPECT_EQ(http.count(), 1u);
    loop.advance(0.02);
    ASSERT_EQ(http.count(), 2u);
    EXPECT_TRUE(lastAction().ends_with("#GetTotalBytesReceived"));
}

TEST_F(UPnPDeviceTest, RateAndNormalizedAmountFromTwoTotalsFourSecondsApart)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    // Delta 3000 − 1000 = 2000 over the 4 s since the first answer gives 500 B/s. Normalized to
    // the 2 s interval that is 500 × 2 = 1000.
    loop.advance(4.0);  // the second in request went out at 2 s
    ASSERT_EQ(http.count(), 2u);
    answer(totalAnswer("NewTotalBytesReceived", 3000));
    EXPECT_EQ(device.bytesInLastSample, 2000);
    EXPECT_EQ(device.bytesInPerSecond, 500);
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 1000);
    EXPECT_TRUE(device.userVisibleStatusString().starts_with("✅ In: "));
    EXPECT_TRUE(device.anyNonZeroTrafficDataEverReceived);
    // The out request follows at once, then the pair repeats every interval.
    loop.runPending();
    ASSERT_EQ(http.count(), 3u);
    EXPECT_TRUE(lastAction().ends_with("#GetTotalBytesSent"));
    answer(totalAnswer("NewTotalBytesSent", 70));
    // The next pair begins about one interval after these answers at 4 s.
    loop.advance(1.99);
    EXPECT_EQ(http.count(), 3u);
    loop.advance(0.02);
    ASSERT_EQ(http.count(), 4u);
    EXPECT_TRUE(lastAction().ends_with("#GetTotalBytesReceived"));
}

TEST_F(UPnPDeviceTest, MethodTwoNormalizesFromTheUnroundedQuotient)
{
    device.upnpPollingMode = 2;
    device.requestCurrentStats();
    ASSERT_TRUE(lastIsMethod2());
    answer(addonAnswer(1000, 10));
    // In: 3000 bytes over 3 s gives 1000 B/s, normalized 3000 × 2 / 3 = 2000. Out: 7 / 3 = 2.33
    // B/s, stored as 2, while 7 × 2 / 3 = 4.67 gives 4.
    loop.advance(3.0);  // polled again at 2 s, answered at 3 s
    answer(addonAnswer(4000, 17));
    // 3000 bytes in 3 s; out: 7 bytes in 3 s = 2.33 B/s, normalized 4 (not 2 x 2).
    EXPECT_EQ(device.bytesInPerSecond, 1000);
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 2000);
    EXPECT_EQ(device.bytesOutPerSecond, 2);
    EXPECT_EQ(device.bytesOutLastSampleNormalizedToTestInterval, 4);
}

TEST_F(UPnPDeviceTest, AFallingTotalGivesZeroAndA64BitTotalReadsWhole)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 4294967000));
    loop.advance(2.0);
    // A total below the last one gives a delta of 0, not a wrapped value, and the normalized
    // figure is 0 too.
    answer(totalAnswer("NewTotalBytesReceived", 500));
    EXPECT_EQ(device.bytesInLastSample, 0);
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 0);
    loop.advance(2.0);
    answer(totalAnswer("NewTotalBytesReceived", 5'000'000'500));  // beyond 2^32
    EXPECT_EQ(device.bytesReceived, 5'000'000'500);
    // 5,000,000,500 − 500 = 5,000,000,000, so the total is read as 64 bits.
    EXPECT_EQ(device.bytesInLastSample, 5'000'000'000);
}

TEST_F(UPnPDeviceTest, ZerosOnMethodOneAndMovingTotalsOnMethodTwoEndOnMethodTwo)
{
    std::int64_t addon = 1000;
    device.requestCurrentStats();
    // Method-1 polls get zero totals until the device switches; after that, method-2 answers grow
    // by 2000 in and 1000 out per poll. Once these are non-zero, the device stays on method 2.
    for (int step = 0; step < 40; ++step) {
        if (device.transferUnderway()) {
            if (lastIsMethod2()) {
                answer(addonAnswer(addon, addon / 2));
                addon += 2000;
            } else {
                answer(totalAnswer("NewTotalBytesReceived", 0));
            }
        }
        loop.advance(2.0);
    }
    EXPECT_EQ(device.upnpPollingMode, 2);
    EXPECT_EQ(device.modeTrials, 1);
    EXPECT_TRUE(device.anyNonZeroTrafficDataEverReceived);
    EXPECT_TRUE(lastIsMethod2());
    // Six method-1 polls came first.
    std::size_t method1 = 0;
    for (std::size_t i = 0; i < http.count(); ++i)
        if (!http.request(i).url.ends_with("WANCommonIFC1")) ++method1;
    EXPECT_EQ(method1, 6u);
}

// The loop stops once no poll is scheduled and nothing is in flight, with 200 steps as a cap.
TEST_F(UPnPDeviceTest, ZeroCountersGiveUpAfterThirtySixPolls)
{
    device.requestCurrentStats();
    for (int step = 0; step < 200 && (device.pollScheduled() || device.transferUnderway()); ++step) {
        if (device.transferUnderway())
            answer(lastIsMethod2() ? addonAnswer(0, 0) : totalAnswer("NewTotalBytesReceived", 0));
        loop.advance(2.0);
    }
    // 36 requests and 6 mode trials: six polls per trial, with methods alternating, before polling
    // stops.
    EXPECT_EQ(http.count(), 36u);
    EXPECT_EQ(device.modeTrials, 6);
    EXPECT_EQ(device.userVisibleStatusString(), "🚫 No UPnP monitoring support found");
    EXPECT_FALSE(device.pollScheduled());
    // The statuses went through every switch.
    EXPECT_NE(std::find(owner.statuses.begin(), owner.statuses.end(), "🚫 1: No stats, trying mode 2"),
              owner.statuses.end());
    EXPECT_NE(std::find(owner.statuses.begin(), owner.statuses.end(), "🚫 2: No stats, trying mode 1"),
              owner.statuses.end());
    EXPECT_NE(std::find(owner.statuses.begin(), owner.statuses.end(), "🚫 Mode: 2 Poll: 6"), owner.statuses.end());
}

TEST_F(UPnPDeviceTest, NoControlURLRetriesEveryTwoSecondsThenTriesMethodTwo)
{
    device.WANControlURL.clear();
    device.requestCurrentStats();
    EXPECT_EQ(http.count(), 0u);
    // With no control URL nothing is sent, but polls still count: the first came from
    // requestCurrentStats and polls 2 to 6 follow at 2 s steps.
    loop.advance(5 * 2.0);  // polls 2 to 6, the sixth switches
    EXPECT_EQ(http.count(), 0u);
    EXPECT_EQ(device.upnpPollingMode, 2);
    EXPECT_EQ(device.userVisibleStatusString(), "🚫 1: No stats, trying mode 2");
    // Method 2's request goes out even though the control URL is still empty.
    loop.advance(2.0);
    ASSERT_EQ(http.count(), 1u);
    EXPECT_TRUE(lastIsMethod2());
}

TEST_F(UPnPDeviceTest, FailureDeliversZerosUntilTheNextAnswerWhoseDeltaIsZero)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    loop.advance(2.0);
    answer(totalAnswer("NewTotalBytesReceived", 3000));
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 2000);
    loop.runPending();
    // The out request in flight fails. Both normalized figures drop to 0 and the failure count
    // becomes 1.
    http.fail(http.lastIndex(), "timed out");
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 0);
    EXPECT_EQ(device.bytesOutLastSampleNormalizedToTestInterval, 0);
    EXPECT_EQ(device.userVisibleStatusString(), "🚫 Request to device failed");
    EXPECT_EQ(device.consecutiveRequestFailures, 1);
    loop.advance(2.0);  // the pair starts again with the in request
    ASSERT_TRUE(http.exchange(http.lastIndex()).active());
    EXPECT_TRUE(lastAction().ends_with("#GetTotalBytesReceived"));
    // The first total after a failure gives a delta of 0, not 9000 − 3000, and resets the failure
    // count.
    answer(totalAnswer("NewTotalBytesReceived", 9000));
    EXPECT_EQ(device.bytesInLastSample, 0);
    EXPECT_EQ(device.consecutiveRequestFailures, 0);
}

TEST_F(UPnPDeviceTest, SixtyOneFailuresInARowForgetTheDevice)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    loop.advance(2.0);
    answer(totalAnswer("NewTotalBytesReceived", 3000));
    loop.runPending();
    const std::size_t before = http.count();
    // Each pass fails the request in flight and advances to the next poll.
    for (int i = 0; i < 61; ++i) {
        ASSERT_TRUE(http.exchange(http.lastIndex()).active()) << i;
        http.fail(http.lastIndex(), "refused");
        loop.advance(2.0);
    }
    EXPECT_EQ(owner.forgotten, std::vector<std::string>{"192.168.1.1:5000"});
    // Only 60 new requests: the first failure hit the out request already in flight, and no
    // request follows the 61st.
    EXPECT_EQ(http.count() - before, 60u);
}

TEST_F(UPnPDeviceTest, AnswerWithoutTheElementKeepsTheFiguresAndCountsAsAResponse)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    loop.advance(2.0);
    answer(totalAnswer("NewTotalBytesReceived", 3000));
    loop.runPending();
    // A fault answer without the counter element leaves the figures as they were. The stored
    // method-1 debug answer is still the first one.
    answer("<s:Fault><faultstring>UPnPError</faultstring></s:Fault>");
    EXPECT_EQ(device.bytesInLastSampleNormalizedToTestInterval, 2000);
    EXPECT_EQ(device.soapDebuggingUpnpResponseMethod1, totalAnswer("NewTotalBytesReceived", 1000));
    EXPECT_EQ(device.upnpDebuggingDeviceEverRespondedToStatRequestOnMethod1, 2);
    EXPECT_EQ(device.upnpDebuggingDeviceEverRespondedToStatRequestOnMethod2, 0);
}

TEST_F(UPnPDeviceTest, PausingDuringATransferAndResumingRestartsPolling)
{
    device.requestCurrentStats();
    answer(totalAnswer("NewTotalBytesReceived", 1000));
    loop.advance(2.0);
    answer(totalAnswer("NewTotalBytesReceived", 3000));
    loop.runPending();
    ASSERT_TRUE(http.exchange(http.lastIndex()).active());
    // Cancelling marks the request in flight as cancelled.
    device.cancelActivity();
    EXPECT_TRUE(http.exchange(http.lastIndex()).cancelled);
    loop.advance(10.0);
    const std::size_t before = http.count();
    // Resuming sends a request at once instead of waiting for an interval.
    device.requestCurrentStats();
    EXPECT_EQ(http.count(), before + 1);
    EXPECT_TRUE(http.exchange(http.lastIndex()).active());
}

}  // namespace
}  // namespace vantorel::test
