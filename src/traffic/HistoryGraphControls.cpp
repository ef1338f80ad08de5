/*
 * Pure rules that map the history graph's slider and wheel input to a width, a scroll position and
 * a vertical zoom factor, and map rates to heights and scale lines. No state is kept here: the
 * caller stores the returned slider values and passes them back on the next event. historyScale
 * derives a unit and a top value from the scale speed times the zoom. historyHeightFor,
 * historyScaleStep and historyScaleLines all read that same HistoryScale, so the lines and the
 * bars drawn with it agree.
 */
#include "traffic/HistoryGraphControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "traffic/SpeedUnits.h"

namespace vantorel {

namespace {
constexpr double kWidthSliderMaximum = 1.0;
constexpr double kSnap = 0.04;
constexpr double kMinimumWidth = 1e-7;

HistoryWidth widthResult(double sliderValue, double width)
{
    HistoryWidth result;
    result.sliderValue = sliderValue;
    // The width is never below kMinimumWidth, never 0.
    result.hgGraphWidthPercentage = std::max(kMinimumWidth, width);
    // A width of 1 or more shows the whole history, so the position goes back and its slider
    // hides.
    result.positionReset = result.hgGraphWidthPercentage >= 1;
    result.positionSliderVisible = result.hgGraphWidthPercentage < 1;
    return result;
}
}  // namespace

HistoryWidth respondToXScaleSlider(double v)
{
    // Values under 0.04 snap to 0, which gives width 1 - sin(0)² = 1.
    if (v < kSnap * kWidthSliderMaximum) v = 0;
    // Example: v = 0.5 gives sin(0.783) ≈ 0.705 and a width of about 0.50. v = 1 gives sin(1.566)
    // ≈ 0.99999 and a width of about 2e-5, so even the maximum never reaches 0.
    const double s = std::sin(v * 0.979 * 1.6);
    return widthResult(v, 1 - s * s);
}

HistoryWidth scrollWheelXScaleHistoryGraph(double sliderValue, double wheelDelta)
{
    // A wheel delta of 150 moves the slider by 0.1. Here the width is linear in the slider, with
    // no sine curve and no snap.
    const double v = std::clamp(sliderValue + wheelDelta / 1500.0, 0.0, kWidthSliderMaximum);
    return widthResult(v, 1 - v);
}

double scrollWheelXScrollHistoryGraph(double hgScrollPercentage, double wheelDelta)
{
    // Example: position 0.5 and delta 20 give 50 + 2 = 52, which returns 0.52.
    const double slider = std::clamp(hgScrollPercentage * 100.0 + wheelDelta / 10.0, 0.0, 100.0);
    return slider / 100.0;
}

HistoryYZoom setYScaleSlider(double s)
{
    s = std::clamp(s, 0.0, kYScaleSliderMaximum);
    const double middle = std::trunc(kYScaleSliderMaximum / 2);
    // Values from 46 to 54 snap to 50.
    if (std::fabs(s - middle) <= kSnap * kYScaleSliderMaximum) s = middle;
    const float ratio = static_cast<float>(s) / static_cast<float>(kYScaleSliderMaximum);
    // The factor is 3 × slider / 100, floored at 0.01: 0 gives 0.01, 25 gives 0.75, 50 gives 1.5
    // and 100 gives 3.
    return {s, std::max(0.01, 3.0 * static_cast<double>(ratio))};
}

HistoryYZoom scrollWheelYScaleHistoryGraph(double sliderValue, double wheelDelta)
{
    // The step is truncated toward zero. Example: slider 50 with delta 12 gives 52.4, then 52, and
    // the snap near the middle brings it back to 50.
    return setYScaleSlider(std::trunc(sliderValue + wheelDelta / 5.0));
}

HistoryScale historyScale(double hgScaleSpeed, double zoom, bool logScale)
{
    const double topBytes = hgScaleSpeed * zoom;
    HistoryScale scale;
    scale.unitIndex = metricBitPerSecondIndexForMagnitudeOfBytes(topBytes);
    scale.top = valueInUnit(topBytes, scale.unitIndex);
    // A top that is zero, negative, NaN or infinite becomes kMinimumGraphScale, so divisions by
    // top stay defined.
    if (!(scale.top > 0) || !std::isfinite(scale.top)) scale.top = kMinimumGraphScale;
    scale.logScale = logScale;
    return scale;
}

double historyHeightFor(const HistoryScale& scale, double value, double plotHeight)
{
    // The linear scale is also used when top ≤ 1.01, because then log10(top) would be about 0 and
    // the log formula would divide by it. Example: top 100, value 25 gives a quarter of the plot
    // height.
    if (!scale.logScale || scale.top <= 1.01) return std::clamp(value / scale.top, 0.0, 1.0) * plotHeight;
    const double decades = std::log10(scale.top);
    // The band under the 1-unit line is as high as one decade above it.
    const double band = plotHeight / (decades + 1);
    if (value < 0.99) return std::max(0.0, value) * band;
    // Values from 0.99 to 1.01 sit exactly on the 1-unit line.
    if (value <= 1.01) return band;
    return std::min(plotHeight, band + std::log10(value) / decades * (plotHeight - band));
}

double historyScaleStep(const HistoryScale& scale, double value)
{
    // On the log scale the step grows with the value being labelled; on the linear scale it
    // depends on the top alone.
    if (scale.logScale) {
        if (value < 100) return 1;
        if (value < 1000) return 10;
        return 100;
    }
    if (scale.top < 110) return 1;
    if (scale.top < 1100) return 10;
    return 100;
}

std::vector<TrafficScaleLine> historyScaleLines(const HistoryScale& scale, double plotHeight)
{
    // Lines stop below the top and never go past 10000.
    return labelledScaleLines([&](double value) { return value < scale.top && value <= 10000; },
                              [&](double value) { return historyScaleStep(scale, value); },
                              [&](double value) { return historyHeightFor(scale, value, plotHeight); });
}

std::vector<ShadeSpan> shadeSpans(const std::vector<TimeSpan>& spans, double windowStart, double windowEnd,
                                  double plotX, double plotWidth)
{
    std::vector<ShadeSpan> result;
    const double length = windowEnd - windowStart;
    // An empty, reversed or NaN window gives no spans instead of dividing by a zero length.
    if (!(length > 0)) return result;
    for (const TimeSpan& span : spans) {
        const double start = std::max(span.start, windowStart);
        const double end = std::min(span.end, windowEnd);
        if (!(end > start)) continue;
        const double x0 = plotX + (start - windowStart) / length * plotWidth;
        const double x1 = plotX + (end - windowStart) / length * plotWidth;
        // Example: window 0..1000 over 500 points with a span of 100..101 gives x0 = plotX + 50
        // and a raw width of 0.5, raised to 1 so short periods stay visible.
        result.push_back({x0, std::max(1.0, x1 - x0)});
    }
    return result;
}

}  // namespace vantorel
