// Theme files written by the editor load in Python's plistlib, and files plistlib writes with the
// documented colour encoding load here.
#include <gtest/gtest.h>

#include "support/Subprocess.h"
#include "themes/ColorThemeEditor.h"
#include "themes/ThemeFixture.h"

namespace vantorel {
namespace {

// The mode comes from argv[1]. "write" dumps EXPECTED as an XML plist, with each colour packed as
// four little-endian doubles. "check" requires exactly 48 elements, each 32 bytes of data, and
// requires the three EXPECTED elements to unpack to those values. Any other mode, such as the
// probe, does nothing and exits 0.
constexpr const char* kScript = R"PY(
import plistlib, struct, sys

EXPECTED = {"Data In": (1.0, 0.0, 0.0, 1.0), "Data Out": (0.0, 0.0, 1.0, 1.0),
            "Network Outage - All Graphs": (1.0, 0.0, 0.0, 0.15)}

mode, path = sys.argv[1], sys.argv[2]
if mode == "write":
    with open(path, "wb") as f:
        plistlib.dump({k: struct.pack("<4d", *v) for k, v in EXPECTED.items()}, f, fmt=plistlib.FMT_XML)
elif mode == "check":
    with open(path, "rb") as f:
        theme = plistlib.load(f)
    if len(theme) != 48:
        sys.exit(f"{len(theme)} elements")
    for element, value in theme.items():
        if not isinstance(value, bytes) or len(value) != 32:
            sys.exit(f"{element}: {value!r}")
    got = {k: struct.unpack("<4d", theme[k]) for k in EXPECTED}
    if got != EXPECTED:
        sys.exit(f"{got} != {EXPECTED}")
)PY";

// Each test gets fresh temporary theme folders.
class ThemePythonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probe gives the script nothing to do, so only whether python3 could be started
        // matters. Machines without it skip these tests instead of failing them.
        if (!test::runPython(kScript, {"probe", "/dev/null"}).started) GTEST_SKIP() << "python3 is not installed";
    }
    test::ThemeFolders folders;
};

TEST_F(ThemePythonTest, PlistlibLoadsAThemeTheEditorSaved)
{
    // The store needs a built-in theme to select before the editor can make a new theme from it.
    folders.addBuiltIn("Blue & Green", defineDefaultColorTheme());
    ZOColorTheme store = folders.makeStore();
    test::VirtualRunLoop runLoop;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    ColorThemeEditor editor(store, folders.settings, runLoop, dialogs, log);
    // The new theme "Edited" is set up, then Data In is set to red. The check expects the other
    // listed elements to keep the values the script names.
    ASSERT_TRUE(editor.setupNewTheme("Edited"));
    editor.chooseThemeElement("Data In");
    editor.setElementColor({1, 0, 0, 1});
    // Saving is delayed, so the file exists only once the virtual run loop has advanced by the
    // save delay.
    runLoop.advance(ColorThemeEditor::kSaveDelay);

    const auto path = folders.folders.user / "Edited";
    ASSERT_TRUE(std::filesystem::exists(path));
    const test::CommandResult outcome = test::runPython(kScript, {"check", path.string()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
}

TEST_F(ThemePythonTest, APlistlibThemeLoadsIntoTheStore)
{
    std::filesystem::create_directories(folders.folders.user);
    const auto path = folders.folders.user / "From Python";
    const test::CommandResult outcome = test::runPython(kScript, {"write", path.string()});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;

    // Storing the name before the store is made makes the Python-written theme the one selected at
    // start.
    folders.settings.name = "From Python";
    ZOColorTheme store = folders.makeStore();
    ASSERT_EQ(store.selectedThemeName(), "From Python");
    EXPECT_EQ(store.colorForName("Data In"), (RgbaColor{1, 0, 0, 1}));
    EXPECT_EQ(store.colorForName("Data Out"), (RgbaColor{0, 0, 1, 1}));
    EXPECT_EQ(store.colorForName("Network Outage - All Graphs"), (RgbaColor{1, 0, 0, 0.15}));
    // The theme keeps only its three elements; missing ones are not filled in from the default
    // definition.
    EXPECT_EQ(store.selectedColorTheme().size(), 3u);
}

}  // namespace
}  // namespace vantorel
