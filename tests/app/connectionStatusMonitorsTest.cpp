/*
 * Tests the connectionStatus controller together with real URL monitors whose network probes are
 * fakes answered by the test. It checks that connection-state broadcasts reach the monitors, and
 * that a monitor's reports and questions go to the controller's own state. It also checks that
 * monitors running at quit are saved and reopened, and how session files given at launch open. The
 * fixture's preferences are written before each launch, so every launch reads the same autosave
 * folder and settings.
 */
#include <gtest/gtest.h>

#include "app/RecordingMainInterface.h"
#include "app/connectionStatus.h"
#include "support/Fakes.h"
#include "support/RecordingAlertSender.h"
#include "traffic/NetworkHistoryFile.h"
#include "urlmonitor/SessionFileSamples.h"
#include "urlmonitor/URLMonitorFakes.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {
namespace {

// The controller with real URL Monitors whose probes the test answers, automatic connection
// testing off, and an autosave folder an earlier run chose.
class ControllerMonitorsTest : public ::testing::Test {
protected:
    ControllerMonitorsTest()
    {
        env.preferences.set("ACT_state", false);
        env.preferences.set("totalAppLaunches", 5);
        std::filesystem::create_directories(sessions());
        const std::string folder = sessions().string();
        // The autosave folder is stored as the raw bytes of its path string under this key, which
        // is how the fixture supplies the folder an earlier run chose.
        env.preferences.set("pre10_7_3_autosaveDirectory_as_NSData", pl::Data(folder.begin(), folder.end()));
        // Gives the traffic monitor one interface with starting counters.
        env.interfaceCounters.set("en0", 1000, 500);
    }

    std::filesystem::path sessions() const { return env.files.layout().documentsDirectory / "Vantorel Sessions"; }

    std::unique_ptr<connectionStatus> launch(std::vector<std::filesystem::path> sessionFiles = {},
                                             bool startSessionFiles = false)
    {
        connectionStatus::Options options;
        options.alertSender = &alerts;
        // Each new monitor gets a new fake probe. The probe's shared state is kept in `probes`, in
        // creation order, so tests can read its requests and answer it.
        options.urlMonitorProbeFactory = [this] {
            probes.push_back(std::make_shared<test::FakeURLProbe::Shared>());
            return std::make_unique<test::FakeURLProbe>(probes.back());
        };
        options.sessionFiles = std::move(sessionFiles);
        options.startSessionFiles = startSessionFiles;
        auto controller = std::make_unique<connectionStatus>(platform_, settings, view, std::move(options));
        controller->applicationDidFinishLaunching();
        env.runLoop.advance(0.2);
        return controller;
    }

    // Both URL fields must be filled before Start is pressed.
    static urlTester& startMonitor(connectionStatus& controller, const std::string& primary = "http://shop.test/")
    {
        urlTester& monitor = controller.urlMonitors().newMonitor();
        monitor.setURLFieldText(URLField::Primary, primary);
        monitor.setURLFieldText(URLField::Secondary, "http://isp.test/");
        monitor.startButtonPressed(true);
        return monitor;
    }

    void declareConnectionOutage(connectionStatus& controller)
    {
        // With automatic testing off, failures past the threshold declare the outage.
        for (int i = 0; i < 7; ++i) controller.reportURLRequestFailure();
        ASSERT_EQ(controller.networkState(), ConnectionState::ConnectionOutage);
    }

    std::size_t lockNotices() const
    {
        // Counts the alerts telling the user that a session's fields are locked.
        return std::count_if(env.dialogs.alerts.begin(), env.dialogs.alerts.end(), [](const AlertRequest& alert) {
            return alert.messageText == "URL Fields & Protocol Type Menu Now Locked";
        });
    }

    test::TestPlatform env;
    Platform platform_ = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    test::RecordingAlertSender alerts;
    std::vector<std::shared_ptr<test::FakeURLProbe::Shared>> probes;
};

// The broadcasts of the connection state reach the monitors themselves.
TEST_F(ControllerMonitorsTest, DeclaredOutageNetworkChangeAndThresholdReachRunningMonitors)
{
    auto controller = launch();
    urlTester& running = startMonitor(*controller);
    urlTester& idle = controller->urlMonitors().newMonitor();
    // The idle monitor has never run, so its results array is created here before rows are added.
    idle.testResults.emplace();
    for (const char* failure : {"NO", "YES", "YES"}) {
        // Rows are oldest first. Only the newest unbroken run of failures, the last two, gets
        // re-marked when the outage is declared.
        running.testResults->push_back(pl::Dict{{"urlFailure", failure}, {"networkUp", "1"}});
        idle.testResults->push_back(pl::Dict{{"urlFailure", failure}, {"networkUp", "1"}});
    }

    declareConnectionOutage(*controller);
    auto networkUp = [](const urlTester& monitor, std::size_t i) {
        return *(*monitor.testResults)[i].find("networkUp")->asString();
    };
    // The unbroken run of newest failures is marked as failures of the connection, not the server.
    EXPECT_EQ(networkUp(running, 0), "1");
    EXPECT_EQ(networkUp(running, 1), "0");
    EXPECT_EQ(networkUp(running, 2), "0");
    EXPECT_EQ(networkUp(idle, 2), "1");  // a stopped monitor is left alone

    // A good answer to the first probe schedules the monitor's next test. The network change then
    // moves that test to 3.5 s from now.
    test::answer(*probes.at(0), true);
    ASSERT_TRUE(running.retestDate());
    controller->networkChanged();
    EXPECT_EQ(running.retestDate(), env.runLoop.now().addingTimeInterval(3.5));

    // The new threshold reaches stopped monitors too.
    controller->handleURLfailureOutageThreshholdPopup(8);
    EXPECT_EQ(running.URLfailureOutageThreshhold, 8);
    EXPECT_EQ(idle.URLfailureOutageThreshhold, 8);
}

// What a monitor reports, and what it asks, is the controller's own state.
TEST_F(ControllerMonitorsTest, MonitorReportsReachTheStateMachineAndQuestionsAreAnsweredFromTheController)
{
    auto controller = launch();
    URLMonitorHost& host = controller->urlMonitors().host();
    EXPECT_FALSE(host.connectionTesterIsTesting());
    EXPECT_EQ(host.URLfailureOutageThreshhold(), controller->URLfailureOutageThreshhold());
    // The folder is given as a file URL ending in a slash.
    EXPECT_EQ(host.autosaveDirectoryURL(), fileURLStringForPath(sessions()) + "/");
    EXPECT_EQ(host.getULMonitorAutosaveFilename(), "URL Monitor Session 1.vrms");
    // Each call uses up a number, so consecutive names never repeat.
    EXPECT_EQ(host.getULMonitorAutosaveFilename(), "URL Monitor Session 2.vrms");

    for (int i = 0; i < 7; ++i) host.reportURLRequestFailure();
    EXPECT_EQ(controller->networkState(), ConnectionState::ConnectionOutage);
    EXPECT_TRUE(host.internetConnectionIsDown());
    // A single good response ends the outage.
    host.reportGoodURLResponse();
    EXPECT_EQ(controller->networkState(), ConnectionState::Up);
    EXPECT_FALSE(host.internetConnectionIsDown());

    settings.setString(Setting::userAgent, "probe/1.0");
    EXPECT_EQ(host.customUserAgent(), std::optional<std::string>("probe/1.0"));
    EXPECT_EQ(host.maxHistoryGraphSamples(), controller->maxHistoryGraphSamples());
}

// Quit writes the history file while the monitors still run, so it names their session files;
// the next launch reopens those sessions and starts them again.
TEST_F(ControllerMonitorsTest, MonitorsRunningAtQuitAreReopenedAndRestartedAtTheNextLaunch)
{
    env.preferences.set("autoloadPolicyPopupButtonTag", 3);
    {
        auto controller = launch();
        // Samples the interface, so the traffic history has data before quit.
        for (int i = 0; i < 3; ++i) {
            env.interfaceCounters.add("en0", 10'000, 1'000);
            env.runLoop.advance(2.0);
        }
        urlTester& monitor = startMonitor(*controller);
        // Quit stops the monitor but first saves its session marked as active.
        controller->applicationShouldTerminate();
        EXPECT_FALSE(monitor.on);
        const auto saved = readURLMonitorSessionFile(sessions() / monitor.currentSaveFileName());
        ASSERT_TRUE(saved) << saved.error;
        EXPECT_TRUE(saved.session->sessionWasActiveWhenLastSaved);
    }
    // The same preferences and folder carry over, so this launch reopens and restarts the saved
    // session.
    auto controller = launch();
    ASSERT_EQ(controller->urlMonitors().monitors().size(), 1u);
    const urlTester& reopened = *controller->urlMonitors().monitors().front();
    EXPECT_TRUE(reopened.on);
    EXPECT_EQ(reopened.controls().windowTitle, "http://shop.test/");
    EXPECT_TRUE(controller->anyMonitorIsConnectionTesting());
}

// Session files named on the command line open as "Open Saved Session" opens them; a program
// without a Start button also starts them, and a file that does not open leaves no monitor.
TEST_F(ControllerMonitorsTest, SessionFilesOfTheCommandLineOpenAndStartOnlyWhenAsked)
{
    const pl::Array samples = test::sessionSamples();
    const auto file = env.folder.path() / "shop.vrms";
    ASSERT_TRUE(writeURLMonitorSessionFile(file, test::sessionSave(samples)));
    const auto missing = env.folder.path() / "missing.vrms";

    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "started" : "opened");
        const std::size_t noticesBefore = lockNotices();
        // The missing file is listed first; it yields no monitor and is only logged, so the
        // monitor checked below comes from the existing file.
        auto controller = launch({missing, file}, start);
        ASSERT_EQ(controller->urlMonitors().monitors().size(), 1u);
        const urlTester& monitor = *controller->urlMonitors().monitors().front();
        EXPECT_EQ(monitor.on, start);
        // A reopened session is locked without showing the lock notice.
        EXPECT_TRUE(monitor.sessionLocked);
        EXPECT_EQ(monitor.testResults->size(), samples.size());
        EXPECT_EQ(lockNotices(), noticesBefore);
        // A started monitor has sent exactly one probe request, and an opened one none.
        EXPECT_EQ(probes.back()->requests.size(), start ? 1u : 0u);
        EXPECT_TRUE(env.log.contains("missing.vrms"));
        controller->applicationShouldTerminate();
        // Cleared so `probes.back()` refers to the next launch's probe.
        probes.clear();
    }
}

}  // namespace
}  // namespace vantorel
