/*
 * Turns a finished HistoryGraphLayout into drawing. Every position, height and string comes from
 * the layout, and each colour is looked up by its theme name through themeColor. paintHistoryGraph
 * fills the background and the legend. It then either draws the placeholder frame and text and
 * stops, or draws the scale, then the bars and shaded spans clipped to the plot, then the date
 * stamps and the selected sample. The painter state is saved on entry and restored on both exits,
 * so pens, fonts, clip and antialiasing set here do not leak to the caller.
 */
#include "ui/graphs/HistoryGraphPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>

#include "ui/graphs/ThemePainting.h"

namespace vantorel {

namespace {

QRectF toQRect(const TrafficGraphRect& rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }

QFont graphFont(const char* family, double points)
{
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

// Lays the legend out left to right on one baseline: the headline, then for each key a 10-point
// square and its label, then the stats strings. Each item advances x by its measured width plus a
// 12-point gap. Example: a headline 80 wide at legendX 10 puts the first square at 102 and its
// label at 116.
void paintLegend(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    const QFont font = graphFont("Helvetica Neue", 11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    double x = layout.legendX;
    const double y = layout.legendY;
    painter.setPen(themeColor(colors, "All Text Labels"));
    const QString headline = QString::fromStdString(layout.legendHeadline);
    painter.drawText(QPointF(x, y), headline);
    x += metrics.horizontalAdvance(headline) + 12;
    for (const HistoryLegendKey& key : layout.legendKeys) {
        // The square runs from 9 above the baseline to 1 below it, so it sits on the text's line.
        painter.fillRect(QRectF(x, y - 9, 10, 10), themeColor(colors, key.colorName));
        x += 14;
        const QString label = QString::fromStdString(key.label);
        painter.setPen(themeColor(colors, "All Text Labels"));
        painter.drawText(QPointF(x, y), label);
        x += metrics.horizontalAdvance(label) + 12;
    }
    // Stats keep the text-label pen left by the headline or the last key label.
    for (const std::string& stat : layout.legendStats) {
        const QString text = QString::fromStdString(stat);
        painter.drawText(QPointF(x, y), text);
        x += metrics.horizontalAdvance(text) + 12;
    }
}

void paintScale(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    const TrafficGraphRect& plot = layout.plot;
    painter.setFont(graphFont("Helvetica Neue", 10));
    const QPen linePen(themeColor(colors, "History Graph Scale Lines"), 0.5);
    const QColor numberColor = themeColor(colors, "History Graph Scale Numbers");
    for (const TrafficScaleLine& line : layout.scaleLines) {
        // Line heights are measured up from the plot's bottom edge, since y grows downward.
        const double y = plot.bottom() - line.height;
        painter.setPen(linePen);
        painter.drawLine(QPointF(plot.x, y), QPointF(plot.right(), y));
        if (line.label) {
            painter.setPen(numberColor);
            // Labels sit in the shared scaleLabelX column, 4 points below the line's y.
            painter.drawText(QPointF(layout.scaleLabelX, y + 4), QString::fromStdString(*line.label));
        }
    }
    painter.setPen(numberColor);
    // The unit name goes 6 points above the plot's top edge, over the scale labels.
    painter.drawText(QPointF(layout.scaleLabelX, plot.y - 6), QString::fromStdString(layout.unitName));
}

void paintBars(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    const double bottom = layout.plot.bottom();
    const QColor down = themeColor(colors, layout.downColorName);
    const QColor up = themeColor(colors, layout.upColorName);
    // Download first, upload over it: the smaller rate stays visible in front of the larger. One
    // batch per colour: the raster engine fills a batch much faster than rectangles one by one.
    QList<QRectF> rects;
    // One reserve serves both passes, since each pass appends at most one rectangle per bar.
    rects.reserve(static_cast<qsizetype>(layout.bars.size()));
    painter.setPen(Qt::NoPen);
    for (const bool download : {true, false}) {
        rects.clear();
        for (const HistoryBar& bar : layout.bars) {
            const double height = download ? bar.downHeight : bar.upHeight;
            // Zero or negative heights are skipped, so an idle sample leaves a gap.
            if (height > 0) rects.append(QRectF(bar.x, bottom - height, bar.width, height));
        }
        painter.setBrush(download ? down : up);
        if (!rects.isEmpty()) painter.drawRects(rects.constData(), static_cast<int>(rects.size()));
    }
}

void paintSpans(QPainter& painter, const TrafficGraphRect& plot, const std::vector<ShadeSpan>& spans, QColor color)
{
    // Only x and width come from the span; each span covers the plot's full height.
    for (const ShadeSpan& span : spans) painter.fillRect(QRectF(span.x, plot.y, span.width, plot.height), color);
}

void paintSelection(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    const HistorySelectedSample& selected = *layout.selected;
    const TrafficGraphRect& plot = layout.plot;
    // A selected sample narrower than one point is widened to one, so it stays visible.
    painter.fillRect(QRectF(selected.x, plot.y, std::max(1.0, selected.width), plot.height),
                     themeColor(colors, "Selected Sample"));
    QFont font = graphFont("Menlo", 10);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    painter.setPen(themeColor(colors, "History Graph Speed Stats"));
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    // drawText takes the baseline, so y starts one line below labelY to keep the first line's text
    // below labelY.
    double y = selected.labelY + lineHeight;
    for (const std::string& line : selected.lines) {
        painter.drawText(QPointF(selected.labelX, y), QString::fromStdString(line));
        y += lineHeight;
    }
}

void paintDates(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    const double bottom = layout.plot.bottom();
    painter.setFont(graphFont("Helvetica Neue", 9));
    painter.setPen(themeColor(colors, "History Graph Dates Text"));
    for (const HistoryDateStamp& stamp : layout.dates) {
        // Each stamp gets a 4-point tick under the plot and two text lines whose baselines are 14
        // and 26 below its bottom edge, starting at the tick's x.
        painter.drawLine(QPointF(stamp.x, bottom), QPointF(stamp.x, bottom + 4));
        painter.drawText(QPointF(stamp.x, bottom + 14), QString::fromStdString(stamp.line1));
        painter.drawText(QPointF(stamp.x, bottom + 26), QString::fromStdString(stamp.line2));
    }
}

}  // namespace

void paintHistoryGraph(QPainter& painter, const HistoryGraphLayout& layout, const ColorLookup& colors)
{
    painter.save();
    // Antialiasing is off for everything drawn here; the outer restore gives back the caller's
    // setting.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(toQRect(layout.bounds), themeColor(colors, "History Graph Background"));
    paintLegend(painter, layout, colors);
    if (layout.placeholder) {
        painter.setPen(QPen(themeColor(colors, "History Graph Scale Lines"), 0.5));
        painter.drawRect(toQRect(layout.plot));
        painter.setFont(graphFont("Helvetica Neue", 12));
        painter.setPen(themeColor(colors, "History Graph Dates Text"));
        painter.drawText(toQRect(layout.plot), Qt::AlignCenter, QString::fromStdString(layout.placeholderText));
        // Balances the save at the top before the early return.
        painter.restore();
        return;
    }
    // Scale lines under the bars, so that a bar shows in its own colour all the way up.
    paintScale(painter, layout, colors);
    // The nested save ends the clip to the plot before the dates, which are drawn below the plot
    // and would otherwise be cut away.
    painter.save();
    painter.setClipRect(toQRect(layout.plot));
    paintBars(painter, layout, colors);
    // Outage and then sleep spans are painted over the bars, so where both overlap the sleep
    // colour is on top.
    paintSpans(painter, layout.plot, layout.outageSpans, themeColor(colors, "Network Outage - All Graphs"));
    paintSpans(painter, layout.plot, layout.sleepSpans, themeColor(colors, "System Sleep Time - All Graphs"));
    painter.restore();
    paintDates(painter, layout, colors);
    // layout.selected is optional and paintSelection dereferences it, so it is called only when it
    // is set.
    if (layout.selected) paintSelection(painter, layout, colors);
    painter.restore();
}

}  // namespace vantorel
