/*
 * Tests the preference handlers of connectionStatus against a recording preferences view and a
 * comma-grouping number locale. Each handler is called with a popup tag or checkbox state, and the
 * test then checks the stored preference, the controller's derived value (sample capacity,
 * intervals, thresholds) and what the view was told to show, including the sample-file size label.
 * Restore defaults is checked both for what it resets and for what it leaves alone.
 */
#include <gtest/gtest.h>
#include <map>

#include "app/PreferenceTables.h"
#include "app/RecordingMainInterface.h"
#include "app/connectionStatus.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

// Records the last tag per popup, checkbox states and texts, so tests read back what the
// controller showed.
class RecordingPreferencesView final : public PreferencesView {
public:
    void selectPopupTag(PreferencesPopup popup, std::int64_t tag) override { selected[popup] = tag; }
    std::int64_t selectedPopupTag(PreferencesPopup popup) const override
    {
        auto it = selected.find(popup);
        // -1 marks a popup the controller never selected.
        return it == selected.end() ? -1 : it->second;
    }
    void setCheckbox(PreferencesCheckbox checkbox, bool on) override { checkboxes[checkbox] = on; }
    void setUserAgentText(const std::string& text) override { userAgent = text; }
    void setSampleFileSizeLabel(const std::string& text) override { sizeLabel = text; }

    std::map<PreferencesPopup, std::int64_t> selected;
    std::map<PreferencesCheckbox, bool> checkboxes;
    // "unset" tells whether the controller wrote the text at all; restore defaults writes "".
    std::string userAgent = "unset";
    std::string sizeLabel;
};

// Groups digits by threes with a comma, so grouped labels differ from the classic locale.
struct CommaGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

class PreferenceHandlersTest : public ::testing::Test {
protected:
    // The locale goes in through Options at construction; the view is attached afterwards.
    PreferenceHandlersTest()
    {
        connectionStatus::Options options;
        options.numberLocale = std::locale(std::locale::classic(), new CommaGrouping);
        controller = std::make_unique<connectionStatus>(platform_, settings, mainInterface, options);
        controller->setPreferencesView(&view);
    }
    // Declaration order matters: platform_ and settings are initialised from env, so env must come
    // first.
    test::TestPlatform env;
    Platform platform_ = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface mainInterface;
    RecordingPreferencesView view;
    std::unique_ptr<connectionStatus> controller;
};

// Sizes are whole megabytes, grouped by the given locale: 124,416,000 samples for 10 interfaces
// gives "59,719 MB" grouped and "59719 MB" in the classic locale, and a tiny size shows "0 MB".
TEST(PreferenceTablesTest, SizeLabelIsWholeMegabytesGroupedByTheLocale)
{
    const std::locale grouped(std::locale::classic(), new CommaGrouping);
    EXPECT_EQ(sampleFileSizeLabel(1'296'000, 3, grouped), "186 MB");
    EXPECT_EQ(sampleFileSizeLabel(124'416'000, 10, grouped), "59,719 MB");
    EXPECT_EQ(sampleFileSizeLabel(124'416'000, 10, std::locale::classic()), "59719 MB");
    EXPECT_EQ(sampleFileSizeLabel(10, 1, grouped), "0 MB");
}

TEST_F(PreferenceHandlersTest, HandlersStoreTheirTagsAndRefreshTheSizeLabel)
{
    // The history-length popup is preset to tag 2, which the capacity reads from the view.
    view.selected[PreferencesPopup::HistoryLength] = 2;
    controller->handleSamplingIntervalPopup(4);
    EXPECT_EQ(env.preferences.values["interfaceSampleIntervalTag"], pl::Value(4));
    // Interval tag 4 with length tag 2 gives 1,296,000 samples; for 3 interfaces the label is "186
    // MB".
    EXPECT_EQ(controller->maxHistoryGraphSamples(), 1'296'000);
    EXPECT_EQ(view.sizeLabel, "186 MB");

    // The same tag gives another capacity once the interval changes.
    controller->handleSamplingIntervalPopup(8);
    // Interval tag 8 cuts the same length tag to 259,200, a fifth.
    EXPECT_EQ(controller->maxHistoryGraphSamples(), 259'200);

    controller->handleNICsDevicesToSavePopup(5);
    EXPECT_EQ(env.preferences.values["maxNICsToSave"], pl::Value(5));
    // 259,200 samples for 5 interfaces is 1,296,000, a third of the 3 × 1,296,000 above, so 186 MB
    // becomes 62 MB.
    EXPECT_EQ(view.sizeLabel, "62 MB");

    controller->handleTimeFormatPopup(1);
    EXPECT_TRUE(controller->use12HourTimeFormat());
    EXPECT_EQ(env.preferences.values["use12HourTimeFormat"], pl::Value(true));

    controller->handleURL_MonitoringSystemNotificationPrefsPopup(3);
    EXPECT_EQ(env.preferences.values["URL_MonitorSystemNotificationPolicy"], pl::Value(3));
    EXPECT_EQ(controller->URL_MonitoringSystemNotificationPolicy(), 3);

    controller->handleAutoloadPolicyPopup(2);
    EXPECT_EQ(env.preferences.values["autoloadPolicyPopupButtonTag"], pl::Value(2));
}

TEST_F(PreferenceHandlersTest, UserAgentIsTrimmedAndBlankTextChangesNothing)
{
    // Surrounding spaces and tabs are trimmed; text that is blank after trimming leaves the stored
    // value unchanged.
    controller->saveCustomUserAgent("  \tprobe/2.0 (linux)\t ");
    EXPECT_EQ(controller->customUserAgent(), "probe/2.0 (linux)");
    EXPECT_EQ(env.preferences.values["User-agent"], pl::Value("probe/2.0 (linux)"));
    controller->saveCustomUserAgent(" \t  ");
    EXPECT_EQ(controller->customUserAgent(), "probe/2.0 (linux)");
    EXPECT_EQ(env.preferences.values["User-agent"], pl::Value("probe/2.0 (linux)"));
}

TEST_F(PreferenceHandlersTest, AutosaveCheckboxStoresTheInverseAndRunsTheTimer)
{
    // The checkbox stores the inverse under "autosaveOff"; turning it on starts the timer and
    // stores file number "1".
    controller->handleAutosaveCheckboxButton(false);
    EXPECT_EQ(env.preferences.values["autosaveOff"], pl::Value(true));
    EXPECT_FALSE(controller->hasAutoSaveTimer());
    controller->handleAutosaveCheckboxButton(true);
    EXPECT_EQ(env.preferences.values["autosaveOff"], pl::Value(false));
    EXPECT_TRUE(controller->hasAutoSaveTimer());
    EXPECT_EQ(env.preferences.values["networkStatusHistoryAutoSaveFileNameNumber"], pl::Value("1"));
}

TEST_F(PreferenceHandlersTest, RestoreDefaultsSetsItsValuesAndLeavesTheRestAlone)
{
    // Non-default values are set first, so the checks below show what restore defaults resets and
    // what it keeps.
    controller->traffic().parameters.maxNICsToSave = 7;
    env.preferences.set("maxNICsToSave", 7);
    controller->handleInvertStatusItemTextCheckbox(true);
    controller->toggleAnnounceNetworkStatus();
    controller->saveCustomUserAgent("custom");
    controller->handleURLfailureOutageThreshholdPopup(9);
    controller->handleSamplingIntervalPopup(8);
    controller->handleRouterDiscoveryPopup(1);
    controller->handleStatusItemSizePopup(2);
    controller->handleAutosaveCheckboxButton(false);

    // Testing is switched off and the method changed, so the restore has to switch testing back on
    // and reset the method tag to 0.
    controller->connectionTestCenter().ACTonOffSwitch(false);
    controller->connectionTestCenter().handleConnectionTestMethodPopup(2);
    controller->handleRestoreDefaultsButton();

    EXPECT_TRUE(controller->connectionTestCenter().currentlyTesting());
    EXPECT_EQ(env.preferences.values["ACT_state"], pl::Value(true));
    EXPECT_EQ(env.preferences.values["ConnectionTestMethodTag"], pl::Value(0));
    EXPECT_EQ(env.preferences.values["ConnectionTestIntervalTag"], pl::Value(3));
    EXPECT_EQ(controller->URLfailureOutageThreshhold(), 4);
    EXPECT_EQ(env.preferences.values["URLfailureOutageThreshhold"], pl::Value(4));
    EXPECT_EQ(controller->outlierThreshhold(), 6);
    EXPECT_EQ(controller->clippingSampleThreshhold(), 4);
    EXPECT_TRUE(controller->historySession().NSH_AutoSaveState);
    EXPECT_TRUE(controller->hasAutoSaveTimer());
    EXPECT_EQ(env.preferences.values["autoloadPolicyPopupButtonTag"], pl::Value(1));
    EXPECT_FALSE(controller->use12HourTimeFormat());
    EXPECT_EQ(controller->internetConnectionSystemNotificationPolicy(), 0);
    EXPECT_DOUBLE_EQ(controller->testInterval(), 2.0);
    EXPECT_EQ(env.preferences.values["interfaceSampleIntervalTag"], pl::Value(4));
    EXPECT_EQ(env.preferences.values["maxHistoryGraphSamplesTag"], pl::Value(2));
    EXPECT_EQ(controller->maxHistoryGraphSamples(), 1'296'000);
    EXPECT_DOUBLE_EQ(controller->routerDiscoveryInterval, 120.0);
    EXPECT_EQ(env.preferences.values["routerDiscoveryIntervalTag"], pl::Value(3));
    EXPECT_EQ(controller->statusItemDrawingStyle(), 0);
    EXPECT_FALSE(controller->customUserAgent().has_value());
    EXPECT_FALSE(env.preferences.contains("User-agent"));
    EXPECT_EQ(view.userAgent, "");
    EXPECT_EQ(view.selected[PreferencesPopup::OutageThreshold], 4);
    EXPECT_EQ(view.selected[PreferencesPopup::OutlierThreshold], 6);

    // Left alone.
    EXPECT_EQ(controller->maxNICsToSave(), 7);
    EXPECT_EQ(env.preferences.values["maxNICsToSave"], pl::Value(7));
    EXPECT_TRUE(controller->invertStatusItemTextColor());
    EXPECT_FALSE(controller->announceNetworkStatus());
}

TEST_F(PreferenceHandlersTest, OpeningThePreferencesShowsTheStoredValues)
{
    // Stored tags are read when the window opens: interval tag 2 gives an interval of 1.0, and
    // length tag 0 with it gives 86,400 samples.
    env.preferences.set("interfaceSampleIntervalTag", 2);
    env.preferences.set("maxHistoryGraphSamplesTag", 0);
    env.preferences.set("User-agent", "stored/1");
    controller->showPrefsWindow();
    EXPECT_DOUBLE_EQ(controller->testInterval(), 1.0);
    EXPECT_EQ(view.selected[PreferencesPopup::SamplingInterval], 2);
    EXPECT_EQ(view.selected[PreferencesPopup::HistoryLength], 0);
    EXPECT_EQ(controller->maxHistoryGraphSamples(), 86'400);
    EXPECT_EQ(view.userAgent, "stored/1");
    EXPECT_EQ(controller->customUserAgent(), "stored/1");
    EXPECT_EQ(mainInterface.calls.back(), "showPreferencesWindow");
}

}  // namespace
}  // namespace vantorel
