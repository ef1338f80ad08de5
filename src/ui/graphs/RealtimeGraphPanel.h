#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "themes/ColorLookup.h"
#include "traffic/RealtimeGraphLayout.h"
#include "traffic/RealtimeGraphModel.h"
#include "traffic/TrafficMonitor.h"

class QSlider;

namespace vantorel {

// The view the real-time strips are painted in: a click on a strip displays its interface, the
// wheel scrolls the strips while they overflow the view.
class RealtimeGraphView final : public QWidget {
    Q_OBJECT
public:
    RealtimeGraphView(TrafficMonitor& traffic, RealtimeGraphState& state, std::function<bool()> logScale,
                      const ColorLookup& colors, QWidget* parent = nullptr);
    int paints() const { return paints_; }
    const RealtimeGraphLayout& layout() const { return layout_; }
    const RealtimeGraphLayout& prepare(double width, double height);
    // Optional: whether the device profile of an interface swaps download and upload.
    std::function<bool(const std::string& key)> invertInOut;
    // After a painting whose strips need the scroll slider shown or hidden, and after the wheel.
    std::function<void()> scrollChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TrafficMonitor& traffic_;
    RealtimeGraphState& state_;
    std::function<bool()> logScale_;
    const ColorLookup& colors_;
    RealtimeGraphScene scene_;
    RealtimeGraphLayout layout_;
    bool sliderVisible_ = false;
    int paints_ = 0;
};

// The status panel's real-time graph: the view and its vertical scroll slider.
class RealtimeGraphPanel final : public QWidget {
    Q_OBJECT
public:
    RealtimeGraphPanel(TrafficMonitor& traffic, RealtimeGraphState& state, std::function<bool()> logScale,
                       const ColorLookup& colors, QWidget* parent = nullptr);
    RealtimeGraphView* view() const { return view_; }
    QSlider* scrollSlider() const { return slider_; }
    // The 1 s refresh and the automatic scrolling: paint again, the slider follows the position.
    void markNeedsDisplay();

private:
    void syncSlider();
    RealtimeGraphState& state_;
    RealtimeGraphView* view_ = nullptr;
    QSlider* slider_ = nullptr;
};

}  // namespace vantorel
