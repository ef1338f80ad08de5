/*
 * Paints the real-time strips of a RealtimeGraphLayout into the given bounds. Each strip gets its
 * scale lines and labels, its download and upload areas clipped to the plot, its caption, an
 * optional large speed figure and a separator line. Colours are looked up by theme name, fonts and
 * one column buffer are made once per call, and strips whose frame misses the bounds are skipped.
 * The painter state is saved and restored around the whole.
 */
#include "ui/graphs/RealtimeGraphPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QList>
#include <QRectF>

#include "ui/graphs/ThemePainting.h"

namespace vantorel {

namespace {

QFont graphFont(double points)
{
    QFont font("Helvetica Neue");
    font.setPointSizeF(points);
    return font;
}

// The area under a rate curve as one column per sample: the raster engine fills a batch of
// rectangles far faster than a polygon of as many corners.
void fillCurve(QPainter& painter, const std::vector<RealtimeStripDrawing::Point>& points, double bottom,
               const QColor& color, QList<QRectF>& columns)
{
    // The buffer is shared by the caller across curves and cleared here, so its allocation is
    // reused.
    columns.clear();
    for (const RealtimeStripDrawing::Point& point : points)
        if (point.height > 0) columns.append(QRectF(point.x, bottom - point.height, 1, point.height));
    if (columns.isEmpty()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(columns.constData(), static_cast<int>(columns.size()));
}

}  // namespace

void paintRealtimeGraph(QPainter& painter, const QRectF& bounds, const RealtimeGraphLayout& layout,
                        const ColorLookup& colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(bounds, themeColor(colors, "Realtime Graph Background"));
    const QPen linePen(themeColor(colors, "Realtime Graph Scale Lines"), 0.5);
    const QColor numberColor = themeColor(colors, "Realtime Graph Scale Numbers");
    const QColor statsColor = themeColor(colors, "Realtime Graph Speed Stats");
    const QColor largeColor = themeColor(colors, "Realtime Graph Large Speed Stats");
    const QFont numberFont = graphFont(14), captionFont = graphFont(11), largeFont = graphFont(20);
    QList<QRectF> columns;
    for (const RealtimeStripDrawing& strip : layout.strips) {
        const QRectF frame(strip.frame.x, strip.frame.y, strip.frame.width, strip.frame.height);
        // Strips whose frames do not reach into bounds cost no drawing.
        if (!frame.intersects(bounds)) continue;
        const double bottom = strip.plot.bottom();
        painter.setFont(numberFont);
        for (const TrafficScaleLine& line : strip.scaleLines) {
            const double y = bottom - line.height;
            painter.setPen(linePen);
            painter.drawLine(QPointF(strip.plot.x, y), QPointF(strip.plot.right(), y));
            if (line.label) {
                painter.setPen(numberColor);
                painter.drawText(QPointF(strip.scaleLabelX, y + 5), QString::fromStdString(*line.label));
            }
        }
        painter.save();
        // The clip is one point wider than the plot, so a 1-wide column starting on its right edge
        // is still drawn.
        painter.setClipRect(QRectF(strip.plot.x, strip.plot.y, strip.plot.width + 1, strip.plot.height));
        fillCurve(painter, strip.down, bottom, themeColor(colors, strip.downColorName), columns);
        // Upload is filled after download, so where both overlap upload is in front.
        fillCurve(painter, strip.up, bottom, themeColor(colors, strip.upColorName), columns);
        painter.restore();
        painter.setFont(captionFont);
        painter.setPen(statsColor);
        // The caption's baseline is 14 below the frame's top, aligned with the plot's left edge.
        painter.drawText(QPointF(strip.plot.x, strip.frame.y + 14), QString::fromStdString(strip.caption));
        if (!strip.largeSpeed.empty()) {
            painter.setFont(largeFont);
            painter.setPen(largeColor);
            const QString text = QString::fromStdString(strip.largeSpeed);
            // Right-aligned by subtracting the measured width: text 60 wide on a plot ending at
            // 400 starts at 340.
            const double width = QFontMetricsF(largeFont).horizontalAdvance(text);
            painter.drawText(QPointF(strip.plot.right() - width, strip.plot.y + 22), text);
        }
        // A thin line between strips.
        painter.setPen(linePen);
        // Drawn along each frame's bottom edge.
        painter.drawLine(QPointF(frame.left(), frame.bottom()), QPointF(frame.right(), frame.bottom()));
    }
    painter.restore();
}

}  // namespace vantorel
