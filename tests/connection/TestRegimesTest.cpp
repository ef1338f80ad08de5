/*
 * Exercises the test-regime workflow of connectionTester over fake platform services. The fixture
 * builds a tester with a recording view. Each test types lists and a name into the editor, queues
 * alert answers and calls the tester's handlers. It then checks the view's recorded state, the
 * alerts asked, the stored "currentTestRegimeName" preference and the files in the Test Regimes
 * folder. restart() builds a new tester on the same preferences and folders, so a test can check
 * what survives a launch. An answer must be queued before the call that raises its alert; an alert
 * with no queued answer takes its unattended button.
 */
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "RecordingTestRegimeView.h"
#include "app/Settings.h"
#include "connection/RegimeFiles.h"
#include "connection/connectionTester.h"
#include "plist/XmlPlist.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Button returns count from the first button. The low-count alert lists "Add More" then "Continue
// Anyway", so the second button continues; the delete question lists "Delete" first.
constexpr int kContinueAnyway = kAlertFirstButtonReturn + 1;
constexpr int kDelete = kAlertFirstButtonReturn;

// `count` host names "<prefix>0.example" ..., one a line, without a final line break.
std::string lines(const std::string& prefix, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // A break goes before every name but the first, so the text never ends in one. A count of
        // 0 gives an empty string; prefix "h" with count 3 gives
        // "h0.example\nh1.example\nh2.example".
        if (i) text.push_back('\n');
        text += prefix + std::to_string(i) + ".example";
    }
    return text;
}

// The address of each record, in order, for comparing lists without their counters.
std::vector<std::string> addresses(const AddressList& list)
{
    std::vector<std::string> result;
    for (const auto& record : list) result.push_back(recordAddress(record));
    return result;
}

// Keys are "a" address, "t" total, "s" successful and "f" failed; the same keys name the table
// columns read in TableRowsColumnsAndCount.
AddressRecord record(const std::string& address, std::int64_t total, std::int64_t successful, std::int64_t failed)
{
    return AddressRecord{{"a", address}, {"t", total}, {"s", successful}, {"f", failed}};
}

// A tester over fakes with a recording view; `restart()` makes a new tester on the same
// preferences and folders, as the next launch would.
class TestRegimesTest : public ::testing::Test {
protected:
    // Every test starts from a freshly built tester.
    TestRegimesTest() { restart(); }

    void restart()
    {
        // The old tester is destroyed before the new one is built, so two testers never exist at
        // once over the same preferences and view.
        tester.reset();
        tester = std::make_unique<connectionTester>(platform, settings, log, nullptr, PingEngineFactory{});
        // Each new tester has to be given the view again.
        tester->setTestRegimeView(&view);
    }

    // Regime files live under the fake application-data directory, and every relative path below
    // is taken from this folder.
    fs::path regimesFolder() const { return tp.files.layout().applicationDataDirectory / "Test Regimes"; }

    void writeRegimeFile(const fs::path& relative, const TestRegime& regime)
    {
        test::writeRegimeFile(regimesFolder(), relative, regime);
    }
    std::optional<TestRegime> readRegimeFile(const fs::path& relative)
    {
        return test::readRegimeFile(regimesFolder(), relative);
    }

    // Returns every file and folder below the regimes folder as a relative path. The error_code
    // form gives an empty set for a missing folder instead of throwing, which is how the tests
    // check that nothing was written.
    std::set<std::string> filesInRegimesFolder() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(regimesFolder(), error))
            names.insert(fs::relative(entry.path(), regimesFolder()).string());
        return names;
    }

    // Opens the new-regime editor, then fills its three texts in list order (HTTP hosts, ping
    // hosts, ping addresses) and the name. Nothing is checked until createTestRegime.
    void typeIntoEditor(const std::string& http, const std::string& pingHosts, const std::string& pingAddresses,
                        const std::string& name)
    {
        tester->defineNewTestRegime();
        view.editorTexts = {http, pingHosts, pingAddresses};
        view.editorNameText = name;
    }

    // A saved regime of three lists of ten, made current through the editor.
    void createSmallRegime(const std::string& name)
    {
        typeIntoEditor(lines("h", 10), lines("p", 10), lines("i", 10), name);
        // Ten of each passes the minimum but is below the low-count threshold, so the queued
        // "Continue Anyway" answers the question that follows.
        tp.dialogs.alertAnswers.push_back(kContinueAnyway);
        tester->createTestRegime();
        // A failed ASSERT here returns only from this helper; the calling test keeps running.
        ASSERT_EQ(tester->currentTestRegimeName(), name);
    }

    // Empty when the preference is absent, which is how the tests tell that the tester forgot the
    // stored name.
    std::optional<std::string> storedRegimeName() const { return tp.preferences.string("currentTestRegimeName"); }

    // Members are initialised in this order, so tp exists before the platform, settings and log
    // made from it. The tester, made in the constructor body, comes after all of them.
    test::TestPlatform tp;
    Platform platform = tp.platform();
    Settings settings{tp.preferences};
    ActivityLog log{tp.runLoop};
    test::RecordingTestRegimeView view;
    std::unique_ptr<connectionTester> tester;
};

TEST_F(TestRegimesTest, WithoutAStoredNameTheBuiltInRegimeIsCurrent)
{
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    // These sizes are the built-in regime's list lengths; they recur below wherever a test checks
    // for a fallback to it.
    EXPECT_EQ(tester->httpURLArray().size(), 7589u);
    EXPECT_EQ(tester->pingURLArray().size(), 7148u);
    EXPECT_EQ(tester->pingIPAddressArray().size(), 16u);
    // Using the built-in regime stores no name.
    EXPECT_FALSE(storedRegimeName());
}

TEST_F(TestRegimesTest, TenOfEachAfterContinueAnywayIsSavedAndComesBackAfterRestart)
{
    // Setting up the view first lets the test see the pop-up and buttons that the create updates.
    tester->setupTestRegimeView();
    typeIntoEditor(lines("h", 10), lines("p", 10), lines("i", 10), "Small");
    tp.dialogs.alertAnswers.push_back(kContinueAnyway);
    tester->createTestRegime();

    // Only one alert is raised: ten of each passes the minimum and asks only the low-count
    // question.
    ASSERT_EQ(tp.dialogs.alerts.size(), 1u);
    const AlertRequest& low = tp.dialogs.alerts[0];
    EXPECT_EQ(low.messageText, "Low Number of Test Addresses");
    EXPECT_EQ(low.informativeText,
              "In order to be a good network citizen, using 3,000 test addresses or more is recommended.  Sending "
              "test requests to a server too frequently may result in the server administrator or your ISP "
              "blocking your test traffic, which can produce false outage declarations, and may be illegal in some "
              "areas.  A good rule of thumb is to not send test requests to the same server more than once in 3 "
              "days.");
    EXPECT_EQ(low.buttons, (std::vector<std::string>{"Add More", "Continue Anyway"}));
    // unattendedButton indexes buttons; with no answer the alert picks "Add More", which keeps the
    // editor open.
    EXPECT_EQ(low.buttons[low.unattendedButton], "Add More");

    EXPECT_EQ(tester->currentTestRegimeName(), "Small");
    EXPECT_EQ(storedRegimeName(), "Small");
    EXPECT_EQ(tester->testRegimeNames(), (std::vector<std::string>{"Default", "Small"}));
    // A saved regime's pop-up tag is its position after "Default", which has tag 0.
    EXPECT_EQ(view.popupItems.back(), (TestRegimeView::PopupItem{"Small", 1}));
    EXPECT_EQ(view.selectedPopupTag, 1);
    EXPECT_FALSE(view.editorOpen);
    EXPECT_EQ(view.deleteButtonHidden, false);
    EXPECT_EQ(view.editButtonHidden, false);
    // A saved regime's list shows in the table at once, unlike the built-in one.
    EXPECT_EQ(tester->numberOfRowsInTableView(), 10u);
    EXPECT_EQ(view.addressCountText, "10 addresses");
    // The entry is framed by line breaks, so only a whole log line matches.
    EXPECT_NE(log.text().find("\nSwitched to test regime: Small\n"), std::string::npos);

    // The file is named after the regime, with no extension.
    auto saved = readRegimeFile("Small");
    ASSERT_TRUE(saved) << "the regime file must be an XML property list of three record arrays";
    EXPECT_EQ(saved->httpURLArray, tester->httpURLArray());
    EXPECT_EQ(saved->pingIPAddressArray, tester->pingIPAddressArray());

    // A new tester on the same preferences reads the stored name and loads this file.
    restart();
    EXPECT_EQ(tester->currentTestRegimeName(), "Small");
    EXPECT_EQ(tester->httpURLArray(), saved->httpURLArray);
    EXPECT_EQ(recordAddress(tester->httpURLArray().front()), "h0.example");
    EXPECT_EQ(tester->pingURLArray().size(), 10u);
    EXPECT_EQ(recordAddress(tester->pingIPAddressArray().back()), "i9.example");
}

TEST_F(TestRegimesTest, LowCountQuestionAnsweredAddMoreWritesNothing)
{
    // A single list of 999 is enough to ask. A thousand in every list asks nothing, as shown
    // below.
    typeIntoEditor(lines("h", 999), lines("p", 1000), lines("i", 1000), "Almost");
    tester->createTestRegime();  // unanswered: the unattended answer, "Add More"
    ASSERT_EQ(tp.dialogs.alerts.size(), 1u);
    EXPECT_EQ(tp.dialogs.alerts[0].messageText, "Low Number of Test Addresses");
    // "Add More" leaves the editor open with its texts, so the user can go on typing.
    EXPECT_TRUE(view.editorOpen);
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    EXPECT_TRUE(filesInRegimesFolder().empty());

    // A thousand of each asks nothing.
    typeIntoEditor(lines("h", 1000), lines("p", 1000), lines("i", 1000), "Plenty");
    tester->createTestRegime();
    // Still one alert: the count covers all alerts since the test began.
    EXPECT_EQ(tp.dialogs.alerts.size(), 1u);
    EXPECT_EQ(tester->currentTestRegimeName(), "Plenty");
    EXPECT_EQ(filesInRegimesFolder(), (std::set<std::string>{"Plenty"}));
}

TEST_F(TestRegimesTest, NineInAnyListIsInsufficientAndWritesNothing)
{
    struct Case {
        std::size_t http, pingHosts, pingAddresses;
    };
    // Each case has exactly one list below ten and the others between ten and 3000. One short list
    // is enough to refuse, and the refusal is the only alert raised.
    for (const Case c : {Case{9, 10, 10}, Case{10, 9, 10}, Case{10, 10, 9}, Case{9, 3000, 3000}, Case{3000, 3000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.http << "/" << c.pingHosts << "/" << c.pingAddresses);
        // Alerts accumulate across iterations, so they are cleared to look at this case's alone.
        tp.dialogs.alerts.clear();
        typeIntoEditor(lines("h", c.http), lines("p", c.pingHosts), lines("i", c.pingAddresses), "Tiny");
        tester->createTestRegime();
        ASSERT_EQ(tp.dialogs.alerts.size(), 1u);
        const AlertRequest& alert = tp.dialogs.alerts[0];
        EXPECT_EQ(alert.messageText, "Insufficient Test Addresses");
        EXPECT_EQ(alert.informativeText,
                  "In order to be a good network citizen, using 3,000 test addresses or more is recommended.  The "
                  "minimum number that can be used to create a new Test Regime is 10 of each type.  Sending test "
                  "requests to a server too frequently may result in the server administrator or your ISP blocking "
                  "your test traffic, which can produce false outage declarations, and may be illegal in some areas.  "
                  "A good rule of thumb is to not send test requests to the same server more than once in 3 days.");
        // A single "OK" button: there is no way to continue.
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
        EXPECT_TRUE(view.editorOpen);
        EXPECT_EQ(tester->currentTestRegimeName(), "Default");
        // The built-in lists stay current after a refusal.
        EXPECT_EQ(tester->httpURLArray().size(), 7589u);
        EXPECT_TRUE(filesInRegimesFolder().empty());
    }
}

TEST_F(TestRegimesTest, ATrailingLineBreakAddsAnEmptyAddress)
{
    // Nine names followed by a break: splitting on line breaks yields a tenth, empty entry.
    typeIntoEditor(lines("h", 9) + "\n", lines("p", 10), lines("i", 10), "Trailing");
    // The count label updates only when the tester is told that the text changed.
    tester->textDidChange(kHttpHostList);
    EXPECT_EQ(view.editorCountTexts[kHttpHostList], "10 addresses");

    // Nine names and a line break make ten addresses, the last one empty: enough to create.
    tp.dialogs.alertAnswers.push_back(kContinueAnyway);
    tester->createTestRegime();
    ASSERT_EQ(tester->currentTestRegimeName(), "Trailing");
    ASSERT_EQ(tester->httpURLArray().size(), 10u);
    // The empty entry becomes a record with an empty address and zero counters.
    EXPECT_EQ(tester->httpURLArray().back(), record("", 0, 0, 0));
}

TEST_F(TestRegimesTest, EditFillsTheEditorWithTheCurrentLists)
{
    tester->setupTestRegimeView();
    createSmallRegime("Small");
    // Edit writes each address of the current regime on its own line, each followed by a break. By
    // the trailing-break rule above, saving that text unchanged would add an empty address.
    tester->editTestRegime();
    EXPECT_TRUE(view.editorOpen);
    EXPECT_EQ(view.editorTexts[kHttpHostList], lines("h", 10) + "\n");
    EXPECT_EQ(view.editorCountTexts[kPingIPAddressList], "10 addresses");
    EXPECT_EQ(view.editorNameText, "Small");

    // Saving an edit under the same name replaces the regime and lists it once.
    view.editorTexts[kHttpHostList] = lines("n", 12);
    tp.dialogs.alertAnswers.push_back(kContinueAnyway);
    tester->createTestRegime();
    EXPECT_EQ(tester->testRegimeNames(), (std::vector<std::string>{"Default", "Small"}));
    // Two pop-up items: saving under an existing name adds no entry.
    EXPECT_EQ(view.popupItems.size(), 2u);
    EXPECT_EQ(readRegimeFile("Small")->httpURLArray.size(), 12u);

    // The built-in regime's name is never proposed.
    tester->handleSelectTestRegimePopup(0);
    tester->editTestRegime();
    // Editing the built-in regime leaves the name empty, so saving needs a new name; "Default"
    // itself is refused below.
    EXPECT_EQ(view.editorNameText, "");
    EXPECT_EQ(view.editorCountTexts[kHttpHostList], "7589 addresses");
}

TEST_F(TestRegimesTest, UnsafeNamesAreRefusedAndNothingIsWritten)
{
    // Refused names are the empty name, dot names, paths with a separator, an embedded NUL, a
    // leading dot, 201 characters and the built-in name spelt exactly. The length-taking
    // std::string constructor keeps the NUL in the name.
    const std::string cases[] = {
        "", ".", "..", "../escape", "a/b", std::string("a\0b", 3), ".hidden", std::string(201, 'x'), "Default"};
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        tp.dialogs.alerts.clear();
        // A thousand of each raises no count alert, so the only alert comes from the name.
        typeIntoEditor(lines("h", 1000), lines("p", 1000), lines("i", 1000), name);
        tester->createTestRegime();
        ASSERT_EQ(tp.dialogs.alerts.size(), 1u);
        EXPECT_EQ(tp.dialogs.alerts[0].messageText, "Invalid Test Regime Name");
        EXPECT_FALSE(tp.dialogs.alerts[0].informativeText.empty());
        EXPECT_TRUE(view.editorOpen);
        EXPECT_EQ(tester->currentTestRegimeName(), "Default");
        EXPECT_EQ(tester->testRegimeNames().size(), 1u);
    }
    EXPECT_TRUE(filesInRegimesFolder().empty());
    // Checks the parent folder too, where "../escape" would resolve.
    EXPECT_FALSE(fs::exists(regimesFolder().parent_path() / "escape"));

    // Odd but safe names are plain files.
    for (const std::string& name : std::vector<std::string>{"Home (weekend) ✅", "default", std::string(200, 'y')}) {
        typeIntoEditor(lines("h", 1000), lines("p", 1000), lines("i", 1000), name);
        tester->createTestRegime();
        EXPECT_EQ(tester->currentTestRegimeName(), name);
        // The name is used as the file name unchanged.
        EXPECT_TRUE(fs::is_regular_file(regimesFolder() / name));
    }
}

TEST_F(TestRegimesTest, UnreadableRegimeFileGivesTheBuiltInRegime)
{
    // Three unreadable forms: not a property list at all, a property list whose root is an array
    // rather than a dictionary, and a dictionary whose record lacks the "a" key.
    const std::string contents[] = {
        "not a property list",
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array/></plist>)",
        // An address record without its address.
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
<key>httpURLArray</key><array><dict><key>t</key><integer>1</integer></dict></array>
<key>pingURLArray</key><array/><key>pingIPAddressArray</key><array/></dict></plist>)",
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        // create_directories does nothing when the folder already exists, so every iteration can
        // call it.
        fs::create_directories(regimesFolder());
        // The temporary stream is flushed and closed at the end of this statement, before restart
        // reads the file.
        std::ofstream(regimesFolder() / "Broken") << content;
        tp.preferences.set("currentTestRegimeName", "Broken");
        restart();
        EXPECT_EQ(tester->currentTestRegimeName(), "Default");
        EXPECT_EQ(tester->httpURLArray().size(), 7589u);
        // The fallback also erases the stored name.
        EXPECT_FALSE(storedRegimeName());

        // Chosen from the pop-up, it falls back the same way, and the pop-up shows "Default".
        tester->setupTestRegimeView();
        // Tag 1 is "Broken", listed after Default because its file is in the folder.
        tester->handleSelectTestRegimePopup(1);
        EXPECT_EQ(tester->currentTestRegimeName(), "Default");
        // The pop-up is set back to tag 0 to match the regime actually loaded.
        EXPECT_EQ(view.selectedPopupTag, 0);
        EXPECT_EQ(tester->pingIPAddressArray().size(), 16u);
        EXPECT_FALSE(storedRegimeName());
        EXPECT_TRUE(fs::exists(regimesFolder() / "Broken")) << "the file is left for the user";
    }
}

TEST_F(TestRegimesTest, ChoosingOrFallingBackToDefaultForgetsTheStoredName)
{
    createSmallRegime("Small");
    ASSERT_EQ(storedRegimeName(), "Small");

    tester->handleSelectTestRegimePopup(0);
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    EXPECT_FALSE(storedRegimeName());
    // Delete and Edit are hidden when Default is chosen from the pop-up.
    EXPECT_EQ(view.deleteButtonHidden, true);
    EXPECT_EQ(view.editButtonHidden, true);
    EXPECT_NE(log.text().find("\nSwitched to test regime: Default\n"), std::string::npos);

    tester->handleSelectTestRegimePopup(1);
    EXPECT_EQ(storedRegimeName(), "Small");
    EXPECT_EQ(view.deleteButtonHidden, false);

    // The file disappears between launches: the next launch falls back and forgets the name.
    fs::remove(regimesFolder() / "Small");
    restart();
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    EXPECT_FALSE(storedRegimeName());
}

TEST_F(TestRegimesTest, ThePopupListsTheStoredRegimesAndLoadsOneFromASubfolder)
{
    // The leading optional field is left empty; the three lists follow in HTTP, ping host and ping
    // address order.
    const TestRegime regime{std::nullopt,
                            {record("alpha.example", 3, 2, 1)},
                            {record("p.example", 0, 0, 0)},
                            {record("192.0.2.1", 0, 0, 0)}};
    writeRegimeFile("Alpha", regime);
    writeRegimeFile("Nested/Beta", TestRegime{std::nullopt, {record("beta.example", 0, 0, 0)}, {}, {}});
    // A folder whose name starts with an underscore is skipped by the walk, so Gamma is not
    // listed.
    writeRegimeFile("_extras/Gamma", regime);

    tester->setupTestRegimeView();
    // Each regime is listed by its file's base name, so Nested/Beta appears as "Beta", after
    // Default.
    EXPECT_EQ(tester->testRegimeNames(), (std::vector<std::string>{"Default", "Alpha", "Beta"}));
    EXPECT_EQ(view.popupItems, (std::vector<TestRegimeView::PopupItem>{{"Default", 0}, {"Alpha", 1}, {"Beta", 2}}));
    EXPECT_EQ(view.selectedPopupTag, 0);

    // A regime in a subfolder loads from where the walk found it; counters come with it.
    tester->handleSelectTestRegimePopup(2);
    EXPECT_EQ(tester->currentTestRegimeName(), "Beta");
    EXPECT_EQ(addresses(tester->httpURLArray()), std::vector<std::string>{"beta.example"});
    tester->handleSelectTestRegimePopup(1);
    // Counters saved in the file come back unchanged in the record.
    EXPECT_EQ(tester->httpURLArray().front(), record("alpha.example", 3, 2, 1));
}

TEST_F(TestRegimesTest, DeleteRegimeAsksAndKeepsTheFileOnCancel)
{
    createSmallRegime("Small");
    tester->deleteTestRegime();  // unanswered: the unattended answer, "Cancel"
    // Two alerts: the first is the low-count question answered while creating the regime.
    ASSERT_EQ(tp.dialogs.alerts.size(), 2u);
    const AlertRequest& question = tp.dialogs.alerts[1];
    EXPECT_EQ(question.messageText, "Delete current Test Regime?");
    // The question names the regime after a line break.
    EXPECT_EQ(question.informativeText, "This will permanently remove:\nSmall");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_EQ(question.buttons[question.unattendedButton], "Cancel");
    EXPECT_TRUE(fs::exists(regimesFolder() / "Small"));
    EXPECT_EQ(tester->currentTestRegimeName(), "Small");

    // "Delete" is the first button.
    tp.dialogs.alertAnswers.push_back(kDelete);
    tester->deleteTestRegime();
    EXPECT_FALSE(fs::exists(regimesFolder() / "Small"));
    EXPECT_EQ(tester->currentTestRegimeName(), "Default");
    EXPECT_EQ(tester->httpURLArray().size(), 7589u);
    EXPECT_EQ(tester->testRegimeNames(), std::vector<std::string>{"Default"});
    EXPECT_EQ(view.popupItems, (std::vector<TestRegimeView::PopupItem>{{"Default", 0}}));
    EXPECT_FALSE(storedRegimeName());
    EXPECT_EQ(view.deleteButtonHidden, true);
    EXPECT_EQ(view.editButtonHidden, true);
    // After the delete Default is current and its lists are not shown, so the table is empty.
    EXPECT_EQ(tester->numberOfRowsInTableView(), 0u);
    // The switch message is the log's last entry and is followed by an empty line.
    const std::string tail = "Switched to test regime: Default\n\n";
    EXPECT_EQ(log.text().substr(log.text().size() - tail.size()), tail);

    // The built-in regime itself is never deleted.
    tester->deleteTestRegime();
    // With Default current, delete asks nothing, so the alert count stays at three.
    EXPECT_EQ(tp.dialogs.alerts.size(), 3u);
}

// Restore Defaults, in another tab, goes through the tester's own handlers; the Test Regime tab
// shows the result at once.
TEST_F(TestRegimesTest, TheTabShowsTestingSettingsChangedFromElsewhere)
{
    // The switch and method change before the view is set up, so setup has to read them from the
    // settings.
    tester->ACTonOffSwitch(false);
    tester->handleConnectionTestMethodPopup(connectionTester::kFullHttpTestMethod);
    tester->setupTestRegimeView();
    EXPECT_EQ(view.testingSwitchOn, false);
    EXPECT_EQ(view.selectedMethodTag, 4);
    // Under full HTTP the default interval is replaced by tag 6, and shorter items such as tag 1
    // are disabled.
    EXPECT_EQ(view.selectedIntervalTag, 6);
    EXPECT_FALSE(view.intervalItemEnabled.at(1));

    tester->ACTonOffSwitch(true);
    tester->handleConnectionTestMethodPopup(connectionTester::kSmartTestMethod);
    // Tag 3 was disabled under full HTTP and can be chosen again under smart testing.
    tester->handleConnectionTestIntervalPopup(3);
    EXPECT_EQ(view.testingSwitchOn, true);
    EXPECT_EQ(view.selectedMethodTag, 0);
    EXPECT_EQ(view.selectedIntervalTag, 3);
    // Every item from 1 to 13 is enabled again after leaving full HTTP.
    for (int tag = 1; tag <= 13; ++tag) EXPECT_TRUE(view.intervalItemEnabled.at(tag)) << tag;
}

// A change of the switch or the method alone, from elsewhere, shows without waiting for the interval.
TEST_F(TestRegimesTest, TheSwitchAndTheMethodShowWhenChangedAlone)
{
    tester->setupTestRegimeView();
    // With no stored state the switch is on.
    ASSERT_EQ(view.testingSwitchOn, true);
    tester->ACTonOffSwitch(false);
    EXPECT_EQ(view.testingSwitchOn, false);
    tester->handleConnectionTestMethodPopup(connectionTester::kPingOnlyTestMethod);
    // The ping-only method shows as tag 2.
    EXPECT_EQ(view.selectedMethodTag, 2);
    tester->ACTonOffSwitch(true);
    EXPECT_EQ(view.testingSwitchOn, true);
    EXPECT_EQ(view.selectedIntervalTag, 4) << "the interval stays as it was";
}

TEST_F(TestRegimesTest, DeleteRowsRemovesEveryEqualRecordAndSaves)
{
    // Two identical twin records and a third twin with other counters show that equality is by the
    // whole record, counters included.
    writeRegimeFile("Counted", TestRegime{std::nullopt,
                                          {record("a.example", 5, 5, 0), record("twin.example", 2, 1, 1),
                                           record("twin.example", 2, 1, 1), record("twin.example", 3, 1, 2),
                                           record("b.example", 0, 0, 0), record("c.example", 0, 0, 0)},
                                          {record("p.example", 0, 0, 0)},
                                          {record("192.0.2.1", 0, 0, 0)}});
    tp.preferences.set("currentTestRegimeName", "Counted");
    restart();
    tester->setupTestRegimeView();

    // Selecting a row reveals the delete-rows button.
    tester->tableViewSelectionDidChange(1);
    EXPECT_EQ(view.deleteRowsButtonHidden, false);
    // Row 1 is the first twin and row 4 is b.example.
    view.selection = {1, 4};
    tester->deleteSelectedRows();

    // Both equal twins go with the selected one; the twin with other counters stays.
    const AddressList expected{record("a.example", 5, 5, 0), record("twin.example", 3, 1, 2),
                               record("c.example", 0, 0, 0)};
    EXPECT_EQ(tester->httpURLArray(), expected);
    // The index into the list is back at 0 after rows are removed.
    EXPECT_EQ(tester->httpURLArrayIndex(), 0u);
    EXPECT_TRUE(view.selection.empty());
    EXPECT_EQ(view.deleteRowsButtonHidden, true);
    EXPECT_EQ(view.addressCountText, "3 addresses");
    // The change is saved to the regime's file at once.
    EXPECT_EQ(readRegimeFile("Counted")->httpURLArray, expected);

    // Rows of the list on display: the ping host-name list.
    tester->handleSelectRegimeProtocolToDisplay(kPingHostList);
    view.selection = {0};
    tester->deleteSelectedRows();
    // Only the displayed list lost its row; the HTTP list keeps its three.
    EXPECT_TRUE(tester->pingURLArray().empty());
    EXPECT_EQ(tester->httpURLArray().size(), 3u);
}

TEST_F(TestRegimesTest, DeletingRowsOfTheBuiltInRegimeIsNeverSaved)
{
    tester->setupTestRegimeView();
    view.selection = {0};
    tester->deleteSelectedRows();  // hidden: nothing is shown, so nothing is deleted
    EXPECT_EQ(tester->httpURLArray().size(), 7589u);

    // Once shown, built-in rows can be deleted in memory, leaving two fewer, but no file is
    // written.
    tester->showDefaultTestRegime();
    view.selection = {0, 1};
    tester->deleteSelectedRows();
    EXPECT_EQ(tester->httpURLArray().size(), 7587u);
    EXPECT_TRUE(filesInRegimesFolder().empty());
}

TEST_F(TestRegimesTest, TableRowsColumnsAndCount)
{
    tester->setupTestRegimeView();
    EXPECT_EQ(tester->numberOfRowsInTableView(), 0u) << "the built-in addresses show only on request";
    EXPECT_EQ(view.addressCountText, "7589 addresses");
    EXPECT_EQ(view.editButtonHidden, true);
    EXPECT_EQ(view.deleteRowsButtonHidden, true);

    tester->showDefaultTestRegime();
    EXPECT_TRUE(tester->defaultTestRegimeIsVisible());
    // Showing the built-in lists reveals Edit, while Delete stays hidden.
    EXPECT_EQ(view.editButtonHidden, false);
    EXPECT_EQ(view.deleteButtonHidden, true);
    EXPECT_EQ(tester->numberOfRowsInTableView(), 7589u);

    struct Case {
        int protocol;
        std::size_t rows;
        const char* count;
    };
    // Switching the displayed list changes the rows and the count label but keeps the regime.
    for (const Case c : {Case{kPingHostList, 7148, "7148 addresses"}, Case{kPingIPAddressList, 16, "16 addresses"},
                         Case{kHttpHostList, 7589, "7589 addresses"}}) {
        tester->handleSelectRegimeProtocolToDisplay(c.protocol);
        EXPECT_EQ(tester->currentTestProtocol(), c.protocol);
        EXPECT_EQ(tester->numberOfRowsInTableView(), c.rows);
        EXPECT_EQ(view.addressCountText, c.count);
    }

    writeRegimeFile("Cells", TestRegime{std::nullopt, {record("x.example", 12, 10, 2)}, {}, {}});
    tester->setupTestRegimeView();
    tester->handleSelectTestRegimePopup(1);
    EXPECT_FALSE(tester->defaultTestRegimeIsVisible());
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("a", 0), "x.example");
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("t", 0), "12");
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("s", 0), "10");
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("f", 0), "2");
    // A row past the end reads as an empty string.
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("a", 1), "");
    // Protocol 3 is none of the three lists: cells read "-" and the table has no rows.
    tester->handleSelectRegimeProtocolToDisplay(3);
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("a", 0), "-");
    EXPECT_EQ(tester->numberOfRowsInTableView(), 0u);
}

TEST_F(TestRegimesTest, SortingReordersTheListTheTesterWalks)
{
    writeRegimeFile("Sorted", TestRegime{std::nullopt,
                                         {record("m.example", 4, 4, 0), record("b.example", 9, 1, 8),
                                          record("z.example", 4, 3, 1), record("a.example", 0, 0, 0)},
                                         {record("p2.example", 1, 1, 0), record("p1.example", 0, 0, 0)},
                                         {}});
    tp.preferences.set("currentTestRegimeName", "Sorted");
    restart();
    tester->setupTestRegimeView();
    // A selection is set to show that sorting clears it.
    view.selection = {2};

    // Sorts descending by total, ignoring the second descriptor. m and z, both with total 4, keep
    // their file order.
    tester->tableViewSortDescriptorsDidChange({{"t", false}, {"a", true}});
    // Only the first descriptor counts; equal totals keep their order.
    EXPECT_EQ(addresses(tester->httpURLArray()),
              (std::vector<std::string>{"b.example", "m.example", "z.example", "a.example"}));
    // The view is given the one descriptor in use.
    EXPECT_EQ(view.sortDescriptor, (SortDescriptor{"t", false}));
    EXPECT_TRUE(view.selection.empty()) << "rows now hold other records";
    EXPECT_EQ(tester->tableViewObjectValueForTableColumn("a", 0), "b.example");

    tester->tableViewSortDescriptorsDidChange({{"a", true}});
    EXPECT_EQ(addresses(tester->httpURLArray()),
              (std::vector<std::string>{"a.example", "b.example", "m.example", "z.example"}));
    EXPECT_EQ(addresses(tester->pingURLArray()), (std::vector<std::string>{"p2.example", "p1.example"}))
        << "only the displayed list is sorted";

    tester->handleSelectRegimeProtocolToDisplay(kPingHostList);
    // Ascending by successes: p1 with 0 comes before p2 with 1.
    tester->tableViewSortDescriptorsDidChange({{"s", true}});
    EXPECT_EQ(addresses(tester->pingURLArray()), (std::vector<std::string>{"p1.example", "p2.example"}));
}

TEST_F(TestRegimesTest, SetupShowsTheTestingControls)
{
    struct Case {
        // An unset optional leaves its preference absent, so the first case tests the defaults.
        std::optional<std::int64_t> method, intervalTag, state;
        int selectedTag;
        bool shortIntervalsEnabled;
        bool switchOn;
    };
    // Each row gives the stored method, interval tag and state, then the interval expected after
    // setup, whether short items are enabled and whether the switch is on. Under method 4
    // intervals that are too short become 6, while 8 stays.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 4, true, true},
        {1, 9, 0, 9, true, false},
        {4, 2, 1, 6, false, true},  // full GET requests: at most every 180 s
        {4, 8, 1, 8, false, true},
        {4, 12, 1, 6, false, true},  // 3 s is too short as well
    };
    for (const auto& c : cases) {
        // Preferences are cleared so each case sees only its own values.
        tp.preferences.values.clear();
        if (c.method) tp.preferences.set("ConnectionTestMethodTag", *c.method);
        if (c.intervalTag) tp.preferences.set("ConnectionTestIntervalTag", *c.intervalTag);
        if (c.state) tp.preferences.set("ACT_state", *c.state);
        restart();
        // The view is reset so no state from an earlier case is read as this case's.
        view = {};
        tester->setupTestRegimeView();
        EXPECT_EQ(view.selectedIntervalTag, c.selectedTag);
        // A corrected interval is written back to the preferences.
        EXPECT_EQ(tp.preferences.integer("ConnectionTestIntervalTag"), c.selectedTag);
        EXPECT_EQ(view.intervalItemEnabled[1], c.shortIntervalsEnabled);
        EXPECT_EQ(view.intervalItemEnabled[5], c.shortIntervalsEnabled);
        EXPECT_EQ(view.intervalItemEnabled[10], c.shortIntervalsEnabled);
        EXPECT_TRUE(view.intervalItemEnabled[6]);
        EXPECT_EQ(view.testingSwitchOn, c.switchOn);
        // The tester's maximum interval follows the tag shown.
        EXPECT_EQ(tester->maxConnectionTestIntervalSeconds(),
                  connectionTester::connectionTestIntervalSecondsForTag(c.selectedTag));
    }
}

}  // namespace
}  // namespace vantorel
