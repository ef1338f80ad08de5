#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/TaskQueue.h"
#include "platform/Platform.h"
#include "traffic/InterfaceEntry.h"
#include "traffic/TrafficParameters.h"

namespace vantorel {

// What the history graph draws: the draw buffers of the displayed interface (one record index
// per pixel column, the peak of its time bin), the visible time window and the selected sample.
// The buffers are rebuilt from an interface's history by peak scans on a worker pool while the
// main thread waits, and extended by one index per displayed sample in between. Everything else
// runs on the main thread.
class HistoryGraphModel {
public:
    // `beep` sounds the system beep when a rebuilt draw buffer comes out unfilled.
    HistoryGraphModel(Platform& platform, const TrafficParameters& parameters, std::function<void()> beep);
    ~HistoryGraphModel();
    HistoryGraphModel(const HistoryGraphModel&) = delete;
    HistoryGraphModel& operator=(const HistoryGraphModel&) = delete;

    // Rebuilds the draw buffers over the visible window of this interface's history.
    void generateHistoryGraphDrawingDataConcurrentlyForNicDict(const InterfaceEntry& nicDict);
    double hgGraphSeconds(double startSeconds, double endSeconds, bool returnEnd) const;
    // A record was written at `sampleIndex` of the displayed interface's history. While the graph
    // shows the newest part, the draw buffers take its index; near their end they ask for a rebuild.
    void appendNewestSampleIndex(std::int64_t sampleIndex);

    std::vector<std::int64_t> hgDownDrawBuffer, hgUpDrawBuffer;
    std::int64_t hgDrawBufferMaxSlots = 0;
    std::int64_t hgDrawAddIndex = -1;
    bool recalculateHistoryGraphDrawBuffer = false;
    bool generatingDrawData = false;
    std::int64_t numEmptySlotsLeftInDrawBufferAfterRecalc = 120;
    std::int64_t selectedRawArrayIndex = -1;
    double hgGraphWidthPercentage = 1.0;
    double hgScrollPercentage = 0.0;
    std::int64_t selectedHistoryGraphRawSampleCount = 0;
    // Width of the history graph view in points; none without a window.
    std::optional<double> historyGraphViewWidth;

private:
    void setEmptyDrawBuffers();

    Platform& platform_;
    const TrafficParameters& parameters_;
    std::function<void()> beep_;
    // The peak scans' threads; runBatch waits for them like a dispatch group wait.
    std::unique_ptr<TaskPool> scanPool_;
};

}  // namespace vantorel
