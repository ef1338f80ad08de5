#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "traffic/GraphGeometry.h"

namespace vantorel {

// The real-time graph: one strip per interface with a real-time window, stacked and scrolled
// vertically, each with its own scale. Plain data and rules; the view paints what they give.

// The top of a strip's scale for a visible maximum `m` (in the strip's unit): the first of 5, 10,
// 25, ... 1000 above m, or m itself from 1000 on, with a tenth of headroom.
double realtimeScaleTop(double maxUnitBitsPerSecondVisible);
// The distance between scale lines at `value` on a scale reaching `top`.
double realtimeScaleStep(double top, double value, bool logScale);
// Scale lines up to the top (at most 100), a label only more than 10 points above the previous.
std::vector<TrafficScaleLine> realtimeScaleLines(double top, bool logScale, double stripHeight);
// Height of `value` in a strip of `stripHeight` on a scale reaching `top`.
double realtimeHeightFor(double value, double top, bool logScale, double stripHeight);

struct RealtimeStripLayout {
    double stripHeight = 0;
    double overflow = 0;  // how much the strips are higher than the view
    bool scrollSliderVisible = false;
    std::vector<TrafficGraphRect> strips;  // strip 1 first
};
// At most two strips fill the view; more overflow it and scroll by `scrollPercentage` (0 = top).
RealtimeStripLayout layoutRealtimeStrips(std::size_t count, double viewWidth, double viewHeight,
                                         double scrollPercentage);

// The scrolling state of the real-time graph (the controller's variables).
struct RealtimeGraphState {
    double realtimeGraphScrollPercentage = 0;  // 0 = top, 1 = bottom
    std::int64_t realTimeScrollMode = 0;  // 2 = down, 1 = up, 0 before the first start
    double nextRealtimeGraphPercentScrollTarget = 0;
    bool realTimeGraphScrolled = false;  // the click areas must be rebuilt
    double sliderValue() const { return 100.0 - 100.0 * realtimeGraphScrollPercentage; }
};

// The wheel (only while the slider is shown) and the slider.
void scrollRealtimeGraphsBy(RealtimeGraphState& state, double wheelDelta);
void respondToRealtimeGraphScrollSlider(RealtimeGraphState& state, double sliderValue);

// One step of the automatic scrolling with `strips` strips: moves the scroll position and answers
// the delay before the next step and whether the graph must be drawn again. With n strips the
// graph goes down in n - 2 stages with 5 s pauses, back up without a pause, and starts over after
// 5 s at the top.
struct AutoScrollStep {
    double delay = 0;
    bool redraw = false;
};
AutoScrollStep autoScrollRealtimeGraphsStep(RealtimeGraphState& state, std::size_t strips);

inline constexpr double kAutoScrollMoveDelay = 0.03;
inline constexpr double kAutoScrollPause = 5.0;

}  // namespace vantorel
