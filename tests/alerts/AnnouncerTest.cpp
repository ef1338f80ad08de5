/*
 * Checks the announcer's two gates on a virtual clock, recording speech and posted notifications
 * instead of producing them. Speech passes per source through a settings switch and is held back
 * while the system is marked asleep. Notifications follow a numeric policy per source, whose
 * meaning for 0 to 3 the second test pins.
 */
#include "alerts/Announcer.h"

#include <gtest/gtest.h>

#include "alerts/NotificationPolicy.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

// Each source reads its own switch or policy field, so a test can flip one source without touching
// the other; both switches start on and both policies start at 0, which shows outages and
// restorations.
struct SwitchSettings final : AnnouncementSettings {
    bool announceNetworkStatus() const override { return connectionSpeech; }
    bool webStatusSounds() const override { return monitorSpeech; }
    std::int64_t internetConnectionSystemNotificationPolicy() const override { return connectionPolicy; }
    std::int64_t URL_MonitoringSystemNotificationPolicy() const override { return monitorPolicy; }
    bool connectionSpeech = true, monitorSpeech = true;
    std::int64_t connectionPolicy = 0, monitorPolicy = 0;
};

class AnnouncerTest : public ::testing::Test {
protected:
    test::VirtualRunLoop loop{Date(0)};
    test::RecordingSpeech speech{loop};
    test::RecordingNotifier notifier;
    SwitchSettings settings;
    Announcer announcer{loop, speech, notifier, settings};
};

TEST_F(AnnouncerTest, SpeaksOnlyWhileTheSourcesSwitchIsOnAndTheSystemIsAwake)
{
    // Only monitor speech is off, so the monitor line is dropped while connection lines depend on
    // sleep alone.
    settings.monitorSpeech = false;
    announcer.announce(AnnouncementSource::InternetConnection, "connection");
    announcer.announce(AnnouncementSource::URLMonitor, "monitor");
    announcer.setSystemIsAsleep(true);
    announcer.announce(AnnouncementSource::InternetConnection, "asleep");
    announcer.setSystemIsAsleep(false);
    announcer.announce(AnnouncementSource::InternetConnection, "awake again");
    // Advancing the virtual clock lets any speech scheduled on the loop finish before the spoken
    // list is read.
    loop.advance(10.0);
    EXPECT_EQ(speech.spoken, (std::vector<std::string>{"connection", "awake again"}));
}

TEST_F(AnnouncerTest, NotificationsFollowEachSourcesPolicy)
{
    // Indexed by policy: 0 shows both, 1 outages only, 2 restorations only, 3 neither.
    const bool outages[] = {true, true, false, false};
    const bool restorations[] = {true, false, true, false};
    for (std::int64_t policy = 0; policy < 4; ++policy) {
        EXPECT_EQ(policyShowsOutages(policy), outages[policy]) << policy;
        EXPECT_EQ(policyShowsRestorations(policy), restorations[policy]) << policy;
    }

    settings.connectionPolicy = 1;  // outages only
    settings.monitorPolicy = 2;  // restorations only
    announcer.notifyOutage(AnnouncementSource::InternetConnection, "down", "c");
    announcer.notifyRestoration(AnnouncementSource::InternetConnection, "up", "c");
    announcer.notifyOutage(AnnouncementSource::URLMonitor, "down", "m");
    announcer.notifyRestoration(AnnouncementSource::URLMonitor, "up", "m");
    // Of the four calls, only the connection outage and the monitor restoration pass their
    // source's policy, and they are posted in call order as pairs of the two strings given.
    const std::vector<std::pair<std::string, std::string>> expected = {{"down", "c"}, {"up", "m"}};
    EXPECT_EQ(notifier.posted, expected);
}

}  // namespace
}  // namespace vantorel
