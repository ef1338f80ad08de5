/*
 * Builds a monitor window's response graph. The view paints the graph and forwards clicks and
 * wheel movements to it. The panel owns the graph, lays out the view with three sliders and an
 * auto-scale button, and passes control changes into the graph. The graph calls back to repaint
 * the view, beep and release the auto-scale button. Wheel movements and auto-scaling change the
 * graph's own values, so syncControls copies those values back into the sliders with their signals
 * blocked. PDF export reuses the painter the view uses.
 */
#include "ui/graphs/URLResponseGraphPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>

#include "ui/graphs/GraphPdf.h"
#include "ui/graphs/ThemePainting.h"
#include "ui/graphs/URLResponseGraphPainter.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

namespace {
// Wheel movement in degrees of the wheel, the measure the zoom and scroll steps are made for.
QPointF wheelDegrees(const QWheelEvent& event) { return QPointF(event.angleDelta()) / 8.0; }

// Every slider shares the graph's slider range, so positions pass between slider and graph as
// plain integers.
QSlider* makeSlider(Qt::Orientation orientation, QWidget* parent)
{
    auto* slider = new QSlider(orientation, parent);
    slider->setRange(static_cast<int>(URLResponseGraph::kSliderMinimum),
                     static_cast<int>(URLResponseGraph::kSliderMaximum));
    return slider;
}
}  // namespace

URLResponseGraphView::URLResponseGraphView(URLResponseGraph& graph, const ColorLookup& colors, QWidget* parent)
    : QWidget(parent), graph_(graph), colors_(colors)
{
    setObjectName("responseGraphView");
    setMinimumSize(200, 120);
}

void URLResponseGraphView::paintEvent(QPaintEvent*)
{
    ++paints_;
    QPainter painter(this);
    // While the monitor is gone, only the background is painted and the graph is not touched.
    if (monitorGone()) {
        painter.fillRect(rect(), themeColor(colors_, "URL Monitor Graph Background"));
        return;
    }
    paintURLResponseGraph(painter, QRectF(rect()), graph_, colors_);
}

void URLResponseGraphView::mousePressEvent(QMouseEvent* event)
{
    if (monitorGone()) return;
    graph_.mouseDownURLGraph(event->position().x(), event->position().y());
}

void URLResponseGraphView::wheelEvent(QWheelEvent* event)
{
    if (monitorGone()) return;
    const QPointF delta = wheelDegrees(*event);
    // A mostly vertical movement sets the y scale. A horizontal one scrolls when the pointer is
    // over the view's left half and zooms when it is over the right half. For example, an angle
    // delta of (320, 0) is 40 degrees, and at x = 50 in a 300-wide view it scrolls, since 50 <
    // 150.
    if (std::fabs(delta.y()) > std::fabs(delta.x()))
        graph_.scrollWheelYScaleHistoryGraph(delta.y());
    else if (event->position().x() < width() / 2.0)
        graph_.scrollWheelXScrollHistoryGraph(delta.x());
    else
        graph_.scrollWheelXScaleHistoryGraph(delta.x());
    // The wheel may have moved the graph's slider values, so the panel is told to resync its
    // sliders.
    if (wheelMoved) wheelMoved();
    event->accept();
}

URLResponseGraphPanel::URLResponseGraphPanel(urlTester& monitor, const ColorLookup& colors,
                                             std::function<void()> outageLogReplacementChanged, QWidget* parent)
    : QWidget(parent), colors_(colors)
{
    setObjectName("responseGraphPanel");
    // The callbacks reach view_ and autoScale_, which are assigned only further down this
    // constructor.
    graph_ = std::make_unique<URLResponseGraph>(
        monitor, monitor.runLoop(),
        URLResponseGraph::Callbacks{
            .needsDisplay = [this] { view_->update(); },
            .outageLogReplacementChanged = std::move(outageLogReplacementChanged),
            .beep = [] { QApplication::beep(); },
            .resetButtons = [this] { autoScale_->setDown(false); },
        });
    view_ = new URLResponseGraphView(*graph_, colors, this);
    // Wheel movements in the view resync the panel's sliders.
    view_->wheelMoved = [this] { syncControls(); };
    ySlider_ = makeSlider(Qt::Vertical, this);
    ySlider_->setObjectName("yScaleSlider");
    ySlider_->setInvertedAppearance(true);  // the top of the slider shows everything
    xScaleSlider_ = makeSlider(Qt::Horizontal, this);
    xScaleSlider_->setObjectName("xScaleSlider");
    xOffsetSlider_ = makeSlider(Qt::Horizontal, this);
    xOffsetSlider_->setObjectName("xOffsetSlider");
    autoScale_ = new QPushButton("Auto Scale", this);
    autoScale_->setObjectName("autoScaleButton");

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 0, 0, 1, 2);
    layout->addWidget(ySlider_, 0, 2);
    layout->addWidget(xScaleSlider_, 1, 0);
    layout->addWidget(xOffsetSlider_, 1, 1);
    layout->addWidget(autoScale_, 1, 2);

    // The y and offset sliders only pass their value to the graph. The x scale slider also resyncs
    // the controls, so the offset slider's value and visibility follow the new zoom.
    connect(ySlider_, &QSlider::valueChanged, this, [this](int value) { graph_->setYScaleSlider(value); });
    connect(xScaleSlider_, &QSlider::valueChanged, this, [this](int value) {
        graph_->setXScaleSlider(value);
        syncControls();
    });
    connect(xOffsetSlider_, &QSlider::valueChanged, this, [this](int value) { graph_->setXOffsetSlider(value); });
    connect(autoScale_, &QPushButton::clicked, this, [this] {
        graph_->autoScale();
        syncControls();
    });
    // The first sync starts every slider at the graph's current values.
    syncControls();
}

URLResponseGraphPanel::~URLResponseGraphPanel() = default;

void URLResponseGraphPanel::syncControls()
{
    // Signals are blocked while the values are copied, so the copies do not call back into the
    // graph's setters. Values are rounded to the nearest integer, so 12.5 becomes 13.
    const QSignalBlocker y(ySlider_), scale(xScaleSlider_), offset(xOffsetSlider_);
    ySlider_->setValue(static_cast<int>(std::lround(graph_->ySliderValue())));
    xScaleSlider_->setValue(static_cast<int>(std::lround(graph_->xScaleSliderValue())));
    xOffsetSlider_->setValue(static_cast<int>(std::lround(graph_->xOffsetSliderValue())));
    xOffsetSlider_->setVisible(graph_->xOffsetSliderVisible());
}

bool URLResponseGraphPanel::exportPdf(const std::filesystem::path& path, std::string* error)
{
    // The page takes the view's current size and bounds start at the origin, matching what
    // paintEvent draws on screen.
    const QRectF bounds(QPointF(0, 0), QSizeF(view_->size()));
    return writeGraphPdf(
        path, view_->size(), [&](QPainter& painter) { paintURLResponseGraph(painter, bounds, *graph_, colors_); },
        error);
}

}  // namespace vantorel
