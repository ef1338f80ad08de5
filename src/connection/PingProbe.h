#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Logger.h"
#include "connection/PingEngine.h"
#include "ping/GBZOPingDelegate.h"

namespace vantorel {

// One ICMP echo at a time through a ping engine made on first use, with the engine's time-out.
// Used by whoever tests a host (the connection tester, URL Monitors).
//
// Main thread. The engine cannot take a ping back, so a ping given up (by starting another while
// it is under way, or by cancelling) still ends in the engine; its outcome is dropped. So is an
// outcome when no ping is under way, with a warning to the system log.
class PingProbe final : public GBZOPingDelegate {
public:
    static constexpr double kDefaultTimeoutSeconds = 3.0;

    // The outcomes other than a reply, as the engine reports them.
    enum class Failure { UnexpectedReply, Timeout, Error, FailedToSend, SetupError };

    struct Outcome {
        bool succeeded = false;
        // The engine's summary of the echo (host, payload size, dates); empty for the failures
        // that come without one (Error, SetupError).
        GBPingSummary summary;
        // Seconds from sending to the reply; 0 unless it succeeded.
        double roundTrip = 0.0;
        std::optional<Failure> failure;
        // The engine's error in plain words, for Error, FailedToSend and SetupError.
        std::string errorDescription;
    };
    using OutcomeHandler = std::function<void(const Outcome&)>;

    // `owner` names the prober in the warnings written to `log` ("connection tester").
    PingProbe(PingEngineFactory engines, Logger& log, std::string owner, double timeout = kDefaultTimeoutSeconds);
    ~PingProbe() override;
    PingProbe(const PingProbe&) = delete;
    PingProbe& operator=(const PingProbe&) = delete;

    // Used when the next engine is made; an engine already made stays.
    void setPingEngineFactory(PingEngineFactory engines) { engineFactory_ = std::move(engines); }

    // Queues an echo to a host name or an address. False, and nothing sent, when no engine can
    // be made.
    bool start(const std::string& host, OutcomeHandler handler);
    // Gives up the ping under way, if any; its outcome never comes.
    void cancel();
    bool isUnderWay() const { return handler_ != nullptr; }

    // --- GBZOPingDelegate --------------------------------------------------------------------
    void pingDidSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary) override;
    void pingDidReceiveReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary) override;
    void pingDidReceiveUnexpectedReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary) override;
    void pingDidTimeoutWithSummary(GBZOPing& ping, const GBPingSummary& summary) override;
    void pingDidFailWithError(GBZOPing& ping, const PingError& error) override;
    void pingDidFailToSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary,
                                          const PingError& error) override;
    void pingReportPingSetupError(GBZOPing& ping, const PingError& error) override;

private:
    // Hands the outcome of the ping under way on; drops that of a ping given up.
    void end(Outcome outcome);

    PingEngineFactory engineFactory_;
    Logger& log_;
    const std::string owner_;
    const double timeout_;
    // Pings queued on the engine whose outcome has not come yet: the ping under way, and before
    // it any given up. The engine ends them in the order they were queued.
    std::uint64_t outstanding_ = 0;
    // Set while the newest ping's outcome is wanted.
    OutcomeHandler handler_;
    // Last: it goes first, so no engine callback can reach a probe being destroyed.
    std::unique_ptr<PingEngine> ping_;
};

}  // namespace vantorel
