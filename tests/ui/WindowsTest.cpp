/*
 * Renders the main windows under Qt with fake back ends and checks that their controls read from
 * and write to the controller and the preferences store. It also checks the status panel's frame
 * helpers. Each test builds its own TestPlatform, Settings and connectionStatus controller with a
 * headless main interface. Preferences tabs are attached with setPreferencesView before
 * showPrefsWindow fills them in. Combo-box choices are made by setting the index and emitting
 * activated by hand, since setCurrentIndex alone does not emit activated in Qt. The file supplies
 * main, which chooses the offscreen platform unless one is already set.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "app/connectionStatus.h"
#include "support/Fakes.h"
#include "ui/GeneralPreferencesTab.h"
#include "ui/PreferencesWindow.h"
#include "ui/StatusPanel.h"
#include "ui/regimes/TestRegimeTab.h"

namespace vantorel {
namespace {

// Screenshots land in the build folder so a reviewer can look at them.
void saveScreenshot(QWidget& window, const char* name)
{
    // Shows the widget and processes events so it is laid out and painted before grab().
    window.show();
    QApplication::processEvents();
    const QPixmap shot = window.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.width(), 100);
    // Saved as screenshot-<name>.png relative to the working directory.
    ASSERT_TRUE(shot.save(QString("screenshot-%1.png").arg(name)));
}

TEST(WindowsTest, StatusPanelRendersWithItsMenus)
{
    DefaultColorTheme colors;
    StatusPanel panel({}, colors);
    QStringList menus;
    for (QAction* action : panel.menuBar()->actions()) menus << action->text();
    // The menu bar titles must appear exactly in this order.
    EXPECT_EQ(menus, (QStringList{"File", "Options", "Status Item", "Window", "Help"}));
    panel.place(std::nullopt);
    // The log's clock always returns Date(0), so its entries do not depend on the real time.
    OutageLog log([] { return Date(0); });
    log.connectionOutageLogEntryForEvent({{"logEntryType", 1}, {"testingStartDate", Date(0)}});
    log.connectionOutageLogEntryForEvent({{"logEntryType", 4}, {"outageStartDate", Date(60)}});
    // Shown first with nothing selected, then again after a third event with the first entry
    // selected. Each time the view must hold exactly the log's own plain text.
    panel.showOutageLog(log, nullptr);
    log.connectionOutageLogEntryForEvent({{"logEntryType", 5},
                                          {"outageStartDate", Date(60)},
                                          {"outageEndDate", Date(185)},
                                          {"totalTestFailuresDuringOutage", 14}});
    panel.showOutageLog(log, &log.entries().front());
    EXPECT_EQ(panel.outageLogView()->toPlainText().toStdString(), log.plainText());
    panel.showConnectionState({ConnectionState::ConnectionOutage, "Connection Down", "Red-Pearl-32.png",
                               "Status Connection Offline", ConnectionState::ConnectionOutage});
    EXPECT_EQ(panel.statusText(), "Connection Down");
    EXPECT_EQ(panel.statusImageName(), "Red-Pearl-32.png");
    saveScreenshot(panel, "status-panel");
}

TEST(WindowsTest, PreferencesWindowRendersAndItsControlsDriveTheController)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    HeadlessMainInterface mainInterface;
    connectionStatus controller(platform, settings, mainInterface, {});
    PreferencesWindow window;
    auto* general = new GeneralPreferencesTab(controller);
    window.addTab(general, "General");
    controller.setPreferencesView(general);
    // Written to the store after the controller is built but before showPrefsWindow, so the values
    // shown are read when the window is shown.
    env.preferences.set("maxHistoryGraphSamplesTag", 2);
    controller.showPrefsWindow();

    EXPECT_EQ(general->sizeLabel()->text(), "186 MB");
    QComboBox* sampling = general->popup(PreferencesPopup::SamplingInterval);
    EXPECT_EQ(sampling->currentData().toLongLong(), 4);
    // Choosing 10 seconds goes through the controller's handler into the store.
    sampling->setCurrentIndex(sampling->findData(QVariant::fromValue<qlonglong>(8)));
    // Emitted by hand because setCurrentIndex does not emit activated; this imitates a user's
    // choice.
    Q_EMIT sampling->activated(sampling->currentIndex());
    EXPECT_DOUBLE_EQ(controller.testInterval(), 10.0);
    EXPECT_EQ(env.preferences.values["interfaceSampleIntervalTag"], pl::Value(8));
    // The size label is recomputed from the new interval without reopening the window.
    EXPECT_EQ(general->sizeLabel()->text(), "37 MB");
    saveScreenshot(window, "preferences");
}

// The start-up pop-up's items carry the policies the next start-up acts on.
TEST(WindowsTest, StartupPolicyPopupShowsAndStoresThePolicyTags)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    HeadlessMainInterface mainInterface;
    connectionStatus controller(platform, settings, mainInterface, {});
    GeneralPreferencesTab general(controller);
    controller.setPreferencesView(&general);
    QComboBox* popup = general.popup(PreferencesPopup::AutoloadPolicy);

    // Each policy tag paired with the item text it must select; tags 0 and 7 both fall back to the
    // one Load nothing item.
    const std::pair<std::int64_t, const char*> shown[] = {
        {1, "Ask"},
        {2, "Start fresh"},
        {3, "Load last session"},
        {4, "Load last configuration (URL Monitors only)"},
        // Any other policy loads nothing.
        {0, "Load nothing"},
        {7, "Load nothing"},
    };
    for (const auto& [tag, title] : shown) {
        controller.historySession().autoloadPolicy = tag;
        // showPrefsWindow re-reads the policy each time, so the popup follows the session's
        // current value.
        controller.showPrefsWindow();
        EXPECT_EQ(popup->currentText().toStdString(), title) << tag;
        EXPECT_EQ(popup->currentData().toLongLong(), tag);
    }
    EXPECT_EQ(popup->count(), 5);  // one "Load nothing" item, whatever other policies were shown

    // Each choice writes its tag to the store under autoloadPolicyPopupButtonTag; the loop ends on
    // 1.
    for (std::int64_t tag : {3, 4, 2, 1}) {
        popup->setCurrentIndex(popup->findData(QVariant::fromValue<qlonglong>(tag)));
        Q_EMIT popup->activated(popup->currentIndex());
        EXPECT_EQ(env.preferences.values["autoloadPolicyPopupButtonTag"], pl::Value(tag));
    }
}

TEST(WindowsTest, RestoreDefaultsShowsInTheTestRegimeTabAtOnce)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    HeadlessMainInterface mainInterface;
    connectionStatus controller(platform, settings, mainInterface, {});
    PreferencesWindow window;
    auto* general = new GeneralPreferencesTab(controller);
    // The regime tab works on the controller's test center rather than on the controller.
    auto* regimes = new TestRegimeTab(controller.connectionTestCenter());
    window.addTab(general, "General");
    window.addTab(regimes, "Test Regime");
    controller.setPreferencesView(general);
    controller.showPrefsWindow();
    window.show();

    // The user's choices in the Test Regime tab: testing off, ping only, 10 minutes.
    window.tabs()->setCurrentWidget(regimes);
    regimes->testingSwitch()->setChecked(false);
    QComboBox* method = regimes->methodPopup();
    method->setCurrentIndex(method->findData(2));
    Q_EMIT method->activated(method->currentIndex());
    QComboBox* interval = regimes->intervalPopup();
    interval->setCurrentIndex(interval->findData(9));
    Q_EMIT interval->activated(interval->currentIndex());
    // Turning the switch off stops testing at once.
    ASSERT_FALSE(controller.connectionTestCenter().currentlyTesting());

    window.tabs()->setCurrentWidget(general);
    QPushButton* restore = nullptr;
    for (QPushButton* button : general->findChildren<QPushButton*>())
        if (button->text() == "Restore Defaults") restore = button;
    ASSERT_NE(restore, nullptr);
    // Restore Defaults is found by its text among the General tab's buttons; if several matched,
    // the last would be used.
    restore->click();

    // Nothing had to reopen the window or show the tab again.
    EXPECT_TRUE(regimes->testingSwitch()->isChecked());
    // The regime tab already shows method 0 and interval 3, and the autoload policy is back at 1,
    // all without reopening the window.
    EXPECT_EQ(method->currentData().toInt(), 0);
    EXPECT_EQ(interval->currentData().toInt(), 3);
    EXPECT_EQ(general->popup(PreferencesPopup::AutoloadPolicy)->currentData().toLongLong(), 1);
}

TEST(WindowsTest, DefaultFrameHugsTheRightEdge)
{
    // Both cases put the frame's right edge on the screen's right edge (1280 + 1280 = 2560 and 380
    // + 900 = 1280), with the top at the given offset (40, then 0) and a height of 585.
    const QRect screen(0, 0, 2560, 1440);
    const QRect frame = StatusPanel::defaultFrame(screen, 40);
    EXPECT_EQ(frame, QRect(1280, 40, 1280, 585));
    EXPECT_EQ(StatusPanel::defaultFrame(QRect(0, 0, 1280, 800), 0), QRect(380, 0, 900, 585));
}

TEST(WindowsTest, FrameStringsRoundTripAndBadOnesAreRefused)
{
    // A negative origin shows that the string format keeps signs.
    const QRect frame(-20, 35, 900, 585);
    EXPECT_EQ(StatusPanel::frameString(frame), "{{-20, 35}, {900, 585}}");
    EXPECT_EQ(StatusPanel::parseFrameString("{{-20, 35}, {900, 585}}"), frame);
    // Fractions are dropped: 1.5 gives 1, not 2, and 300.25 gives 300.
    EXPECT_EQ(StatusPanel::parseFrameString("{{1.5, 2}, {300.25, 400}}"), QRect(1, 2, 300, 400));
    // An empty, malformed, zero-sized or incomplete string gives nullopt.
    for (const char* bad : {"", "garbage", "{{0, 0}, {0, 0}}", "{{1, 2}, {3}}"})
        EXPECT_EQ(StatusPanel::parseFrameString(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    // Keeps any QT_QPA_PLATFORM already set and otherwise uses offscreen, so widgets can be
    // created without a display. It must be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // QApplication is built before InitGoogleTest, so Qt sees the arguments first and can take out
    // its own options.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
