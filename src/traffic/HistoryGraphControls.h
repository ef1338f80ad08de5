#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "traffic/GraphGeometry.h"

namespace vantorel {

// The history graph's window and zoom controls and its scale: plain rules the view applies and
// paints from.

// Width slider (0 to 1): near its start it snaps to 0, which shows the whole history.
struct HistoryWidth {
    double sliderValue = 0;  // after the snap
    double hgGraphWidthPercentage = 1;
    bool positionReset = false;  // the whole history shows: the position goes back to 0
    bool positionSliderVisible = false;
};
HistoryWidth respondToXScaleSlider(double sliderValue);
// The horizontal wheel over the right half: the slider moves by delta / 1500 and the width is
// 1 - slider (the slider stays within 0 to 1).
HistoryWidth scrollWheelXScaleHistoryGraph(double sliderValue, double wheelDelta);
// The horizontal wheel over the left half: the position (0 to 1) moves by delta / 10 of the
// slider's 0 to 100.
double scrollWheelXScrollHistoryGraph(double hgScrollPercentage, double wheelDelta);

// Vertical zoom slider, 0 to kYScaleSliderMaximum; the middle gives 1.5.
inline constexpr double kYScaleSliderMaximum = 100;
struct HistoryYZoom {
    double sliderValue = 50;
    double peaksGraphYScaleZoomFactor = 1.5;
};
HistoryYZoom setYScaleSlider(double sliderValue);
HistoryYZoom scrollWheelYScaleHistoryGraph(double sliderValue, double wheelDelta);

// The scale of the history graph for the interface's scale speed (bytes per second) and zoom.
struct HistoryScale {
    int unitIndex = 0;
    double top = 1;  // in the unit
    bool logScale = false;
};
HistoryScale historyScale(double hgScaleSpeed, double zoom, bool logScale);
// Height of a value in the scale's unit in a plot of `plotHeight`: linear, or on the logarithmic
// scale values above 1.01 by their logarithm and values below 0.99 proportionally inside the band
// under the 1-unit line.
double historyHeightFor(const HistoryScale& scale, double value, double plotHeight);
double historyScaleStep(const HistoryScale& scale, double value);
std::vector<TrafficScaleLine> historyScaleLines(const HistoryScale& scale, double plotHeight);

// A time span shaded over the bars, clipped to the plot.
struct ShadeSpan {
    double x = 0, width = 0;
};
struct TimeSpan {
    double start = 0, end = 0;  // seconds since 2001
};
// The x span of [start, end] in a plot showing windowStart..windowEnd; none when outside.
std::vector<ShadeSpan> shadeSpans(const std::vector<TimeSpan>& spans, double windowStart, double windowEnd,
                                  double plotX, double plotWidth);

}  // namespace vantorel
