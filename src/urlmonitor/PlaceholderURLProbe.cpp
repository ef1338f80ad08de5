/*
 * Fails every test with a fixed text on a later run loop turn and never touches the network.
 */
#include "urlmonitor/PlaceholderURLProbe.h"

#include <utility>

namespace vantorel {

// A new start replaces the pending callbacks without a cancel. The earlier post then sees a
// testNumber_ that no longer matches its own number and returns.
void PlaceholderURLProbe::start(const URLProbeRequest&, URLProbeCallbacks callbacks)
{
    pending_ = std::move(callbacks);
    const std::uint64_t number = ++testNumber_;
    runLoop_.post(liveness_.guard([this, number] {
        // A cancel empties `pending_`, so a post for a cancelled test stops here.
        if (number != testNumber_ || !pending_.finished) return;
        // The handler is moved out and `pending_` cleared before the call, so the handler can
        // start the next test without being overwritten.
        auto finished = std::move(pending_.finished);
        pending_ = {};
        finished(URLProbeOutcome{.success = false, .failureText = kFailureText});
    }));
}

URLMonitorList::ProbeFactory placeholderURLProbeFactory(RunLoop& runLoop)
{
    // Captures the run loop by reference, so it must outlive the factory and every probe it makes.
    return [&runLoop] { return std::make_unique<PlaceholderURLProbe>(runLoop); };
}

}  // namespace vantorel
