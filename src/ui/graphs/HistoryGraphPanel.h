#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "plist/Value.h"
#include "themes/ColorLookup.h"
#include "traffic/HistoryGraphControls.h"
#include "traffic/HistoryGraphLayout.h"
#include "traffic/TrafficMonitor.h"

class QSlider;

namespace vantorel {

// What the history graph reads from and writes to the controller besides the traffic monitor.
struct HistoryGraphContext {
    std::function<double()> now;  // seconds since 2001
    std::function<bool()> logScale;
    std::function<bool()> use12HourTimeFormat;
    std::function<const pl::Array&()> outageEvents;
    std::function<const pl::Array&()> sleepWakeTimes;
    // The vertical zoom factor lives with the controller.
    std::function<double()> zoom;
    std::function<void(double)> setZoom;
    // Optional: whether the device profile of an interface swaps download and upload.
    std::function<bool(const std::string& key)> invertInOut;
    // Optional: a click on the graph stops the outage log from coming back by itself.
    std::function<void()> sampleSelected;
    std::function<void()> beep;
};

// The view the history graph is painted in: clicks and drags select a sample, the wheel zooms
// and scrolls, "d" and "r" switch the legend's figures and the raw drawing.
class HistoryGraphView final : public QWidget {
    Q_OBJECT
public:
    HistoryGraphView(TrafficMonitor& traffic, HistoryGraphContext& context, const ColorLookup& colors,
                     QWidget* parent = nullptr);
    int paints() const { return paints_; }
    // The layout of the last painting (the one clicks pick from).
    const HistoryGraphLayout& layout() const { return layout_; }
    // Rebuilds the draw buffers when they are stale and lays the graph out for `bounds`.
    const HistoryGraphLayout& prepare(const QRectF& bounds);
    bool extraLegendStats = false;
    bool drawFromRawRecords = false;
    // Called after a wheel movement, so the sliders can follow.
    std::function<void()> wheelMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void select(double x);
    TrafficMonitor& traffic_;
    HistoryGraphContext& context_;
    const ColorLookup& colors_;
    HistoryGraphScene scene_;
    HistoryGraphLayout layout_;
    int paints_ = 0;
};

// The status panel's history graph: the view with its width and position sliders below and its
// vertical zoom slider beside it.
class HistoryGraphPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 1000;

    HistoryGraphPanel(TrafficMonitor& traffic, HistoryGraphContext context, const ColorLookup& colors,
                      QWidget* parent = nullptr);

    HistoryGraphView* view() const { return view_; }
    QSlider* xScaleSlider() const { return xScaleSlider_; }
    QSlider* xOffsetSlider() const { return xOffsetSlider_; }
    QSlider* yScaleSlider() const { return yScaleSlider_; }
    // A new sample of the displayed interface, or a changed history: paint again.
    void markNeedsDisplay();
    // The shown window changed: rebuild the draw buffers at the next painting.
    void windowChanged();
    void syncControls();
    // "Export Network History Graph as PDF": the view's frame as one PDF page.
    bool exportPdf(const std::filesystem::path& path, std::string* error = nullptr);

private:
    TrafficMonitor& traffic_;
    HistoryGraphContext context_;
    const ColorLookup& colors_;
    HistoryGraphView* view_ = nullptr;
    QSlider* xScaleSlider_ = nullptr;
    QSlider* xOffsetSlider_ = nullptr;
    QSlider* yScaleSlider_ = nullptr;
    double widthSliderValue_ = 0;  // 0 to 1
    double yZoomSliderValue_ = 50;

    // The view's wheel moves the sliders' values.
    friend class HistoryGraphView;
};

}  // namespace vantorel
