/*
 * HistoryGraphView paints the history graph from the monitor's history model. It turns clicks,
 * drags, the wheel and keys into changes of that model or of the controller's zoom.
 * HistoryGraphPanel owns the view and three sliders and keeps them in step. The model holds the
 * shared state: width percentage, scroll percentage and selected index.
 * recalculateHistoryGraphDrawBuffer is set whenever the shown window or width changes, so the next
 * prepare rebuilds the draw buffers. The sliders write the model and then call syncControls. The
 * wheel edits the panel's slider values directly and calls back through wheelMoved so the sliders
 * catch up.
 */
#include "ui/graphs/HistoryGraphPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>

#include "ui/graphs/GraphPdf.h"
#include "ui/graphs/HistoryGraphPainter.h"

namespace vantorel {

namespace {
// Wheel movement in degrees of the wheel, the measure the zoom and scroll steps are made for.
QPointF wheelDegrees(const QWheelEvent& event) { return QPointF(event.angleDelta()) / 8.0; }

TrafficGraphRect toGraphRect(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// Maps a 0 to 1 fraction to the nearest slider step: 0.2504 gives 250 of the 1000 steps.
int sliderSteps(double fraction)
{
    return static_cast<int>(std::lround(fraction * HistoryGraphPanel::kSliderSteps));
}
}  // namespace

HistoryGraphView::HistoryGraphView(TrafficMonitor& traffic, HistoryGraphContext& context, const ColorLookup& colors,
                                   QWidget* parent)
    : QWidget(parent), traffic_(traffic), context_(context), colors_(colors)
{
    setObjectName("historyGraphView");
    setMinimumSize(200, 120);
    // With click focus, "d" and "r" reach keyPressEvent only after the graph has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    // Every painting covers the whole view.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const HistoryGraphLayout& HistoryGraphView::prepare(const QRectF& bounds)
{
    HistoryGraphModel& model = traffic_.historyGraph();
    // Runs before the width is set and before the draw buffers are rebuilt.
    traffic_.historyStorage().reallocateAllSampleBuffersIfNeeded();
    model.historyGraphViewWidth = bounds.width();
    const auto found = traffic_.masterNIClookup.find(traffic_.selectedPeaksNetworkBSDName);
    // Null when the selected interface is not in the lookup; invertInOut is then not asked.
    const InterfaceEntry* entry = found != traffic_.masterNIClookup.end() ? &found->second : nullptr;
    const bool enough = traffic_.weHaveEnoughSamplesForGraphDrawing;
    // Buffers are rebuilt only when stale and when there are enough samples, and never in
    // raw-records mode, which draws without them.
    if (enough && !drawFromRawRecords && model.recalculateHistoryGraphDrawBuffer)
        traffic_.updateDrawingArraysForCurrentHistoryGraph();

    scene_.bounds = toGraphRect(bounds);
    scene_.entry = entry;
    scene_.interfaceKey = traffic_.selectedPeaksNetworkBSDName;
    scene_.enoughSamples = enough;
    scene_.now = context_.now();
    scene_.testInterval = traffic_.parameters.testInterval;
    scene_.zoom = context_.zoom();
    scene_.logScale = context_.logScale();
    scene_.use12HourTimeFormat = context_.use12HourTimeFormat();
    scene_.invertInOut = context_.invertInOut && entry && context_.invertInOut(scene_.interfaceKey);
    scene_.fromRawRecords = drawFromRawRecords;
    scene_.extraLegendStats = extraLegendStats;
    // Outage and sleep spans are recomputed from the controller's arrays at every layout.
    scene_.outages = outageTimeSpans(context_.outageEvents());
    scene_.sleeps = sleepTimeSpans(context_.sleepWakeTimes());
    // layout_ is overwritten in place; the returned reference stays valid, but its content changes
    // at the next prepare, the PDF export's included.
    layoutHistoryGraph(scene_, model, layout_);
    return layout_;
}

void HistoryGraphView::paintEvent(QPaintEvent*)
{
    ++paints_;
    QPainter painter(this);
    // Lays the graph out for the whole widget rectangle each time, as WA_OpaquePaintEvent
    // requires.
    paintHistoryGraph(painter, prepare(QRectF(rect())), colors_);
}

void HistoryGraphView::resizeEvent(QResizeEvent* event)
{
    // One draw-buffer slot per column: another width needs other buffers.
    traffic_.historyGraph().recalculateHistoryGraphDrawBuffer = true;
    QWidget::resizeEvent(event);
}

void HistoryGraphView::select(double x)
{
    // A miss keeps the previous selection, but the callback and the repaint happen either way.
    if (const auto index = pickHistorySample(layout_, x)) traffic_.historyGraph().selectedRawArrayIndex = *index;
    if (context_.sampleSelected) context_.sampleSelected();
    update();
}

void HistoryGraphView::mousePressEvent(QMouseEvent* event) { select(event->position().x()); }

void HistoryGraphView::mouseMoveEvent(QMouseEvent* event)
{
    // Only a left-button drag moves the selection.
    if (event->buttons() & Qt::LeftButton) select(event->position().x());
}

void HistoryGraphView::wheelEvent(QWheelEvent* event)
{
    HistoryGraphModel& model = traffic_.historyGraph();
    auto* panel = qobject_cast<HistoryGraphPanel*>(parentWidget());
    const QPointF delta = wheelDegrees(*event);
    // Mostly vertical movement zooms y. Horizontal movement scrolls over the left half and changes
    // the width over the right half. Example: (3, 15) degrees zooms; (15, 3) at x 50 in a 400-wide
    // view scrolls.
    if (std::fabs(delta.y()) > std::fabs(delta.x())) {
        if (panel) {
            // Without a parent panel there is no slider value to step from, so only scrolling
            // works then.
            const HistoryYZoom zoom = scrollWheelYScaleHistoryGraph(panel->yZoomSliderValue_, delta.y());
            panel->yZoomSliderValue_ = zoom.sliderValue;
            context_.setZoom(zoom.peaksGraphYScaleZoomFactor);
        }
    } else if (event->position().x() < width() / 2.0) {
        model.hgScrollPercentage = scrollWheelXScrollHistoryGraph(model.hgScrollPercentage, delta.x());
        model.recalculateHistoryGraphDrawBuffer = true;
    } else if (panel) {
        const HistoryWidth result = scrollWheelXScaleHistoryGraph(panel->widthSliderValue_, delta.x());
        panel->widthSliderValue_ = result.sliderValue;
        model.hgGraphWidthPercentage = result.hgGraphWidthPercentage;
        // A width change that resets the position starts the window again at scroll 0.
        if (result.positionReset) model.hgScrollPercentage = 0;
        model.recalculateHistoryGraphDrawBuffer = true;
    }
    // Runs after every wheel event, changed or not, so the sliders re-sync each time.
    if (wheelMoved) wheelMoved();
    update();
    event->accept();
}

void HistoryGraphView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Compares the typed text, not the key, so "D" with Shift does not toggle.
    if (text == "d") {
        extraLegendStats = !extraLegendStats;
        if (context_.beep) context_.beep();
    } else if (text == "r") {
        drawFromRawRecords = !drawFromRawRecords;
        // Beeps only when raw mode goes on; going off marks the buffers stale, since they were not
        // rebuilt meanwhile.
        if (drawFromRawRecords) {
            if (context_.beep) context_.beep();
        } else {
            traffic_.historyGraph().recalculateHistoryGraphDrawBuffer = true;
        }
    } else {
        // Other keys go to QWidget and cause no repaint.
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

HistoryGraphPanel::HistoryGraphPanel(TrafficMonitor& traffic, HistoryGraphContext context, const ColorLookup& colors,
                                     QWidget* parent)
    : QWidget(parent), traffic_(traffic), context_(std::move(context)), colors_(colors)
{
    setObjectName("historyGraphPanel");
    // Supplies the system beep when the controller gives none.
    if (!context_.beep) context_.beep = [] { QApplication::beep(); };
    // The view holds a reference to the panel's own copy of the context, not the caller's.
    view_ = new HistoryGraphView(traffic_, context_, colors_, this);
    view_->wheelMoved = [this] { syncControls(); };
    xScaleSlider_ = new QSlider(Qt::Horizontal, this);
    xScaleSlider_->setObjectName("historyWidthSlider");
    xScaleSlider_->setRange(0, kSliderSteps);
    xOffsetSlider_ = new QSlider(Qt::Horizontal, this);
    xOffsetSlider_->setObjectName("historyPositionSlider");
    xOffsetSlider_->setRange(0, kSliderSteps);
    yScaleSlider_ = new QSlider(Qt::Vertical, this);
    yScaleSlider_->setObjectName("historyZoomSlider");
    // The zoom slider's range is kYScaleSliderMaximum, and its value is the zoom slider value
    // rounded, not a fraction of kSliderSteps.
    yScaleSlider_->setRange(0, static_cast<int>(kYScaleSliderMaximum));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 0, 0, 1, 2);
    layout->addWidget(yScaleSlider_, 0, 2);
    layout->addWidget(xScaleSlider_, 1, 0);
    layout->addWidget(xOffsetSlider_, 1, 1);

    connect(xScaleSlider_, &QSlider::valueChanged, this, [this](int value) {
        // The returned slider value can differ from the fraction given; syncControls then moves
        // the slider to it.
        const HistoryWidth result = respondToXScaleSlider(static_cast<double>(value) / kSliderSteps);
        widthSliderValue_ = result.sliderValue;
        HistoryGraphModel& model = traffic_.historyGraph();
        model.hgGraphWidthPercentage = result.hgGraphWidthPercentage;
        if (result.positionReset) model.hgScrollPercentage = 0;
        syncControls();
        windowChanged();
    });
    connect(xOffsetSlider_, &QSlider::valueChanged, this, [this](int value) {
        // The position fraction goes straight into the model without further mapping.
        traffic_.historyGraph().hgScrollPercentage = static_cast<double>(value) / kSliderSteps;
        windowChanged();
    });
    connect(yScaleSlider_, &QSlider::valueChanged, this, [this](int value) {
        const HistoryYZoom zoom = setYScaleSlider(value);
        yZoomSliderValue_ = zoom.sliderValue;
        context_.setZoom(zoom.peaksGraphYScaleZoomFactor);
        syncControls();
        // Zoom changes only the scale, so a repaint is enough and the draw buffers stay.
        markNeedsDisplay();
    });
    syncControls();
}

void HistoryGraphPanel::markNeedsDisplay() { view_->update(); }

void HistoryGraphPanel::windowChanged()
{
    // The rebuild itself happens lazily in the next painting's prepare.
    traffic_.historyGraph().recalculateHistoryGraphDrawBuffer = true;
    view_->update();
}

void HistoryGraphPanel::syncControls()
{
    // The blockers keep these setValue calls from re-entering the slider handlers.
    const QSignalBlocker blockWidth(xScaleSlider_), blockPosition(xOffsetSlider_), blockZoom(yScaleSlider_);
    const HistoryGraphModel& model = traffic_.historyGraph();
    xScaleSlider_->setValue(sliderSteps(widthSliderValue_));
    xOffsetSlider_->setValue(sliderSteps(model.hgScrollPercentage));
    // The position slider shows only while the window covers less than the whole history.
    xOffsetSlider_->setVisible(model.hgGraphWidthPercentage < 1);
    yScaleSlider_->setValue(static_cast<int>(std::lround(yZoomSliderValue_)));
}

bool HistoryGraphPanel::exportPdf(const std::filesystem::path& path, std::string* error)
{
    const QRectF bounds(QPointF(0, 0), QSizeF(view_->size()));
    // Lays out again for the view's size at the origin, so the page matches the screen; this also
    // replaces the layout clicks pick from.
    const HistoryGraphLayout& layout = view_->prepare(bounds);
    // The captured layout reference is used within this call, before any other prepare can
    // overwrite it.
    return writeGraphPdf(
        path, view_->size(), [&](QPainter& painter) { paintHistoryGraph(painter, layout, colors_); }, error);
}

}  // namespace vantorel
