// The response graph's sliders, automatic scale and sample picking.
#include "urlmonitor/URLResponseGraph.h"

#include <algorithm>
#include <utility>

#include "urlmonitor/URLMonitorTags.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

// This inverts applyYZoom: a zoom of 1 puts the slider at 1 and a zoom of 0.5 puts it at 51. The
// clamp keeps zooms outside 0.01..1 on the slider's ends.
URLResponseGraph::URLResponseGraph(urlTester& monitor, RunLoop& runLoop, Callbacks callbacks)
    : monitor_(monitor), runLoop_(runLoop), callbacks_(std::move(callbacks))
{
    // The slider stands where the monitor's zoom puts it (a loaded session keeps its zoom).
    ySlider_ = std::clamp(101.0 - monitor_.graphYScaleZoomFactor * kSliderMaximum, kSliderMinimum, kSliderMaximum);
}

URLResponseGraph::~URLResponseGraph() = default;

void URLResponseGraph::redraw()
{
    if (callbacks_.needsDisplay) callbacks_.needsDisplay();
}

URLGraphLayout URLResponseGraph::draw(const GraphRect& plot)
{
    // An empty list lets layout run when the monitor has no samples. Layout erases plot rects from
    // whatever list it gets, which leaves this one empty.
    static pl::Array noSamples;
    pl::Array& samples = monitor_.testResults ? *monitor_.testResults : noSamples;
    URLGraphInputs inputs;
    inputs.graphTypeSpeedNotResponseTime = monitor_.graphTypeSpeedNotResponseTime;
    inputs.graphIsLogType = monitor_.graphIsLogType;
    inputs.manualDateRangeMode = manualDateRangeMode;
    inputs.graphXScale = graphXScale;
    inputs.graphXOffset = graphXOffset;
    inputs.graphYScaleZoomFactor = monitor_.graphYScaleZoomFactor;
    inputs.graphYTimeSeconds = monitor_.graphYTimeSeconds;
    inputs.peakRequestBytesPerSecond = monitor_.peakRequestBytesPerSecond;
    inputs.longestResponseTime = monitor_.longestResponseTime;
    inputs.selectedSample = selectedSample;
    inputs.use12HourTimeFormat = monitor_.use12HourTimeFormat();
    URLGraphLayout layout = layoutURLResponseGraph(samples, inputs, plot);
    // Only a layout with at least two samples carries a window, so an undrawable graph keeps the
    // previous window figures.
    if (layout.drawable) {
        displayInterval = layout.window.displayInterval;
        graphStartDate = layout.window.start;
        graphEndDate = layout.window.end;
    }
    // A speed graph writes back the response-time top that matches its zoom, so a later switch to
    // response time starts from it.
    if (layout.speedDrawingYTimeSeconds) monitor_.graphYTimeSeconds = *layout.speedDrawingYTimeSeconds;
    // One beep is made for each sample that lacked a request start date.
    for (std::size_t i = 0; i < layout.skippedSamples; ++i)
        if (callbacks_.beep) callbacks_.beep();
    return layout;
}

void URLResponseGraph::applyYZoom()
{
    // Slider 1 gives zoom 1 and slider 100 gives 0.01. With a longest response of 2 s, slider 51
    // gives zoom 0.5 and a top of 0.5 × 2 × 1.3 = 1.3 s; a log graph raises the top to at least
    // 1.01 s.
    monitor_.graphYScaleZoomFactor = (101.0 - ySlider_) / kSliderMaximum;
    monitor_.graphYTimeSeconds = monitor_.graphYScaleZoomFactor * monitor_.longestResponseTime * 1.3;
    if (monitor_.graphIsLogType) monitor_.graphYTimeSeconds = std::max(monitor_.graphYTimeSeconds, 1.01);
}

void URLResponseGraph::setYScaleSlider(double value)
{
    ySlider_ = std::clamp(value, kSliderMinimum, kSliderMaximum);
    applyYZoom();
    redraw();
}

void URLResponseGraph::scrollWheelYScaleHistoryGraph(double deltaY) { setYScaleSlider(ySlider_ + deltaY / 5.0); }

void URLResponseGraph::setXScaleSlider(double value)
{
    graphXScale = std::clamp(value, kSliderMinimum, kSliderMaximum);
    // Any horizontal slider move switches the time window from the full span to the sliders' cut.
    manualDateRangeMode = true;
    redraw();
}

void URLResponseGraph::scrollWheelXScaleHistoryGraph(double deltaX) { setXScaleSlider(graphXScale + deltaX / 10.0); }

void URLResponseGraph::setXOffsetSlider(double value)
{
    graphXOffset = std::clamp(value, kSliderMinimum, kSliderMaximum);
    manualDateRangeMode = true;
    redraw();
}

void URLResponseGraph::scrollWheelXScrollHistoryGraph(double deltaX)
{
    // Wheel scrolling is ignored while the scroll slider is hidden, which is at a scale of 1.1 or
    // less.
    if (!xOffsetSliderVisible()) return;
    setXOffsetSlider(graphXOffset + deltaX / 10.0);
}

void URLResponseGraph::autoScaleCommon()
{
    // Zoom 1 and slider 1 agree under applyYZoom's formula, since (101 − 1) / 100 = 1.
    graphXOffset = 1;
    graphXScale = 1;
    manualDateRangeMode = false;
    monitor_.graphYScaleZoomFactor = 1;
    ySlider_ = kSliderMinimum;
}

void URLResponseGraph::speedGraphAutoScale()
{
    autoScaleCommon();
    // Storing the new timer replaces any timer held from an earlier automatic scale.
    resetButtonsTimer_ = runLoop_.scheduleTimer(kResetButtonsDelay, false, [this] {
        if (callbacks_.resetButtons) callbacks_.resetButtons();
    });
    redraw();
}

void URLResponseGraph::timeGraphAutoScale()
{
    autoScaleCommon();
    redraw();
}

void URLResponseGraph::autoScale()
{
    if (monitor_.graphTypeSpeedNotResponseTime)
        speedGraphAutoScale();
    else
        timeGraphAutoScale();
}

void URLResponseGraph::setGraphTypeFromPopup(std::int64_t tag)
{
    monitor_.setGraphTypeFromPopup(tag);
    // The top follows the zoom the vertical slider stands for, as a slider change sets it.
    applyYZoom();
    redraw();
}

void URLResponseGraph::startRestoreTimer(double delay)
{
    restoreURLOutageLogTimer_ = runLoop_.scheduleTimer(delay, false, [this] { restoreURLOutageLog(); });
}

void URLResponseGraph::mouseDownURLGraph(double x, double y)
{
    // The selection is cleared first so that a click that hits no bar leaves nothing selected.
    selectedSample = -1;
    const std::optional<std::size_t> found =
        monitor_.testResults ? urlGraphSampleAt(*monitor_.testResults, x, y) : std::nullopt;
    if (found) {
        selectedSample = static_cast<std::int64_t>(*found);
        // A new pick drops the pending restore so that the full ten seconds run from this click.
        restoreURLOutageLogTimer_.reset();
        // The log itself stays in the monitor; the view shows the sample until the restore.
        needURLOutageLogReset = true;
        replacement_ = monitor_.generateDisplayAttriStringForSampleIndex(*found);
        if (callbacks_.outageLogReplacementChanged) callbacks_.outageLogReplacementChanged();
        startRestoreTimer(kSampleShownSeconds);
    } else if (!hasRestoreTimer()) {
        // A miss with no restore pending still schedules one, which clears any selection a second
        // later.
        startRestoreTimer(kRestoreAfterMissSeconds);
    } else {
        // A miss while a sample is shown brings the log back as soon as a miss with nothing shown
        // would, not at the end of the sample's ten seconds.
        const Date soon = runLoop_.now().addingTimeInterval(kRestoreAfterMissSeconds);
        // This only ever brings the restore forward: a sample picked two seconds ago, due in
        // eight, now fires in one.
        if (restoreURLOutageLogTimer_->fireDate() > soon) restoreURLOutageLogTimer_->setFireDate(soon);
    }
    redraw();
}

void URLResponseGraph::restoreURLOutageLog()
{
    restoreURLOutageLogTimer_.reset();
    // The view is told only when sample text was really shown, so a restore after a plain miss
    // just redraws.
    const bool wasReplaced = replacement_.has_value();
    replacement_.reset();
    needURLOutageLogReset = false;
    selectedSample = -1;
    if (wasReplaced && callbacks_.outageLogReplacementChanged) callbacks_.outageLogReplacementChanged();
    redraw();
}

}  // namespace vantorel
