#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "connection/connectionTester.h"

namespace vantorel {

namespace {

// Four decimal parts of one to three digits, each up to 255.
bool isIPv4Literal(std::string_view text)
{
    int parts = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || ++parts > 4) return false;
        unsigned value = 0;
        auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || rest != part.data() + part.size() || value > 255) return false;
        if (dot == std::string_view::npos) return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

void connectionTester::performPingTestWithURL(const std::string& address)
{
    if (totalPingTests_ < std::numeric_limits<std::int32_t>::max()) ++totalPingTests_;
    currentTestURL_ = address;
    if (!currentRegimeIsDefault()) activityLogEntry(currentTestURL_);
    probeMode_ = testingProtocolMode_;
    // One probe at a time: this one takes over from any other.
    httpProbe_.cancel();
    if (!pingProbe_.start(address, [this](const PingProbe::Outcome& outcome) { pingProbeDidEnd(outcome); })) {
        // No engine to send with: a set-up failure, so the run goes on.
        handlePingFailure(PingProbe::Failure::SetupError, "Ping setup error\n");
        return;
    }
    activityLogEntry(probeMode_ == kPingIPAddressMode ? "Sent ping IP request" : "Sent ping URL request");
}

void connectionTester::pingProbeDidEnd(const PingProbe::Outcome& outcome)
{
    if (outcome.succeeded) {
        reportProbeResult(pingProbeMethod(), ConnectionProbeOutcome::Success, outcome.roundTrip);
        handlePingReply(outcome.summary);
        return;
    }
    const PingProbe::Failure kind = outcome.failure.value_or(PingProbe::Failure::Error);
    switch (kind) {
    case PingProbe::Failure::UnexpectedReply: handlePingFailure(kind, "Unexpected ping reply\n"); break;
    case PingProbe::Failure::Timeout: handlePingFailure(kind, "Ping timed out\n"); break;
    case PingProbe::Failure::Error:
        handlePingFailure(kind, "Ping failed.  Error: " + outcome.errorDescription + "\n");
        break;
    case PingProbe::Failure::FailedToSend:
        handlePingFailure(kind, "Ping failed to send: " + outcome.errorDescription + "\n");
        break;
    case PingProbe::Failure::SetupError: handlePingFailure(kind, "Ping setup error\n"); break;
    }
}

void connectionTester::handlePingReply(const GBPingSummary& summary)
{
    countCurrentTest(true);
    consecutivePingFailures_ = 0;
    if (!IP_AddressBasedTestingMode_) onlyDoPingTests_ = false;
    growConnectionTestInterval();
    // Until the host-name list has been walked once, every answering server's IPv4 address
    // joins the address list. Only IPv4 literals: an IPv6 reply names the host as queued, and a
    // host name among the addresses would make DNS trouble look like a dead connection.
    if (!pingURLArrayIndexHasReset_ && isIPv4Literal(summary.host))
        pingIPAddressArray_.push_back(makeAddressRecord(summary.host));
    reportHostOrAddressResult(true);
    activityLogEntry("Received " + std::to_string(summary.payloadSize) + " bytes from server\n");
    if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
}

void connectionTester::handlePingFailure(PingProbe::Failure kind, const std::string& text)
{
    countCurrentTest(false);
    const bool setupError = kind == PingProbe::Failure::SetupError;
    reportProbeResult(pingProbeMethod(), setupError                             ? ConnectionProbeOutcome::SetupError
                                         : kind == PingProbe::Failure::Timeout ? ConnectionProbeOutcome::Timeout
                                                                               : ConnectionProbeOutcome::Failure);
    if (!setupError) consecutivePingFailures_ = std::min(consecutivePingFailures_ + 1, kFailureRunLimit);
    // Smart mode: ICMP keeps failing while HTTP works, so every probe is ICMP until one succeeds.
    const bool smartRuleApplies = kind != PingProbe::Failure::FailedToSend && !setupError;
    if (smartRuleApplies && ACT_TestMethod_ == kSmartTestMethod && consecutivePingFailures_ >= 4 &&
        consecutiveHTTPFailures_ <= 1)
        onlyDoPingTests_ = true;
    reportHostOrAddressResult(false, setupError);
    activityLogEntry(text);
    if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
}

}  // namespace vantorel
