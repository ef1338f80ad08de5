/*
 * Runs one ping per test through a PingProbe with a fixed 3-second time-out and maps its outcome
 * to the monitor's callbacks. `start` clears any test under way, bumps the generation and starts
 * the probe. A probe that cannot start gets a posted failure checked against that generation. Both
 * the probe's end and that failure pass through `finish`, which empties the callbacks and the
 * running flag before calling `finished`.
 */
#include "urlmonitor/PingURLMonitorProbe.h"

#include <utility>

#include "base/MainThreadCheck.h"

namespace vantorel {

PingURLMonitorProbe::PingURLMonitorProbe(PingEngineFactory engines, RunLoop& runLoop, Logger& log)
    : runLoop_(runLoop), probe_(std::move(engines), log, "URL Monitor", kPingTimeoutSeconds)
{
}

// Queued failure tasks check this token and skip their body once the probe is gone.
PingURLMonitorProbe::~PingURLMonitorProbe()
{
    // A posted failure may still be on its way.
    alive_.invalidate();
}

std::string PingURLMonitorProbe::failureText(const PingProbe::Outcome& outcome)
{
    using Failure = PingProbe::Failure;
    // An outcome that names no failure is treated as a generic error.
    switch (outcome.failure.value_or(Failure::Error)) {
    case Failure::UnexpectedReply: return "Unexpected ping reply";
    case Failure::Timeout: return "Ping timed out";
    case Failure::FailedToSend: return "Ping failed to send: " + outcome.errorDescription;
    case Failure::Error:
    case Failure::SetupError: return "Ping failed with error: " + outcome.errorDescription;
    }
    // Reached only if the failure value is none of the listed enumerators.
    return "Ping failed with error: " + outcome.errorDescription;
}

void PingURLMonitorProbe::start(const URLProbeRequest& request, URLProbeCallbacks callbacks)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // Clears the earlier test's callbacks and flag before the new ones are installed.
    cancel();
    callbacks_ = std::move(callbacks);
    running_ = true;
    const std::uint64_t generation = ++generation_;
    // A false return means the engine could not be made, and nothing was sent.
    if (probe_.start(request.url, [this](const PingProbe::Outcome& outcome) { probeDidEnd(outcome); })) return;

    // No engine could be made. The monitor hears it as it hears any failure: later, never from
    // inside its own call.
    URLProbeOutcome failure;
    failure.failureText = "Ping failed with error: no ping engine is available";
    runLoop_.post([this, generation, failure = std::move(failure), life = alive_.observer()] {
        // Runs `finish` only if the probe is alive, was not cancelled and no later test has
        // started. For example, a failure posted for generation 3 is dropped once generation_ is
        // 4.
        if (life.ownerIsAlive() && running_ && generation == generation_) finish(failure);
    });
}

void PingURLMonitorProbe::cancel()
{
    probe_.cancel();
    callbacks_ = {};
    running_ = false;
}

// A reply yields the round trip; any other outcome yields the text from `failureText`.
void PingURLMonitorProbe::probeDidEnd(const PingProbe::Outcome& outcome)
{
    URLProbeOutcome result;
    result.success = outcome.succeeded;
    if (outcome.succeeded)
        result.roundTrip = outcome.roundTrip;
    else
        result.failureText = failureText(outcome);
    finish(result);
}

void PingURLMonitorProbe::finish(const URLProbeOutcome& outcome)
{
    // Taken out first: the handler may start the next test.
    auto finished = std::move(callbacks_.finished);
    callbacks_ = {};
    running_ = false;
    if (finished) finished(outcome);
}

}  // namespace vantorel
