// Scales, bars and hit areas of a URL Monitor's response graph.
#include "urlmonitor/URLResponseGraphModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Date.h"
#include "traffic/GraphTimeLabels.h"
#include "traffic/SpeedUnits.h"
#include "urlmonitor/URLMonitorSessionFile.h"
#include "urlmonitor/URLSampleDisplay.h"

namespace vantorel {

namespace {

// The time window is at least 20 s wide, so samples that all started at the same moment still get
// a nonzero length to spread over.
constexpr double kMinimumSpan = 20.0;
// This caps the lines when a tiny top would put very many below the plot height.
constexpr std::size_t kMaxScaleLines = 100;
// Labels keep clear of the scale title at the top and of each other.
constexpr double kLabelTopClearance = 15.0;
constexpr double kLabelSpacing = 10.0;
constexpr double kTimeLabelSpacing = 140.0;

bool hasMember(const pl::Dict& sample, const char* key) { return sample.find(key) != sample.end(); }

std::string stringMemberOr(const pl::Dict& sample, const char* key)
{
    const auto found = sample.find(key);
    if (found == sample.end()) return {};
    const std::string* text = found->second.asString();
    return text ? *text : std::string();
}

// Walks scale values from firstValue through next, converts each by toMappingUnit into the
// mapping's unit, and stops at the first that reaches the plot top. A line gets a label when it is
// more than 15 points below the top and more than 10 above the last labelled line, so lines at
// heights 0, 8 and 16 are labelled at 0 and 16.
template <typename NextValue>
std::vector<GraphScaleLine> scaleLines(const URLGraphVerticalMapping& mapping, double plotHeight, double firstValue,
                                       double toMappingUnit, NextValue next,
                                       const std::function<std::string(double)>& labelFor)
{
    std::vector<GraphScaleLine> lines;
    std::optional<double> lastLabel;
    for (double value = firstValue; lines.size() < kMaxScaleLines; value = next(value)) {
        const double height = mapping.heightFor(value * toMappingUnit);
        if (!(height < plotHeight)) break;
        GraphScaleLine line{value, height, std::nullopt};
        if (plotHeight - height > kLabelTopClearance && (!lastLabel || height - *lastLabel > kLabelSpacing)) {
            line.label = labelFor(value);
            lastLabel = height;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::string graphRectString(const GraphRect& rect)
{
    char text[128];
    // Writes the form "{{x, y}, {width, height}}" that parseGraphRectString reads back; %g keeps
    // six significant digits.
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.x, rect.y, rect.width, rect.height);
    return text;
}

std::optional<GraphRect> parseGraphRectString(std::string_view text)
{
    GraphRect rect;
    const std::string copy(text);
    // Spaces in the pattern match any run of whitespace, so the text parses with or without
    // spaces. Fewer than four numbers gives none.
    if (std::sscanf(copy.c_str(), " {{%lf , %lf }, {%lf , %lf }}", &rect.x, &rect.y, &rect.width, &rect.height) != 4)
        return std::nullopt;
    return rect;
}

URLGraphTimeWindow urlGraphTimeWindow(double first, double last, bool manualDateRangeMode, double graphXScale,
                                      double graphXOffset)
{
    const double span = std::max(last - first, kMinimumSpan);
    // Automatic mode shows from the first start date over the whole span.
    if (!manualDateRangeMode) return {first, first + span, span};
    // Scale 50 on a 1000 s span shows 500 s; scale 100 would give 0, so it is floored at 1 s.
    const double displayInterval = std::max(1.0, span * (1.0 - graphXScale / 100.0));
    const double d = last - (first + displayInterval);
    // With first 0, last 1000 and 500 s shown, d is 500. Offset 100 ends at 1000, the newest,
    // while offset 1 ends at 1000 − 500 × 0.99 = 505. A d of 0 or less means the interval covers
    // everything, so the window ends at the last sample.
    const double end = d <= 0 ? last : last - d * (1.0 - graphXOffset / 100.0);
    const double start = std::max(first, end - displayInterval);
    return {start, end, displayInterval};
}

double urlGraphBarWidth(double plotWidth, std::size_t count)
{
    // A quarter of the width is shared among the bars, capped at 7 % of the width and floored at 3
    // points. On 700 points, 10 bars get 17.5, one bar gets 49 and 100 bars get 3.
    const double shared = count > 0 ? 0.25 * plotWidth / static_cast<double>(count) : 0.25 * plotWidth;
    return std::max(3.0, std::min(shared, 0.07 * plotWidth));
}

URLSpeedScale urlSpeedScale(double peakRequestBytesPerSecond, double zoom)
{
    // Divides the zoomed peak in bits by 1000 while it exceeds a million, taking the next unit
    // each time, up to the last unit. For example, 2,000,000 B/s at zoom 1 is 16,000,000 bits,
    // which takes one step to unit 1.
    double bits = peakRequestBytesPerSecond * zoom * 8.0;
    int k = 0;
    while (bits > 1000000.0 && k < kSpeedUnitCount - 1) {
        bits /= 1000.0;
        ++k;
    }
    // The top is the zoomed peak in that unit plus 20 %; a zero or non-finite top becomes 1.
    double top = peakRequestBytesPerSecond * zoom / kUnitDivisors[static_cast<std::size_t>(k)] * 8.0 * 1.2;
    if (top == 0 || !std::isfinite(top)) top = 1;
    return {k, top};
}

double urlSpeedInUnit(double bytesPerSecond, int unitIndex)
{
    return bytesPerSecond / kUnitDivisors[static_cast<std::size_t>(unitIndex)] * 8.0;
}

URLGraphVerticalMapping::URLGraphVerticalMapping(Kind kind, double top, double plotHeight)
    : kind_(kind), top_(top), plotHeight_(plotHeight)
{
    if (kind_ != Kind::LogSpeed) return;
    logTop_ = top_ > 1 ? std::log10(top_) : top_;
    if (logTop_ == 0) logTop_ = 1;
    // The band below 1 unit is linear; it takes the height it would have on the logarithmic part,
    // and the logarithmic part shrinks until both fit.
    double h = plotHeight_;
    double b = 0;
    // Each round sizes the band from the current log height, then lowers that height by a point,
    // until both fit. With a plot of 100 and logTop 2, h = 81 gives a band of about 19.65 and
    // leaves 80, for a sum of 99.65.
    do {
        b = 0.7 * h * std::log(2.0) / logTop_;
        h = h - 1;
    } while (b + h > plotHeight_ && h > -plotHeight_);
    band_ = b;
    logHeight_ = h;
}

double URLGraphVerticalMapping::heightFor(double value) const
{
    switch (kind_) {
    case Kind::Linear:
        return top_ > 0 ? value / top_ * plotHeight_ : 0;
    case Kind::LogResponseTime: {
        const double ms = value * 1000.0;
        // Values are in seconds, and anything at or below 1 ms sits on the axis. With a 10 s top
        // (logTop 4), a 100 ms value reaches half the height.
        if (ms <= 1.0) return 0;
        const double logTop = std::log10(top_ * 1000.0);
        // A top of 1 ms or less draws every value above 1 ms at full height.
        if (!(logTop > 0)) return plotHeight_;
        return std::log10(ms) / logTop * plotHeight_;
    }
    case Kind::LogSpeed:
        // Values from 0.99 to 1.01 sit at the top of the linear band. Smaller values scale within
        // the band, and larger ones climb the log part above it.
        if (value <= 1.01) return value < 0.99 ? band_ * value : band_;
        return band_ + std::log10(value) / logTop_ * logHeight_;
    }
    return 0;
}

std::vector<GraphScaleLine> urlResponseTimeScaleLines(const URLGraphVerticalMapping& mapping, double plotHeight)
{
    const bool log = mapping.kind() == URLGraphVerticalMapping::Kind::LogResponseTime;
    // Steps are in milliseconds: 1 up to 10, 10 up to 100, and so on up to steps of 10,000.
    auto next = [](double ms) {
        if (ms < 10) return ms + 1;
        if (ms < 100) return ms + 10;
        if (ms < 1000) return ms + 100;
        if (ms < 10000) return ms + 1000;
        return ms + 10000;
    };
    // A log scale starts at 1 ms because heightFor puts anything at or below 1 ms at 0. The 0.001
    // factor turns milliseconds into the seconds the mapping takes.
    return scaleLines(mapping, plotHeight, log ? 1.0 : 0.0, 0.001, next,
                      [](double ms) { return stringFromTimeInterval(ms / 1000.0); });
}

std::vector<GraphScaleLine> urlSpeedScaleLines(const URLGraphVerticalMapping& mapping, bool logScale,
                                               double plotHeight)
{
    const double top = mapping.top();
    // The step grows tenfold at 10, 100 and 1000; a linear scale keeps the finer step while its
    // top is too low for the coarser one to give more than one line.
    auto next = [logScale, top](double value) {
        double step = 1;
        // On a linear scale with top 50, lines run from 0 to 10 by 1, then 20, 30 and 40, stopping
        // at the top. With top 105 the step stays 10 past 100.
        if (value >= 10 && (logScale || top >= 11)) step = 10;
        if (value >= 100 && (logScale || top >= 110)) step = 100;
        if (value >= 1000 && (logScale || top >= 1100)) step = 1000;
        return value + step;
    };
    return scaleLines(mapping, plotHeight, 0.0, 1.0, next, [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%1.0f", value);
        return std::string(text);
    });
}

URLGraphLayout layoutURLResponseGraph(pl::Array& samples, const URLGraphInputs& in, const GraphRect& plot)
{
    URLGraphLayout layout;
    layout.plot = plot;
    // Rects from the previous layout are erased first so that only bars drawn now can be picked.
    // This also happens when fewer than two samples leave nothing drawable.
    for (pl::Value& value : samples)
        if (pl::Dict* sample = value.asDict()) sample->erase(samplekey::samplePlotRect);
    if (samples.size() < 2) return layout;
    const pl::Dict* firstSample = samples.front().asDict();
    const pl::Dict* lastSample = samples.back().asDict();
    if (!firstSample || !lastSample) return layout;
    layout.drawable = true;

    const double first = pl::realMember(*firstSample, samplekey::requestStartDate);
    const double last = pl::realMember(*lastSample, samplekey::requestStartDate);
    layout.window = urlGraphTimeWindow(first, last, in.manualDateRangeMode, in.graphXScale, in.graphXOffset);
    const URLGraphTimeWindow& window = layout.window;
    const double H = plot.height;

    // Vertical scale.
    using Kind = URLGraphVerticalMapping::Kind;
    URLSpeedScale speed;
    std::optional<URLGraphVerticalMapping> mapping;
    if (in.graphTypeSpeedNotResponseTime) {
        speed = urlSpeedScale(in.peakRequestBytesPerSecond, in.graphYScaleZoomFactor);
        mapping.emplace(in.graphIsLogType ? Kind::LogSpeed : Kind::Linear, speed.top, H);
        layout.scaleLines = urlSpeedScaleLines(*mapping, in.graphIsLogType, H);
        layout.title = std::string(in.graphIsLogType ? "Log Scale: " : "Linear Scale: ") +
                       std::string(speedScaleAbbrevLookup[static_cast<std::size_t>(speed.unitIndex)]);
        // This is the same formula as URLResponseGraph::applyYZoom before its log floor, returned
        // for the caller to store.
        layout.speedDrawingYTimeSeconds = in.graphYScaleZoomFactor * in.longestResponseTime * 1.3;
    } else {
        mapping.emplace(in.graphIsLogType ? Kind::LogResponseTime : Kind::Linear, in.graphYTimeSeconds, H);
        layout.scaleLines = urlResponseTimeScaleLines(*mapping, H);
        layout.title = in.graphIsLogType ? "Response Time - Log Scale" : "Response Time - Linear Scale";
    }

    // Samples in the window.
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const pl::Dict* sample = samples[i].asDict();
        // Non-dictionary entries are passed over silently. Dictionaries lacking a start date are
        // counted so the caller can beep once for each.
        if (!sample) continue;
        if (!hasMember(*sample, samplekey::requestStartDate)) {
            ++layout.skippedSamples;
            continue;
        }
        const double date = pl::realMember(*sample, samplekey::requestStartDate);
        if (date >= window.start && date <= window.end) shown.push_back(i);
    }

    const double barWidth = urlGraphBarWidth(plot.width, shown.size());
    // Positions run over the width less two bar widths, so the bar at the window's end still ends
    // a bar width inside the plot.
    const double placedWidth = plot.width - 2 * barWidth;
    const double length = window.end - window.start;
    auto clampHeight = [H](double height) { return std::clamp(std::isfinite(height) ? height : 0.0, 0.0, H); };
    std::string previousColor;
    std::optional<double> previousRight;

    for (std::size_t n = 0; n < shown.size(); ++n) {
        const std::size_t index = shown[n];
        pl::Dict& sample = *samples[index].asDict();
        const double date = pl::realMember(sample, samplekey::requestStartDate);
        const double x = plot.x + (length > 0 ? (date - window.start) / length * placedWidth : 0);
        if (x > plot.right()) continue;
        const bool selected = static_cast<std::int64_t>(index) == in.selectedSample;
        const bool secondary = hasMember(sample, samplekey::secondaryURLResponded);
        URLGraphBar bar;
        bar.sampleIndex = index;
        double height = 0;

        if (hasMember(sample, samplekey::urlFailure)) {
            bar.colorName = selected ? "Selected Sample" : "Error Condition";
            // Failures override both graph types: they draw a tall bar, 20 below the top, when
            // networkUp is 1, and a 10-point stub otherwise.
            height = pl::realMember(sample, samplekey::networkUp) == 1 ? H - 20 : 10;
        } else if (in.graphTypeSpeedNotResponseTime) {
            if (selected)
                bar.colorName = "Selected Sample";
            else if (hasMember(sample, samplekey::speedIsEstimated))
                bar.colorName = "URL Monitor Estimated Speed Condition";
            else
                bar.colorName = secondary ? "URL Monitor Secondary URL" : "URL Monitor Primary URL";
            height = mapping->heightFor(
                urlSpeedInUnit(pl::realMember(sample, samplekey::bytesPerSecond), speed.unitIndex));
        } else {
            bar.colorName =
                selected ? "Selected Sample" : (secondary ? "URL Monitor Secondary URL" : "URL Monitor Primary URL");
            // A success is drawn when it looks different from the bar before it, is the newest in
            // the window, or does not overlap the bar before it.
            const bool lastInWindow = n + 1 == shown.size();
            // A bar skipped here gets no rect, so it cannot be picked and does not become the
            // previous bar.
            if (!(bar.colorName != previousColor || lastInWindow || !previousRight || x > *previousRight)) continue;
            const double requestStart = pl::realMember(sample, samplekey::requestStartDate);
            const double dataEnd = pl::realMember(sample, samplekey::dataEndDate);
            // The full bar runs from request start to data end. HTTP samples with a header end
            // also get an inner bar to the header time; ping samples do not.
            height = mapping->heightFor(dataEnd - requestStart);
            if (hasMember(sample, samplekey::headerEndDate) && stringMemberOr(sample, samplekey::testProtocolType) != "ping") {
                const double header =
                    clampHeight(mapping->heightFor(pl::realMember(sample, samplekey::headerEndDate) - requestStart));
                bar.headerRect = GraphRect{x, plot.bottom() - header, barWidth, header};
            }
        }
        // Non-finite heights become 0, and all heights stay within 0..H.
        height = clampHeight(height);
        bar.rect = GraphRect{x, plot.bottom() - height, barWidth, height};
        // urlGraphSampleAt hit-tests this stored rect until the next layout erases it.
        sample[samplekey::samplePlotRect] = pl::Value(graphRectString(bar.rect));
        previousColor = bar.colorName;
        previousRight = bar.rect.right();
        layout.bars.push_back(std::move(bar));
    }

    // Date stamps along the time axis, about every 140 points.
    const int labels = std::max(1, static_cast<int>(plot.width / kTimeLabelSpacing));
    // On 700 points this gives five stamps, at shares 0, 0.2, 0.4, 0.6 and 0.8 of the window.
    for (int i = 0; i < labels; ++i) {
        const double share = static_cast<double>(i) / labels;
        const Date date(window.start + share * length);
        layout.timeLabels.push_back(
            {plot.x + share * placedWidth, graphClockLine(date, in.use12HourTimeFormat), graphDayLine(date)});
    }
    return layout;
}

std::optional<std::size_t> urlGraphSampleAt(const pl::Array& samples, double x, double y)
{
    // Returns the earliest sample whose stored rect holds the point, so where bars overlap the
    // older one wins. Samples without a parsable rect are passed over.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const pl::Dict* sample = samples[i].asDict();
        if (!sample) continue;
        const auto found = sample->find(samplekey::samplePlotRect);
        if (found == sample->end()) continue;
        const std::string* text = found->second.asString();
        if (!text) continue;
        if (auto rect = parseGraphRectString(*text); rect && rect->contains(x, y)) return i;
    }
    return std::nullopt;
}

}  // namespace vantorel
