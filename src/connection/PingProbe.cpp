/*
 * Runs one ping at a time: start makes the engine on first use, counts the ping as outstanding and
 * keeps its handler. Each delegate callback that ends a ping builds an Outcome and passes it to
 * end, which hands on only the newest ping's outcome. Pings given up stay counted until the engine
 * ends them.
 */
#include "connection/PingProbe.h"

#include <utility>

namespace vantorel {

PingProbe::PingProbe(PingEngineFactory engines, Logger& log, std::string owner, double timeout)
    : engineFactory_(std::move(engines)), log_(log), owner_(std::move(owner)), timeout_(timeout)
{
}

PingProbe::~PingProbe() = default;

bool PingProbe::start(const std::string& host, OutcomeHandler handler)
{
    // Only the earlier handler is dropped; that ping still counts as outstanding until its outcome
    // arrives.
    cancel();
    if (!ping_ && engineFactory_) {
        ping_ = engineFactory_();
        // The timeout is set once, on the new engine; a factory that returns none leaves ping_
        // empty, so the next start tries again.
        if (ping_) ping_->setTimeout(timeout_);
    }
    if (!ping_) {
        log_.warning(owner_ + ": no ping engine");
        return false;
    }
    // Counted before queueing, so an outcome the engine reports from inside addPingToQueue still
    // finds its ping outstanding.
    ++outstanding_;
    handler_ = std::move(handler);
    ping_->addPingToQueue(host, this);
    return true;
}

void PingProbe::cancel() { handler_ = nullptr; }

void PingProbe::end(Outcome outcome)
{
    // Exactly one outcome ends each ping; anything else belongs to no ping of this probe.
    if (outstanding_ == 0) {
        log_.warning(owner_ + ": ping outcome without a ping under way, ignored");
        return;
    }
    // The engine ends pings in order: while others are outstanding, this one was given up.
    if (--outstanding_ > 0 || !handler_) return;
    // Taken out first: the handler may start the next ping.
    OutcomeHandler handler = std::move(handler_);
    handler_ = nullptr;
    handler(outcome);
}

// --- GBZOPingDelegate ----------------------------------------------------------------------------

void PingProbe::pingDidSendPingWithSummary(GBZOPing&, const GBPingSummary&) {}

void PingProbe::pingDidReceiveReplyWithSummary(GBZOPing&, const GBPingSummary& summary)
{
    // Only a reply carries a round trip; every failure reports 0.
    end(Outcome{true, summary, summary.rtt(), std::nullopt, {}});
}

void PingProbe::pingDidReceiveUnexpectedReplyWithSummary(GBZOPing&, const GBPingSummary& summary)
{
    end(Outcome{false, summary, 0.0, Failure::UnexpectedReply, {}});
}

void PingProbe::pingDidTimeoutWithSummary(GBZOPing&, const GBPingSummary& summary)
{
    end(Outcome{false, summary, 0.0, Failure::Timeout, {}});
}

void PingProbe::pingDidFailWithError(GBZOPing&, const PingError& error)
{
    // This failure and the setup error come without a summary, so the Outcome holds an empty one.
    end(Outcome{false, {}, 0.0, Failure::Error, error.description()});
}

void PingProbe::pingDidFailToSendPingWithSummary(GBZOPing&, const GBPingSummary& summary, const PingError& error)
{
    end(Outcome{false, summary, 0.0, Failure::FailedToSend, error.description()});
}

void PingProbe::pingReportPingSetupError(GBZOPing&, const PingError& error)
{
    end(Outcome{false, {}, 0.0, Failure::SetupError, error.description()});
}

}  // namespace vantorel
