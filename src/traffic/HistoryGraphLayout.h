#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plist/Value.h"
#include "traffic/GraphGeometry.h"
#include "traffic/HistoryGraphControls.h"
#include "traffic/HistoryGraphModel.h"
#include "traffic/InterfaceEntry.h"

namespace vantorel {

// What the history graph shows besides its draw buffers: the displayed interface, the clock, the
// zoom and scale settings, the shaded periods and the two keyboard switches.
struct HistoryGraphScene {
    TrafficGraphRect bounds;
    const InterfaceEntry* entry = nullptr;  // the displayed interface; none draws the placeholder
    std::string interfaceKey;
    bool enoughSamples = false;  // 8 records of the displayed interface, or a loaded history
    double now = 0;  // seconds since 2001; the newest end of the window
    double testInterval = 2.0;
    double zoom = 1.5;
    bool logScale = false;
    bool use12HourTimeFormat = true;
    bool invertInOut = false;  // a router profile that swaps download and upload
    bool fromRawRecords = false;  // draw every record of the window instead of the draw buffers
    bool extraLegendStats = false;
    std::vector<TimeSpan> outages, sleeps;
};

// One column: download and upload peaks as heights above the plot's bottom edge.
struct HistoryBar {
    double x = 0, width = 0;
    double downHeight = 0, upHeight = 0;
    std::int64_t rawIndex = 0;
};

struct HistoryDateStamp {
    double x = 0;  // the tick, and the left edge of both lines
    std::string line1, line2;
};

struct HistorySelectedSample {
    std::int64_t rawIndex = -1;
    double x = 0, width = 0;
    // Start time (two lines), then upload and download rates.
    std::vector<std::string> lines;
    double labelX = 0, labelY = 0;  // top-left corner of the label, kept inside the plot
};

struct HistoryLegendKey {
    std::string label;
    std::string colorName;
};

// Everything the painter draws, in view coordinates (y grows downwards). Scale lines and bars
// carry heights above plot.bottom().
struct HistoryGraphLayout {
    bool placeholder = true;
    std::string placeholderText;
    TrafficGraphRect bounds, plot;
    double windowStart = 0, windowEnd = 0;
    std::string downColorName = "Data In", upColorName = "Data Out";
    HistoryScale scale;
    std::string unitName;
    std::vector<TrafficScaleLine> scaleLines;
    double scaleLabelX = 0;
    double barSpacing = 1;
    std::vector<HistoryBar> bars;
    std::vector<HistoryDateStamp> dates;
    std::vector<ShadeSpan> outageSpans, sleepSpans;
    std::optional<HistorySelectedSample> selected;
    std::string legendHeadline;
    std::vector<HistoryLegendKey> legendKeys;
    std::vector<std::string> legendStats;
    double legendX = 0, legendY = 0;  // baseline of the legend's line
};

// Margins around the plot: the draw buffers hold one column per point of the view's width less
// 50, so the plot is that wide; scale numbers go to its right, the legend above and the date
// stamps below.
inline constexpr double kHistoryPlotLeft = 6, kHistoryPlotRightRoom = 44, kHistoryPlotTop = 22,
                        kHistoryPlotBottomRoom = 30;
// Date stamps stand at least this far apart.
inline constexpr double kHistoryDateStampSpacing = 120;

TrafficGraphRect historyGraphPlot(const TrafficGraphRect& bounds);

// Lays the graph out from the model's draw buffers over its visible window. `layout` is reused
// between frames so that a steady redraw keeps its vectors' memory.
void layoutHistoryGraph(const HistoryGraphScene& scene, const HistoryGraphModel& model, HistoryGraphLayout& layout);

// The record under a click at `x`: the bar whose position lies within one bar spacing of it,
// the nearest when several do. None when no bar is that close.
std::optional<std::int64_t> pickHistorySample(const HistoryGraphLayout& layout, double x);

// The outage events that have both an outage start and end date, and the sleep periods.
std::vector<TimeSpan> outageTimeSpans(const pl::Array& networkOutageLogEvents);
std::vector<TimeSpan> sleepTimeSpans(const pl::Array& sleepWakeTimes);

}  // namespace vantorel
