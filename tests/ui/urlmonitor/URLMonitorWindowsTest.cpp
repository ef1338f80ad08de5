/*
 * Tests URLMonitorWindows, which keeps one window per monitor in a URLMonitorList and adds File
 * and Window menu items that act on those monitors. The fixture builds the list with a probe
 * factory that keeps each FakeURLProbe's shared state in `probes`, so a test can answer a probe by
 * hand. It also gives the windows a temporary folder for sessions. Closed windows are deleted
 * later, so tests pump Qt events before counting windows. The tests check menu titles and
 * enablement, that closing a window closes its monitor and the reverse, and that opening a saved
 * session replaces an unused monitor with a locked, stopped one.
 */
#include "ui/urlmonitor/URLMonitorWindows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "support/QtEventWait.h"
#include "support/RecordingAlertSender.h"
#include "traffic/NetworkHistoryFile.h"
#include "ui/urlmonitor/URLMonitorLogView.h"
#include "ui/urlmonitor/URLMonitorWindow.h"
#include "urlmonitor/MemoryURLMonitorSettings.h"
#include "urlmonitor/URLMonitorFakes.h"

namespace vantorel {
namespace {

class URLMonitorWindowsTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The fakes are declared above announcer, list and
    // windows, so each reference handed to those three already points at a built object; moving a
    // field would break this.
    URLMonitorWindowsTest()
        : announcer(runLoop, speech, notifier, announcementSettings),
          list(URLMonitorServices{runLoop, dialogs, log, host, settings, announcer, alerts},
               [this] {
                   // The shared state is pushed before the probe is made, so probes.back() always
                   // belongs to the newest monitor, which test::answer(*probes.back(), ...) relies
                   // on.
                   probes.push_back(std::make_shared<test::FakeURLProbe::Shared>());
                   return std::make_unique<test::FakeURLProbe>(probes.back());
               }),
          windows(list, dialogs, colors, [this] { return std::optional(sessions.path()); })
    {
        // Quit is added first, yet the expected File titles end with it, so addMenuItems places
        // its items ahead of what the menu already holds.
        fileMenu.addAction("Quit Vantorel");
        windows.addMenuItems(fileMenu, windowMenu);
    }

    // Separators are skipped so the expected lists name only real items.
    QStringList titles(const QMenu& menu) const
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }
    // Returns the first action whose text matches exactly, or null. Callers dereference the result
    // at once, so each title they use must exist.
    QAction* item(const QMenu& menu, const QString& text) const
    {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Waits for the windows to be gone that were deleted later.
    void settle() { QApplication::processEvents(); }

    test::VirtualRunLoop runLoop;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    test::RecordingURLMonitorHost host;
    test::MemoryURLMonitorSettings settings;
    test::RecordingSpeech speech{runLoop};
    test::RecordingNotifier notifier;
    test::FixedAnnouncementSettings announcementSettings;
    Announcer announcer;
    test::RecordingAlertSender alerts;
    test::TemporaryFolder sessions;
    // One entry per monitor the list has created, in creation order; entries stay after their
    // monitor closes.
    std::vector<std::shared_ptr<test::FakeURLProbe::Shared>> probes;
    DefaultColorTheme colors;
    URLMonitorList list;
    QMenu fileMenu;
    QMenu windowMenu;
    URLMonitorWindows windows;
};

TEST_F(URLMonitorWindowsTest, FileMenuItemsAndOneWindowEntryPerMonitor)
{
    EXPECT_EQ(titles(fileMenu),
              (QStringList{"New URL Monitor", "Open Saved Session…", "Save Session", "Export Test Results as CSV…",
                           "Export Web Outage Log…", "Export URL Response Graph as PDF…", "Quit Vantorel"}));
    // The list starts with no monitor, so Save Session and the PDF export begin disabled.
    EXPECT_FALSE(item(fileMenu, "Save Session")->isEnabled());
    EXPECT_FALSE(item(fileMenu, "Export URL Response Graph as PDF…")->isEnabled());

    // The menu item makes the first monitor and openNewMonitor the second, so titles run "URL
    // Monitor 1" and "URL Monitor 2".
    item(fileMenu, "New URL Monitor")->trigger();
    URLMonitorWindow& second = windows.openNewMonitor();
    ASSERT_EQ(list.monitors().size(), 2u);
    EXPECT_EQ(second.windowTitle(), "URL Monitor 2");
    EXPECT_TRUE(item(fileMenu, "Save Session")->isEnabled());
    // The Window menu's entries are read after aboutToShow, so the signal is emitted by hand
    // before the titles are checked.
    Q_EMIT windowMenu.aboutToShow();
    EXPECT_EQ(titles(windowMenu), (QStringList{"URL Monitor 1", "URL Monitor 2"}));
    // A monitor window has the same items in its own menus.
    const QList<QAction*> bar = second.menuBar()->actions();
    // The window's bar holds two menus: index 0 carries the File items and index 1 the window
    // list.
    ASSERT_EQ(bar.size(), 2);
    EXPECT_TRUE(item(*bar[0]->menu(), "Save Session")->isEnabled());
    Q_EMIT bar[1]->menu()->aboutToShow();
    EXPECT_EQ(titles(*bar[1]->menu()), (QStringList{"URL Monitor 1", "URL Monitor 2"}));

    // Closing a window closes its monitor; the Window menu follows.
    windows.windows().front()->close();
    // The closed window is only deleted later, so events are processed before the list is checked.
    settle();
    ASSERT_EQ(list.monitors().size(), 1u);
    EXPECT_EQ(list.monitors().front().get(), &second.monitor());
    Q_EMIT windowMenu.aboutToShow();
    EXPECT_EQ(titles(windowMenu), QStringList{"URL Monitor 2"});
}

TEST_F(URLMonitorWindowsTest, MonitorsTheListOpensOrClosesByItselfGetOrLoseTheirWindows)
{
    // This monitor is made on the list directly, so any window it gets comes from
    // URLMonitorWindows following the list.
    urlTester& saved = list.newMonitor();
    saved.setURLFieldText(URLField::Primary, "http://shop.test/");
    saved.setURLFieldText(URLField::Secondary, "http://isp.test/");
    saved.startButtonPressed(true);
    const auto file = sessions.path() / "Running.vrms";
    ASSERT_TRUE(saved.saveSessionWithFileURL(file));
    list.closeMonitor(saved);

    // As the network history reopens a session at launch.
    list.loadMonitorFromSavedSessionURL(fileURLStringForPath(file), false, true);
    ASSERT_EQ(list.monitors().size(), 1u);
    ASSERT_TRUE(test::runEventsUntil([&] { return windows.windows().size() == 1; }, 10));
    EXPECT_TRUE(windows.windows().front()->startButton()->isChecked());

    windows.openNewMonitor();
    // Monitors that never started close after a session opens, without their windows' say.
    list.closeEmptyMonitors();
    ASSERT_EQ(list.monitors().size(), 1u);
    ASSERT_TRUE(test::runEventsUntil([&] { return windows.windows().size() == 1; }, 10));
    // Save Session stays enabled while any monitor is left, and turns off once the last one
    // closes.
    EXPECT_TRUE(item(fileMenu, "Save Session")->isEnabled());
    list.closeMonitor(*list.monitors().front());
    ASSERT_TRUE(test::runEventsUntil([&] { return windows.windows().empty(); }, 10));
    EXPECT_FALSE(item(fileMenu, "Save Session")->isEnabled());
}

TEST_F(URLMonitorWindowsTest, OpenSavedSessionMakesALockedStoppedMonitorWithItsWindow)
{
    // A session saved while running.
    urlTester& saved = list.newMonitor();
    saved.setURLFieldText(URLField::Primary, "http://shop.test/");
    saved.setURLFieldText(URLField::Secondary, "http://isp.test/");
    saved.startButtonPressed(true);
    // The probe is answered so the running session has a result before it is saved.
    test::answer(*probes.back(), true);
    const auto file = sessions.path() / "Saved.vrms";
    ASSERT_TRUE(saved.saveSessionWithFileURL(file));
    list.closeMonitor(saved);
    URLMonitorWindow& empty = windows.openNewMonitor();
    const urlTester* emptyMonitor = &empty.monitor();

    // The scripted dialog hands back queued paths in order; the next file request gets this
    // session file.
    dialogs.pathAnswers.push_back(file);
    item(fileMenu, "Open Saved Session…")->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].extensions, std::vector<std::string>{"vrms"});
    EXPECT_EQ(dialogs.fileRequests[0].proposedPath, sessions.path());

    ASSERT_EQ(list.monitors().size(), 1u);
    urlTester& opened = *list.monitors().front();
    // Opening the session replaced the unused monitor instead of adding a second one.
    EXPECT_NE(&opened, emptyMonitor);
    // The session was saved while running, yet it loads stopped and locked, and its URL fields are
    // read-only.
    EXPECT_FALSE(opened.on);
    EXPECT_TRUE(opened.sessionLocked);
    settle();
    ASSERT_EQ(windows.windows().size(), 1u);
    URLMonitorWindow& window = *windows.windows().front();
    EXPECT_EQ(&window.monitor(), &opened);
    EXPECT_EQ(window.urlField(URLField::Primary)->text(), "http://shop.test/");
    EXPECT_TRUE(window.urlField(URLField::Primary)->isReadOnly());
    EXPECT_EQ(window.activityLogView()->toPlainText().toStdString(), opened.activityLogText());

    // The File menu's save and exports act on that window's monitor.
    const auto outageFile = sessions.path() / "Outage.log";
    // The export writes to the path the dialog returns, so the file's existence shows which
    // monitor the File menu acted on.
    dialogs.pathAnswers.push_back(outageFile);
    item(fileMenu, "Export Web Outage Log…")->trigger();
    EXPECT_EQ(dialogs.fileRequests.back().title, "Export Web Outage Log");
    EXPECT_TRUE(std::filesystem::exists(outageFile));
    const auto copy = sessions.path() / "Copy.vrms";
    dialogs.pathAnswers.push_back(copy);
    item(fileMenu, "Save Session")->trigger();
    EXPECT_TRUE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace vantorel
