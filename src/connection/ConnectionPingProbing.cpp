#include "connection/connectionTester.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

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
    if (!ping_ && pingEngineFactory_) {
        ping_ = pingEngineFactory_();
        if (ping_) ping_->setTimeout(kProbeTimeoutSeconds);
    }
    currentTestURL_ = address;
    if (!currentRegimeIsDefault()) activityLogEntry(currentTestURL_);
    probeMode_ = testingProtocolMode_;
    probeUnderWay_ = ProbeKind::Ping;
    if (!ping_) {
        // No engine to send with: a set-up failure, so the run goes on.
        platform_.log.warning("connection tester: no ping engine");
        probeUnderWay_ = ProbeKind::None;
        handlePingFailure(PingFailure::SetupError, "Ping setup error\n");
        return;
    }
    ping_->addPingToQueue(address, this);
    activityLogEntry(probeMode_ == kPingIPAddressMode ? "Sent ping IP request" : "Sent ping URL request");
}

bool connectionTester::acceptPingResult()
{
    // Exactly one outcome ends each ping; anything else is not the probe under way.
    if (probeUnderWay_ != ProbeKind::Ping) {
        platform_.log.warning("connection tester: ping outcome without a ping under way, ignored");
        return false;
    }
    probeUnderWay_ = ProbeKind::None;
    return true;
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

void connectionTester::handlePingFailure(PingFailure kind, const std::string& text)
{
    countCurrentTest(false);
    const bool setupError = kind == PingFailure::SetupError;
    if (!setupError) consecutivePingFailures_ = std::min(consecutivePingFailures_ + 1, kFailureRunLimit);
    // Smart mode: ICMP keeps failing while HTTP works, so every probe is ICMP until one succeeds.
    const bool smartRuleApplies = kind != PingFailure::FailedToSend && !setupError;
    if (smartRuleApplies && ACT_TestMethod_ == kSmartTestMethod && consecutivePingFailures_ >= 4 &&
        consecutiveHTTPFailures_ <= 1)
        onlyDoPingTests_ = true;
    reportHostOrAddressResult(false, setupError);
    activityLogEntry(text);
    if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
}

// --- Ping engine delegate ---------------------------------------------------------------------------------

void connectionTester::pingDidSendPingWithSummary(GBZOPing&, const GBPingSummary&) {}

void connectionTester::pingDidReceiveReplyWithSummary(GBZOPing&, const GBPingSummary& summary)
{
    if (acceptPingResult()) handlePingReply(summary);
}

void connectionTester::pingDidReceiveUnexpectedReplyWithSummary(GBZOPing&, const GBPingSummary&)
{
    if (acceptPingResult()) handlePingFailure(PingFailure::UnexpectedReply, "Unexpected ping reply\n");
}

void connectionTester::pingDidTimeoutWithSummary(GBZOPing&, const GBPingSummary&)
{
    if (acceptPingResult()) handlePingFailure(PingFailure::Timeout, "Ping timed out\n");
}

void connectionTester::pingDidFailWithError(GBZOPing&, const PingError& error)
{
    if (acceptPingResult()) handlePingFailure(PingFailure::Error, "Ping failed.  Error: " + error.description() + "\n");
}

void connectionTester::pingDidFailToSendPingWithSummary(GBZOPing&, const GBPingSummary&, const PingError& error)
{
    if (acceptPingResult()) handlePingFailure(PingFailure::FailedToSend, "Ping failed to send: " + error.description() + "\n");
}

void connectionTester::pingReportPingSetupError(GBZOPing&, const PingError&)
{
    if (acceptPingResult()) handlePingFailure(PingFailure::SetupError, "Ping setup error\n");
}

}  // namespace vantorel
