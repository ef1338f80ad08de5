/*
 * Exercises the network-history session against a fixture with a fake platform: a deferred folder
 * chooser, a start-up question or a stored autoload policy, a 900-second autosave timer, and
 * saving and loading session files. Most tests prepare preferences and a saved file, recreate the
 * session with makeSession() as a new launch would, then call
 * loadLastNetworkHistorySessionOrStartFresh() and inspect the interface lookup, host records,
 * dialogs and preferences. Modal dialogs run only when env.runLoop.advance() is called, and their
 * answers come from queued pathAnswers and alertAnswers. The last two tests drive the whole
 * connectionStatus controller through a quit and a second launch.
 */
#include <fstream>
#include <gmock/gmock.h>

#include "app/HistorySessionFixture.h"
#include "app/RecordingMainInterface.h"
#include "app/connectionStatus.h"
#include "plist/XmlPlist.h"
#include "traffic/NetworkHistoryFile.h"

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Helpers build one saved history, then swap in another, so each test can tell from the interface
// keys and event count whether a load took the file.
class NetworkHistorySessionTest : public test::HistorySessionFixture {
protected:
    // The interfaces and events a saved session holds.
    void makeHistory()
    {
        // Two interfaces and one outage event; a loaded session is recognised by the keys "eth0",
        // "wlan0" and an event count of 1.
        addInterface("eth0", 100, 40, 1);
        addInterface("wlan0", 100, 60, 2, 30.0);
        host.events = pl::Array{pl::Dict{{"logEntryType", 1}, {"eventDate", Date(800'000'000.0)}}};
    }

    // Writes a session file from the current history into `path`, then replaces the history
    // with a different one, so a load shows whether it took the file.
    void saveAndReplaceHistory(const std::filesystem::path& path)
    {
        // Clearing first keeps earlier interfaces out of the written file.
        monitor->masterNIClookup.clear();
        makeHistory();
        ASSERT_TRUE(session->saveNetworkLogWithFileURL(path));
        monitor->masterNIClookup.clear();
        // The replacement shares no key with the saved history and has no events, so a later check
        // of the keys alone shows whether the file was loaded.
        addInterface("other0", 50, 5, 9);
        host.events.clear();
    }

    // Keys in the lookup's iteration order; the tests compare them as an ordered sequence.
    std::vector<std::string> interfaceKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& [key, entry] : monitor->masterNIClookup) keys.push_back(key);
        return keys;
    }

    // Number 3 matches the file number and name that prepareSecondLaunch stores.
    std::filesystem::path lastFile() const { return sessionsFolder() / "Network Log 3.vrnh"; }

    // A second launch: folder known, the last autosave file named, autoload policy `policy`.
    void prepareSecondLaunch(std::int64_t policy)
    {
        // The file number is stored as a string, as incrementAutosaveFileNumber writes it.
        rememberAutosaveFolder(sessionsFolder());
        env.preferences.set("autoloadPolicyPopupButtonTag", policy);
        env.preferences.set("lastNSHSaveFile", "Network Log 3.vrnh");
        env.preferences.set("networkStatusHistoryAutoSaveFileNameNumber", "3");
    }

    // One row of a table of launches: records cleared, the last session (one URL Monitor open)
    // saved in the autosave folder, and the next launch prepared with autoload policy `policy`.
    void saveSessionWithAMonitorForTheNextLaunch(std::int64_t policy)
    {
        // Clearing records and alerts makes each table row start from nothing, since the fixture's
        // env and host outlive the recreated session.
        host.clearRecords();
        env.dialogs.alerts.clear();
        rememberAutosaveFolder(sessionsFolder());
        host.monitorNames = {"URL Monitor Session 2.vrms"};
        // Set directly so the save needs no chooser.
        session->autosaveDirectoryURL = sessionsFolder();
        saveAndReplaceHistory(lastFile());
        prepareSecondLaunch(policy);
    }
};

// From number 6, one increment stores "7" and drops the explicit name, so the name is built again
// from the number. The URL Monitor name increments the stored number on every call: "4" gives 5,
// then 6.
TEST_F(NetworkHistorySessionTest, FileNamesAndNumbering)
{
    EXPECT_EQ(session->getNetworkStatusHistoryAutoSaveFilename(), "Network Log 1.vrnh");
    EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, 1);

    session->networkStatusHistoryAutosaveFilenumber = 6;
    session->NSH_AutoSaveFileName = "Network Log 6.vrnh";
    session->incrementAutosaveFileNumber();
    EXPECT_EQ(env.preferences.values["networkStatusHistoryAutoSaveFileNameNumber"], pl::Value("7"));
    EXPECT_FALSE(session->NSH_AutoSaveFileName);
    EXPECT_EQ(session->getNetworkStatusHistoryAutoSaveFilename(), "Network Log 7.vrnh");

    env.preferences.set("autosaveFilenumber", "4");
    EXPECT_EQ(session->getULMonitorAutosaveFilename(), "URL Monitor Session 5.vrms");
    EXPECT_EQ(session->getULMonitorAutosaveFilename(), "URL Monitor Session 6.vrms");
    EXPECT_EQ(env.preferences.values["autosaveFilenumber"], pl::Value("6"));
}

// On a first launch nothing is stored, so the chooser proposes the sessions folder, creates it,
// and stores the path's bytes under the folder preference.
TEST_F(NetworkHistorySessionTest, FirstLaunchChoosesTheProposedFolderCreatesItAndStartsAFreshAutosave)
{
    env.dialogs.pathAnswers.push_back(sessionsFolder());  // what the headless policy answers
    // The documents folder is missing at first, so the folder has to be created, not just picked.
    ASSERT_FALSE(std::filesystem::exists(env.files.layout().documentsDirectory));
    session->loadLastNetworkHistorySessionOrStartFresh();
    // The chooser is modal: it opens on the next turn, after start-up has carried on.
    EXPECT_TRUE(env.dialogs.fileRequests.empty());
    EXPECT_TRUE(session->askingForAutosaveDirectory);
    // A zero advance runs the deferred chooser.
    env.runLoop.advance(0.0);

    ASSERT_EQ(env.dialogs.fileRequests.size(), 1u);
    const FileRequest& request = env.dialogs.fileRequests[0];
    EXPECT_EQ(request.title, "Choose Autosave Folder Location");
    EXPECT_EQ(request.proposedPath, sessionsFolder());
    EXPECT_TRUE(request.unattendedTakesProposal);
    EXPECT_TRUE(std::filesystem::is_directory(sessionsFolder()));
    EXPECT_EQ(session->autosaveDirectoryURL, std::optional<std::filesystem::path>(sessionsFolder()));
    const std::string stored = sessionsFolder().string();
    EXPECT_EQ(env.preferences.values["pre10_7_3_autosaveDirectory_as_NSData"],
              pl::Value(pl::Data(stored.begin(), stored.end())));
    EXPECT_FALSE(session->askingForAutosaveDirectory);
    EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, 1);
    EXPECT_TRUE(env.dialogs.alerts.empty());
    EXPECT_TRUE(session->hasAutoSaveTimer());
    // The host is shown autoload policy 1 and autosave on.
    EXPECT_EQ(host.policyShown, std::optional<std::int64_t>(1));
    EXPECT_EQ(host.autosaveShown, std::optional<bool>(true));

    // The next launch resolves the stored folder without asking.
    session = nullptr;
    makeSession();
    session->loadLastNetworkHistorySessionOrStartFresh();
    EXPECT_EQ(env.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(session->autosaveDirectoryURL, std::optional<std::filesystem::path>(sessionsFolder()));
}

// A stored folder that is gone is said in the log and the status line, and the choice is offered
// again (headless: the proposed folder); no autosave is skipped without a word.
TEST_F(NetworkHistorySessionTest, AFolderThatIsGoneIsSaidAndTheChoiceIsOfferedAgain)
{
    // The stored folder is the bytes of the path "/gone".
    env.preferences.set("pre10_7_3_autosaveDirectory_as_NSData", pl::Data{'/', 'g', 'o', 'n', 'e'});
    makeHistory();
    session->loadLastNetworkHistorySessionOrStartFresh();
    EXPECT_TRUE(env.log.contains("The autosave folder \"/gone\" no longer exists"));
    ASSERT_FALSE(host.statusLines.empty());
    EXPECT_EQ(host.statusLines.back(),
              "The autosave folder \"/gone\" no longer exists. Choose another autosave folder.");

    // Until the choice is made, an autosave says why it did not happen.
    session->autoSaveNetworkStatusHistory();
    EXPECT_TRUE(env.log.contains("Network history not autosaved: the autosave folder is being chosen"));
    EXPECT_EQ(host.statusLines.back(), "Network history not autosaved: the autosave folder is being chosen");

    // The answer is queued only now, so the deferred chooser takes it on the next advance.
    env.dialogs.pathAnswers.push_back(sessionsFolder());
    env.runLoop.advance(0.0);
    ASSERT_EQ(env.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(session->autosaveDirectoryURL, std::optional<std::filesystem::path>(sessionsFolder()));
    session->autoSaveNetworkStatusHistory();
    EXPECT_TRUE(std::filesystem::exists(sessionsFolder() / *session->NSH_AutoSaveFileName));
    // The gone folder is not recreated; the new choice replaces it.
    EXPECT_FALSE(std::filesystem::exists("/gone"));
}

// Cancelling the chooser leaves no folder; every later autosave says so.
TEST_F(NetworkHistorySessionTest, WithoutAFolderEachAutosaveSaysSo)
{
    makeHistory();
    session->loadLastNetworkHistorySessionOrStartFresh();
    // No answer is queued, so the chooser is cancelled and no folder is set.
    env.runLoop.advance(0.0);  // the chooser, cancelled
    ASSERT_FALSE(session->autosaveDirectoryURL);
    // This nullopt answers the second offer, which the next autosave makes.
    env.dialogs.pathAnswers.push_back(std::nullopt);
    session->autoSaveNetworkStatusHistory();  // offers the choice again
    env.runLoop.advance(0.0);
    session->autoSaveNetworkStatusHistory();
    EXPECT_EQ(host.statusLines.back(), "Network history not autosaved: no autosave folder");
}

// Each row saves a session with one URL Monitor under policy 1 and answers the start-up question
// with one button. "Load Last Configuration" reopens the monitor without data and keeps the
// replaced history; "Load Last Session" loads the file and reopens with data; "Fresh Start"
// reopens nothing and moves on to file 4.
TEST_F(NetworkHistorySessionTest, StartUpQuestionAndItsThreeAnswers)
{
    struct Case {
        const char* name;
        int answer;
        bool expectLoaded;
        bool expectMonitorsWithData;
        std::int64_t expectNumber;
    };
    const Case cases[] = {
        {"Load Last Configuration", kAlertFirstButtonReturn, false, false, 3},
        {"Load Last Session", kAlertFirstButtonReturn + 1, true, true, 3},
        {"Fresh Start", kAlertFirstButtonReturn + 2, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Policy 1 with the last file present is the case that asks.
        saveSessionWithAMonitorForTheNextLaunch(1);
        session = nullptr;
        makeSession();

        env.dialogs.alertAnswers.push_back(c.answer);
        session->loadLastNetworkHistorySessionOrStartFresh();
        ASSERT_EQ(env.dialogs.alerts.size(), 1u);
        const AlertRequest& alert = env.dialogs.alerts[0];
        EXPECT_EQ(alert.messageText, "Would you like to load the last saved network log or start fresh?");
        EXPECT_EQ(alert.informativeText, "Choose the starting condition.");
        EXPECT_THAT(alert.buttons, ElementsAre("Load Last Configuration", "Load Last Session", "Fresh Start"));
        // Unattended runs take the button at index 1, "Load Last Session".
        EXPECT_EQ(alert.unattendedButton, 1u);

        const std::vector<std::string> expectedKeys =
            c.expectLoaded ? std::vector<std::string>{"eth0", "wlan0"} : std::vector<std::string>{"other0"};
        EXPECT_EQ(interfaceKeys(), expectedKeys);
        EXPECT_EQ(host.events.size(), c.expectLoaded ? 1u : 0u);
        if (c.answer == kAlertFirstButtonReturn + 2) {
            EXPECT_TRUE(host.reopened.empty());
            EXPECT_FALSE(session->NSH_AutoSaveFileName);
        } else {
            // Each reopen is recorded as (file URL, false, with data).
            const std::string url = fileURLStringForPath(sessionsFolder() / "URL Monitor Session 2.vrms");
            EXPECT_THAT(host.reopened, ElementsAre(std::make_tuple(url, false, c.expectMonitorsWithData)));
            EXPECT_EQ(session->NSH_AutoSaveFileName, std::optional<std::string>("Network Log 3.vrnh"));
        }
        // The number stays 3, as stored, unless the start is fresh, which advances it to 4.
        EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, c.expectNumber);
        EXPECT_TRUE(session->hasAutoSaveTimer());
    }
}

// Stored policies that skip the question. With policy 1 and the file deleted nothing is asked or
// loaded; 2 starts fresh with number 4; 3 loads with data and reopens the monitor; 4 reopens the
// monitor only; an unknown tag loads nothing. With autosave off nothing loads and no timer runs,
// whatever the policy.
TEST_F(NetworkHistorySessionTest, PoliciesWithoutTheQuestion)
{
    struct Case {
        const char* name;
        std::int64_t policy;
        bool autosaveOff;
        bool fileExists;
        bool expectLoaded, expectMonitors, expectTimer;
        std::int64_t expectNumber;
    };
    const Case cases[] = {
        {"1, last file deleted", 1, false, false, false, false, true, 3},
        {"1, autosave off", 1, true, true, false, false, false, 3},
        {"2, fresh start", 2, false, true, false, false, true, 4},
        {"3, load with data", 3, false, true, true, true, true, 3},
        {"3, autosave off", 3, true, true, false, false, false, 3},
        {"4, configuration only", 4, false, true, false, true, true, 3},
        {"unknown policy", 9, false, true, false, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSessionWithAMonitorForTheNextLaunch(c.policy);
        // Removed on the other rows, because preferences carry over from one row to the next.
        if (c.autosaveOff)
            env.preferences.set("autosaveOff", true);
        else
            env.preferences.remove("autosaveOff");
        // Only the first row deletes the file, the case where policy 1 does not ask.
        if (!c.fileExists) std::filesystem::remove(lastFile());
        session = nullptr;
        makeSession();

        session->loadLastNetworkHistorySessionOrStartFresh();
        EXPECT_TRUE(env.dialogs.alerts.empty());
        // The autosave state is the inverse of the "autosaveOff" preference.
        EXPECT_EQ(session->NSH_AutoSaveState, !c.autosaveOff);
        const std::vector<std::string> expectedKeys =
            c.expectLoaded ? std::vector<std::string>{"eth0", "wlan0"} : std::vector<std::string>{"other0"};
        EXPECT_EQ(interfaceKeys(), expectedKeys);
        EXPECT_EQ(host.reopened.size(), c.expectMonitors ? 1u : 0u);
        EXPECT_EQ(session->hasAutoSaveTimer(), c.expectTimer);
        EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, c.expectNumber);
    }
}

// No file was ever written here, so policy 1 does not ask; the timer writes the stored name, not a
// new number.
TEST_F(NetworkHistorySessionTest, WithTheLastFileDeletedTheAutosaveRecreatesItUnderTheSameName)
{
    prepareSecondLaunch(1);
    session->loadLastNetworkHistorySessionOrStartFresh();
    EXPECT_TRUE(env.dialogs.alerts.empty());
    makeHistory();
    // At 899 seconds the 900-second timer has not fired yet; one more second writes the file.
    env.runLoop.advance(899.0);
    EXPECT_FALSE(std::filesystem::exists(lastFile()));
    env.runLoop.advance(1.0);
    EXPECT_TRUE(std::filesystem::exists(lastFile()));
    EXPECT_EQ(env.preferences.values["lastNSHSaveFile"], pl::Value("Network Log 3.vrnh"));
}

// A fresh start from stored number 6 has no current name, so the first autosave takes number 7 and
// records it as the last file.
TEST_F(NetworkHistorySessionTest, FirstAutosaveAfterAFreshStartFromSixWritesFileSeven)
{
    rememberAutosaveFolder(sessionsFolder());
    env.preferences.set("autoloadPolicyPopupButtonTag", 2);
    env.preferences.set("networkStatusHistoryAutoSaveFileNameNumber", "6");
    env.preferences.set("lastNSHSaveFile", "Network Log 6.vrnh");
    session->loadLastNetworkHistorySessionOrStartFresh();
    makeHistory();
    session->needsNSH_Save = true;
    session->autoSaveNetworkStatusHistory();
    EXPECT_TRUE(std::filesystem::exists(sessionsFolder() / "Network Log 7.vrnh"));
    EXPECT_EQ(env.preferences.values["lastNSHSaveFile"], pl::Value("Network Log 7.vrnh"));
    EXPECT_FALSE(session->needsNSH_Save);
}

TEST_F(NetworkHistorySessionTest, AutosaveRulesInVirtualTime)
{
    rememberAutosaveFolder(sessionsFolder());
    // Resolves the stored folder without the chooser.
    session->getAutosaveDirectory();
    makeHistory();
    const auto file = sessionsFolder() / "Network Log 1.vrnh";

    // Off: nothing, even at the timer.
    session->NSH_AutoSaveState = false;
    // The timer runs even though autosave is off; the state is checked when it fires.
    session->startAutosaveTimer();
    env.runLoop.advance(900.0);
    EXPECT_FALSE(std::filesystem::exists(file));

    // While the folder chooser is open autosaves are skipped.
    session->NSH_AutoSaveState = true;
    session->askingForAutosaveDirectory = true;
    env.runLoop.advance(900.0);
    EXPECT_FALSE(std::filesystem::exists(file));
    session->askingForAutosaveDirectory = false;
    env.runLoop.advance(900.0);
    EXPECT_TRUE(std::filesystem::exists(file));

    // Turning autosave on starts the next file and a new timer; off drops the timer.
    session->autosaveStateChanged(true);
    EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, 2);
    env.runLoop.advance(900.0);
    EXPECT_TRUE(std::filesystem::exists(sessionsFolder() / "Network Log 2.vrnh"));
    session->autosaveStateChanged(false);
    EXPECT_FALSE(session->hasAutoSaveTimer());
}

// A save of a history whose interfaces were added with zeros in their last two arguments ("none
// displayed yet") leaves the earlier file at its size but still clears the pending-save flag.
TEST_F(NetworkHistorySessionTest, ASessionWithoutDisplayedInterfacesDoesNotReplaceTheEarlierFile)
{
    rememberAutosaveFolder(sessionsFolder());
    session->getAutosaveDirectory();
    makeHistory();
    session->autoSaveNetworkStatusHistory();
    const auto file = sessionsFolder() / "Network Log 1.vrnh";
    const auto before = std::filesystem::file_size(file);

    // A new launch: every interface pre-made, none displayed yet.
    monitor->masterNIClookup.clear();
    addInterface("eth0", 100, 0, 1, 0.0);
    addInterface("lo", 100, 0, 1, 0.0);
    session->needsNSH_Save = true;
    session->autoSaveNetworkStatusHistory();
    // An equal size shows the file was not rewritten.
    EXPECT_EQ(std::filesystem::file_size(file), before);
    EXPECT_FALSE(session->needsNSH_Save);
}

TEST_F(NetworkHistorySessionTest, AFailedWriteIsLoggedWithTheFileURL)
{
    makeHistory();
    session->needsNSH_Save = true;
    // The parent folder does not exist, so the write fails.
    const auto path = env.folder.path() / "no such folder" / "Network Log 1.vrnh";
    EXPECT_FALSE(session->saveNetworkLogWithFileURL(path));
    EXPECT_TRUE(env.log.contains("Session file not written to URL " + fileURLStringForPath(path)));
    ASSERT_FALSE(host.statusLines.empty());
    // rfind at position 0 checks that the status line starts with this text; the reason after it
    // is not pinned.
    EXPECT_EQ(host.statusLines.back().rfind("Network history not saved to \"Network Log 1.vrnh\": ", 0), 0u);
    // A failed write still clears the pending flag and does not record the file as the last one
    // saved.
    EXPECT_FALSE(session->needsNSH_Save);
    EXPECT_FALSE(env.preferences.values.contains("lastNSHSaveFile"));
}

// Leftovers are named "." + file name + "." + a suffix. Only the one for the file being saved is
// removed: "Network Log 10" shares the prefix "Network Log 1" and is kept.
TEST_F(NetworkHistorySessionTest, LeftoversOfAnInterruptedSaveAreRemovedByTheNextSave)
{
    rememberAutosaveFolder(sessionsFolder());
    session->getAutosaveDirectory();
    makeHistory();
    std::ofstream(sessionsFolder() / ".Network Log 1.vrnh.Ab12Cd") << "half a file";
    std::ofstream(sessionsFolder() / ".Network Log 10.vrnh.Ab12Cd") << "another file's";
    session->autoSaveNetworkStatusHistory();
    EXPECT_FALSE(std::filesystem::exists(sessionsFolder() / ".Network Log 1.vrnh.Ab12Cd"));
    EXPECT_TRUE(std::filesystem::exists(sessionsFolder() / ".Network Log 10.vrnh.Ab12Cd"));
}

TEST_F(NetworkHistorySessionTest, ManualSaveThenAutosavesUseTheChosenNameAndManualOpenLoadsWithData)
{
    rememberAutosaveFolder(sessionsFolder());
    makeHistory();
    const auto chosen = env.folder.path() / "My Session";
    // The chosen path has no extension; the save adds ".vrnh".
    env.dialogs.pathAnswers.push_back(chosen);
    session->saveNetworkHistorySession();
    ASSERT_EQ(env.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(env.dialogs.fileRequests[0].title, "Save Network History Session");
    EXPECT_EQ(env.dialogs.fileRequests[0].proposedPath, sessionsFolder() / "Network History Session.vrnh");
    EXPECT_THAT(env.dialogs.fileRequests[0].extensions, ElementsAre("vrnh"));
    EXPECT_TRUE(std::filesystem::exists(env.folder.path() / "My Session.vrnh"));
    EXPECT_EQ(session->NSH_AutoSaveFileName, std::optional<std::string>("My Session.vrnh"));
    // Later autosaves keep the chosen name but write into the autosave folder, not the folder of
    // the manual save.
    session->autoSaveNetworkStatusHistory();
    EXPECT_TRUE(std::filesystem::exists(sessionsFolder() / "My Session.vrnh"));

    // A cancelled panel does nothing.
    session->saveNetworkHistorySession();
    EXPECT_EQ(session->NSH_AutoSaveFileName, std::optional<std::string>("My Session.vrnh"));

    monitor->masterNIClookup.clear();
    host.events.clear();
    // Opening the manual file loads the interfaces and events, rebuilds the outage log once, marks
    // enough samples for drawing, redraws the history and shows the panel once.
    env.dialogs.pathAnswers.push_back(env.folder.path() / "My Session.vrnh");
    session->openNetworkHistorySession();
    EXPECT_EQ(env.dialogs.fileRequests.back().title, "Open Network History Session");
    EXPECT_THAT(interfaceKeys(), ElementsAre("eth0", "wlan0"));
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.outageLogRebuilds, 1);
    EXPECT_TRUE(monitor->weHaveEnoughSamplesForGraphDrawing);
    EXPECT_GE(host.historyRedraws, 1);
    EXPECT_EQ(host.panelShown, 1);
}

// A file cut in half fails to load under policy 3: the current history, the events and the damaged
// file stay as they are, no monitor is reopened, and the failure is logged with the path and shown
// with the file name.
TEST_F(NetworkHistorySessionTest, AFileThatFailsToLoadChangesNothingAndIsNamed)
{
    rememberAutosaveFolder(sessionsFolder());
    session->autosaveDirectoryURL = sessionsFolder();
    saveAndReplaceHistory(lastFile());
    // Cut the file short, as a full disk or a copy that stopped halfway would.
    const auto size = std::filesystem::file_size(lastFile());
    std::filesystem::resize_file(lastFile(), size / 2);
    host.events = pl::Array{pl::Dict{{"logEntryType", 3}}};

    prepareSecondLaunch(3);
    session = nullptr;
    makeSession();
    session->loadLastNetworkHistorySessionOrStartFresh();

    EXPECT_THAT(interfaceKeys(), ElementsAre("other0"));
    // other0 keeps the add index it had when it was added.
    EXPECT_EQ(entry("other0").hgSampleAddIndex, 4);
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.outageLogRebuilds, 0);
    EXPECT_TRUE(host.reopened.empty());
    EXPECT_EQ(host.panelShown, 1);
    EXPECT_TRUE(env.log.contains("Network history file \"" + lastFile().string() + "\" not loaded: "));
    ASSERT_FALSE(host.statusLines.empty());
    EXPECT_THAT(host.statusLines.back(), HasSubstr("\"Network Log 3.vrnh\" could not be loaded"));
    // The damaged file is kept; the autosave moves on to the next number.
    EXPECT_EQ(std::filesystem::file_size(lastFile()), size / 2);
    EXPECT_EQ(session->networkStatusHistoryAutosaveFilenumber, 4);
    EXPECT_FALSE(session->NSH_AutoSaveFileName);
}

// eth0 saved with 200,000 samples is cut on load to the new capacity of 43,200 slots; wlan0 at
// 20,000 slots fits and keeps its index. Each interface reports progress as "interface i of 2".
TEST_F(NetworkHistorySessionTest, LoadingShowsProgressAndCutsToTheCurrentCapacity)
{
    monitor->parameters.maxHistoryGraphSamples = 200'000;
    addInterface("eth0", 200'000, 200'000, 1);
    addInterface("wlan0", 20000, 12346, 2);
    const auto path = env.folder.path() / "big.vrnh";
    ASSERT_TRUE(session->saveNetworkLogWithFileURL(path));
    monitor->masterNIClookup.clear();

    // The capacity is lowered after saving, so the load has to cut eth0.
    monitor->parameters.maxHistoryGraphSamples = 43200;
    ASSERT_TRUE(session->loadNetworkLogFromFile(path, true));
    EXPECT_EQ(entry("eth0").hgSampleSlotsAllocated, 43200);
    EXPECT_EQ(entry("eth0").hgSampleAddIndex, 431);
    // The last saved eth0 record, number 199,999, is found at slot 431, where the add index
    // stands.
    EXPECT_DOUBLE_EQ(entry("eth0").hgDownSampleBuffer[431].value, test::historyRecord(1, 199'999, false).value);
    EXPECT_EQ(entry("wlan0").hgSampleSlotsAllocated, 20000);
    EXPECT_EQ(entry("wlan0").hgSampleAddIndex, 12345);
    EXPECT_THAT(host.statusLines,
                ElementsAre(HasSubstr("Loading network history from \"big.vrnh\" ("), HasSubstr("interface 1 of 2"),
                            HasSubstr("interface 2 of 2"), "Network history loaded from \"big.vrnh\""));
}

// The controller end to end: a launch that samples, quits and autosaves, and a second launch
// that the unattended answer ("Load Last Session") continues from the saved file.
TEST(NetworkHistoryControllerTest, QuitSavesAndTheNextLaunchContinuesTheSession)
{
    // The controller runs on the fake platform with a recording main interface; the queued folder
    // answer serves the first launch's chooser.
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    const auto folder = env.files.layout().documentsDirectory / "Vantorel Sessions";
    env.dialogs.pathAnswers.push_back(folder);
    env.interfaceCounters.set("en0", 1000, 500);
    pl::Array savedEvents;
    {
        connectionStatus controller(platform, settings, view, {});
        controller.applicationDidFinishLaunching();
        // 0.2 seconds lets the deferred start-up work and the chooser run.
        env.runLoop.advance(0.2);
        EXPECT_TRUE(controller.hasAutoSaveTimer());
        // Ten rounds of counter growth, two seconds apart, fill the history with samples.
        for (int round = 0; round < 10; ++round) {
            env.interfaceCounters.add("en0", 20'000, 2'000);
            env.runLoop.advance(2.0);
        }
        controller.logOutageEvent(pl::Dict{{"logEntryType", 1}, {"eventDate", env.runLoop.now()}});
        // Displayed time above zero, so the save at quit is not skipped as a history with nothing
        // displayed.
        ASSERT_GT(controller.traffic().masterNIClookup.at("en0").durationDisplayedOnHG, 0.0);
        controller.applicationShouldTerminate();
        savedEvents = controller.networkOutageLogEvents;
    }
    const auto file = folder / "Network Log 1.vrnh";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(env.preferences.values["lastNSHSaveFile"], pl::Value("Network Log 1.vrnh"));

    connectionStatus controller(platform, settings, view, {});
    controller.applicationDidFinishLaunching();
    env.runLoop.advance(0.2);
    // The last file exists, so the second launch asks, and the unattended answer loads the
    // session.
    ASSERT_FALSE(env.dialogs.alerts.empty());
    EXPECT_EQ(env.dialogs.alerts.back().messageText,
              "Would you like to load the last saved network log or start fresh?");
    const InterfaceEntry& en0 = controller.traffic().masterNIClookup.at("en0");
    EXPECT_GE(en0.hgSampleAddIndex, 8);
    // (Dates come back in whole seconds, as property-list dates hold them.)
    ASSERT_EQ(controller.networkOutageLogEvents.size(), savedEvents.size());
    // Only entry types are compared: dates come back rounded to whole seconds.
    for (std::size_t i = 0; i < savedEvents.size(); ++i)
        EXPECT_EQ(*controller.networkOutageLogEvents[i].find("logEntryType"), *savedEvents[i].find("logEntryType"));
    EXPECT_NE(controller.outageLog().plainText(), "");
    EXPECT_EQ(controller.historySession().NSH_AutoSaveFileName, std::optional<std::string>("Network Log 1.vrnh"));
    // Sampling goes on after the loaded records.
    const std::int64_t loadedIndex = en0.hgSampleAddIndex;
    // Two more rounds after the load show that sampling continues past the loaded index.
    env.interfaceCounters.add("en0", 20'000, 2'000);
    env.runLoop.advance(2.0);
    env.interfaceCounters.add("en0", 20'000, 2'000);
    env.runLoop.advance(2.0);
    EXPECT_GT(controller.traffic().masterNIClookup.at("en0").hgSampleAddIndex, loadedIndex);
}

// The start-up question runs the event loop while it waits; outage events logged meanwhile belong
// to this launch and stay after the loaded ones when the user answers "Load Last Session".
TEST(NetworkHistoryControllerTest, ALateLoadKeepsThisLaunchsOutageEvents)
{
    // Outage events that arrive while the start-up question waits are kept after the loaded ones.
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    env.dialogs.pathAnswers.push_back(env.files.layout().documentsDirectory / "Vantorel Sessions");
    env.interfaceCounters.set("en0", 1000, 500);
    {
        connectionStatus controller(platform, settings, view, {});
        controller.applicationDidFinishLaunching();
        for (int round = 0; round < 5; ++round) {
            env.interfaceCounters.add("en0", 20'000, 2'000);
            env.runLoop.advance(2.0);
        }
        // The good response and the quit together leave three events, types 1, 2 and 3.
        controller.reportGoodURLResponse();  // testing started, connection online
        controller.applicationShouldTerminate();
        ASSERT_EQ(controller.networkOutageLogEvents.size(), 3u);  // and testing stopped
    }

    connectionStatus controller(platform, settings, view, {});
    // The hook runs while an alert waits; only the start-up question advances time and reports a
    // good response, which logs two events of this launch.
    env.dialogs.whileAsking = [&](const AlertRequest& alert) {
        if (alert.messageText != "Would you like to load the last saved network log or start fresh?") return;
        env.runLoop.advance(5.0);
        controller.reportGoodURLResponse();
    };
    // The first answer goes to an earlier alert, whose button at index 1 cancels it; the second
    // answers the start-up question with "Load Last Session".
    env.dialogs.alertAnswers = {kAlertFirstButtonReturn + 1, kAlertFirstButtonReturn + 1};  // Cancel; Load Last Session
    controller.applicationDidFinishLaunching();
    env.runLoop.advance(0.2);

    std::vector<std::int64_t> types;
    for (const pl::Value& event : controller.networkOutageLogEvents)
        types.push_back(event.find("logEntryType")->integerValue().value_or(0));
    // The three loaded events come first (1, 2, 3), then the two logged during the question (1,
    // 2).
    EXPECT_EQ(types, (std::vector<std::int64_t>{1, 2, 3, 1, 2}));
    EXPECT_NE(controller.outageLog().plainText().find("Connection Online"), std::string::npos);

    // Loading the same session again replaces the loaded events and still keeps this launch's.
    ASSERT_TRUE(controller.historySession().loadNetworkLogFromFile(
        env.files.layout().documentsDirectory / "Vantorel Sessions" / "Network Log 1.vrnh", true));
    // The three loaded events are replaced by the same three, and this launch's two stay, so the
    // count is still 5.
    EXPECT_EQ(controller.networkOutageLogEvents.size(), 5u);
}

}  // namespace
}  // namespace vantorel
