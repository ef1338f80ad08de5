/*
 * Drives automatic probing on the main thread. A one-shot timer calls testNextURL, which picks a
 * protocol mode from the alternator, the test method and the one-way flags. It then takes the next
 * address from that mode's list through a wrapping index and hands it to the HTTP or ping sender.
 * Each result handler counts the test on the record found again through currentURLDict, reports
 * it, and schedules the next timer. The switch, the pop-ups and the state machine's controls set
 * the fields this loop reads.
 */
#include <algorithm>
#include <string>

#include "base/MainThreadCheck.h"
#include "connection/connectionTester.h"

namespace vantorel {

namespace {

std::string noAddressesLine(int mode, const std::string& regimeName)
{
    // Any mode other than the two host-name modes is named as the IP address list.
    const char* kind = mode == connectionTester::kHttpMode       ? "HTTP host name"
                       : mode == connectionTester::kPingHostMode ? "ping host name"
                                                                 : "ping IP address";
    return std::string("No test addresses in the ") + kind + " list of Test Regime " + regimeName + "; nothing sent\n";
}

}  // namespace

// --- Creation, status line, on and off ---------------------------------------------------------------

void connectionTester::scheduleCreationTasks()
{
    RunLoop& runLoop = platform_.runLoop;
    // The status line always appears after its delay, but the first probe is scheduled only when
    // testing is already on at creation.
    statusMessageTimer_ = runLoop.scheduleTimer(kStatusMessageDelay, false, [this] { displayACT_StatusMessage(); });
    if (currentlyTesting_)
        connectionTestTimer_ = runLoop.scheduleTimer(kFirstProbeDelay, false, [this] { testNextURL(); });
}

std::string connectionTester::testMethodStatusLine(std::int64_t tag)
{
    switch (tag) {
    case kSmartTestMethod: return " • Testing Mode: Smart Ping & HTTP Header\n";
    case kAlternatingTestMethod: return " • Testing Mode: Ping & HTTP Header\n";
    case kPingOnlyTestMethod: return " • Testing Mode: Ping Only\n";
    case kHttpHeaderOnlyTestMethod: return " • Testing Mode: HTTP Header Only\n";
    case kFullHttpTestMethod: return " • Testing Mode: HTTP Only\n";
    default: return " • Testing Mode: Unrecognized\n";
    }
}

void connectionTester::displayACT_StatusMessage()
{
    activityLogEntry(currentlyTesting_ ? testMethodStatusLine(ACT_TestMethod_)
                                       : "Automatic Connection Testing: OFF\n\n");
}

void connectionTester::ACTonOffSwitch(bool on)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The timer handle is released before either branch. Turning on while already testing just
    // sets a fresh first-probe timer, without repeating the start lines.
    connectionTestTimer_.reset();
    if (on) {
        connectionTestTimer_ = platform_.runLoop.scheduleTimer(kFirstProbeDelay, false, [this] { testNextURL(); });
        if (!currentlyTesting_) {
            currentlyTesting_ = true;
            activityLogEntry("Automatic Connection Testing Started\n");
            displayACT_StatusMessage();
        }
    } else {
        if (currentlyTesting_) {
            activityLogEntry("Automatic Connection Testing Stopped\n");
            // Only the HTTP probe is cancelled. A ping under way still ends, but its handlers skip
            // rescheduling because currentlyTesting_ is now false.
            httpProbe_.cancel();
        }
        currentlyTesting_ = false;
        // The failure runs restart at zero, so the smart-mode switch to a single protocol needs
        // fresh failures after the next start.
        consecutivePingFailures_ = 0;
        consecutiveHTTPFailures_ = 0;
        if (connectionStatusCenter_) connectionStatusCenter_->reportStoppingURLTester();
    }
    settings_.setConnectionTestingSwitch(on);
    // The switch may have been turned from elsewhere (Restore Defaults): the tab shows it.
    showConnectionTestingSettings();
}

// --- Method and interval ------------------------------------------------------------------------------------

void connectionTester::handleConnectionTestIntervalPopup(std::int64_t tag)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The pop-up disables these items for full GET requests; a tag from elsewhere is held to the
    // same rule.
    if (ACT_TestMethod_ == kFullHttpTestMethod &&
        connectionTestIntervalSecondsForTag(tag) < kShortestFullHttpIntervalSeconds)
        tag = kShortestFullHttpIntervalTag;
    setConnectionTestIntervalFromTag(tag);
}

void connectionTester::handleConnectionTestMethodPopup(std::int64_t tag)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // The previous method is kept to tell when full HTTP is being left, which moves the interval
    // to kIntervalTagAfterFullHttp.
    const std::int64_t previous = ACT_TestMethod_;
    ACT_TestMethod_ = tag;
    settings_.setConnectionTestMethodTag(tag);
    displayACT_StatusMessage();

    if (tag == kFullHttpTestMethod) {
        // Full GET requests: nothing shorter than 180 s, which includes the 1 to 5 s items.
        const std::int64_t intervalTag = settings_.connectionTestIntervalTag();
        if (connectionTestIntervalSecondsForTag(intervalTag) < kShortestFullHttpIntervalSeconds)
            setConnectionTestIntervalFromTag(kShortestFullHttpIntervalTag);
    } else if (previous == kFullHttpTestMethod) {
        setConnectionTestIntervalFromTag(kIntervalTagAfterFullHttp);
    }
    // The method, and the intervals it allows, also when the choice came from elsewhere
    // (Restore Defaults).
    showConnectionTestingSettings();
}

// --- Controls of the state machine -------------------------------------------------------------------------

void connectionTester::setCurrentConnectionTestIntervalSeconds(double seconds)
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    currentConnectionTestIntervalSeconds_ = seconds;
}

void connectionTester::invokeIP_AddressBasedTesting()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // testNextURL reads any non-zero value of this flag as address-based ping mode.
    IP_AddressBasedTestingMode_ = 1;
}

void connectionTester::revokeIP_AddressBasedTesting()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    IP_AddressBasedTestingMode_ = 0;
    // With the alternator at 1, the next testNextURL flips it to 0, the value that forced pinging
    // also uses. The first probe after address mode is therefore a ping, unless the method or a
    // flag says otherwise.
    testModeAlternator_ = 1;
}

bool connectionTester::shouldPerformIP_AddressBasedPingTesting() const
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // This depends on the order of the method tags: only tags below kHttpHeaderOnlyTestMethod
    // count.
    return currentlyTesting_ && ACT_TestMethod_ < kHttpHeaderOnlyTestMethod;
}

// --- Choosing the next probe ----------------------------------------------------------------------------------

AddressList& connectionTester::listForMode(int mode)
{
    switch (mode) {
    case kHttpMode: return httpURLArray_;
    case kPingIPAddressMode: return pingIPAddressArray_;
    // Any mode other than HTTP and IP address, unknown values included, maps to the host-name ping
    // list and index.
    default: return pingURLArray_;
    }
}

std::size_t& connectionTester::indexForMode(int mode)
{
    switch (mode) {
    case kHttpMode: return httpURLArrayIndex_;
    case kPingIPAddressMode: return pingIPAddressArrayIndex_;
    default: return pingURLArrayIndex_;
    }
}

void connectionTester::testNextURL()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // With the handle released, nextConnectionTestDate reports none until a result schedules the
    // next probe.
    connectionTestTimer_.reset();
    // The probe under way schedules the next one with its result.
    if (probeIsUnderWay()) return;

    // The alternator flips between 0 and 1 on each call. Ping-only or forced pinging pins it to 0,
    // and forced HTTP pins it to 1; forced HTTP wins when both flags are set.
    testModeAlternator_ = 1 - testModeAlternator_;
    if (onlyDoPingTests_ || ACT_TestMethod_ == kPingOnlyTestMethod) testModeAlternator_ = 0;
    if (onlyDoHTTPTests_) testModeAlternator_ = 1;
    // In address mode the alternator is ignored, and every alternating probe is an IP ping.
    testingProtocolMode_ = IP_AddressBasedTestingMode_ ? kPingIPAddressMode : testModeAlternator_;

    bool alternates = false;
    switch (ACT_TestMethod_) {
    case kHttpHeaderOnlyTestMethod:
    case kFullHttpTestMethod: testingProtocolMode_ = kHttpMode; break;
    case kPingOnlyTestMethod:
        testingProtocolMode_ = IP_AddressBasedTestingMode_ ? kPingIPAddressMode : kPingHostMode;
        break;
    default: alternates = true; break;
    }

    // A list emptied in the editor: an alternating method takes the other host-name list; the
    // IPv4 list stands in for nothing, as its results mean something else to the state machine.
    if (listForMode(testingProtocolMode_).empty()) {
        const int other = testingProtocolMode_ == kHttpMode ? kPingHostMode : kHttpMode;
        // For example, an alternating method with an empty HTTP list and a non-empty ping host
        // list pings a host name this time. In address mode or under a fixed method, the empty
        // list is logged and the next try waits an interval.
        if (alternates && testingProtocolMode_ != kPingIPAddressMode && !listForMode(other).empty()) {
            testingProtocolMode_ = other;
        } else {
            activityLogEntry(noAddressesLine(testingProtocolMode_, currentTestRegimeName_));
            if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
            return;
        }
    }

    AddressList& list = listForMode(testingProtocolMode_);
    std::size_t& index = indexForMode(testingProtocolMode_);
    // The index may lie past the end after the list shrank in the editor, so it restarts at 0.
    if (index >= list.size()) index = 0;
    // Mode, index and address are kept rather than a pointer, so currentURLDict can find the
    // record again after the list changes.
    currentURLDict_ = CurrentRecord{testingProtocolMode_, index, recordAddress(list[index])};
    currentURL_ = currentURLDict_->address;
    // Advances for the next call. Wrapping the host-name ping list sets
    // pingURLArrayIndexHasReset_, which ends the collection of IPv4 addresses in handlePingReply.
    if (++index >= list.size()) {
        index = 0;
        if (testingProtocolMode_ == kPingHostMode) pingURLArrayIndexHasReset_ = true;
    }

    if (testingProtocolMode_ == kHttpMode)
        performHTTPTestWithURL(currentURL_);
    else
        performPingTestWithURL(currentURL_);
}

void connectionTester::performUnscheduledConnectionTest()
{
    VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
    // Takes the same path as the timer, so it does nothing while a probe is under way and
    // otherwise uses up the list's next address.
    testNextURL();
}

void connectionTester::scheduleNextConnectionTest(double delay)
{
    connectionTestTimer_ = platform_.runLoop.scheduleTimer(delay, false, [this] { testNextURL(); });
}

std::optional<Date> connectionTester::nextConnectionTestDate() const
{
    // Returns none when no timer is stored, as after testNextURL has fired, or when the stored
    // timer is no longer valid.
    if (!connectionTestTimer_ || !connectionTestTimer_->isValid()) return std::nullopt;
    return connectionTestTimer_->fireDate();
}

// --- Results common to both kinds --------------------------------------------------------------------------------

AddressRecord* connectionTester::currentURLDict()
{
    if (!currentURLDict_) return nullptr;
    AddressList& list = listForMode(currentURLDict_->mode);
    // The fast path: the stored index still holds a record with the same address.
    if (currentURLDict_->index < list.size() && recordAddress(list[currentURLDict_->index]) == currentURLDict_->address)
        return &list[currentURLDict_->index];
    // Edited, sorted or replaced meanwhile: the record with that address, if it is still there.
    auto it = std::find_if(list.begin(), list.end(), [this](const AddressRecord& record) {
        return recordAddress(record) == currentURLDict_->address;
    });
    // With duplicate addresses, the first match is the one counted.
    return it == list.end() ? nullptr : &*it;
}

void connectionTester::countCurrentTest(bool succeeded)
{
    AddressRecord* record = currentURLDict();
    // With no record, because it was deleted or none was chosen yet, the test goes uncounted.
    if (!record) return;
    if (succeeded)
        recordSuccessfulTestStats(*record);
    else
        recordFailedTestStats(*record);
}

void connectionTester::growConnectionTestInterval()
{
    // The interval grows by a fixed step on each call and stops at
    // maxConnectionTestIntervalSeconds_. The failure handlers never call this.
    currentConnectionTestIntervalSeconds_ =
        std::min(currentConnectionTestIntervalSeconds_ + kIntervalGrowthSeconds, maxConnectionTestIntervalSeconds_);
}

void connectionTester::reportHostOrAddressResult(bool succeeded, bool alsoWhenNotTesting)
{
    // Results are dropped once testing is off, unless the caller asks otherwise, as ping set-up
    // errors do.
    if (!connectionStatusCenter_ || !(currentlyTesting_ || alsoWhenNotTesting)) return;
    // probeMode_ was set when the probe went out, so this follows the probe that ended, not a mode
    // chosen since.
    if (probeMode_ == kPingIPAddressMode) {
        if (succeeded)
            connectionStatusCenter_->reportGoodIPAddressResponse();
        else
            connectionStatusCenter_->reportIPAddressRequestFailure();
    } else {
        if (succeeded)
            connectionStatusCenter_->reportGoodURLResponse();
        else
            connectionStatusCenter_->reportURLRequestFailure();
    }
}

ConnectionProbeMethod connectionTester::pingProbeMethod() const
{
    return probeMode_ == kPingIPAddressMode ? ConnectionProbeMethod::PingAddress : ConnectionProbeMethod::PingHost;
}

void connectionTester::reportProbeResult(ConnectionProbeMethod method, ConnectionProbeOutcome outcome,
                                         std::optional<double> latency)
{
    // Without a status center the result goes nowhere. The latency stays empty unless the caller
    // passes one.
    if (connectionStatusCenter_) connectionStatusCenter_->reportProbeResult({method, outcome, latency});
}

}  // namespace vantorel
