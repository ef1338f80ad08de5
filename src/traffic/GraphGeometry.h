#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// A rectangle in view coordinates (y grows downwards).
struct TrafficGraphRect {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool operator==(const TrafficGraphRect&) const = default;
};

// One scale line: its value in the scale's unit, its height above the plot's bottom edge, and its
// label when it has room.
struct TrafficScaleLine {
    double value = 0;
    double height = 0;
    std::optional<std::string> label;
};

// The scale lines of a graph: values from 0, `step(value)` apart, while `within(value)` holds and
// at most 100 of them; `heightFor(value)` places each. A line is labelled with its whole value
// when it stands more than 10 units above the last labelled one, so labels never crowd.
template <typename Within, typename Step, typename HeightFor>
std::vector<TrafficScaleLine> labelledScaleLines(Within within, Step step, HeightFor heightFor)
{
    constexpr std::size_t kMaxScaleLines = 100;
    constexpr double kLabelSpacing = 10.0;
    std::vector<TrafficScaleLine> lines;
    std::optional<double> lastLabel;
    for (double value = 0; within(value) && lines.size() < kMaxScaleLines; value += step(value)) {
        TrafficScaleLine line{value, heightFor(value), std::nullopt};
        if (!lastLabel || line.height - *lastLabel > kLabelSpacing) {
            char text[32];
            std::snprintf(text, sizeof text, "%1.0f", value);
            line.label = text;
            lastLabel = line.height;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace vantorel
