#include "ui/DesktopShell.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace vantorel {
namespace {

struct ShellFixture {
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    int applicationQuits = 0;
    DesktopShell shell{platform, settings, {}, [this] { ++applicationQuits; }};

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

    EXPECT_TRUE(f.shell.statusPanel().close());
    EXPECT_TRUE(f.shell.controller().userEverChoseQuit);
    EXPECT_EQ(f.applicationQuits, 1);

    // A signal arriving afterwards finds the sequence done.
    f.shell.quit();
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

    f.shell.statusPanel().hide();
    f.shell.activate();
    EXPECT_TRUE(f.shell.statusPanel().isVisible());
    EXPECT_EQ(f.applicationQuits, 0);
}

}  // namespace
}  // namespace vantorel
