#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plist/Value.h"

namespace vantorel {

// A rectangle in view coordinates (y grows downwards), as the painter and the hit test use it.
struct GraphRect {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
    bool operator==(const GraphRect&) const = default;
};

// The rectangle-string form kept in a sample's "samplePlotRect": "{{x, y}, {w, h}}".
std::string graphRectString(const GraphRect& rect);
std::optional<GraphRect> parseGraphRectString(std::string_view text);

// --- Time window ----------------------------------------------------------------------------------

struct URLGraphTimeWindow {
    double start = 0, end = 0;  // seconds since 2001
    double displayInterval = 0;
};
// The window over samples from `first` to `last` (request dates): everything (at least 20 s from
// the first sample), or in manual mode the part the zoom cuts away and the scroll position choose.
URLGraphTimeWindow urlGraphTimeWindow(double first, double last, bool manualDateRangeMode, double graphXScale,
                                      double graphXOffset);

// Bar width for `count` samples in a plot `plotWidth` wide: a quarter of the plot shared, at most
// 7 % of it, never below 3 points.
double urlGraphBarWidth(double plotWidth, std::size_t count);

// --- Vertical scales ------------------------------------------------------------------------------

// The speed scale: unit index k (Kbps for 0) and the scale top in that unit.
struct URLSpeedScale {
    int unitIndex = 0;
    double top = 1;
};
URLSpeedScale urlSpeedScale(double peakRequestBytesPerSecond, double zoom);
// A rate in bytes per second in the scale's unit.
double urlSpeedInUnit(double bytesPerSecond, int unitIndex);

// Maps a value of the scale to a height above the plot's bottom edge.
class URLGraphVerticalMapping {
public:
    enum class Kind { Linear, LogResponseTime, LogSpeed };
    // Response times are in seconds (the top too); speeds in the scale's unit.
    URLGraphVerticalMapping(Kind kind, double top, double plotHeight);
    double heightFor(double value) const;
    Kind kind() const { return kind_; }
    double top() const { return top_; }
    // The linear band below 1 unit of the logarithmic speed scale, and the height above it.
    double bandHeight() const { return band_; }
    double logHeight() const { return logHeight_; }

private:
    Kind kind_;
    double top_, plotHeight_;
    double logTop_ = 1, band_ = 0, logHeight_ = 0;
};

struct GraphScaleLine {
    double value = 0;  // milliseconds for response times, the unit's value for speeds
    double height = 0;  // above the plot's bottom edge
    std::optional<std::string> label;
    bool operator==(const GraphScaleLine&) const = default;
};
// Scale lines up to the top (at most 100), with the labels that have room.
std::vector<GraphScaleLine> urlResponseTimeScaleLines(const URLGraphVerticalMapping& mapping, double plotHeight);
std::vector<GraphScaleLine> urlSpeedScaleLines(const URLGraphVerticalMapping& mapping, bool logScale,
                                               double plotHeight);

// --- The whole graph ------------------------------------------------------------------------------

struct URLGraphInputs {
    bool graphTypeSpeedNotResponseTime = true;
    bool graphIsLogType = true;
    bool manualDateRangeMode = false;
    double graphXScale = 1;
    double graphXOffset = 1;
    double graphYScaleZoomFactor = 1;
    double graphYTimeSeconds = 1;
    double peakRequestBytesPerSecond = 0;
    double longestResponseTime = 0.1;
    std::int64_t selectedSample = -1;
    bool use12HourTimeFormat = true;
};

struct URLGraphBar {
    std::size_t sampleIndex = 0;
    GraphRect rect;  // the whole bar
    std::string colorName;
    // Response-time successes of HTTP tests: the header part at the bottom of the bar.
    std::optional<GraphRect> headerRect;
};

struct URLGraphTimeLabel {
    double x = 0;
    std::string line1, line2;
};

struct URLGraphLayout {
    bool drawable = false;  // fewer than two samples: background only
    URLGraphTimeWindow window;
    GraphRect plot;
    std::vector<URLGraphBar> bars;
    std::vector<GraphScaleLine> scaleLines;
    std::string title;
    std::vector<URLGraphTimeLabel> timeLabels;
    // What the speed drawing sets graphYTimeSeconds to; none for a response-time drawing.
    std::optional<double> speedDrawingYTimeSeconds;
    std::size_t skippedSamples = 0;  // samples without a request date (each one beeps)
};

// Lays the graph out in `plot` and writes every drawn bar's rectangle into its sample as
// "samplePlotRect" (and removes it from the samples not drawn, so that a click finds only bars
// on screen).
URLGraphLayout layoutURLResponseGraph(pl::Array& samples, const URLGraphInputs& inputs, const GraphRect& plot);

// The index of the first sample whose "samplePlotRect" contains the point.
std::optional<std::size_t> urlGraphSampleAt(const pl::Array& samples, double x, double y);

}  // namespace vantorel
