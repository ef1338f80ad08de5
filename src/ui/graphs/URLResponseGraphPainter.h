#pragma once

#include <QRectF>

#include "themes/ColorLookup.h"
#include "urlmonitor/URLResponseGraph.h"

class QPainter;

namespace vantorel {

// Where the bars go inside a view of `bounds`: room for the scale labels on the right, the title
// above and the date stamps below.
GraphRect urlResponseGraphPlot(const QRectF& bounds);

// Draws the graph into `bounds` from the layout the graph makes for it (which also records the
// bars' rectangles for picking).
void paintURLResponseGraph(QPainter& painter, const QRectF& bounds, URLResponseGraph& graph,
                           const ColorLookup& colors);

}  // namespace vantorel
