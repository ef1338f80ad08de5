/*
 * Tests the status item against a view that records what it is asked to do. The item itself is
 * checked for creation, hiding, redraws, the indicator light and text colour. The connectionStatus
 * controller is then checked to feed it real interface speeds, the connection indicator and
 * appearance changes. The view must be attached before the stored shown or hidden state is read,
 * because reading that state is what creates or removes the desktop item. While hidden there is no
 * image, and every draw call does nothing.
 */
#include "app/StatusItem.h"

#include <gtest/gtest.h>

#include "app/RecordingMainInterface.h"
#include "app/connectionStatus.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

// A desktop whose texts measure 6 points a character and 12 high, with a 22-point bar.
class RecordingStatusItemView final : public StatusItemView {
public:
    // The default of 0 makes the layout fall back to its 22-point bar height.
    double menuBarHeight() const override { return reportedHeight; }
    TextSize measureText(StatusItemFont, std::string_view text) const override
    {
        // Widths are 6 points per byte, so the widest sample "000Mbv" measures 36.
        return TextSize{6.0 * static_cast<double>(text.size()), 12.0};
    }
    void createStatusItem() override
    {
        ++created;
        exists = true;
    }
    void removeStatusItem() override
    {
        ++removed;
        exists = false;
    }
    void showStatusItemImage(const StatusItemImage& image) override
    {
        shown = image;
        ++redraws;
    }
    void setStatusMenuStateChecked(bool on) override { checked = on; }

    double reportedHeight = 0;
    int created = 0;
    int removed = 0;
    int redraws = 0;
    bool exists = false;
    std::optional<bool> checked;
    std::optional<StatusItemImage> shown;
};

struct ItemFixture {
    test::TestPlatform env;
    Settings settings{env.preferences};
    RecordingStatusItemView view;
    StatusItem item{settings, ColorScheme::Light};
    // Attached before any test step, so the first `readStatusMenuState` can create the item on
    // this view.
    ItemFixture() { item.setView(&view); }
};

TEST(StatusItemTest, DrawingWhileHiddenOrWithoutAnImageDoesNothing)
{
    ItemFixture f;
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "2Kb↑");
    // No item exists yet because the stored state has not been read, so nothing is created or
    // drawn.
    f.item.drawStatusItemIndicatorForState(ConnectionState::Up);
    EXPECT_EQ(f.view.redraws, 0);
    EXPECT_EQ(f.view.created, 0);

    f.settings.setBoolean(Setting::statusMenuState, false);
    // With the stored state false, reading it creates no item and only unchecks the menu entry.
    f.item.readStatusMenuState();
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "2Kb↑");
    EXPECT_EQ(f.view.redraws, 0);
    EXPECT_EQ(f.view.checked, false);
    EXPECT_FALSE(f.item.image());
}

TEST(StatusItemTest, ANewItemIsMeasuredWithTheDefaultBarHeightAndShowsTheLastIndicator)
{
    ItemFixture f;
    // The indicator is remembered and drawn into the image once the item exists.
    f.item.drawStatusItemIndicatorForState(ConnectionState::DNSOutage);  // before there is an item
    f.item.readStatusMenuState();  // shown by default
    ASSERT_EQ(f.view.created, 1);
    EXPECT_EQ(f.view.checked, true);
    // The recording view reports a height of 0, so the default 22 is used.
    EXPECT_DOUBLE_EQ(f.item.layout().menubarHeight, 22.0);
    EXPECT_DOUBLE_EQ(f.item.layout().width, 36.0 + 22.0 + 1.0);  // "000Mbv" is 36 wide here
    ASSERT_TRUE(f.view.shown);
    EXPECT_TRUE(f.view.shown->texts.empty());
    ASSERT_TRUE(f.view.shown->light);
    EXPECT_EQ(f.view.shown->light->color, kStatusLightRed);
    EXPECT_DOUBLE_EQ(f.view.shown->width, 59.0);
    EXPECT_DOUBLE_EQ(f.view.shown->height, 22.0);
}

TEST(StatusItemTest, SpeedRedrawsReplaceTheTextsAndKeepTheIndicatorsLight)
{
    ItemFixture f;
    f.item.readStatusMenuState();
    // State 6 shows the testing indicator; a speed redraw must not turn it green.
    f.item.drawStatusItemIndicatorForState(ConnectionState::Testing);
    f.item.drawSpeedInStatusItemWithFirstString("12Mb↓", "3Kb↑");
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "0Kb↑");
    ASSERT_TRUE(f.view.shown);
    ASSERT_EQ(f.view.shown->texts.size(), 2u);
    EXPECT_EQ(f.view.shown->texts[0].text, "1Kb↓");
    EXPECT_EQ(f.view.shown->texts[1].text, "0Kb↑");
    ASSERT_TRUE(f.view.shown->light);
    // The light drawn for the indicator survives both speed redraws.
    EXPECT_EQ(f.view.shown->light->color, kStatusLightYellow);

    // Testing stopped: the light area is left empty, the texts stay.
    f.item.drawStatusItemIndicatorForState(ConnectionState::NotTesting);
    EXPECT_FALSE(f.view.shown->light);
    EXPECT_EQ(f.view.shown->texts.size(), 2u);
}

TEST(StatusItemTest, AppearanceAndInversionRecolourTheTextOnlyWhenTheResultChanges)
{
    ItemFixture f;
    f.item.readStatusMenuState();
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "2Kb↑");
    EXPECT_EQ(f.view.shown->textColor, kStatusItemWhite);  // light desktop, no inversion

    const int before = f.view.redraws;
    // The text colour would not change, so nothing is redrawn.
    f.item.darkModeChanged(ColorScheme::Light);  // no change: no redraw
    EXPECT_EQ(f.view.redraws, before);
    f.item.darkModeChanged(ColorScheme::Dark);
    EXPECT_EQ(f.view.redraws, before + 1);
    EXPECT_EQ(f.view.shown->textColor, kStatusItemBlack);
    EXPECT_EQ(f.view.shown->texts.size(), 2u);  // the texts are recoloured, not dropped

    f.settings.setBoolean(Setting::invertStatusItemTextColor, true);
    f.item.statusItemSettingsChanged();
    // Dark appearance with inversion gives white again.
    EXPECT_EQ(f.view.shown->textColor, kStatusItemWhite);
}

TEST(StatusItemTest, ChangingTheStyleMeasuresAgainAndStartsFromABlankImage)
{
    ItemFixture f;
    f.item.readStatusMenuState();
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "2Kb↑");
    f.settings.setInteger(Setting::statusItemDrawingStyle, 1);
    f.item.statusItemSettingsChanged();
    EXPECT_EQ(f.view.created, 1);  // the same item, with a longer image
    // Style 1 has two texts and two margins: 2 × 36 + 22 + 2 = 96.
    EXPECT_DOUBLE_EQ(f.view.shown->width, 2 * 36.0 + 22.0 + 2.0);
    EXPECT_EQ(f.view.shown->font, StatusItemFont::MenuBar);
    // A style change starts from a blank image, so earlier speed texts are dropped.
    EXPECT_TRUE(f.view.shown->texts.empty());
}

TEST(StatusItemTest, HidingStoresZeroAndReleasesTheItemShowingStoresOneAndMakesANewOne)
{
    ItemFixture f;
    f.item.readStatusMenuState();
    f.item.toggleStatusMenu();
    EXPECT_FALSE(f.item.statusMenuState());
    // The hidden state is written in the key's stored form, the string "0".
    EXPECT_EQ(f.env.preferences.values["statusMenuState"], pl::Value("0"));
    EXPECT_EQ(f.view.removed, 1);
    EXPECT_FALSE(f.view.exists);
    EXPECT_EQ(f.view.checked, false);
    EXPECT_FALSE(f.item.image());

    f.item.toggleStatusMenu();
    EXPECT_TRUE(f.item.statusMenuState());
    EXPECT_EQ(f.env.preferences.values["statusMenuState"], pl::Value("1"));
    // Showing again creates a fresh item rather than reusing the removed one.
    EXPECT_EQ(f.view.created, 2);
    EXPECT_TRUE(f.view.exists);
    EXPECT_EQ(f.view.checked, true);
    EXPECT_TRUE(f.item.image());
}

// Through the controller: the displayed interface's speeds, the connection indicator, the
// desktop's appearance and hiding and showing, which keeps every interface in the menu.
class StatusItemControllerTest : public ::testing::Test {
protected:
    // The view is attached before launching so the item created at start-up reaches it. Advancing
    // 0.2 s lets the start-up timers run.
    void launch()
    {
        controller = std::make_unique<connectionStatus>(platform, settings, mainInterface, connectionStatus::Options{});
        controller->statusItem().setView(&view);
        controller->applicationDidFinishLaunching();
        env.runLoop.advance(0.2);
    }
    void sample(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            // Each round adds 2,500,000 bytes in and 500,000 out over 2 s. That is 1,250,000 B/s
            // (10 Mb) down and 250,000 B/s (2 Mb) up, as the first test expects.
            env.interfaceCounters.add("eth0", 1'250'000 * 2, 250'000 * 2);
            env.interfaceCounters.add("wlan0", 1'000, 1'000);
            env.runLoop.advance(2.0);
        }
    }

    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface mainInterface;
    RecordingStatusItemView view;
    std::unique_ptr<connectionStatus> controller;
};

TEST_F(StatusItemControllerTest, TheDisplayedInterfacesSpeedsAndTheIndicatorReachTheImage)
{
    env.interfaceCounters.set("eth0", 0, 0);
    env.interfaceCounters.set("wlan0", 0, 0);
    launch();
    ASSERT_EQ(view.created, 1);
    sample(3);
    TrafficMonitor& traffic = controller->traffic();
    // Three rounds put both interfaces in the status menu.
    ASSERT_EQ(traffic.statusMenu().items().size(), 2u);
    const std::int64_t ethTag = traffic.statusMenuTagForBSDName("eth0");
    // Selecting eth0 makes its speeds the ones drawn, replacing whichever interface was shown
    // before.
    controller->traffic().chooseNICforStatusMenu(ethTag);
    sample(1);
    ASSERT_TRUE(view.shown);
    ASSERT_EQ(view.shown->texts.size(), 2u);
    EXPECT_EQ(view.shown->texts[0].text, "10Mb↓");
    EXPECT_EQ(view.shown->texts[1].text, "2Mb↑");

    ConnectionStateDisplay outage;
    outage.state = outage.indicator = ConnectionState::ConnectionOutage;
    controller->showConnectionState(outage);
    ASSERT_TRUE(view.shown->light);
    EXPECT_EQ(view.shown->light->color, kStatusLightRed);

    env.appearance.change(ColorScheme::Light);
    // Whatever the starting scheme, the switch to dark gives black text.
    env.appearance.change(ColorScheme::Dark);
    EXPECT_EQ(view.shown->textColor, kStatusItemBlack);
}

TEST_F(StatusItemControllerTest, HidingAndShowingAgainKeepsEveryInterfaceAndStopsRedrawsWhileHidden)
{
    env.interfaceCounters.set("eth0", 0, 0);
    env.interfaceCounters.set("wlan0", 0, 0);
    launch();
    sample(3);
    const std::vector<StatusMenuItem> menu = controller->traffic().statusMenu().items();
    ASSERT_EQ(menu.size(), 2u);

    controller->toggleStatusMenu();
    const int redrawsWhenHidden = view.redraws;
    sample(2);
    // While hidden, samples still run but the view gets no redraws.
    EXPECT_EQ(view.redraws, redrawsWhenHidden);
    EXPECT_FALSE(controller->traffic().parameters.statusMenuState);

    controller->toggleStatusMenu();
    EXPECT_EQ(view.created, 2);
    // The menu survives hiding, with the same interfaces and tags.
    EXPECT_EQ(controller->traffic().statusMenu().items(), menu);
    sample(1);
    EXPECT_GT(view.redraws, redrawsWhenHidden);

    // Tags are never reused: an interface that comes back gets a new one.
    controller->traffic().removeDeviceWithName("wlan0");
    // The next sample finds wlan0's counters again and adds it back to the menu.
    sample(1);
    const auto& items = controller->traffic().statusMenu().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.back().interfaceKey, "wlan0");
    EXPECT_GT(items.back().tag, menu.back().tag);
}

TEST_F(StatusItemControllerTest, AStoredHiddenStateCreatesNoItemAtStartUp)
{
    // Stored before launch, so start-up reads the hidden state.
    settings.setBoolean(Setting::statusMenuState, false);
    launch();
    EXPECT_EQ(view.created, 0);
    EXPECT_EQ(view.checked, false);
    EXPECT_FALSE(controller->traffic().parameters.statusMenuState);
}

}  // namespace
}  // namespace vantorel
