#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "themes/ColorLookup.h"
#include "urlmonitor/URLResponseGraph.h"

class QPushButton;
class QSlider;

namespace vantorel {

class urlTester;

// The view the response graph is painted in: clicks pick samples, the wheel zooms and scrolls.
class URLResponseGraphView final : public QWidget {
    Q_OBJECT
public:
    URLResponseGraphView(URLResponseGraph& graph, const ColorLookup& colors, QWidget* parent = nullptr);
    int paints() const { return paints_; }
    // Called after every wheel movement, so the sliders can follow.
    std::function<void()> wheelMoved;
    // Whether the monitor still exists: a window outlives its monitor until it notices the close,
    // and meanwhile shows only the background.
    std::function<bool()> monitorIsOpen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool monitorGone() const { return monitorIsOpen && !monitorIsOpen(); }
    URLResponseGraph& graph_;
    const ColorLookup& colors_;
    int paints_ = 0;
};

// A monitor window's graph: the view with its vertical zoom slider, the horizontal zoom and
// scroll sliders and the automatic-scale button.
class URLResponseGraphPanel final : public QWidget {
    Q_OBJECT
public:
    // `outageLogReplacementChanged` runs when a picked sample's text replaces the outage log or
    // the log comes back.
    URLResponseGraphPanel(urlTester& monitor, const ColorLookup& colors,
                          std::function<void()> outageLogReplacementChanged, QWidget* parent = nullptr);
    ~URLResponseGraphPanel() override;

    URLResponseGraph& graph() { return *graph_; }
    URLResponseGraphView* view() const { return view_; }
    QSlider* yScaleSlider() const { return ySlider_; }
    QSlider* xScaleSlider() const { return xScaleSlider_; }
    QSlider* xOffsetSlider() const { return xOffsetSlider_; }
    QPushButton* autoScaleButton() const { return autoScale_; }
    // The sliders show the graph's values again (after a wheel movement or the automatic scale).
    void syncControls();
    // "Export URL Response Graph as PDF": the view's whole frame as one PDF page.
    bool exportPdf(const std::filesystem::path& path, std::string* error = nullptr);

private:
    const ColorLookup& colors_;
    std::unique_ptr<URLResponseGraph> graph_;
    URLResponseGraphView* view_ = nullptr;
    QSlider* ySlider_ = nullptr;
    QSlider* xScaleSlider_ = nullptr;
    QSlider* xOffsetSlider_ = nullptr;
    QPushButton* autoScale_ = nullptr;
};

}  // namespace vantorel
