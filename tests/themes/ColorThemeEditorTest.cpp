/*
 * Tests the colour theme editor over a store built from temporary theme folders, with a virtual
 * run loop for its save timer, scripted dialog answers and a recording logger. The fixture makes a
 * built-in Blue & Green and a user theme Mine, both from the default definition, and selects Mine,
 * so edits land on an editable theme. Each test drives the editor and then reads the store, the
 * settings name, the files on disk, the alerts and the log. Saves happen only when a test moves
 * the virtual clock with runLoop.advance.
 */
#include "themes/ColorThemeEditor.h"

#include <gtest/gtest.h>

#include "themes/ThemeFixture.h"

namespace vantorel {
namespace {

constexpr RgbaColor kRed{1, 0, 0, 1};
constexpr RgbaColor kGreen{0, 1, 0, 1};
constexpr RgbaColor kBlue{0, 0, 1, 1};
// The default definition's Data In colour, which a built-in theme must keep after an attempted
// edit.
constexpr RgbaColor kDefaultDataIn{0.59, 0.89, 1.0, 1.0};

// The store and the editor over the virtual run loop, with "Mine" a user theme and selected.
class ColorThemeEditorTest : public ::testing::Test {
protected:
    // The store is made after the theme files and the settings name exist, and the editor is made
    // over the store. Both are optional so that a test can rebuild them in that order, as the
    // delete test does.
    ColorThemeEditorTest()
    {
        folders.addBuiltIn("Blue & Green", defineDefaultColorTheme());
        folders.addUser("Mine", defineDefaultColorTheme());
        folders.settings.name = "Mine";
        store.emplace(folders.folders, folders.settings, ColorScheme::Dark);
        editor.emplace(*store, folders.settings, runLoop, dialogs, log);
    }

    std::filesystem::path userFile(const std::string& name) const { return folders.folders.user / name; }
    ColorTheme onDisk(const std::string& name) const { return readThemeFile(userFile(name)); }
    Date start() const { return runLoop.now(); }

    test::ThemeFolders folders;
    test::VirtualRunLoop runLoop;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    std::optional<ZOColorTheme> store;
    std::optional<ColorThemeEditor> editor;
};

TEST_F(ColorThemeEditorTest, ThreeChangesWithinAMinuteSaveOnce300SecondsAfterTheLast)
{
    // The file is removed first, so its later existence shows that the editor wrote it.
    std::filesystem::remove(userFile("Mine"));
    editor->chooseThemeElement("Data In");
    editor->setElementColor(kRed);
    runLoop.advance(20);
    editor->chooseThemeElement("Data Out");
    editor->setElementColor(kGreen);
    runLoop.advance(20);
    editor->chooseThemeElement("Selected Sample");
    editor->setElementColor(kBlue);
    EXPECT_TRUE(editor->colorThemeNeedsSave());

    // 300 s after the first change nothing is written yet.
    runLoop.advance(299);
    // The changes came at 0, 20 and 40 s and the clock is now at 339 s, so the delay counted from
    // the third change still has 1 s left.
    EXPECT_FALSE(std::filesystem::exists(userFile("Mine")));
    // Now at 340 s, which is 300 s after the last change, the save is due.
    runLoop.advance(1);
    ASSERT_TRUE(std::filesystem::exists(userFile("Mine")));
    const ColorTheme saved = onDisk("Mine");
    EXPECT_EQ(saved.at("Data In"), kRed);
    EXPECT_EQ(saved.at("Data Out"), kGreen);
    EXPECT_EQ(saved.at("Selected Sample"), kBlue);
    EXPECT_FALSE(editor->colorThemeNeedsSave());

    // Once: nothing writes it again.
    std::filesystem::remove(userFile("Mine"));
    // An hour with no changes brings no second write.
    runLoop.advance(3600);
    EXPECT_FALSE(std::filesystem::exists(userFile("Mine")));
}

TEST_F(ColorThemeEditorTest, OnlineInGroupModeSetsItsThreeElements)
{
    editor->toggleGroupColorElements(true);
    editor->chooseThemeElement("Online");
    editor->setElementColor(kRed);
    // In group mode, "Online" names a group, and setting it colours these three elements together.
    for (const char* element : {"Good Condition", "Network Up Outage Log", "Status Connection Online"})
        EXPECT_EQ(store->colorForName(element), kRed) << element;
    // An element that is not in the group keeps its default colour.
    EXPECT_EQ(store->colorForName("Error Condition"), (RgbaColor{0.7, 0.0, 0.0, 1.0}));
    // The group reads as its first element.
    store->setColors(std::array<std::string_view, 1>{"Good Condition"}, kGreen);
    EXPECT_EQ(editor->colorForElementOrGroupName("Online"), kGreen);
}

TEST_F(ColorThemeEditorTest, ErrorInGroupModeEditsOnlyTheElementError)
{
    editor->toggleGroupColorElements(true);
    editor->chooseThemeElement("Error");
    // "Error" is no group name here. It reads as kUnknownElementColor, and setting it adds an
    // element named "Error" and changes nothing else.
    EXPECT_EQ(editor->elementColor(), kUnknownElementColor);
    const ColorTheme before = store->selectedColorTheme();
    editor->setElementColor(kRed);

    ColorTheme expected = before;
    expected["Error"] = kRed;
    EXPECT_EQ(store->selectedColorTheme(), expected);
}

TEST_F(ColorThemeEditorTest, GroupModeOffersTheGroupedListAndFallsBackToItsFirstName)
{
    editor->chooseThemeElement("Slider Knob");
    // Switching lists keeps the choice when the name is in both lists. "Graph Backgrounds" is in
    // the group list only, so switching back picks "All Text Labels".
    editor->toggleGroupColorElements(true);
    EXPECT_EQ(editor->elementMenuItems().front(), "Window Backgrounds");
    EXPECT_EQ(editor->selectedElement(), "Slider Knob");  // a name of both lists stays chosen
    editor->chooseThemeElement("Graph Backgrounds");
    editor->toggleGroupColorElements(false);
    EXPECT_EQ(editor->selectedElement(), "All Text Labels");
}

TEST_F(ColorThemeEditorTest, DeletingAUserThemeStoresDefaultThemeAndTheNextStartSelectsBlueAndGreen)
{
    // The first button is "Delete".
    dialogs.alertAnswers.push_back(kAlertFirstButtonReturn);
    editor->removeTheme();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Delete Current Theme?");
    EXPECT_EQ(dialogs.alerts[0].informativeText, "This will permanently remove the theme:\nMine");
    EXPECT_EQ(dialogs.alerts[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_FALSE(std::filesystem::exists(userFile("Mine")));
    EXPECT_FALSE(store->colorThemesDictionary().contains("Mine"));
    EXPECT_EQ(store->selectedThemeName(), "Blue & Green");
    // The settings hold "Default Theme" rather than the name of the theme now shown. The store
    // rebuilt below resolves it to Blue & Green and writes that name back.
    EXPECT_EQ(folders.settings.name, "Default Theme");

    editor.reset();
    store.emplace(folders.folders, folders.settings, ColorScheme::Light);
    EXPECT_EQ(store->selectedThemeName(), "Blue & Green");
    EXPECT_EQ(folders.settings.name, "Blue & Green");
}

TEST_F(ColorThemeEditorTest, CancellingTheDeleteAlertKeepsTheTheme)
{
    // The second button is "Cancel", which leaves the file, the selection and the settings as they
    // were.
    dialogs.alertAnswers.push_back(kAlertFirstButtonReturn + 1);
    editor->removeTheme();
    EXPECT_TRUE(std::filesystem::exists(userFile("Mine")));
    EXPECT_EQ(store->selectedThemeName(), "Mine");
    EXPECT_EQ(folders.settings.name, "Mine");
}

TEST_F(ColorThemeEditorTest, AThemeWhoseFileCannotBeDeletedStaysInTheStore)
{
    // A folder in the file's place cannot be removed as a file.
    std::filesystem::remove(userFile("Mine"));
    // Writing a file under the theme's path leaves a non-empty folder named Mine.
    test::writeText(userFile("Mine") / "inside", "x");
    dialogs.alertAnswers.push_back(kAlertFirstButtonReturn);
    editor->removeTheme();
    EXPECT_TRUE(store->colorThemesDictionary().contains("Mine"));
    // The selection still moves to Blue & Green even though Mine stays listed, and the failure
    // shows up only in the log.
    EXPECT_EQ(store->selectedThemeName(), "Blue & Green");
    EXPECT_TRUE(log.contains("could not delete"));
}

TEST_F(ColorThemeEditorTest, BuiltInThemesCannotBeEditedOrDeleted)
{
    editor->chooseColorTheme("Blue & Green");
    EXPECT_EQ(folders.settings.name, "Blue & Green");
    // A built-in theme is read-only: the edit below changes nothing and starts no save timer, and
    // removeTheme shows no alert.
    EXPECT_FALSE(editor->editable());
    editor->chooseThemeElement("Data In");
    editor->setElementColor(kRed);
    EXPECT_EQ(store->colorForName("Data In"), kDefaultDataIn);
    EXPECT_FALSE(editor->hasSaveTimer());
    editor->removeTheme();
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(ColorThemeEditorTest, ANewThemeIsACopyUnderTheEnteredNameAndIsSavedLikeAChange)
{
    editor->chooseColorTheme("Blue & Green");
    EXPECT_EQ(editor->proposedNewThemeName(), "Blue & Green copy");
    // The refused names are an empty name, a name starting with a dot and a name containing a
    // slash.
    for (const char* refused : {"", ".hidden", "a/b"}) EXPECT_FALSE(editor->setupNewTheme(refused)) << refused;

    ASSERT_TRUE(editor->setupNewTheme("Blue & Green copy"));
    EXPECT_EQ(store->selectedThemeName(), "Blue & Green copy");
    EXPECT_EQ(folders.settings.name, "Blue & Green copy");
    EXPECT_TRUE(editor->editable());
    EXPECT_EQ(store->selectedColorTheme(), defineDefaultColorTheme());
    // A new theme's file is written after the same delay as an edited one.
    runLoop.advance(ColorThemeEditor::kSaveDelay);
    EXPECT_EQ(onDisk("Blue & Green copy"), defineDefaultColorTheme());
}

TEST_F(ColorThemeEditorTest, AChangeWaitingForItsSaveIsOfferedAtQuit)
{
    struct Case {
        int answer;
        bool written;
    };
    // The buttons are NO then YES. The first case answers YES, which writes red; the second
    // answers NO, which leaves the file at its default. Either way, the pending save and its timer
    // are gone afterwards.
    for (const Case c : {Case{kAlertFirstButtonReturn + 1, true}, Case{kAlertFirstButtonReturn, false}}) {
        SCOPED_TRACE(c.answer);
        dialogs.alerts.clear();
        editor->chooseThemeElement("Data In");
        editor->setElementColor(kRed);
        // After 10 s the save is still waiting when quit comes.
        runLoop.advance(10);
        dialogs.alertAnswers.push_back(c.answer);
        editor->applicationWillTerminate();
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        EXPECT_EQ(dialogs.alerts[0].messageText, "Unsaved Theme Changes");
        EXPECT_EQ(dialogs.alerts[0].informativeText,
                  "This color theme has unsaved changes.  Would you like to save it?");
        EXPECT_EQ(dialogs.alerts[0].buttons, (std::vector<std::string>{"NO", "YES"}));
        EXPECT_EQ(onDisk("Mine").at("Data In") == kRed, c.written);
        EXPECT_FALSE(editor->colorThemeNeedsSave());
        EXPECT_FALSE(editor->hasSaveTimer());
        // Reset the file for the next case.
        ASSERT_TRUE(writeThemeFile(userFile("Mine"), defineDefaultColorTheme()));
    }
    // Nothing waiting: no question.
    dialogs.alerts.clear();
    editor->applicationWillTerminate();
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(ColorThemeEditorTest, APendingChangeIsSavedToItsOwnThemeWhenAnotherIsChosen)
{
    editor->chooseThemeElement("Data In");
    editor->setElementColor(kRed);
    // Choosing another theme keeps Mine's pending change. After the delay it lands in Mine's file,
    // and no file is written for the built-in theme.
    editor->chooseColorTheme("Blue & Green");
    runLoop.advance(ColorThemeEditor::kSaveDelay);
    EXPECT_EQ(onDisk("Mine").at("Data In"), kRed);
    EXPECT_FALSE(std::filesystem::exists(userFile("Blue & Green")));

    // Editing a second user theme while the first waits writes the first at once.
    ASSERT_TRUE(editor->setupNewTheme("Second"));
    editor->setElementColor(kGreen);
    editor->chooseColorTheme("Mine");
    editor->setElementColor(kBlue);
    EXPECT_EQ(onDisk("Second").at("Data In"), kGreen);
    runLoop.advance(ColorThemeEditor::kSaveDelay);
    EXPECT_EQ(onDisk("Mine").at("Data In"), kBlue);
}

TEST_F(ColorThemeEditorTest, TheDerivativeMixBlendsTheSourceWithTheWellByThePercentage)
{
    editor->chooseDerivativeColorThemeElement("Data Out");  // 0, 0, 1, 1
    EXPECT_EQ(editor->derivativeMixSourceColor(), kBlue);
    editor->setDerivativeMixColor({1, 1, 1, 0});
    struct Case {
        double percentage;
        RgbaColor mix;
    };
    // The expected values fit source + (well − source) × p / 100, with p held to 0..100. At 25,
    // red is 0 + 1 × 0.25 = 0.25 and alpha is 1 − 0.25 = 0.75; 150 acts as 100 and −5 acts as 0.
    for (const Case c : {Case{0, kBlue}, Case{100, {1, 1, 1, 0}}, Case{25, {0.25, 0.25, 1, 0.75}},
                         Case{150, {1, 1, 1, 0}}, Case{-5, kBlue}}) {
        editor->setMixPercentage(c.percentage);
        EXPECT_EQ(editor->mixColor(), c.mix) << c.percentage;
    }

    editor->setMixPercentage(50);
    editor->chooseThemeElement("Data Out");
    // At 50, blue and a transparent white give {0.5, 0.5, 1, 0.5}, which is written onto the
    // chosen element, Data Out.
    editor->applyDerivativeMixColor();
    EXPECT_EQ(store->colorForName("Data Out"), (RgbaColor{0.5, 0.5, 1, 0.5}));
    // The source was the changed element, so it is read again.
    EXPECT_EQ(editor->derivativeMixSourceColor(), (RgbaColor{0.5, 0.5, 1, 0.5}));
}

TEST_F(ColorThemeEditorTest, ASaveThatFailsStaysPendingAndIsLogged)
{
    // With a plain file where the user folder should be, the theme file cannot be written.
    std::filesystem::remove_all(folders.folders.user);
    test::writeText(folders.folders.user, "a file where the folder should be");
    editor->chooseThemeElement("Data In");
    editor->setElementColor(kRed);
    runLoop.advance(ColorThemeEditor::kSaveDelay);
    // The change stays pending after the failed write, and the log names the theme.
    EXPECT_TRUE(editor->colorThemeNeedsSave());
    EXPECT_TRUE(log.contains("could not save the colour theme Mine"));
}

}  // namespace
}  // namespace vantorel
