/*
 * Holds the pure rules of the real-time graph's scale, height mapping, strip stacking and scroll
 * state. realtimeScaleTop picks a scale top, and realtimeScaleStep and realtimeHeightFor place
 * values against it. realtimeScaleLines hands those three rules to labelledScaleLines. The scroll
 * functions only change RealtimeGraphState and raise its realTimeGraphScrolled flag.
 * autoScrollRealtimeGraphsStep is meant to be called again after the delay it returns.
 */
#include "traffic/RealtimeGraphModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace vantorel {

namespace {
constexpr std::array kScaleTops = {5.0, 10.0, 25.0, 50.0, 75.0, 100.0, 250.0, 500.0, 750.0, 1000.0};
constexpr double kScrollStep = 0.03;
}  // namespace

// For example, m = 30 gives 50 x 1.1 = 55, and m = 1000 or more keeps m, giving 1100 for 1000.
// Zero or a negative m gives 5.5.
double realtimeScaleTop(double m)
{
    double top = m;
    if (m < 1000)
        for (double candidate : kScaleTops)
            if (candidate > m) {
                top = candidate;
                break;
            }
    return top * 1.1;
}

// The linear bounds are the possible tops with their tenth of headroom (5.5, 27.5, 55, ...), so a
// top of 5.5 steps by 1 and 55 steps by 10. On a log scale the step depends on the value's decade
// instead.
double realtimeScaleStep(double top, double value, bool logScale)
{
    if (logScale) {
        if (value < 100) return 1;
        if (value < 1000) return 10;
        return 100;
    }
    if (top < 11) return 1;
    if (top < 55) return 5;
    if (top < 110) return 10;
    if (top < 550) return 50;
    if (top < 1100) return 100;
    if (top < 5500) return 500;
    return 1000;
}

double realtimeHeightFor(double value, double top, bool logScale, double stripHeight)
{
    // A log scale with a top of 1 or less would have no decades to divide by, so it falls back to
    // the linear rule; a top of 0 or less gives height 0.
    if (!logScale || top <= 1) return top > 0 ? std::clamp(value / top, 0.0, 1.0) * stripHeight : 0;
    // One decade's share of the strip below the 1-unit line, the rest by the logarithm.
    const double decades = std::log10(top);
    // With top 110 and height 100: decades is about 2.04, so the band is about 32.9. A value of 10
    // then sits at about 32.9 + 67.1 / 2.04, or 65.8.
    const double band = stripHeight / (decades + 1);
    // Values just around 1 snap to the band, so the linear part and the log part meet without a
    // jump.
    if (value < 0.99) return std::max(0.0, value) * band;
    if (value <= 1.01) return band;
    return std::min(stripHeight, band + std::log10(value) / decades * (stripHeight - band));
}

std::vector<TrafficScaleLine> realtimeScaleLines(double top, bool logScale, double stripHeight)
{
    // Lines continue only while the value stays below the top, using the same step and height
    // rules as the curves.
    return labelledScaleLines([&](double value) { return value < top; },
                              [&](double value) { return realtimeScaleStep(top, value, logScale); },
                              [&](double value) { return realtimeHeightFor(value, top, logScale, stripHeight); });
}

RealtimeStripLayout layoutRealtimeStrips(std::size_t count, double viewWidth, double viewHeight,
                                         double scrollPercentage)
{
    RealtimeStripLayout layout;
    if (count == 0) return layout;
    const double n = static_cast<double>(count);
    // One strip gets the whole view, and two or more get half each, so from three on the stack is
    // taller than the view.
    layout.stripHeight = std::max(viewHeight / n, viewHeight * 0.5);
    // For example, four strips in a view 300 high are 150 each, overflowing by 600 - 300 = 300.
    layout.overflow = n * layout.stripHeight - viewHeight;
    layout.scrollSliderVisible = !(layout.overflow < 1);
    // The strips move up by the scrolled share of the overflow; without a slider, any stored
    // percentage is ignored.
    const double shift = layout.scrollSliderVisible ? layout.overflow * scrollPercentage : 0;
    for (std::size_t k = 0; k < count; ++k)
        layout.strips.push_back({0, static_cast<double>(k) * layout.stripHeight - shift, viewWidth, layout.stripHeight});
    return layout;
}

void scrollRealtimeGraphsBy(RealtimeGraphState& state, double wheelDelta)
{
    // A positive delta moves towards the top, and a delta of 50 moves by a tenth.
    state.realtimeGraphScrollPercentage = std::clamp(state.realtimeGraphScrollPercentage - wheelDelta / 500.0, 0.0, 1.0);
    state.realTimeGraphScrolled = true;
}

void respondToRealtimeGraphScrollSlider(RealtimeGraphState& state, double sliderValue)
{
    // The slider runs the other way from the percentage, so 100 means the top; this is the inverse
    // of sliderValue().
    state.realtimeGraphScrollPercentage = std::clamp(1.0 - sliderValue / 100.0, 0.0, 1.0);
    state.realTimeGraphScrolled = true;
}

AutoScrollStep autoScrollRealtimeGraphsStep(RealtimeGraphState& state, std::size_t strips)
{
    state.realTimeGraphScrolled = true;
    // With fewer than three strips nothing overflows, so the step only keeps polling.
    if (strips < 3) return {kAutoScrollMoveDelay, false};
    double& p = state.realtimeGraphScrollPercentage;
    p = std::clamp(p, 0.0, 1.0);
    double& target = state.nextRealtimeGraphPercentScrollTarget;
    if (state.realTimeScrollMode == 2) {
        if (p >= 1) {
            p = 1;
            state.realTimeScrollMode = 1;
            return {kAutoScrollPause, false};
        }
        // A target of 0 marks the start of a descent, which goes to the pause branch first to get
        // its first target.
        if (p < target && target != 0) {
            p = std::min(1.0, p + kScrollStep);
            return {kAutoScrollMoveDelay, true};
        }
        // A pause; the next stage ends at the next multiple of one stage's share.
        const double stage = 1.0 / static_cast<double>(strips - 2);
        target = std::min(1.0, (std::floor(p / stage + 1e-9) + 1) * stage);
        return {kAutoScrollPause, false};
    }
    // Reaching the top resets the target, so the next call pauses 5 s before descending. Mode 0
    // behaves as upward scrolling.
    if (p <= 0) {
        p = 0;
        state.realTimeScrollMode = 2;
        target = 0;
        return {kAutoScrollMoveDelay, false};
    }
    p = std::max(0.0, p - kScrollStep);
    return {kAutoScrollMoveDelay, true};
}

}  // namespace vantorel
