#pragma once

#include <string>
#include <vector>

#include "app/MainInterface.h"

namespace vantorel::test {

class RecordingMainInterface final : public MainInterface {
public:
    void enableFullInterface() override { calls.push_back("enableFullInterface"); }
    void showNetworkStatusPanel() override { calls.push_back("showNetworkStatusPanel"); }
    void placeNetworkStatusPanel(const std::optional<std::string>& frame) override
    {
        calls.push_back("placeNetworkStatusPanel");
        placedFrame = frame;
    }
    // Counted rather than named in `calls`, so tests can compare how many refreshes a step caused.
    void markRealtimeGraphNeedsDisplay() override { ++graphRefreshes; }
    void markHistoryGraphNeedsDisplay() override { ++historyRefreshes; }
    void showAutoScrollRealtimeGraphs(bool on) override { autoScrollShown = on; }
    void showPreferencesWindow() override { calls.push_back("showPreferencesWindow"); }
    void showConnectionState(const ConnectionStateDisplay& display) override { states.push_back(display); }
    void showStatusImage(const std::string& image) override { images.push_back(image); }
    // Only the log's current text is kept. A call with no added entry is counted as a reset of the
    // log.
    void outageLogChanged(const OutageLog& log, const OutageLogEntry* added) override
    {
        outageText = log.plainText();
        if (!added) ++outageLogResets;
    }

    void showStatusMessage(const std::string& text) override { statusMessages.push_back(text); }

    std::vector<std::string> statusMessages;
    std::vector<ConnectionStateDisplay> states;
    std::vector<std::string> images;
    std::string outageText;
    int outageLogResets = 0;

    std::vector<std::string> calls;
    std::optional<std::string> placedFrame;
    int graphRefreshes = 0;
    int historyRefreshes = 0;
    std::optional<bool> autoScrollShown;
};

}  // namespace vantorel::test
