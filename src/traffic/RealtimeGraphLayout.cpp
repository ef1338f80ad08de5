/*
 * Turns a scene of interface strips into what the real-time graph paints: frames, plots, scales,
 * captions and rate curves. layoutRealtimeGraph takes the strip frames from layoutRealtimeStrips
 * and insets each into a plot. It then fills each plot with one point per window sample, measured
 * against the scale that realtimeScaleTop and realtimeScaleLines give. realtimeStripTagAt then
 * uses the same frames as click areas.
 */
#include "traffic/RealtimeGraphLayout.h"

#include <algorithm>
#include <cstdio>

#include "traffic/SpeedUnits.h"

namespace vantorel {

namespace {

// An index outside the table picks its nearest end rather than reading past it.
std::string_view abbreviation(std::int32_t unitIndex)
{
    return speedScaleAbbrevLookup[static_cast<std::size_t>(std::clamp(unitIndex, 0, kSpeedUnitCount - 1))];
}

std::string captionOf(const InterfaceEntry& entry)
{
    const std::string_view down = abbreviation(entry.currentDownUnitIndex);
    const std::string_view up = abbreviation(entry.currentUpUnitIndex);
    // Text longer than the buffer is cut by snprintf instead of overflowing, so a very long local
    // name shortens the caption.
    char text[256];
    // The abbreviations are string_views that may not end in a null, so they are printed with an
    // explicit length.
    std::snprintf(text, sizeof text, "%s    %1.1f %.*s In  %1.1f %.*s Out", entry.localName.c_str(),
                  entry.currentDownUnitBitsPerSecond, static_cast<int>(down.size()), down.data(),
                  entry.currentUpUnitBitsPerSecond, static_cast<int>(up.size()), up.data());
    return text;
}

// The trailing space in the result keeps the text off whatever is drawn after it.
std::string largeSpeedOf(const InterfaceEntry& entry)
{
    const std::string_view unit = abbreviation(entry.currentLargerUnitIndex);
    char text[64];
    std::snprintf(text, sizeof text, "%1.1f%.*s ", entry.currentLargerUnitBitsPerSecond, static_cast<int>(unit.size()),
                  unit.data());
    return text;
}

// Width and height never go below 1, even for a frame smaller than the margins.
TrafficGraphRect plotIn(const TrafficGraphRect& frame)
{
    return {frame.x + kRealtimePlotLeft, frame.y + kRealtimePlotTop,
            std::max(1.0, frame.width - kRealtimePlotLeft - kRealtimePlotRightRoom),
            std::max(1.0, frame.height - kRealtimePlotTop - kRealtimePlotBottomRoom)};
}

}  // namespace

// Same width rule as plotIn, so a window of this many samples spans the plot exactly; a 400-point
// view gives 400 - 4 - 44 = 352.
double realtimePlotWidth(double viewWidth)
{
    return std::max(1.0, viewWidth - kRealtimePlotLeft - kRealtimePlotRightRoom);
}

void layoutRealtimeGraph(const RealtimeGraphScene& scene, RealtimeGraphLayout& layout)
{
    layout.placeholder = !scene.enoughSamples || scene.strips.empty();
    const std::size_t count = layout.placeholder ? 2 : scene.strips.size();
    const RealtimeStripLayout strips =
        layoutRealtimeStrips(count, scene.width, scene.height, layout.placeholder ? 0 : scene.scrollPercentage);
    layout.stripHeight = strips.stripHeight;
    layout.overflow = strips.overflow;
    layout.scrollSliderVisible = strips.scrollSliderVisible;
    // The strip drawings are resized and their curves cleared rather than rebuilt, so their
    // vectors keep their capacity from frame to frame.
    layout.strips.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        RealtimeStripDrawing& strip = layout.strips[k];
        strip.frame = strips.strips[k];
        strip.plot = plotIn(strip.frame);
        strip.scaleLabelX = strip.plot.right() + 4;
        strip.down.clear();
        strip.up.clear();
        if (layout.placeholder) {
            strip.menuTag = 0;
            // An empty scale: realtimeScaleTop(0) gives 5 x 1.1 = 5.5.
            strip.scaleTop = realtimeScaleTop(0);
            strip.scaleLines = realtimeScaleLines(strip.scaleTop, scene.logScale, strip.plot.height);
            strip.caption.clear();
            strip.largeSpeed.clear();
            continue;
        }
        const RealtimeStripSource& source = scene.strips[k];
        // A swapped profile swaps the colours too, so each curve keeps the colour of the direction
        // it shows.
        strip.downColorName = source.invertInOut ? "Data Out" : "Data In";
        strip.upColorName = source.invertInOut ? "Data In" : "Data Out";
        const InterfaceEntry* entry = source.entry;
        strip.menuTag = entry ? entry->menuTag : 0;
        strip.scaleTop = realtimeScaleTop(entry ? entry->maxUnitBitsPerSecondVisibleOnRealtimeGraph : 0);
        strip.scaleLines = realtimeScaleLines(strip.scaleTop, scene.logScale, strip.plot.height);
        // Without an entry, the strip shows only its key, with tag 0 and no curves.
        strip.caption = entry ? captionOf(*entry) : source.key;
        strip.largeSpeed = entry ? largeSpeedOf(*entry) : std::string();
        if (!entry || !source.window) continue;
        const RealtimeWindow& window = *source.window;
        const std::int32_t unit = entry->realtimeMetricMagnitudeUnitIndex;
        const std::size_t n = window.size();
        strip.down.reserve(n);
        strip.up.reserve(n);
        // One sample per point, the newest at the right edge.
        for (std::size_t i = 0; i < n; ++i) {
            // The newest sample sits at plot.right() and each older one is one point further left.
            // With n = 400 and the plot spanning x 4 to 356, samples 0 to 46 fall left of 4 and
            // are skipped.
            const double x = strip.plot.right() - static_cast<double>(n - 1 - i);
            if (x < strip.plot.x) continue;
            const RealtimeSample& sample = window[i];
            // The inversion swaps the values here, matching the swapped colour names.
            const double down = source.invertInOut ? sample.upBytesPerSecond : sample.downBytesPerSecond;
            const double up = source.invertInOut ? sample.downBytesPerSecond : sample.upBytesPerSecond;
            strip.down.push_back(
                {x, realtimeHeightFor(valueInUnit(down, unit), strip.scaleTop, scene.logScale, strip.plot.height)});
            strip.up.push_back(
                {x, realtimeHeightFor(valueInUnit(up, unit), strip.scaleTop, scene.logScale, strip.plot.height)});
        }
    }
}

std::optional<std::int64_t> realtimeStripTagAt(const RealtimeGraphLayout& layout, double x, double y)
{
    if (layout.placeholder) return std::nullopt;
    // Frames already carry the scroll shift, so the point is tested in view coordinates. A strip
    // without an entry answers tag 0 rather than none.
    for (const RealtimeStripDrawing& strip : layout.strips)
        if (strip.frame.contains(x, y)) return strip.menuTag;
    return std::nullopt;
}

}  // namespace vantorel
