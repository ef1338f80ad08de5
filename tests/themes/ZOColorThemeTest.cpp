/*
 * Exercises the theme store built over a built-in folder and a user folder. It checks which files
 * count as themes and how a user theme overrides a built-in of the same name. It also checks that
 * broken files and unknown elements fall back to empty themes and grey. Further cases cover how
 * start-up and desktop scheme changes pick the selection and what gets written back to settings,
 * and that duplicates and removals leave built-ins intact. Every test starts with "Blue & Green"
 * holding the default definition and "Light" holding one blue Data In.
 */
#include "themes/ZOColorTheme.h"

#include <gtest/gtest.h>
#include <set>

#include "themes/ThemeFixture.h"

namespace vantorel {
namespace {

// Distinct colours show which file a value was read from.
constexpr RgbaColor kRed{1, 0, 0, 1};
constexpr RgbaColor kGreen{0, 1, 0, 1};
constexpr RgbaColor kBlue{0, 0, 1, 1};

class ZOColorThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.addBuiltIn("Blue & Green", defineDefaultColorTheme());
        folders.addBuiltIn("Light", test::oneElementTheme("Data In", kBlue));
    }
    test::ThemeFolders folders;
};

TEST_F(ZOColorThemeTest, FilesInExtrasFoldersOfAnyCaseAndHiddenFilesAreNotThemes)
{
    folders.addUser("Mine", test::oneElementTheme("Data In", kRed));
    folders.addUser("nested/deeper/Deep", test::oneElementTheme("Data In", kRed));
    // A path component named _extras in any letter case, or one starting with a dot, hides the
    // file. Other subfolders are searched at any depth, and their theme takes the file's leaf
    // name, such as "Deep".
    for (const char* skipped : {"_extras/Extra", "_EXTRAS/Shouting", "sub/_Extras/Nested", ".Hidden", ".hidden/Inside"})
        folders.addUser(skipped, test::oneElementTheme("Data In", kGreen));

    ZOColorTheme store = folders.makeStore();
    std::set<std::string> names;
    for (const auto& [name, theme] : store.colorThemesDictionary()) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Blue & Green", "Deep", "Light", "Mine"}));
}

TEST_F(ZOColorThemeTest, AUserThemeWithABuiltInNameReplacesItAndStaysBuiltIn)
{
    // The user's "Light" supplies the colours, yet the built-in name list still has just the two
    // shipped names.
    folders.addUser("Light", test::oneElementTheme("Data In", kRed));
    folders.settings.name = "Light";
    ZOColorTheme store = folders.makeStore();
    EXPECT_EQ(store.colorForName("Data In"), kRed);
    EXPECT_TRUE(store.isBuiltIn("Light"));
    EXPECT_EQ(store.builtInColorThemeNames(), (std::set<std::string, std::less<>>{"Blue & Green", "Light"}));
}

TEST_F(ZOColorThemeTest, AFileThatCannotBeParsedIsAnEmptyThemeOfItsName)
{
    // An unterminated plist and a plist whose root is an array both fail to give a dictionary.
    test::writeText(folders.folders.user / "Broken", "<plist><dict><key>Data In</key>");
    test::writeText(folders.folders.user / "Not A Dictionary",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    folders.settings.name = "Broken";
    ZOColorTheme store = folders.makeStore();
    // Each broken file still appears under its own name, with no elements.
    ASSERT_TRUE(store.colorThemesDictionary().contains("Broken"));
    EXPECT_TRUE(store.colorThemesDictionary().at("Broken").empty());
    EXPECT_TRUE(store.colorThemesDictionary().at("Not A Dictionary").empty());
    // Selected as stored; every element then shows grey.
    EXPECT_EQ(store.selectedThemeName(), "Broken");
    EXPECT_EQ(store.colorForName("Data In"), kUnknownElementColor);
    // The editor still offers every element, so the empty theme can be filled in.
    EXPECT_EQ(store.colorNameArray().size(), 48u);
}

TEST_F(ZOColorThemeTest, UnknownElementsAreGrey)
{
    ZOColorTheme store = folders.makeStore();
    // "Error" is not in the default definition, so it falls back to grey, while a defined element
    // returns its stored value.
    EXPECT_EQ(store.colorForName("Error"), kUnknownElementColor);
    EXPECT_EQ(store.colorForName("Data In"), (RgbaColor{0.59, 0.89, 1.0, 1.0}));
}

// Which theme a start selects, and what it stores, by stored name and desktop.
TEST_F(ZOColorThemeTest, StartSelectsTheStoredThemeOrFallsBack)
{
    struct Case {
        std::optional<std::string> stored;
        ColorScheme desktop;
        const char* selected;
        std::optional<std::string> storedAfter;
    };
    // Each row gives the stored name, the desktop scheme, the expected selection and the expected
    // setting afterwards. A stored "Default Theme" ends up as "Blue & Green" even on a light
    // desktop. The unknown "Gone" also falls back to "Blue & Green", and in both cases the setting
    // is overwritten.
    const Case cases[] = {
        {"Light", ColorScheme::Dark, "Light", "Light"},
        {"Default Theme", ColorScheme::Light, "Blue & Green", "Blue & Green"},
        {"Gone", ColorScheme::Dark, "Blue & Green", "Blue & Green"},
        // Nobody chose: the desktop decides, and nothing is stored.
        {std::nullopt, ColorScheme::Dark, "Blue & Green", std::nullopt},
        {std::nullopt, ColorScheme::Light, "Light", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        folders.settings.name = c.stored;
        ZOColorTheme store = folders.makeStore(c.desktop);
        EXPECT_EQ(store.selectedThemeName(), c.selected);
        // nullopt here means the start left the setting unstored.
        EXPECT_EQ(folders.settings.name, c.storedAfter);
    }
}

TEST_F(ZOColorThemeTest, TheDesktopIsFollowedOnlyWhileNoThemeIsStored)
{
    ZOColorTheme store = folders.makeStore(ColorScheme::Dark);
    int changes = 0;
    auto subscription = store.addChangeListener([&] { ++changes; });
    // With nothing stored, a switch to a light desktop selects "Light" and notifies once, and
    // still stores no name.
    store.desktopSchemeChanged(ColorScheme::Light);
    EXPECT_EQ(store.selectedThemeName(), "Light");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(folders.settings.name);

    // Once a name is stored, a desktop switch leaves the selection as it is.
    folders.settings.name = "Light";
    store.desktopSchemeChanged(ColorScheme::Dark);
    EXPECT_EQ(store.selectedThemeName(), "Light");

    // Dropping the subscription detaches the listener, so the later switch back to Dark is not
    // counted.
    subscription.reset();
    folders.settings.name.reset();
    store.desktopSchemeChanged(ColorScheme::Dark);
    EXPECT_EQ(changes, 1);
}

TEST_F(ZOColorThemeTest, WithoutAShippedBlueAndGreenTheDefaultDefinitionStandsIn)
{
    // Without the shipped file, the in-code default definition is used, still named "Blue & Green"
    // and still built in.
    std::filesystem::remove(folders.folders.builtIn / "Blue & Green");
    folders.settings.name = "Missing";
    ZOColorTheme store = folders.makeStore();
    EXPECT_EQ(store.selectedThemeName(), "Blue & Green");
    EXPECT_EQ(store.selectedColorTheme(), defineDefaultColorTheme());
    EXPECT_TRUE(store.isBuiltIn("Blue & Green"));
}

TEST_F(ZOColorThemeTest, DuplicateSelectsACopyThatEditsApartFromTheOriginal)
{
    ZOColorTheme store = folders.makeStore();
    // The copy is selected at once, so setColors changes "Mine" and the original keeps its Data
    // In.
    store.duplicateSelectedThemeWithName("Mine");
    EXPECT_EQ(store.selectedThemeName(), "Mine");
    const std::string_view element[] = {"Data In"};
    store.setColors(element, kRed);
    EXPECT_EQ(store.colorForName("Data In"), kRed);
    EXPECT_EQ(store.colorThemesDictionary().at("Blue & Green").at("Data In"), (RgbaColor{0.59, 0.89, 1.0, 1.0}));
    EXPECT_FALSE(store.isBuiltIn("Mine"));
}

TEST_F(ZOColorThemeTest, BuiltInThemesAreNeverRemoved)
{
    ZOColorTheme store = folders.makeStore();
    // A built-in name is refused with false, and the theme stays listed.
    EXPECT_FALSE(store.removeUserTheme("Light"));
    EXPECT_TRUE(store.colorThemesDictionary().contains("Light"));
}

TEST(ElementTablesTest, TheDefaultDefinitionHasEveryElementAndTheGroupsNameOnlyThose)
{
    const ColorTheme theme = defineDefaultColorTheme();
    EXPECT_EQ(theme.size(), 48u);
    // Each group must be non-empty and may name only elements of the default definition.
    for (const ElementGroup& group : uiElementGroups()) {
        ASSERT_FALSE(group.elements.empty());
        for (std::string_view element : group.elements) EXPECT_TRUE(theme.contains(element)) << element;
    }
    // Every name of the grouped list is a group or an element, "Error" being the one the default
    // definition leaves out.
    for (std::string_view name : uiColorGroupNames())
        EXPECT_TRUE(elementGroupNamed(name) || theme.contains(name) || name == "Error") << name;
    // There are 24 names in the grouped list. Lookup by name finds "Online" with "Good Condition"
    // first, and gives null for "Error", which is not a group.
    EXPECT_EQ(uiColorGroupNames().size(), 24u);
    ASSERT_TRUE(elementGroupNamed("Online"));
    EXPECT_EQ(elementGroupNamed("Online")->elements.front(), "Good Condition");
    EXPECT_EQ(elementGroupNamed("Error"), nullptr);
}

}  // namespace
}  // namespace vantorel
