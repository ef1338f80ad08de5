/*
 * Paints the URL response graph with a QPainter. The plot is the bounds minus fixed margins, and
 * the graph computes a layout for that plot. The painter only draws what the layout lists, in this
 * order: background, scale lines and labels, clipped bars, title, then time labels. Everything
 * happens between save and restore, so the caller's painter state is unchanged afterwards.
 */
#include "ui/graphs/URLResponseGraphPainter.h"

#include <QFont>
#include <QPainter>

#include "ui/graphs/ThemePainting.h"

namespace vantorel {

namespace {
// These margins leave room for the scale labels right of the plot, the title above it and two
// lines of date text below it.
constexpr double kLeftMargin = 6, kRightMargin = 64, kTopMargin = 22, kBottomMargin = 34;

QRectF toQRect(const GraphRect& rect) { return QRectF(rect.x, rect.y, rect.width, rect.height); }
}  // namespace

GraphRect urlResponseGraphPlot(const QRectF& bounds)
{
    // Each side of the plot is kept at least 10 wide. For example, bounds 50 wide give 50 - 6 - 64
    // = -20, which is clamped to 10, so the plot can reach past very small bounds.
    return GraphRect{bounds.x() + kLeftMargin, bounds.y() + kTopMargin,
                     std::max(10.0, bounds.width() - kLeftMargin - kRightMargin),
                     std::max(10.0, bounds.height() - kTopMargin - kBottomMargin)};
}

void paintURLResponseGraph(QPainter& painter, const QRectF& bounds, URLResponseGraph& graph,
                           const ColorLookup& colors)
{
    painter.save();
    painter.fillRect(bounds, themeColor(colors, "URL Monitor Graph Background"));
    const GraphRect plot = urlResponseGraphPlot(bounds);
    // The layout is made fresh for this plot on every paint. If it is not drawable, only the
    // background stays.
    const URLGraphLayout layout = graph.draw(plot);
    if (!layout.drawable) {
        // Restoring before the early return keeps the save and restore calls paired.
        painter.restore();
        return;
    }

    QFont labelFont("Helvetica Neue");
    labelFont.setPointSizeF(12);
    painter.setFont(labelFont);
    // Scale lines across the plot, labels to its right.
    const QColor lineColor = themeColor(colors, "URL Monitor Scale Lines");
    const QColor numberColor = themeColor(colors, "URL Monitor Scale Numbers");
    for (const GraphScaleLine& line : layout.scaleLines) {
        // Scale heights are measured up from the plot's bottom edge, because Qt's y axis grows
        // downward.
        const double y = plot.bottom() - line.height;
        painter.setPen(QPen(lineColor, 0.5));
        painter.drawLine(QPointF(plot.x, y), QPointF(plot.right(), y));
        if (line.label) {
            painter.setPen(numberColor);
            painter.drawText(QPointF(plot.right() + 4, y + 4), QString::fromStdString(*line.label));
        }
    }

    // Bars are clipped to the plot, widened by one pixel above and below, so strokes on the top or
    // bottom edge are not cut off.
    painter.setClipRect(toQRect(plot).adjusted(0, -1, 0, 1));
    for (const URLGraphBar& bar : layout.bars) {
        const QColor color = themeColor(colors, bar.colorName);
        if (bar.headerRect) {
            // The data part lighter above the header part.
            QColor data = color;
            // The data part uses 55% of the theme colour's alpha, so an opaque colour becomes
            // alpha 0.55.
            data.setAlphaF(color.alphaF() * 0.55f);
            painter.fillRect(toQRect(bar.rect), data);
            painter.fillRect(toQRect(*bar.headerRect), color);
        } else {
            painter.fillRect(toQRect(bar.rect), color);
        }
    }
    // Clipping is switched off so the title and time labels, which sit outside the plot, are
    // drawn.
    painter.setClipping(false);

    painter.setPen(numberColor);
    // The title box starts 2 below the top of the bounds and is kTopMargin - 4 = 18 tall. Its text
    // is right-aligned over the plot's width.
    const QRectF titleRect(plot.x, bounds.y() + 2, plot.width, kTopMargin - 4);
    painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(layout.title));

    QFont dateFont("Helvetica Neue");
    dateFont.setPointSizeF(9);
    painter.setFont(dateFont);
    painter.setPen(themeColor(colors, "URL Monitor Graph Date"));
    for (const URLGraphTimeLabel& label : layout.timeLabels) {
        // Each time label gets a tick 4 long below the plot, with its two text lines starting at
        // the label's x, 14 and 26 below the plot.
        painter.drawLine(QPointF(label.x, plot.bottom()), QPointF(label.x, plot.bottom() + 4));
        painter.drawText(QPointF(label.x, plot.bottom() + 14), QString::fromStdString(label.line1));
        painter.drawText(QPointF(label.x, plot.bottom() + 26), QString::fromStdString(label.line2));
    }
    painter.restore();
}

}  // namespace vantorel
