#pragma once

#include <optional>
#include <string>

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

}  // namespace vantorel
