/*
 * RealtimeGraphView lays out and paints one strip per entry of the monitor's real-time sample
 * windows, picks an interface when a click is released, and scrolls through a shared
 * RealtimeGraphState. RealtimeGraphPanel puts a vertical scroll slider beside it. The slider is
 * shown only when the last layout asks for it. The view reports through scrollChanged after a
 * wheel scroll or when that request flips during painting, and the panel then syncs the slider
 * with its signals blocked. Moving the slider writes the state and repaints.
 */
#include "ui/graphs/RealtimeGraphPanel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>

#include "ui/graphs/RealtimeGraphPainter.h"

namespace vantorel {

RealtimeGraphView::RealtimeGraphView(TrafficMonitor& traffic, RealtimeGraphState& state,
                                     std::function<bool()> logScale, const ColorLookup& colors, QWidget* parent)
    : QWidget(parent), traffic_(traffic), state_(state), logScale_(std::move(logScale)), colors_(colors)
{
    setObjectName("realtimeGraphView");
    setMinimumSize(200, 80);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const RealtimeGraphLayout& RealtimeGraphView::prepare(double width, double height)
{
    scene_.width = width;
    scene_.height = height;
    scene_.enoughSamples = traffic_.weHaveEnoughSamplesForGraphDrawing;
    // Without a logScale function the scale is linear.
    scene_.logScale = logScale_ && logScale_();
    scene_.scrollPercentage = state_.realtimeGraphScrollPercentage;
    // Strips are rebuilt on every prepare in the dictionary's order, with a null entry for keys
    // missing from the lookup.
    scene_.strips.clear();
    for (const auto& [key, window] : traffic_.realtimeDisplaySamplesDict) {
        const auto entry = traffic_.masterNIClookup.find(key);
        scene_.strips.push_back({key, entry != traffic_.masterNIClookup.end() ? &entry->second : nullptr, &window,
                                 invertInOut && invertInOut(key)});
    }
    layoutRealtimeGraph(scene_, layout_);
    // The click areas follow every layout, so a scroll leaves none stale.
    state_.realTimeGraphScrolled = false;
    return layout_;
}

void RealtimeGraphView::paintEvent(QPaintEvent*)
{
    ++paints_;
    QPainter painter(this);
    // Lays out afresh for the current size; the resulting layout_ is what clicks and the slider
    // read.
    paintRealtimeGraph(painter, QRectF(rect()), prepare(width(), height()), colors_);
    // Only a change in visibility triggers the callback, not every painting.
    if (layout_.scrollSliderVisible != sliderVisible_) {
        sliderVisible_ = layout_.scrollSliderVisible;
        // Not from inside the painting: showing the slider changes this view's geometry.
        QMetaObject::invokeMethod(
            this, [this] { if (scrollChanged) scrollChanged(); }, Qt::QueuedConnection);
    }
}

void RealtimeGraphView::resizeEvent(QResizeEvent* event)
{
    // The windows keep one sample per point of the plot.
    traffic_.networkGraphWidth = realtimePlotWidth(event->size().width());
    QWidget::resizeEvent(event);
}

void RealtimeGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    const auto tag = realtimeStripTagAt(layout_, event->position().x(), event->position().y());
    // Only a positive tag chooses an interface; a miss or a tag of 0 or less does nothing.
    if (tag && *tag > 0) traffic_.chooseNICforStatusMenu(*tag);
}

void RealtimeGraphView::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls only while the slider is shown.
    if (!layout_.scrollSliderVisible) return;
    // Converts the angle delta to wheel degrees, as the history view does.
    scrollRealtimeGraphsBy(state_, QPointF(event->angleDelta()).y() / 8.0);
    update();
    if (scrollChanged) scrollChanged();
    event->accept();
}

RealtimeGraphPanel::RealtimeGraphPanel(TrafficMonitor& traffic, RealtimeGraphState& state,
                                       std::function<bool()> logScale, const ColorLookup& colors, QWidget* parent)
    : QWidget(parent), state_(state)
{
    setObjectName("realtimeGraphPanel");
    view_ = new RealtimeGraphView(traffic, state, std::move(logScale), colors, this);
    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setObjectName("realtimeScrollSlider");
    // Starts at 100 and hidden until a layout asks for the slider.
    slider_->setRange(0, 100);
    slider_->setValue(100);
    slider_->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    layout->addWidget(slider_);
    // The view checks scrollChanged before calling it, so it is harmless before this assignment.
    view_->scrollChanged = [this] { syncSlider(); };
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // No syncSlider here, since the value came from the slider itself.
        respondToRealtimeGraphScrollSlider(state_, value);
        view_->update();
    });
}

void RealtimeGraphPanel::markNeedsDisplay()
{
    view_->update();
    // update only schedules a painting, so this sync reads the layout of the last painting, not
    // the coming one.
    syncSlider();
}

void RealtimeGraphPanel::syncSlider()
{
    const QSignalBlocker block(slider_);
    const bool visible = view_->layout().scrollSliderVisible;
    slider_->setVisible(visible);
    // While hidden the slider rests at 100.
    slider_->setValue(visible ? static_cast<int>(std::lround(state_.sliderValue())) : 100);
}

}  // namespace vantorel
