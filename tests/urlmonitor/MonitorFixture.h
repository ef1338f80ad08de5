#pragma once

#include "support/Fakes.h"
#include "urlmonitor/MemoryURLMonitorSettings.h"
#include "urlmonitor/RecentConfigurations.h"
#include "urlmonitor/URLMonitorFakes.h"
#include "urlmonitor/urlTester.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantorel::test {

// One monitor on the virtual run loop with scripted dialogs and a probe answered by hand.
class MonitorFixture : public ::testing::Test {
protected:
    MonitorFixture()
        : recent(settings),
          probe(std::make_shared<FakeURLProbe::Shared>()),
          monitor(URLMonitorContext{runLoop, dialogs, host, settings, recent}, std::make_unique<FakeURLProbe>(probe))
    {
        monitor.autoSaveSession = [this] { ++autosaves; };
    }

    void enterURLs(const std::string& primary, const std::string& secondary)
    {
        monitor.setURLFieldText(URLField::Primary, primary);
        monitor.setURLFieldText(URLField::Secondary, secondary);
    }
    void startWithURLs(const std::string& primary = "http://shop.test/", const std::string& secondary = "http://isp.test/")
    {
        enterURLs(primary, secondary);
        monitor.startButtonPressed(true);
    }

    VirtualRunLoop runLoop;
    ScriptedDialogs dialogs;
    RecordingURLMonitorHost host;
    MemoryURLMonitorSettings settings;
    RecentConfigurations recent;
    std::shared_ptr<FakeURLProbe::Shared> probe;
    urlTester monitor;
    int autosaves = 0;
};

}  // namespace vantorel::test
