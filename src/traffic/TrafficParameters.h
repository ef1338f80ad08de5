#pragma once

#include <cstdint>

namespace vantorel {

// The values in force that sampling and the history buffers read. The controller sets them at
// start-up and whenever a preference they derive from changes.
struct TrafficParameters {
    double testInterval = 2.0;  // seconds between samples
    std::int64_t maxHistoryGraphSamples = 30000;
    std::int64_t hgSampleBufferIncrementSize = 10000;
    std::int64_t maxNICsToSave = 0;
    std::int64_t numberOfEmptySamplesUntilDeviceExpires = 1000;
    bool statusMenuState = true;  // the status item is shown
};

}  // namespace vantorel
