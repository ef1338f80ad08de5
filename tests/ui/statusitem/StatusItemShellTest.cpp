// The status item inside the program with windows: the tray icon follows "statusMenuState", the
// panel's "Status Item" menu chooses the displayed interface with or without a tray, and a shown
// tray item keeps the program running when the panel closes.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "ui/DesktopShell.h"

namespace vantorel {
namespace {

// env, platform, settings and quits are declared before shell, so they are constructed before
// shell's constructor receives them. The quit callback only counts.
struct ShellFixture {
    explicit ShellFixture(bool trayAvailable)
        : shell(
              platform, settings, {}, [this] { ++quits; }, trayAvailable)
    {
        // wlan0 carries the display name "Wi-Fi", which the panel's menu shows for it.
        env.interfaceCounters.set("eth0", 0, 0);
        env.interfaceCounters.set("wlan0", 0, 0, "Wi-Fi");
    }
    // A 0.2 s advance lets start-up run, then each round adds bytes and advances 2 s. eth0 gets
    // 2,500,000 in and 500,000 out per round, against 2,000 each way on wlan0.
    void startAndSample(int rounds)
    {
        shell.start();
        env.runLoop.advance(0.2);
        for (int i = 0; i < rounds; ++i) {
            env.interfaceCounters.add("eth0", 2'500'000, 500'000);
            env.interfaceCounters.add("wlan0", 2'000, 2'000);
            env.runLoop.advance(2.0);
        }
    }
    // The tray's show/hide toggle is also checkable, so it is excluded and only the interface
    // choices remain.
    QList<QAction*> interfaceActions(QMenu& menu)
    {
        QList<QAction*> actions;
        for (QAction* action : menu.actions())
            if (action->isCheckable() && action != shell.trayStatusItem().toggleAction()) actions << action;
        return actions;
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    int quits = 0;
    DesktopShell shell;
};

TEST(StatusItemShellTest, WithoutATrayThePanelSaysWhyAndStillChoosesTheDisplayedInterface)
{
    ShellFixture f(false);
    f.startAndSample(3);
    QMenu& menu = *f.shell.statusPanel().statusItemMenu();
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().first()->text(), TrayStatusItem::kNoTrayText);
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    // With no tray, the toggle is disabled, no icon exists and the controller reports no status
    // item.
    EXPECT_FALSE(f.shell.trayStatusItem().toggleAction()->isEnabled());
    EXPECT_EQ(f.shell.trayStatusItem().trayIcon(), nullptr);
    EXPECT_FALSE(f.shell.controller().statusItem().hasStatusItem());

    const QList<QAction*> interfaces = f.interfaceActions(menu);
    ASSERT_EQ(interfaces.size(), 2);
    TrafficMonitor& traffic = f.shell.controller().traffic();
    // The Wi-Fi action is looked up by the tag the traffic monitor gives wlan0, not by its
    // position in the menu.
    QAction* wifi = f.shell.trayStatusItem().panelMirror().actionForTag(traffic.statusMenuTagForBSDName("wlan0"));
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(wifi->text(), "Wi-Fi");
    wifi->trigger();
    EXPECT_EQ(traffic.selectedPeaksNetworkBSDName, "wlan0");
    EXPECT_TRUE(wifi->isChecked());
    // Exactly one interface is checked after the trigger, so the choices exclude each other.
    int checked = 0;
    for (QAction* action : f.interfaceActions(menu)) checked += action->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);

    // Closing the panel is the only way out here, so it quits.
    f.shell.statusPanel().close();
    EXPECT_EQ(f.quits, 1);
}

TEST(StatusItemShellTest, AShownTrayItemDrawsTheSpeedsAndKeepsTheProgramRunningWhenThePanelCloses)
{
    ShellFixture f(true);
    f.startAndSample(3);
    TrayStatusItem& tray = f.shell.trayStatusItem();
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_TRUE(tray.toggleAction()->isChecked());
    EXPECT_EQ(tray.trayIcon()->contextMenu(), tray.trayMenu());
    EXPECT_EQ(f.interfaceActions(*tray.trayMenu()).size(), 2);
    const StatusItemImage& image = *f.shell.controller().statusItem().image();
    ASSERT_EQ(image.texts.size(), 2u);
    EXPECT_FALSE(tray.image().isNull());
    // The image's width is in device pixels: the layout width times the device pixel ratio,
    // rounded up. For example, 50.5 at ratio 2 gives 101.
    EXPECT_EQ(tray.image().width(), qCeil(image.width * tray.image().devicePixelRatio()));

    f.shell.statusPanel().close();
    EXPECT_EQ(f.quits, 0);

    // Hidden from the panel's menu: stored, and the panel's close quits again.
    tray.toggleAction()->trigger();
    EXPECT_EQ(tray.trayIcon(), nullptr);
    EXPECT_FALSE(tray.toggleAction()->isChecked());
    EXPECT_EQ(f.env.preferences.values["statusMenuState"], pl::Value("0"));
    tray.toggleAction()->trigger();
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_EQ(f.interfaceActions(*tray.trayIcon()->contextMenu()).size(), 2);
    EXPECT_EQ(f.env.preferences.values["statusMenuState"], pl::Value("1"));
}

TEST(StatusItemShellTest, TheStylePopupRemeasuresTheItem)
{
    ShellFixture f(true);
    f.startAndSample(1);
    // At the default style the width is one text width plus 22 plus 1. Popup value 2 gives two
    // text widths plus 22 plus 2, so text 40 yields 63 and then 104.
    const double narrow = f.shell.controller().statusItem().layout().width;
    f.shell.controller().handleStatusItemSizePopup(2);
    const double wide = f.shell.controller().statusItem().layout().width;
    const double text = f.shell.controller().statusItem().layout().maxTextSize.width;
    EXPECT_DOUBLE_EQ(narrow, text + 22.0 + 1.0);
    EXPECT_DOUBLE_EQ(wide, 2 * text + 22.0 + 2.0);
    EXPECT_EQ(f.shell.trayStatusItem().image().width(),
              qCeil(wide * f.shell.trayStatusItem().image().devicePixelRatio()));
}

}  // namespace
}  // namespace vantorel
