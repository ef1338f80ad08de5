#pragma once

#include "themes/ColorLookup.h"
#include "traffic/RealtimeGraphLayout.h"

class QPainter;
class QRectF;

namespace vantorel {

// Draws the real-time strips as their layout says into `bounds` (the view's rectangle).
void paintRealtimeGraph(QPainter& painter, const QRectF& bounds, const RealtimeGraphLayout& layout,
                        const ColorLookup& colors);

}  // namespace vantorel
