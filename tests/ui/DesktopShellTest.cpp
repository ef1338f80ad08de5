/*
 * Drives the desktop shell end to end on the fake platform. Each test builds a ShellFixture, runs
 * start-up on the virtual run loop, then works the status panel's menus and buttons and checks
 * what the shell and its controller did. Menu actions are found by their visible text and
 * triggered directly. File dialogs answer from a scripted queue, so the tests check which dialog
 * titles were requested. The quit callback given to the shell only counts calls, showing how often
 * the quit sequence reached the application.
 */
#include "ui/DesktopShell.h"

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "ui/alerts/AlertsPopover.h"
#include "ui/urlmonitor/URLMonitorWindow.h"
#include "ui/routers/SnmpWindow.h"
#include "ui/routers/UPnPWindow.h"

namespace vantorel {
namespace {

// Members initialise in declaration order: platform and settings draw on env, and shell uses both
// plus the counter, so env must come first.
struct ShellFixture {
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    int applicationQuits = 0;
    // The lambda stands in for quitting the application and only counts its calls.
    DesktopShell shell{platform, settings, {}, [this] { ++applicationQuits; }};

    // Start-up runs on the virtual run loop, so advancing one second of virtual time lets its
    // pending work run. The assertion stops the test if start-up has not finished by then.
    void finishStartup()
    {
        shell.start();
        env.runLoop.advance(1.0);
        ASSERT_TRUE(shell.controller().startupFinished());
    }
};

TEST(DesktopShellTest, ClosingTheStatusPanelRunsTheQuitSequenceWhileThereIsNoTrayItem)
{
    ShellFixture f;
    f.finishStartup();
    ASSERT_TRUE(f.shell.statusPanel().isVisible());

    // close() returning true means the panel accepted the close. With no tray item, that ran the
    // full quit sequence once.
    EXPECT_TRUE(f.shell.statusPanel().close());
    EXPECT_TRUE(f.shell.controller().userEverChoseQuit);
    EXPECT_EQ(f.applicationQuits, 1);

    // A signal arriving afterwards finds the sequence done.
    f.shell.quit();
    // The count stays at 1, so a second quit request does not quit the application again.
    EXPECT_EQ(f.applicationQuits, 1);
}

TEST(DesktopShellTest, AnotherStartBringsThePanelForwardOnceStartUpHasFinished)
{
    ShellFixture f;
    // Before start-up the panel is not shown early; start-up shows it.
    f.shell.activate();
    EXPECT_FALSE(f.shell.statusPanel().isVisible());
    f.finishStartup();
    EXPECT_TRUE(f.shell.statusPanel().isVisible());

    // Hiding and then activating brings the panel back, and activation never quits.
    f.shell.statusPanel().hide();
    f.shell.activate();
    EXPECT_TRUE(f.shell.statusPanel().isVisible());
    EXPECT_EQ(f.applicationQuits, 0);
}

// The network history session file is reachable from the File menu: open, save as, and the
// choice of the autosave folder.
TEST(DesktopShellTest, FileMenuOpensSavesAndChoosesTheAutosaveFolder)
{
    ShellFixture f;
    // Queued before start-up so the folder chooser finds an answer ready.
    f.env.dialogs.pathAnswers.push_back(f.env.files.layout().documentsDirectory / "Vantorel Sessions");
    f.finishStartup();
    // Start-up can make dialog requests of its own, so the checks below index from this count, not
    // from zero.
    const std::size_t startupRequests = f.env.dialogs.fileRequests.size();

    // Finds a File menu action by its exact text, including the trailing ellipsis character, and
    // triggers it synchronously; returns false when no action has that title.
    auto trigger = [&](const QString& title) {
        for (QAction* action : f.shell.statusPanel().fileMenu()->actions()) {
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(trigger("Open Network History…"));
    ASSERT_TRUE(trigger("Save Network History As…"));
    ASSERT_TRUE(trigger("Choose Autosave Folder…"));
    f.env.runLoop.advance(0.0);  // the folder chooser opens on the next turn

    // Exactly three new requests, in trigger order; the folder chooser's comes last because it
    // only ran after the run-loop turn.
    ASSERT_EQ(f.env.dialogs.fileRequests.size(), startupRequests + 3);
    EXPECT_EQ(f.env.dialogs.fileRequests[startupRequests].title, "Open Network History Session");
    EXPECT_EQ(f.env.dialogs.fileRequests[startupRequests + 1].title, "Save Network History Session");
    EXPECT_EQ(f.env.dialogs.fileRequests[startupRequests + 2].title, "Choose Autosave Folder Location");
}

// The graphs sit in the status panel; the 1 s refresh repaints the real-time graph alone, and
// the File menu exports the history graph.
TEST(DesktopShellTest, TrafficGraphsRepaintOnTheirOwnTriggersAndTheHistoryGraphExports)
{
    ShellFixture f;
    f.finishStartup();
    // Pending paints are flushed before the baseline counts are taken, so start-up paints are not
    // mistaken for refreshes.
    QApplication::processEvents();
    const int realtimePaints = f.shell.realtimeGraph().view()->paints();
    const int historyPaints = f.shell.historyGraph().view()->paints();
    // Three seconds of virtual time give the one-second refresh several chances to fire.
    f.env.runLoop.advance(3.0);
    QApplication::processEvents();
    EXPECT_GT(f.shell.realtimeGraph().view()->paints(), realtimePaints);
    // The history graph's count is unchanged, so the timed refresh never repaints it.
    EXPECT_EQ(f.shell.historyGraph().view()->paints(), historyPaints);
    f.shell.markHistoryGraphNeedsDisplay();
    QApplication::processEvents();
    // An explicit mark gives exactly one repaint once events are processed.
    EXPECT_EQ(f.shell.historyGraph().view()->paints(), historyPaints + 1);

    const std::filesystem::path pdf = f.env.folder.path() / "Network History Graph.pdf";
    // The path the save dialog will answer with when the export action asks.
    f.env.dialogs.pathAnswers.push_back(pdf);
    bool found = false;
    for (QAction* action : f.shell.statusPanel().fileMenu()->actions())
        if (action->text() == "Export Network History Graph as PDF…") {
            action->trigger();
            found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_FALSE(f.env.dialogs.fileRequests.empty());
    EXPECT_EQ(f.env.dialogs.fileRequests.back().title, "Export Network History Graph as PDF");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::ifstream file(pdf, std::ios::binary);
    std::string magic(4, '\0');
    file.read(magic.data(), 4);
    // The first four bytes must be the PDF header, so real PDF output was written rather than an
    // empty file.
    EXPECT_EQ(magic, "%PDF");
}

// The router windows open from the Options menu, each on its manager, and switch nothing.
TEST(DesktopShellTest, OptionsMenuOpensTheRouterWindows)
{
    ShellFixture f;
    f.finishStartup();
    auto trigger = [&](const QString& title) {
        for (QAction* action : f.shell.statusPanel().optionsMenu()->actions()) {
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(trigger("SNMP Router Monitoring…"));
    // The window pointer is null until the menu action creates it.
    ASSERT_NE(f.shell.snmpWindow(), nullptr);
    EXPECT_TRUE(f.shell.snmpWindow()->isVisible());
    // Opening the window leaves SNMP monitoring off, and the same holds for UPnP below.
    EXPECT_FALSE(f.shell.controller().snmpManager().snmpStatus());
    ASSERT_TRUE(trigger("UPnP Router Monitoring…"));
    ASSERT_NE(f.shell.upnpWindow(), nullptr);
    EXPECT_TRUE(f.shell.upnpWindow()->isVisible());
    EXPECT_FALSE(f.shell.controller().upnpManager().upnpStatus());
}

// The status panel's Alerts button edits the Internet connection's recipients, a monitor's alert
// box that monitor's; what the pop-over edits reaches its owner when it closes.
TEST(DesktopShellTest, AlertsPopoverOpensOnTheOwnerOfTheControlThatWasClicked)
{
    ShellFixture f;
    f.finishStartup();
    MobileNotificationsViewController& alerts = f.shell.controller().mobileNotificationsVC();
    f.shell.statusPanel().alertsButton()->click();
    AlertsPopover* popover = f.shell.alertsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    // The Alerts button makes the controller itself the delegate and opens on the e-mail segment.
    EXPECT_EQ(alerts.currentDelegate(), &f.shell.controller());
    EXPECT_EQ(popover->segments()->currentIndex(), AlertsPopover::EmailSegment);
    popover->emailField()->setText("noc@example.org");
    QTest::keyClick(popover->emailField(), Qt::Key_Return);
    popover->close();
    // After close, the list is handed back to the controller and stored under the Internet-outage
    // e-mail targets setting.
    EXPECT_EQ(f.shell.controller().emailAlertTargets(), (std::vector<std::string>{"noc@example.org"}));
    EXPECT_EQ(f.settings.array(Setting::internetOutageEmailAlertTargets).size(), 1u);

    URLMonitorWindow& window = f.shell.urlMonitorWindows().openNewMonitor();
    // A monitor's mobile alerts checkbox reuses the same pop-over, now delegating to that monitor
    // and on the mobile segment.
    QTest::mouseClick(window.checkBox(URLMonitorCheckBox::MobileAlerts), Qt::LeftButton);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(alerts.currentDelegate(), &window.monitor());
    EXPECT_EQ(popover->segments()->currentIndex(), AlertsPopover::MobileSegment);
    EXPECT_EQ(popover->emailTable()->rowCount(), 0) << "the monitor's own list, not the connection's";
    // The monitor goes while its lists are shown: the pop-over goes with it, handing nothing back.
    window.close();
    EXPECT_FALSE(popover->isVisible());
    // Closing the monitor window clears the delegate, so nothing is handed back to a monitor that
    // is gone.
    EXPECT_EQ(alerts.currentDelegate(), nullptr);
    popover->close();

    // Only the tab titles are checked: some tab must be titled Alerts.
    const QTabWidget* tabs = f.shell.preferencesWindow().tabs();
    bool alertsTab = false;
    for (int i = 0; i < tabs->count(); ++i) alertsTab = alertsTab || tabs->tabText(i) == "Alerts";
    EXPECT_TRUE(alertsTab);
}

}  // namespace
}  // namespace vantorel
