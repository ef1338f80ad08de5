/*
 * Drives the windowed program over the test platform's fakes and checks that a chosen colour theme
 * reaches what is actually drawn. Pixels grabbed from widgets are compared with theme colours to
 * within one step per channel, and the outage log's text colours are collected from its rich-text
 * document. Each test first calls makeShell, which starts the shell with the source tree's
 * resources and advances the fake run loop until start-up is finished. Themes are then picked
 * through the editor window, the controller or the desktop appearance, and the tests check panels,
 * URL monitor and activity windows, saved theme files, the alert shown at quit and the stored
 * theme setting.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>
#include <set>

#include "support/Fakes.h"
#include "themes/ThemeFile.h"
#include "ui/DesktopShell.h"
#include "ui/themes/ColorThemeEditorWindow.h"
#include "ui/themes/ColorWell.h"
#include "ui/themes/SwatchView.h"
#include "ui/urlmonitor/URLMonitorWindow.h"

namespace vantorel {
namespace {

// Colours read back from pixels carry 8 bits a channel.
::testing::AssertionResult samePixel(const QColor& pixel, const RgbaColor& expected)
{
    // Each of red, green and blue may differ by one step, so a pixel one step off in a channel
    // still passes. Alpha is never compared.
    const QColor want = toQColor(expected);
    const bool close = std::abs(pixel.red() - want.red()) <= 1 && std::abs(pixel.green() - want.green()) <= 1 &&
                       std::abs(pixel.blue() - want.blue()) <= 1;
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << pixel.name().toStdString() << ", theme "
                                         << want.name().toStdString();
}

QColor pixelAt(QWidget& widget, QPoint where)
{
    // Pending repaints and recolouring run before the grab, so the pixel shows the current theme
    // rather than the previous one.
    QApplication::processEvents();
    return widget.grab().toImage().pixelColor(where);
}

// The text colours of a rich-text document.
std::set<QRgb> textColors(const QTextDocument& document)
{
    // Every fragment of every block adds its foreground colour. A set merges repeated colours, so
    // callers can only ask whether a colour occurs.
    std::set<QRgb> colors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            colors.insert(it.fragment().charFormat().foreground().color().rgb());
    return colors;
}

// QColor::rgb gives an opaque QRgb, the same form textColors stores, so the membership checks
// compare like with like.
QRgb rgbOf(const RgbaColor& color) { return toQColor(color).rgb(); }

// The program with windows over fakes, its built-in themes the shipped ones.
class ThemeWindowsTest : public ::testing::Test {
protected:
    void makeShell()
    {
        // The resource directory points at the source tree, so the built-in themes come from the
        // shipped theme files.
        connectionStatus::Options options;
        options.resourceDirectory = VANTOREL_SOURCE_RESOURCES;
        // Stored before start, so the shell reads this value during start-up.
        env.preferences.set("ACT_state", false);
        // The quit callback does nothing, so shell->quit() in a test leaves the test run alive.
        // The optional delays construction until a test has adjusted env, as the
        // desktop-appearance test does.
        shell.emplace(platform, settings, std::move(options), [] {});
        shell->start();
        // One second of fake time lets start-up complete before startupFinished is asserted.
        env.runLoop.advance(1.0);
        ASSERT_TRUE(shell->controller().startupFinished());
        // A fixed size keeps the grabbed images and the pixel positions sampled from them the same
        // across runs and themes.
        shell->statusPanel().resize(900, 585);
    }
    void logOutage()
    {
        // The outage started 60 seconds before the fake clock's now, so the outage log has an
        // entry whose text colours can be checked.
        shell->controller().logOutageEvent(
            pl::Dict{{"logEntryType", 4}, {"outageStartDate", Date(env.runLoop.now().timeIntervalSinceReferenceDate() - 60.0)}});
    }
    ZOColorTheme& themes() { return shell->controller().colorThemes(); }
    ColorThemeEditorWindow& openEditor()
    {
        // Opens the editor the way a user would, by triggering the Options menu item whose text
        // ends in an ellipsis character.
        for (QAction* action : shell->statusPanel().optionsMenu()->actions())
            if (action->text() == "Color Themes…") action->trigger();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(shell->colorThemeEditorWindow());
        return *shell->colorThemeEditorWindow();
    }
    RgbaColor themeColor(const char* element) { return themes().colorForName(element); }
    std::filesystem::path userThemes() const
    {
        // User-made themes are saved here, under the application data directory.
        return env.files.layout().applicationDataDirectory / ZOColorTheme::kFolderName;
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    std::optional<DesktopShell> shell;
};

TEST_F(ThemeWindowsTest, StatusPanelInEveryBuiltInThemeWithScreenshots)
{
    makeShell();
    logOutage();
    QDir().mkpath("theme-screenshots");
    StatusPanel& panel = shell->statusPanel();
    panel.show();
    std::size_t shown = 0;
    // SCOPED_TRACE tags every failure with the theme being checked.
    for (const std::string& name : themes().builtInColorThemeNames()) {
        SCOPED_TRACE(name);
        shell->controller().colorThemeEditor().chooseColorTheme(name);
        ASSERT_EQ(themes().selectedThemeName(), name);
        EXPECT_TRUE(samePixel(pixelAt(*panel.centralWidget(), {1, 1}), themeColor("Status Window Background Color")));
        QWidget& logArea = *panel.outageLogView()->viewport();
        // Sampled three pixels in from the viewport's bottom-right corner.
        EXPECT_TRUE(samePixel(pixelAt(logArea, {logArea.width() - 3, logArea.height() - 3}),
                              themeColor("Status Window Text Entry Field Background")));
        // The outage log was rebuilt in this theme's colours.
        const auto colors = textColors(*panel.outageLogView()->document());
        EXPECT_TRUE(colors.contains(rgbOf(themeColor("Network Down Outage Log"))));
        EXPECT_TRUE(colors.contains(rgbOf(themeColor("Outage Log Date Stamp"))));
        // One screenshot per built-in theme is written under theme-screenshots, relative to the
        // working directory.
        EXPECT_TRUE(panel.grab().save(QString::fromStdString("theme-screenshots/" + name + ".png")));
        ++shown;
    }
    // The shipped resources must supply at least three built-in themes.
    EXPECT_GE(shown, 3u);
}

TEST_F(ThemeWindowsTest, ChoosingAThemeInTheEditorRecoloursEveryViewAtOnce)
{
    makeShell();
    logOutage();
    URLMonitorWindow& monitor = shell->urlMonitorWindows().openNewMonitor();
    monitor.show();
    // The activity window is opened from the panel's Window menu, so it exists before the theme
    // changes.
    for (QAction* action : shell->statusPanel().windowMenu()->actions())
        if (action->text() == "Connection Testing Activity") action->trigger();
    ASSERT_TRUE(shell->activityWindow());
    QWidget& graph = *monitor.responseGraphArea();
    const QPoint middle(graph.width() / 2, graph.height() / 2);
    ASSERT_TRUE(samePixel(pixelAt(graph, middle), themeColor("URL Monitor Graph Background")));
    // The starting theme's graph colour is kept, so the later inequality proves that switching to
    // Light really changed it.
    const RgbaColor blueAndGreenGraph = themeColor("URL Monitor Graph Background");

    ColorThemeEditorWindow& editor = openEditor();
    // Changing the popup's text is enough to select the theme, and the choice is also stored under
    // Setting::colorThemeName.
    editor.themePopup()->setCurrentText("Light");
    EXPECT_EQ(themes().selectedThemeName(), "Light");
    EXPECT_EQ(settings.string(Setting::colorThemeName), "Light");

    EXPECT_NE(themeColor("URL Monitor Graph Background"), blueAndGreenGraph);
    EXPECT_TRUE(samePixel(pixelAt(graph, middle), themeColor("URL Monitor Graph Background")));
    EXPECT_TRUE(samePixel(pixelAt(*shell->statusPanel().centralWidget(), {1, 1}),
                          themeColor("Status Window Background Color")));
    EXPECT_TRUE(textColors(*shell->statusPanel().outageLogView()->document())
                    .contains(rgbOf(themeColor("Network Down Outage Log"))));
    // The activity view's colour is read from its palette rather than from grabbed pixels.
    EXPECT_EQ(shell->activityWindow()->view()->palette().color(QPalette::Base),
              toQColor(themeColor("Status Window Background Color")));
    EXPECT_EQ(monitor.palette().color(QPalette::Window), toQColor(themeColor("URL Monitor Window Background")));
}

TEST_F(ThemeWindowsTest, BuiltInThemesShowButDoNotEditAndANewThemeDoes)
{
    makeShell();
    ColorThemeEditorWindow& editor = openEditor();
    editor.themePopup()->setCurrentText("Blue & Green");
    // A built-in theme is shown but read-only: the well, the delete button and the mix button are
    // all disabled.
    EXPECT_FALSE(editor.colorWell()->isEnabled());
    EXPECT_FALSE(editor.deleteThemeButton()->isEnabled());
    EXPECT_FALSE(editor.applyMixButton()->isEnabled());

    editor.newThemeButton()->click();
    EXPECT_TRUE(editor.nameSheet()->isVisible());
    // A new theme's name defaults to the current theme's name followed by " copy".
    EXPECT_EQ(editor.nameField()->text(), "Blue & Green copy");
    editor.nameField()->setText("Evening");
    editor.okSheetAction();
    EXPECT_FALSE(editor.nameSheet()->isVisible());
    EXPECT_EQ(editor.themePopup()->currentText(), "Evening");
    EXPECT_TRUE(editor.colorWell()->isEnabled());
    EXPECT_TRUE(editor.deleteThemeButton()->isEnabled());

    // Group mode: "Online" colours its three elements, and the panel shows the change at once.
    editor.groupCheckBox()->setChecked(true);
    EXPECT_EQ(editor.elementPopup()->itemText(0), "Window Backgrounds");
    editor.elementPopup()->setCurrentText("Window Backgrounds");
    editor.colorWell()->choose({0.2, 0.0, 0.3, 1.0});
    // Choosing a colour for the group also recolours the URL monitor window background, not only
    // the panel background that is sampled next.
    EXPECT_EQ(themeColor("URL Monitor Window Background"), (RgbaColor{0.2, 0.0, 0.3, 1.0}));
    EXPECT_TRUE(samePixel(pixelAt(*shell->statusPanel().centralWidget(), {1, 1}), {0.2, 0.0, 0.3, 1.0}));

    // The derivative mix: source swatch, mix swatch, applied to the chosen element.
    editor.groupCheckBox()->setChecked(false);
    // The mix is taken from "Data Out" toward white at 50 percent. The expected (0.5, 0.5, 1.0)
    // lies halfway between pure blue and white in each channel.
    editor.derivativePopup()->setCurrentText("Data Out");
    editor.derivativeWell()->choose({1, 1, 1, 1});
    editor.mixPercentageField()->setValue(50);
    EXPECT_EQ(editor.sourceSwatch()->backgroundColor(), toQColor(themeColor("Data Out")));
    EXPECT_EQ(editor.mixSwatch()->backgroundColor(), toQColor({0.5, 0.5, 1.0, 1.0}));
    editor.elementPopup()->setCurrentText("Data In");
    // The mix goes to the element chosen in the element popup ("Data In"), not to its source
    // ("Data Out"), and the colour well then shows it.
    editor.applyMixButton()->click();
    EXPECT_EQ(themeColor("Data In"), (RgbaColor{0.5, 0.5, 1.0, 1.0}));
    EXPECT_EQ(editor.colorWell()->color(), (RgbaColor{0.5, 0.5, 1.0, 1.0}));
}

TEST_F(ThemeWindowsTest, AChangeStillWaitingForItsSaveIsOfferedAtQuit)
{
    makeShell();
    ColorThemeEditorWindow& editor = openEditor();
    editor.newThemeButton()->click();
    editor.nameField()->setText("Unsaved");
    editor.okSheetAction();
    editor.elementPopup()->setCurrentText("Data In");
    editor.colorWell()->choose({1, 0, 0, 1});
    // Sixty seconds of fake time pass and still no file exists, so the change is pending rather
    // than saved.
    env.runLoop.advance(60);
    ASSERT_FALSE(std::filesystem::exists(userThemes() / "Unsaved"));

    // Clears the alerts left by start-up, so the size check below counts only the question asked
    // at quit.
    env.dialogs.alerts.clear();  // start-up's own questions
    // The scripted answer is the second button, one past kAlertFirstButtonReturn.
    env.dialogs.alertAnswers.push_back(kAlertFirstButtonReturn + 1);  // "YES"
    shell->quit();
    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts.front().messageText, "Unsaved Theme Changes");
    // Answering yes at quit writes the pending change to the theme's file before the shell goes
    // away.
    EXPECT_EQ(readThemeFile(userThemes() / "Unsaved").at("Data In"), (RgbaColor{1, 0, 0, 1}));
}

TEST_F(ThemeWindowsTest, DeletingAThemeAsksAndFallsBackToBlueAndGreen)
{
    makeShell();
    ColorThemeEditorWindow& editor = openEditor();
    editor.newThemeButton()->click();
    editor.nameField()->setText("Short Lived");
    editor.okSheetAction();
    // The first button confirms the deletion.
    env.dialogs.alertAnswers.push_back(kAlertFirstButtonReturn);  // "Delete"
    editor.deleteThemeButton()->click();
    EXPECT_EQ(env.dialogs.alerts.back().messageText, "Delete Current Theme?");
    // After the deletion the editor shows "Blue & Green" while the stored setting reads "Default
    // Theme".
    EXPECT_EQ(editor.themePopup()->currentText(), "Blue & Green");
    EXPECT_EQ(editor.themePopup()->findText("Short Lived"), -1);
    EXPECT_EQ(settings.string(Setting::colorThemeName), "Default Theme");
}

TEST_F(ThemeWindowsTest, WithoutAStoredThemeTheWindowsFollowTheDesktop)
{
    // With no theme name stored, the desktop's light scheme makes the shell pick the "Light" theme
    // during start-up.
    env.appearance.scheme = ColorScheme::Light;
    makeShell();
    EXPECT_EQ(themes().selectedThemeName(), "Light");
    StatusPanel& panel = shell->statusPanel();
    panel.show();
    EXPECT_TRUE(samePixel(pixelAt(*panel.centralWidget(), {1, 1}),
                          readThemeFile(std::filesystem::path(VANTOREL_SOURCE_RESOURCES) / "Color Themes" / "Light")
                              .at("Status Window Background Color")));

    // A desktop change to dark switches the panel to "Blue & Green", whose colours come from
    // defineDefaultColorTheme. The setting stays empty, so following the desktop is not stored as
    // a user choice.
    env.appearance.change(ColorScheme::Dark);
    EXPECT_EQ(themes().selectedThemeName(), "Blue & Green");
    EXPECT_TRUE(samePixel(pixelAt(*panel.centralWidget(), {1, 1}), defineDefaultColorTheme().at("Status Window Background Color")));
    EXPECT_FALSE(settings.string(Setting::colorThemeName));
}

}  // namespace
}  // namespace vantorel
