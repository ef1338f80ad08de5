// A monitor's session: autosaves into the controller's folder under one name, Save renames later
// autosaves, a whole session opens locked (and starts again only when asked), a bad file loads
// nothing, and the exports write what the monitor holds.
#include <fstream>
#include <iterator>

#include "urlmonitor/MonitorFixture.h"
#include "urlmonitor/SessionFileSamples.h"
#include "urlmonitor/URLMonitorExports.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {
namespace {

// Adds a second monitor built from the same context as the fixture's, and a helper that writes the
// session file of a running monitor holding samples, logs and graph values.
class SessionTest : public test::MonitorFixture {
protected:
    // A second monitor of the same controller, as the list would make one for an opened file.
    std::unique_ptr<urlTester> freshMonitor()
    {
        // The new monitor shares the run loop, dialogs, host, settings and the rest with monitor,
        // but sends its requests to otherProbe so they can be counted apart from probe's.
        return std::make_unique<urlTester>(
            URLMonitorContext{runLoop, dialogs, host, settings, recent, log, announcer, alerts},
            std::make_unique<test::FakeURLProbe>(otherProbe));
    }

    // A running monitor with samples of every kind, saved to a file.
    std::filesystem::path runningSessionFile()
    {
        startWithURLs();
        // The sample set replaces whatever the start recorded. The first sample then gets a
        // plot-rect mark so a test can see whether the save removes it.
        monitor.testResults = test::sessionSamples();
        (*(*monitor.testResults)[0].asDict())[samplekey::samplePlotRect] = pl::Value("{{0, 0}, {4, 4}}");
        monitor.activityLogEntry("first activity", "URL Monitor Log Text for URL 1");
        // These graph values differ from the defaults, so an opened session has to bring them back
        // from the file.
        monitor.longestResponseTime = 6.5;
        monitor.graphYTimeSeconds = 8.45;
        monitor.peakRequestBytesPerSecond = 250000;
        const auto path = sessions.path() / "running.vrms";
        // EXPECT is used rather than ASSERT because gtest's fatal ASSERT macros only work in
        // functions that return void.
        EXPECT_TRUE(monitor.saveSessionWithFileURL(path));
        return path;
    }

    // The fixture keeps this shared state so a test can read the requests sent by any fresh
    // monitor.
    std::shared_ptr<test::FakeURLProbe::Shared> otherProbe = std::make_shared<test::FakeURLProbe::Shared>();
};

TEST_F(SessionTest, AutosavesGoToTheFolderUnderOneNameAndTheStopSaveSaysItWasRunning)
{
    startWithURLs();
    // After one autosave interval, the file named by the host (URL Monitor Session 1) exists in
    // the sessions folder.
    runLoop.advance(urlTester::autosaveInterval);
    const auto path = sessions.path() / "URL Monitor Session 1.vrms";
    ASSERT_TRUE(std::filesystem::exists(path));
    // The save is logged as the newest activity entry, with the full path.
    EXPECT_NE(monitor.activityLog().front().text.find(": Saved file " + path.string() + "\n"), std::string::npos);
    EXPECT_EQ(monitor.activityLog().front().colorName, "URL Monitor Log Text for URL 1");

    // The stop writes a second autosave to the same file; the host handed out a name only once.
    monitor.startButtonPressed(false);
    EXPECT_EQ(autosaves(), 2);
    EXPECT_EQ(host.autosaveNamesGiven, 1);
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
    ASSERT_TRUE(loaded) << loaded.error;
    // Although the stop wrote this file, it still records the session as active when last saved.
    EXPECT_TRUE(loaded.session->sessionWasActiveWhenLastSaved);
    EXPECT_EQ(loaded.session->configuration.at("primaryURL"), pl::Value("http://shop.test/"));
    // The outage log holds the stop line with its date stamp, newest first.
    EXPECT_EQ(loaded.session->websiteOutageLogText->find(" Outage Logging Stopped\n"),
              monitor.outageLog().front().stamp.size());
    // needsSave is cleared by the save.
    EXPECT_FALSE(monitor.needsSave);
}

// The alerts pop-over hands a monitor its recipients; a running monitor saves them at once, a
// stopped one only marks its session changed.
TEST_F(SessionTest, AlertRecipientsLandInTheConfigurationAndARunningMonitorAutosavesThem)
{
    // The calls go through the AlertOwner interface rather than through urlTester's own methods.
    AlertOwner& owner = monitor;
    owner.setEmailAlertTargets({"ops@shop.test"}, true);
    // Before a start, a change to the targets only sets needsSave and writes nothing.
    EXPECT_EQ(autosaves(), 0);
    EXPECT_TRUE(monitor.needsSave);
    EXPECT_EQ(owner.emailAlertTargets(), (std::vector<std::string>{"ops@shop.test"}));
    EXPECT_TRUE(owner.emailAlertSendState());

    startWithURLs();
    const int before = autosaves();
    const pl::Array phones{pl::Value(pl::Dict{{"name", pl::Value("Phone")}, {"token", pl::Value("t")}})};
    // Once the monitor is running, each change saves at once: the mobile targets add one autosave
    // and the email switch adds another.
    owner.setMobileAlertTargets(phones, true);
    EXPECT_EQ(autosaves(), before + 1);
    owner.setEmailAlertSwitchState(false);
    EXPECT_EQ(autosaves(), before + 2);
    EXPECT_EQ(monitor.config().mobileAlertTargetsWithSelections, phones);
    EXPECT_TRUE(monitor.config().mobileAlertSendState);
    EXPECT_FALSE(monitor.config().emailAlertSendState);
    URLMonitorSessionLoadResult loaded =
        readURLMonitorSessionFile(sessions.path() / "URL Monitor Session 1.vrms");
    ASSERT_TRUE(loaded) << loaded.error;
    // The autosaved file still holds the email targets that were set before the start.
    EXPECT_EQ(emailAlertTargetsInDict(loaded.session->configuration), (std::vector<std::string>{"ops@shop.test"}));
}

TEST_F(SessionTest, AFailedWriteLeavesASystemLogLineAndTheNextAutosaveTriesAgain)
{
    // The folder points to a subfolder that does not exist yet, so the first autosave write fails.
    host.folder = fileURLStringForPath(sessions.path() / "gone") + "/";
    startWithURLs();
    monitor.needsSave = true;
    runLoop.advance(urlTester::autosaveInterval);
    // The failed write is logged to the system log, needsSave is cleared anyway, and no autosave
    // is counted.
    EXPECT_TRUE(log.contains("Session file not written to file://"));
    EXPECT_FALSE(monitor.needsSave);
    EXPECT_EQ(autosaves(), 0);
    // Once the folder exists, the next interval writes the file, so the failure did not stop the
    // autosave timer.
    std::filesystem::create_directory(sessions.path() / "gone");
    runLoop.advance(urlTester::autosaveInterval);
    EXPECT_TRUE(std::filesystem::exists(sessions.path() / "gone" / "URL Monitor Session 1.vrms"));
}

TEST_F(SessionTest, SwitchingAutosaveOnWhileRunningSavesAtOnceAndOffStopsTheTimer)
{
    monitor.toggleAutosave(false);
    startWithURLs();
    EXPECT_FALSE(monitor.hasAutosaveTimer());
    // Turning autosave on while running saves at once and starts the timer; turning it off removes
    // the timer, so a full interval later the count is still 1.
    monitor.toggleAutosave(true);
    EXPECT_EQ(autosaves(), 1);
    EXPECT_TRUE(monitor.hasAutosaveTimer());
    monitor.toggleAutosave(false);
    EXPECT_FALSE(monitor.hasAutosaveTimer());
    runLoop.advance(urlTester::autosaveInterval);
    EXPECT_EQ(autosaves(), 1);
}

TEST_F(SessionTest, SaveByHandNamesTheLaterAutosaves)
{
    monitor.saveSession();  // no series yet: nothing to save, no panel
    EXPECT_TRUE(dialogs.fileRequests.empty());

    startWithURLs();
    test::TemporaryFolder elsewhere;
    // This path is the answer the next save panel will use.
    dialogs.pathAnswers.push_back(elsewhere.path() / "Shop week.vrms");
    monitor.saveSession();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Save URL Monitor Session");
    // The panel proposes the unnumbered session name in the sessions folder.
    EXPECT_EQ(dialogs.fileRequests[0].proposedPath, sessions.path() / "URL Monitor Session.vrms");
    EXPECT_EQ(dialogs.fileRequests[0].extensions, std::vector<std::string>{"vrms"});
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "Shop week.vrms"));

    // Later autosaves reuse the hand-chosen name, Shop week.vrms, but write it in the sessions
    // folder rather than where the hand save went, and they never ask the host for a name.
    runLoop.advance(urlTester::autosaveInterval);
    EXPECT_TRUE(std::filesystem::exists(sessions.path() / "Shop week.vrms"));
    EXPECT_EQ(host.autosaveNamesGiven, 0);
}

TEST_F(SessionTest, AnOpenedSessionHoldsEverythingAndIsLockedButStartsOnlyWhenAsked)
{
    const auto path = runningSessionFile();
    // The graph's mark went with the save.
    EXPECT_FALSE((*monitor.testResults)[0].asDict()->contains(samplekey::samplePlotRect));
    // The file is read back directly so its logs can be compared with what each opened monitor
    // shows.
    const URLMonitorSessionLoadResult saved = readURLMonitorSessionFile(path);
    ASSERT_TRUE(saved) << saved.error;
    ASSERT_TRUE(saved.session->activityLogText && saved.session->websiteOutageLogText);
    EXPECT_EQ(*saved.session->activityLogText, "first activity\n");

    // Each pass opens the same file in a new monitor. With cancelAutoStart the session stays
    // stopped; without it the session starts again.
    for (const bool cancelAutoStart : {true, false}) {
        SCOPED_TRACE(cancelAutoStart);
        auto opened = freshMonitor();
        std::string error;
        // On failure, openSession returns false and fills error.
        ASSERT_TRUE(opened->openSession(path, cancelAutoStart, &error)) << error;
        EXPECT_TRUE(host.saveSessionMenuItemActive);
        EXPECT_EQ(opened->config().primaryURL, "http://shop.test/");
        EXPECT_EQ(opened->config().windowFrame, monitor.config().windowFrame);
        // The logs as the file holds them; a restart adds its line on top of the outage log.
        EXPECT_EQ(opened->activityLogText(), *saved.session->activityLogText);
        // The newest activity entry takes the date-stamp color.
        EXPECT_EQ(opened->activityLog().front().colorName, "URL Monitor Date Stamp");
        // A restart adds its line on top of the outage log, so the file's outage text has to be
        // the suffix of the monitor's text.
        const std::string outages = opened->websiteOutageLogText();
        ASSERT_GE(outages.size(), saved.session->websiteOutageLogText->size());
        EXPECT_EQ(outages.substr(outages.size() - saved.session->websiteOutageLogText->size()),
                  *saved.session->websiteOutageLogText);
        // The loaded outage text counts as one entry, and a restart adds a second.
        EXPECT_EQ(opened->outageLog().size(), cancelAutoStart ? 1u : 2u);
        EXPECT_EQ(opened->longestResponseTime, 6.5);
        EXPECT_EQ(opened->graphYTimeSeconds, 8.45);
        EXPECT_EQ(opened->peakRequestBytesPerSecond, 250000.0);
        // An opened session is locked and its URL fields are not editable, whether or not it
        // restarted.
        EXPECT_TRUE(opened->sessionLocked);
        EXPECT_FALSE(opened->controls().urlFieldsEditable);
        EXPECT_TRUE(opened->controlValuesSetUp);
        EXPECT_EQ(opened->on, !cancelAutoStart);
        // A restarted session keeps its earlier samples ahead of the new ones.
        EXPECT_EQ(opened->testResults, std::optional<pl::Array>(test::sessionSamples()));
        // A restart sends exactly one request to otherProbe, which is not yet answered, so the
        // results above hold only the file's samples.
        EXPECT_EQ(otherProbe->requests.size(), cancelAutoStart ? 0u : 1u);
        // Each opened monitor is closed before the next pass builds another.
        opened->windowWillClose();
    }
}

TEST_F(SessionTest, ABadFileLoadsNothingSaysWhyAndStillLocks)
{
    const auto path = sessions.path() / "notes.vrms";
    // The file holds plain text, not a property list.
    std::ofstream(path) << "not a session";
    auto opened = freshMonitor();
    std::string error;
    // The load fails with a reason that names the property-list problem. Nothing is loaded and the
    // Save Session menu item stays inactive, yet the monitor is still locked.
    EXPECT_FALSE(opened->openSession(path, false, &error));
    EXPECT_NE(error.find("not a property list"), std::string::npos) << error;
    EXPECT_FALSE(opened->testResults);
    EXPECT_TRUE(opened->activityLog().empty());
    EXPECT_FALSE(host.saveSessionMenuItemActive);
    EXPECT_TRUE(opened->sessionLocked);
    EXPECT_FALSE(opened->controls().urlFieldsEditable);

    auto fromConfig = freshMonitor();
    // A missing file also fails to start a new series from its configuration; the monitor stays
    // off but locked.
    EXPECT_FALSE(fromConfig->newActiveSessionFromConfigOfSessionFileURL(sessions.path() / "missing.vrms", &error));
    EXPECT_FALSE(fromConfig->on);
    EXPECT_TRUE(fromConfig->sessionLocked);
}

TEST_F(SessionTest, ANewSeriesFromASessionTakesOnlyItsConfigurationAndStarts)
{
    const auto path = runningSessionFile();
    auto opened = freshMonitor();
    // Only the configuration is taken over. The results start as an empty array, the activity log
    // is empty, and the start sends one request for the primary URL.
    ASSERT_TRUE(opened->newActiveSessionFromConfigOfSessionFileURL(path));
    EXPECT_TRUE(opened->on);
    EXPECT_EQ(opened->config().primaryURL, "http://shop.test/");
    EXPECT_EQ(opened->testResults, std::optional<pl::Array>(pl::Array{}));
    EXPECT_EQ(opened->activityLogText(), "");
    ASSERT_EQ(otherProbe->requests.size(), 1u);
    EXPECT_EQ(otherProbe->requests[0].url.rfind("http://shop.test/", 0), 0u);
    EXPECT_TRUE(opened->sessionLocked);
    opened->windowWillClose();
}

TEST_F(SessionTest, ExportsWriteTheSamplesAndTheOutageLog)
{
    startWithURLs();
    monitor.testResults = test::sessionSamples();
    // Panel answers are used in call order: the CSV export first, then the outage log.
    dialogs.pathAnswers.push_back(sessions.path() / "results.csv");
    dialogs.pathAnswers.push_back(sessions.path() / "outages.log");
    monitor.exportTestResultsAsCSV();
    monitor.exportWebOutageLog();
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Export Test Results as CSV");
    EXPECT_EQ(dialogs.fileRequests[1].title, "Export Web Outage Log");

    auto bytesOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The CSV file holds exactly what testResultsCSV produces for these samples, with false as its
    // second argument.
    EXPECT_EQ(bytesOf(sessions.path() / "results.csv"), testResultsCSV(*monitor.testResults, false));
    const std::string exported = bytesOf(sessions.path() / "outages.log");
    // The exported outage log starts with a two-byte byte-order mark followed by two bytes per
    // character. A 40-character ASCII log therefore comes to 2 + 80 = 82 bytes.
    EXPECT_EQ(exported.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(exported.size(), 2 + 2 * monitor.websiteOutageLogText().size());  // the log here is ASCII
}

TEST_F(SessionTest, ClosingWithUnsavedSamplesAsksAndKeepsTheWindowUnlessAnswered)
{
    // Autosave is off so the answered sample below stays unsaved.
    monitor.toggleAutosave(false);
    EXPECT_TRUE(monitor.windowShouldClose());  // nothing to lose: no question
    EXPECT_TRUE(dialogs.alerts.empty());
    startWithURLs();
    // A single answered test is enough to set needsSave.
    test::answer(*probe, true);
    ASSERT_TRUE(monitor.needsSave);

    // Unattended, the window stays (the data is kept).
    const std::size_t asked = dialogs.alerts.size();
    EXPECT_FALSE(monitor.windowShouldClose());
    // With no queued answer, the alert is still shown once.
    ASSERT_EQ(dialogs.alerts.size(), asked + 1);
    EXPECT_EQ(dialogs.alerts.back().messageText, "Save this session?");
    EXPECT_EQ(dialogs.alerts.back().informativeText, "This session has not been autosaved.");

    dialogs.alertAnswers = {kAlertFirstButtonReturn + 1};  // Don't Save
    EXPECT_TRUE(monitor.windowShouldClose());

    // Save with a cancelled panel keeps the window; a chosen file closes it.
    dialogs.alertAnswers = {kAlertFirstButtonReturn, kAlertFirstButtonReturn};
    // The first queued answer picks Save, but the panel has no path and counts as cancelled, so
    // the window stays; the second Save answer is used by the next call, where a path is queued.
    EXPECT_FALSE(monitor.windowShouldClose());
    dialogs.pathAnswers = {sessions.path() / "kept.vrms"};
    EXPECT_TRUE(monitor.windowShouldClose());
    EXPECT_TRUE(std::filesystem::exists(sessions.path() / "kept.vrms"));
}

}  // namespace
}  // namespace vantorel
