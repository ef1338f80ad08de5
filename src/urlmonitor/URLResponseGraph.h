#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/RunLoop.h"
#include "urlmonitor/URLMonitorText.h"
#include "urlmonitor/URLResponseGraphModel.h"

namespace vantorel {

class urlTester;

// The response graph of one URL Monitor: its window and zoom sliders, the automatic scale, and
// picking a sample, which shows the sample's text in place of the outage log until a restore
// timer puts the log back. The graph figures that are saved with a session (the vertical zoom,
// the response-time top) stay the monitor's. Main thread only.
class URLResponseGraph {
public:
    struct Callbacks {
        std::function<void()> needsDisplay;  // the graph must be drawn again
        // The outage log view shows the sample text, or (none) the log again.
        std::function<void()> outageLogReplacementChanged;
        std::function<void()> beep;
        // The automatic-scale and request-now buttons go back to their normal state.
        std::function<void()> resetButtons;
    };

    // Slider ranges: the vertical zoom runs from 1 (everything) to 100; the horizontal zoom and
    // scroll from 1 to 100.
    static constexpr double kSliderMinimum = 1;
    static constexpr double kSliderMaximum = 100;
    static constexpr double kSampleShownSeconds = 10.0;
    static constexpr double kRestoreAfterMissSeconds = 1.0;
    static constexpr double kResetButtonsDelay = 1.0;

    URLResponseGraph(urlTester& monitor, RunLoop& runLoop, Callbacks callbacks);
    ~URLResponseGraph();
    URLResponseGraph(const URLResponseGraph&) = delete;
    URLResponseGraph& operator=(const URLResponseGraph&) = delete;

    // Lays the graph out for drawing in `plot` (view coordinates); records the window drawn and,
    // for a speed graph, the response-time top that goes with the zoom.
    URLGraphLayout draw(const GraphRect& plot);

    // --- Sliders and wheel ---
    void setYScaleSlider(double value);
    void setXScaleSlider(double value);
    void setXOffsetSlider(double value);
    void scrollWheelYScaleHistoryGraph(double deltaY);
    void scrollWheelXScaleHistoryGraph(double deltaX);
    void scrollWheelXScrollHistoryGraph(double deltaX);
    void speedGraphAutoScale();
    void timeGraphAutoScale();
    // The graph-type pop-up: the monitor takes the type, the response-time top follows the zoom.
    void setGraphTypeFromPopup(std::int64_t tag);
    // The automatic-scale button: the speed or the response-time version by the graph type.
    void autoScale();

    // --- Picking ---
    void mouseDownURLGraph(double x, double y);
    void restoreURLOutageLog();

    double ySliderValue() const { return ySlider_; }
    double xScaleSliderValue() const { return graphXScale; }
    double xOffsetSliderValue() const { return graphXOffset; }
    // The scroll slider is shown only while part of the span is cut away.
    bool xOffsetSliderVisible() const { return graphXScale > 1.1; }
    // The text shown in place of the outage log, while a sample is picked.
    const std::optional<URLMonitorStyledText>& outageLogReplacement() const { return replacement_; }
    bool hasRestoreTimer() const { return restoreURLOutageLogTimer_ && restoreURLOutageLogTimer_->isValid(); }

    // The graph's variables.
    bool manualDateRangeMode = false;
    double graphXScale = 1;
    double graphXOffset = 1;
    double displayInterval = 0;
    double graphStartDate = 0, graphEndDate = 0;
    std::int64_t selectedSample = -1;
    bool needURLOutageLogReset = false;

private:
    void applyYZoom();
    void autoScaleCommon();
    void startRestoreTimer(double delay);
    void redraw();

    urlTester& monitor_;
    RunLoop& runLoop_;
    Callbacks callbacks_;
    double ySlider_ = kSliderMinimum;
    std::optional<URLMonitorStyledText> replacement_;
    std::unique_ptr<Timer> restoreURLOutageLogTimer_;
    std::unique_ptr<Timer> resetButtonsTimer_;
};

}  // namespace vantorel
