/*
 * Test base that builds one urlTester on the virtual run loop from recording fakes, and hands
 * tests the fakes so they can script dialogs, answer probes and inspect what was spoken, logged or
 * alerted. The members are constructed in declaration order, and the constructor's initializers
 * take references to earlier members, so the monitor has to stay last. Helpers type URLs into both
 * fields, start monitoring, and count autosaves from the activity log.
 */
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "support/Fakes.h"
#include "support/RecordingAlertSender.h"
#include "traffic/NetworkHistoryFile.h"
#include "urlmonitor/MemoryURLMonitorSettings.h"
#include "urlmonitor/RecentConfigurations.h"
#include "urlmonitor/URLMonitorFakes.h"
#include "urlmonitor/urlTester.h"

namespace vantorel::test {

// One monitor on the virtual run loop with scripted dialogs and a probe answered by hand.
class MonitorFixture : public ::testing::Test {
protected:
    // Everything passed to the monitor's context is declared above it, so each piece exists before
    // the monitor is built.
    MonitorFixture()
        : announcer(runLoop, speech, notifier, announcementSettings), recent(settings),
          probe(std::make_shared<FakeURLProbe::Shared>()),
          monitor(URLMonitorContext{runLoop, dialogs, host, settings, recent, log, announcer, alerts},
                  std::make_unique<FakeURLProbe>(probe))
    {
        // Session files go into the temporary folder; the trailing slash lets file names be
        // appended directly.
        host.folder = fileURLStringForPath(sessions.path()) + "/";
    }

    // Session files written, as the activity log reports them.
    int autosaves() const
    {
        // Counts log lines containing ": Saved file ", one per session file written.
        int count = 0;
        for (const auto& entry : monitor.activityLog())
            if (entry.text.find(": Saved file ") != std::string::npos) ++count;
        return count;
    }

    void enterURLs(const std::string& primary, const std::string& secondary)
    {
        monitor.setURLFieldText(URLField::Primary, primary);
        monitor.setURLFieldText(URLField::Secondary, secondary);
    }
    void startWithURLs(const std::string& primary = "http://shop.test/",
                       const std::string& secondary = "http://isp.test/")
    {
        enterURLs(primary, secondary);
        monitor.startButtonPressed(true);
    }

    VirtualRunLoop runLoop;
    ScriptedDialogs dialogs;
    RecordingURLMonitorHost host;
    RecordingLogger log;
    RecordingSpeech speech{runLoop};
    RecordingNotifier notifier;
    FixedAnnouncementSettings announcementSettings;
    Announcer announcer;
    RecordingAlertSender alerts;
    TemporaryFolder sessions;
    MemoryURLMonitorSettings settings;
    RecentConfigurations recent;
    // Shared with the FakeURLProbe that the monitor owns, so tests can still answer probes after
    // ownership passes to the monitor.
    std::shared_ptr<FakeURLProbe::Shared> probe;
    urlTester monitor;
};

}  // namespace vantorel::test
