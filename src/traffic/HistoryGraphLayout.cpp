/*
 * Builds a HistoryGraphLayout of plain geometry and strings from a scene and a model's draw
 * buffers; the painter draws from it. layoutHistoryGraph clears the reused layout and fills the
 * legend. It stops at a placeholder when there are too few records or the window has no length.
 * Otherwise it takes the time window from the model, the scale from historyScale, and bars either
 * from every raw record in the window or from the record indexes in the model's draw buffers.
 * Shaded spans, date stamps and the selected sample's label follow. pickHistorySample reads a
 * finished layout back to turn a click into a record index.
 */
#include "traffic/HistoryGraphLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "traffic/GraphTimeLabels.h"
#include "traffic/HistoryBuffers.h"
#include "traffic/SpeedUnits.h"

namespace vantorel {

namespace {

// The assumed label width decides on which side of the selected bar the label fits.
constexpr double kSelectedLabelWidth = 130;

std::string grouped(std::int64_t value)
{
    // Example: 1234567 gets commas inserted at positions 4 and then 1, giving "1,234,567"; -1000
    // gives "-1,000".
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

std::optional<TimeSpan> spanOf(const pl::Value& item, std::string_view startKey, std::string_view endKey)
{
    const pl::Value* start = item.find(startKey);
    const pl::Value* end = item.find(endKey);
    // A missing key or a value that is not a date drops the item; a reversed span is later dropped
    // by shadeSpans.
    if (!start || !end) return std::nullopt;
    const auto startDate = start->asDate();
    const auto endDate = end->asDate();
    if (!startDate || !endDate) return std::nullopt;
    return TimeSpan{startDate->timeIntervalSinceReferenceDate(), endDate->timeIntervalSinceReferenceDate()};
}

void layoutLegend(const HistoryGraphScene& scene, const HistoryGraphModel& model, HistoryGraphLayout& layout)
{
    layout.legendX = layout.plot.x;
    layout.legendY = layout.bounds.y + kHistoryPlotTop - 7;
    const std::string name = scene.entry ? scene.entry->localName : std::string();
    layout.legendHeadline = name + " History  (" + scene.interfaceKey + "):";
    layout.legendKeys = {{"In", layout.downColorName},
                         {"Out", layout.upColorName},
                         {"Sleep", "System Sleep Time - All Graphs"},
                         {"Offline", "Status Connection Offline"}};
    layout.legendStats.clear();
    // The stats are cleared first, so turning the switch off or losing the entry empties them.
    if (!scene.extraLegendStats || !scene.entry) return;
    // Add indexes name the last filled slot, -1 when empty, so + 1 gives the count: empty draw
    // buffers show 0.
    layout.legendStats.push_back("Draw Samples: " + grouped(model.hgDrawAddIndex + 1));
    layout.legendStats.push_back("Raw Samples: " + grouped(scene.entry->hgSampleAddIndex + 1) + " x2");
    layout.legendStats.push_back("Sample Slots Allocated: " + grouped(scene.entry->hgSampleSlotsAllocated) + " x2");
}

}  // namespace

TrafficGraphRect historyGraphPlot(const TrafficGraphRect& bounds)
{
    // Example: bounds (0, 0, 600, 300) give a plot of (6, 22, 550, 248); each size is floored at
    // 1.
    return TrafficGraphRect{bounds.x + kHistoryPlotLeft, bounds.y + kHistoryPlotTop,
                            std::max(1.0, bounds.width - kHistoryPlotLeft - kHistoryPlotRightRoom),
                            std::max(1.0, bounds.height - kHistoryPlotTop - kHistoryPlotBottomRoom)};
}

void layoutHistoryGraph(const HistoryGraphScene& scene, const HistoryGraphModel& model, HistoryGraphLayout& layout)
{
    layout.bounds = scene.bounds;
    layout.plot = historyGraphPlot(scene.bounds);
    // clear() keeps each vector's capacity for the next frame.
    layout.bars.clear();
    layout.dates.clear();
    layout.outageSpans.clear();
    layout.sleepSpans.clear();
    layout.scaleLines.clear();
    layout.selected.reset();
    // With invertInOut the colour names swap, and the legend keys built from them follow.
    layout.downColorName = scene.invertInOut ? "Data Out" : "Data In";
    layout.upColorName = scene.invertInOut ? "Data In" : "Data Out";
    layoutLegend(scene, model, layout);

    const InterfaceEntry* entry = scene.entry;
    // Records are counted against the smaller of the two buffers, so any index below `present` is
    // valid in both.
    const std::int64_t present =
        entry && entry->hasBuffers()
            ? recordsPresent(entry->hgSampleAddIndex,
                             std::min(entry->hgDownSampleBuffer.slotCount(), entry->hgUpSampleBuffer.slotCount()))
            : 0;
    layout.placeholder = !scene.enoughSamples || present == 0;
    if (layout.placeholder) {
        layout.placeholderText = "Collecting samples for the history graph…";
        return;
    }
    const TrafficGraphRect& plot = layout.plot;
    const SampleRecord* down = entry->hgDownSampleBuffer.data();
    const SampleRecord* up = entry->hgUpSampleBuffer.data();
    // The same window the draw buffers were made for: from the oldest record to now.
    const double s0 = down[0].start;
    const double s1 = std::max(scene.now, down[present - 1].end);
    layout.windowStart = model.hgGraphSeconds(s0, s1, false);
    layout.windowEnd = model.hgGraphSeconds(s0, s1, true);
    const double length = layout.windowEnd - layout.windowStart;
    // A NaN or non-positive length also falls back to a placeholder.
    if (!(length > 0)) {
        layout.placeholder = true;
        layout.placeholderText = "No samples in the shown period";
        return;
    }
    // Example: 550 points over 3600 s gives about 0.153 points per second.
    const double pointsPerSecond = plot.width / length;
    auto xOf = [&](double seconds) { return plot.x + (seconds - layout.windowStart) * pointsPerSecond; };

    layout.scale = historyScale(entry->hgScaleSpeed, scene.zoom, scene.logScale);
    layout.unitName = std::string(speedScaleAbbrevLookup[static_cast<std::size_t>(layout.scale.unitIndex)]);
    layout.scaleLines = historyScaleLines(layout.scale, plot.height);
    layout.scaleLabelX = plot.right() + 4;
    // Dividing a bits-per-second divisor by 8 lets bytes per second divided by it come out in the
    // bit unit.
    const double unitDivisor = kUnitDivisors[static_cast<std::size_t>(layout.scale.unitIndex)] / 8.0;
    auto heightOf = [&](double bytesPerSecond) {
        return historyHeightFor(layout.scale, bytesPerSecond / unitDivisor, plot.height);
    };

    const SampleRecord* shownDown = scene.invertInOut ? up : down;
    const SampleRecord* shownUp = scene.invertInOut ? down : up;
    // A peak stands anywhere in its time bin; its bar fills the bin's column, so that neighbouring
    // columns neither overlap nor leave gaps.
    auto columnX = [&](std::int64_t index) {
        const double offset = xOf(shownDown[index].start) - plot.x;
        // Example: spacing 2 and offset 5.3 give a column at 4. The 1e-6 keeps an offset a hair
        // under a column edge from falling into the previous column.
        return plot.x + std::floor(offset / layout.barSpacing + 1e-6) * layout.barSpacing;
    };
    auto addBar = [&](std::int64_t index, double width) {
        const double x = columnX(index);
        // Bars wholly left or right of the plot are skipped.
        if (x + width <= plot.x || x >= plot.right()) return;
        layout.bars.push_back({x, width, heightOf(shownDown[index].value), heightOf(shownUp[index].value), index});
    };
    if (scene.fromRawRecords) {
        const std::int64_t first = binSearchSampleBuffer(down, present - 1, layout.windowStart, true);
        const std::int64_t last = binSearchSampleBuffer(down, present - 1, layout.windowEnd, false);
        layout.barSpacing = std::max(1.0, scene.testInterval * pointsPerSecond);
        if (last >= first) layout.bars.reserve(static_cast<std::size_t>(last - first + 1));
        // max(0, first) keeps a negative search result from indexing before the buffer.
        for (std::int64_t i = std::max<std::int64_t>(0, first); i <= last; ++i) addBar(i, layout.barSpacing);
    } else {
        const auto slots = static_cast<std::int64_t>(std::min(model.hgDownDrawBuffer.size(), model.hgUpDrawBuffer.size()));
        const std::int64_t filled = std::min(model.hgDrawAddIndex + 1, slots);
        // Example: 550 points over 275 filled slots gives 2 points per bar; over 1000 slots it
        // gives 0.55, floored to 1.
        layout.barSpacing = filled > 0 ? std::max(1.0, plot.width / static_cast<double>(filled)) : plot.width;
        layout.bars.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, filled)));
        for (std::int64_t slot = 0; slot < filled; ++slot) {
            const std::int64_t index = model.hgDownDrawBuffer[static_cast<std::size_t>(slot)];
            // 0 marks an unfilled slot except in the first one, where record 0 may really start.
            if ((index == 0 && slot != 0) || index < 0 || index >= present) continue;
            addBar(index, layout.barSpacing);
        }
    }

    layout.outageSpans = shadeSpans(scene.outages, layout.windowStart, layout.windowEnd, plot.x, plot.width);
    layout.sleepSpans = shadeSpans(scene.sleeps, layout.windowStart, layout.windowEnd, plot.x, plot.width);

    // Date stamps: one at the left edge, then one per spacing while the text still fits.
    for (double x = plot.x; x <= plot.right() - kHistoryDateStampSpacing / 2; x += kHistoryDateStampSpacing) {
        // The stamp's time comes from mapping x back through pointsPerSecond.
        const Date date(layout.windowStart + (x - plot.x) / pointsPerSecond);
        layout.dates.push_back({x, graphClockLine(date, scene.use12HourTimeFormat), graphDayLine(date)});
    }

    const std::int64_t selectedIndex = model.selectedRawArrayIndex;
    // The selection gets a label only for a valid record whose column overlaps the plot.
    if (selectedIndex >= 0 && selectedIndex < present) {
        const double x = columnX(selectedIndex);
        if (x + layout.barSpacing > plot.x && x < plot.right()) {
            HistorySelectedSample selected;
            selected.rawIndex = selectedIndex;
            selected.x = x;
            selected.width = layout.barSpacing;
            const Date start(down[selectedIndex].start);
            selected.lines = {graphClockLine(start, scene.use12HourTimeFormat), graphDayLine(start),
                              "↑" + speedString(std::trunc(up[selectedIndex].value)),
                              "↓" + speedString(std::trunc(down[selectedIndex].value))};
            // Beside the bar, on the side with room, near the top of the plot.
            selected.labelX = x + layout.barSpacing + 4 + kSelectedLabelWidth <= plot.right()
                                  ? x + layout.barSpacing + 4
                                  : std::max(plot.x, x - 4 - kSelectedLabelWidth);
            selected.labelY = plot.y + 2;
            layout.selected = std::move(selected);
        }
    }
    // A finished layout carries no placeholder text left over from an earlier frame.
    layout.placeholderText.clear();
}

std::optional<std::int64_t> pickHistorySample(const HistoryGraphLayout& layout, double x)
{
    // A placeholder layout has no bars to pick from.
    if (layout.placeholder) return std::nullopt;
    std::optional<std::int64_t> best;
    double bestDistance = 0;
    for (const HistoryBar& bar : layout.bars) {
        const double distance = std::fabs(bar.x + bar.width / 2 - x);
        if (distance > layout.barSpacing) continue;
        // The distance is measured from each bar's centre; with a tie the earlier bar wins, since
        // the comparison is strict.
        if (!best || distance < bestDistance) {
            best = bar.rawIndex;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<TimeSpan> outageTimeSpans(const pl::Array& networkOutageLogEvents)
{
    std::vector<TimeSpan> spans;
    for (const pl::Value& event : networkOutageLogEvents)
        if (auto span = spanOf(event, "outageStartDate", "outageEndDate")) spans.push_back(*span);
    return spans;
}

std::vector<TimeSpan> sleepTimeSpans(const pl::Array& sleepWakeTimes)
{
    std::vector<TimeSpan> spans;
    for (const pl::Value& period : sleepWakeTimes)
        if (auto span = spanOf(period, "sleepDate", "wakeDate")) spans.push_back(*span);
    return spans;
}

}  // namespace vantorel
