#include "connection/connectionTester.h"

namespace vantorel {

connectionTester::connectionTester(Platform& platform, ActivityLog& activityLog)
    : platform_(platform), activityLog_(activityLog)
{
    // Creation order: testing settings from the preferences, then the regime they name, then the
    // status line and the first probe.
    PreferencesStore& preferences = platform_.preferences;
    maxConnectionTestIntervalSeconds_ = 30.0;
    currentConnectionTestIntervalSeconds_ = 5.0;
    ACT_TestMethod_ = preferences.integer(kConnectionTestMethodTagKey).value_or(0);
    setConnectionTestIntervalFromTag(preferences.integer(kConnectionTestIntervalTagKey).value_or(4));
    currentlyTesting_ = true;
    if (auto state = preferences.integer(kACTStateKey)) currentlyTesting_ = *state != 0;

    // The names (and where their files are) first, so a regime kept in a subfolder loads too.
    testRegimeNames_ = loadTestRegimeNames();
    loadTestRegimeSpecifiedInPrefs();
    scheduleCreationTasks();
}

connectionTester::~connectionTester() = default;

void connectionTester::activityLogEntry(std::string_view text)
{
    activityLog_.activityLogEntry(text);
}

}  // namespace vantorel
