#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "traffic/GraphGeometry.h"
#include "traffic/InterfaceEntry.h"
#include "traffic/RealtimeGraphModel.h"
#include "traffic/RealtimeWindow.h"

namespace vantorel {

// One interface with a real-time window, in the order of the windows' keys.
struct RealtimeStripSource {
    std::string key;
    const InterfaceEntry* entry = nullptr;
    const RealtimeWindow* window = nullptr;
    bool invertInOut = false;  // a router profile that swaps download and upload
};

struct RealtimeGraphScene {
    double width = 0, height = 0;
    bool enoughSamples = false;
    bool logScale = false;
    double scrollPercentage = 0;  // 0 = top
    std::vector<RealtimeStripSource> strips;
};

// One strip as painted: its frame (also its click area), the plot inside it, the scale, the
// captions and the two rate curves (x and height above the plot's bottom, oldest first).
struct RealtimeStripDrawing {
    TrafficGraphRect frame, plot;
    std::int64_t menuTag = 0;
    double scaleTop = 0;
    std::vector<TrafficScaleLine> scaleLines;
    double scaleLabelX = 0;
    std::string caption;  // "eth0    1.0 Mbps In  0.2 Kbps Out"
    std::string largeSpeed;  // the larger current rate
    std::string downColorName = "Data In", upColorName = "Data Out";
    struct Point {
        double x = 0, height = 0;
    };
    std::vector<Point> down, up;
};

struct RealtimeGraphLayout {
    bool placeholder = true;
    double stripHeight = 0, overflow = 0;
    bool scrollSliderVisible = false;
    std::vector<RealtimeStripDrawing> strips;
};

// Room in a strip: scale numbers on the right, the caption line at the top.
inline constexpr double kRealtimePlotLeft = 4, kRealtimePlotRightRoom = 44, kRealtimePlotTop = 20,
                        kRealtimePlotBottomRoom = 4;

// The plot width a real-time window fills with one sample per point.
double realtimePlotWidth(double viewWidth);

// Lays the strips out; until there are enough samples, two empty strips stand in. `layout` is
// reused between frames.
void layoutRealtimeGraph(const RealtimeGraphScene& scene, RealtimeGraphLayout& layout);

// The menu tag of the strip under a click, if any (the first whose frame holds the point).
std::optional<std::int64_t> realtimeStripTagAt(const RealtimeGraphLayout& layout, double x, double y);

}  // namespace vantorel
