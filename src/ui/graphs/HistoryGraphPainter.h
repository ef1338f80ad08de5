#pragma once

#include "themes/ColorLookup.h"
#include "traffic/HistoryGraphLayout.h"

class QPainter;

namespace vantorel {

// Draws the history graph as its layout says, on screen and into the PDF export alike.
void paintHistoryGraph(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors);

}  // namespace vantorel
