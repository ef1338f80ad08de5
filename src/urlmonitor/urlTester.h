#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "alerts/AlertOwner.h"
#include "alerts/Announcer.h"
#include "alerts/OutageAlertSender.h"
#include "base/Date.h"
#include "base/Logger.h"
#include "base/ObserverList.h"
#include "platform/Dialogs.h"
#include "platform/RunLoop.h"
#include "plist/Value.h"
#include "urlmonitor/RecentConfigurations.h"
#include "urlmonitor/URLMonitorConfig.h"
#include "urlmonitor/URLMonitorHost.h"
#include "urlmonitor/URLMonitorObserver.h"
#include "urlmonitor/URLMonitorProbe.h"
#include "urlmonitor/URLMonitorSettings.h"
#include "urlmonitor/URLMonitorText.h"

namespace vantorel {

// What a monitor window shows of its controls; the window draws from it.
struct URLMonitorControls {
    bool startButtonOn = false;
    // The lock: URL fields read-only and the other protocol's and locations' items hidden.
    bool urlFieldsEditable = true;
    bool pingItemVisible = true;
    bool httpItemVisible = true;
    bool primaryInternetItemVisible = true;
    bool primaryPrivateItemVisible = true;
    bool secondaryInternetItemVisible = true;
    // The secondary URL may only be private when the primary is.
    bool secondaryPrivateItemVisible = false;
    // Ping mode: the short interval items, no speed graph, no header or unique-URL boxes.
    bool shortIntervalItemsVisible = false;
    bool speedGraphItemsVisible = true;
    bool headerAndUniqueURLBoxesVisible = true;
    std::string countdownText;
    std::string windowTitle;
    // The HTTP progress bar: shown from the response header to the end of the test; its maximum is
    // the expected length (0 when unknown) and its value the bytes so far, updated at most every
    // 0.05 s.
    bool progressVisible = false;
    double progressMaximum = 0;
    double progressValue = 0;
};

struct URLMonitorLogEntry {
    Date date;
    // The whole text, and its colour when it has one; a styled entry keeps its pieces in `runs`
    // (the text is then their concatenation and the colour the first piece's).
    std::string text;
    std::string colorName;
    // Outage log entries begin with their date stamp line.
    std::string stamp;
    // Entries end in a line break; a log read from a session file is one entry kept as it was.
    bool endsLine = true;
    std::vector<URLMonitorTextRun> runs;
};

enum class URLField { Primary, Secondary };

// What the controller hands the monitor list for all its monitors.
struct URLMonitorServices {
    RunLoop& runLoop;
    Dialogs& dialogs;
    Logger& log;
    URLMonitorHost& host;
    URLMonitorSettings& settings;
    Announcer& announcer;
    OutageAlertSender& alerts;
};

// Everything a monitor works with; the list hands it to each monitor it creates.
struct URLMonitorContext {
    RunLoop& runLoop;
    Dialogs& dialogs;
    URLMonitorHost& host;
    URLMonitorSettings& settings;
    RecentConfigurations& recent;
    Logger& log;
    Announcer& announcer;
    OutageAlertSender& alerts;
};

// One URL Monitor document: its configuration, the lock, starting and stopping a test series and
// the timers of a series. Main thread only. Also the owner of its own alert recipients.
class urlTester final : public AlertOwner {
public:
    urlTester(URLMonitorContext context, std::unique_ptr<URLMonitorProbe> probe);
    ~urlTester() override;
    urlTester(const urlTester&) = delete;
    urlTester& operator=(const urlTester&) = delete;

    const URLMonitorConfig& config() const { return config_; }
    const URLMonitorControls& controls() const { return controls_; }
    // The list's observers, told of samples and outages; none: nobody hears.
    void setObservers(const ObserverList<URLMonitorObserver>* observers) { observers_ = observers; }

    // --- Configuration (urlTesterConfiguration.cpp) ----------------------------------------------
    // The user typed into a URL field.
    void setURLFieldText(URLField field, const std::string& text);
    void controlTextDidEndEditing(URLField field);
    bool askIfURLisOnTheInternet(const std::string& which);
    void askUserToVerifySecondaryURLisOnTheInternet();
    void setPrimaryURLLocation(std::int64_t tag);
    void setSecondaryURLLocation(std::int64_t tag);
    void setTestProtocolFromPopup(std::int64_t tag);
    void setProtocolTypeToPing();
    void setProtocolTypeToHTTP();
    void setRequestInterval(std::int64_t tag);
    void setRetryInterval(std::int64_t tag);
    void setTestDuration(std::int64_t tag);
    void setPrimaryTimeOut(std::int64_t tag);
    void setSecondaryTimeOut(std::int64_t tag);
    void setGraphTypeFromPopup(std::int64_t tag);
    void toggleAutosave(bool on);
    void toggleUniqueURLs(bool on);
    void toggleDisplayHeaderInfo(bool on);
    // What is spoken and notified when the primary goes down and comes back; fewer than two
    // characters mean the standard texts.
    void setServerOutageAnnouncement(const std::string& text) { config_.serverOutageAnnouncement = text; }
    void setServerRestoreAnnouncement(const std::string& text) { config_.serverRestoreAnnouncement = text; }
    void setWindowFrame(const WindowFrame& frame) { config_.windowFrame = frame; }
    void setWindowTitle(const std::string& title) { controls_.windowTitle = title; }

    // --- AlertOwner: the monitor's recipients, kept in its configuration -------------------------
    std::string alertOwnerTitle() const override;
    std::vector<std::string> emailAlertTargets() const override { return config_.emailAlertTargets; }
    pl::Array mobileAlertTargetsWithSelections() const override { return config_.mobileAlertTargetsWithSelections; }
    bool emailAlertSendState() const override { return config_.emailAlertSendState; }
    bool mobileAlertSendState() const override { return config_.mobileAlertSendState; }
    // Each setter autosaves the session while the monitor runs.
    void setMobileAlertTargets(pl::Array targets, bool sendState) override;
    void setEmailAlertTargets(std::vector<std::string> targets, bool sendState) override;
    void setMobileAlertSwitchState(bool on) override;
    void setEmailAlertSwitchState(bool on) override;

    void conditionURL_Fields();
    bool urlsAreValid();
    void notifyURL_and_ProtocolControlsLocked();
    pl::Dict monitorConfigToDict() const { return vantorel::monitorConfigToDict(config_); }
    void setConfigWithDict(const pl::Dict& dict, bool suppressUserDialogs, bool setWindowPosition);
    // Once the window is set up: a monitor nobody configured takes the last-used settings.
    void loadLastUsedSettingsUnlessConfigured();
    // Applies one row of the recent configurations (dialogs allowed, window not moved).
    void loadPreviousConfig(std::size_t row);

    // --- Test series (urlTester.cpp) -----------------------------------------------------------------
    // The start button changed; `fromMonitorItself` for starts and stops nobody pressed.
    void toggleTestActivityState(bool fromMonitorItself);
    void startButtonPressed(bool on);
    void stopAndAutosave();
    // The window closes: testing ends without a save.
    void windowWillClose();
    void sendPrimaryURL();
    void sendTestURL();
    void rescheduleNextHTTPNetworkTest();
    void updateCountdown();
    void reEvaluateSamplesAfterACT_ConnectionOutageDeclaration();
    bool isConnectionTesting() const;

    // --- Session (urlTesterSession.cpp) ----------------------------------------------------------------
    // The autosave file name, asked of the controller on first use and kept for every autosave.
    const std::string& saveFileName();
    // The name so far, empty when none was given yet.
    const std::string& currentSaveFileName() const { return saveFileName_; }
    // Replaces the name unless the new one is empty.
    void setSaveFileName(const std::string& name);
    // With autosave on: writes the session into the controller's autosave folder (asking for
    // the folder first when there is none).
    void autoSaveSession();
    // Writes the session file; false (with a system-log line) when it could not be written.
    bool saveSessionWithFileURL(const std::filesystem::path& path);
    // Save by hand: the save panel, the write, and later autosaves take the chosen name.
    void saveSession();
    // The window is about to close: a session with unsaved samples asks "Save this session?"
    // (Save, Don't Save, Cancel). False when the window should stay open.
    bool windowShouldClose();
    // Loads configuration, samples, logs and graph figures; a session saved while running starts
    // again unless cancelAutoStart. Nothing loads from a file that cannot be read (false, with the
    // reason in `error`), and the monitor is locked in every case.
    bool openSession(const std::filesystem::path& path, bool cancelAutoStart, std::string* error = nullptr);
    // Only the configuration of a session file, started at once as a new series; locked as above.
    bool newActiveSessionFromConfigOfSessionFileURL(const std::filesystem::path& path, std::string* error = nullptr);
    void exportTestResultsAsCSV();
    void exportWebOutageLog();
    // The logs as plain text, newest entry first.
    std::string activityLogText() const;
    std::string websiteOutageLogText() const;

    // --- State ----------------------------------------------------------------------------------------
    bool on = false;
    bool sessionLocked = false;
    bool controlValuesSetUp = false;
    bool needsSave = false;
    bool primaryAddressIs_IP = false;
    bool secondaryAddressIs_IP = false;
    std::optional<pl::Array> testResults;
    std::int64_t URLfailureOutageThreshhold = 6;
    double longestResponseTime = 0.1;
    double graphYTimeSeconds = 0;
    double peakRequestBytesPerSecond = 0;

    double testInterval = 0;
    double retryInterval = 0;
    double testDuration = 0;
    bool goForever = false;
    Date testEndDate;
    double primaryTimeOut = 30;
    double secondaryTimeOut = 30;
    bool graphTypeSpeedNotResponseTime = true;
    bool graphIsLogType = true;

    double graphYScaleZoomFactor = 1.0;

    // The test under way and the last one.
    bool testingPrimaryURL = false;
    bool testingSecondaryURL = false;
    // The next test is of the secondary URL.
    bool urlSelector = false;
    std::string lastURLRequested;
    // What was requested: the field text, with the unique token when one is used.
    std::string lastLiteralURLRequested;
    std::optional<Date> lastURLRequestDate;
    // When the response header arrived; none until then (so also whether it did).
    std::optional<Date> dataStartDate;
    std::optional<Date> dataEndDate;
    std::optional<Date> lastRedirectDate;
    std::optional<Date> lastURLTestFailureDate;
    std::int64_t lastHTTPStatusCode = 0;
    HttpHeaderFields latestResponseHeaderFields;
    std::int64_t expectedBytes = -1;
    double nextTestInterval = 0;

    // Completed tests, counted up to 4: the first three make the ten-second baseline.
    std::int64_t pingCount = 0;
    std::int64_t totalPingTests = 0;
    // Counted primary failures in a row, capped at 100; failures in a row of either URL.
    std::int64_t consecutivePrimaryURLFailures = 0;
    std::int64_t totalConsecutiveURLFailures = 0;
    std::optional<Date> initialPrimaryURLFailureDate;
    bool primaryURLdown = false;
    // The controller's state was a DNS or connection outage when the test was sent.
    bool internetConnectionDown = false;
    bool privateNetworkDown = false;
    // Cycles 0 to 9: the note on quick downloads comes with the first and then every tenth.
    std::int64_t estimatedSpeedWarningCount = 0;

    static constexpr double testURLDelay = 5.0;
    static constexpr std::int64_t kMaxCountedFailures = 100;
    static constexpr double kProgressUpdateInterval = 0.05;
    static constexpr std::size_t kMaxLogCharacters = 1000000;
    static constexpr double autosaveInterval = 900.0;
    static constexpr double kCountdownInterval = 0.2;

    // The outage log, newest entry first.
    const std::vector<URLMonitorLogEntry>& outageLog() const { return outageLog_; }
    void urlOutageLogEntry(const std::string& text, const std::string& colorName);
    // The activity log, newest entry first.
    const std::vector<URLMonitorLogEntry>& activityLog() const { return activityLog_; }
    void activityLogEntry(const std::string& text, const std::string& colorName);
    void activityLogEntryWithAttributedString(const URLMonitorStyledText& text);
    bool use12HourTimeFormat() const { return context_.host.use12HourTimeFormat(); }
    // The main run loop the monitor's timers run on, for the parts of its window that time things.
    RunLoop& runLoop() const { return context_.runLoop; }
    // The styled text of one sample, as the activity log and the graph show it.
    URLMonitorStyledText generateDisplayAttriStringForSampleIndex(std::size_t index) const;
    bool hasRetestTimer() const { return postTimer_ != nullptr; }
    std::optional<Date> retestDate() const;
    bool hasCountdownTimer() const { return countdownTimer_ && countdownTimer_->isValid(); }
    bool hasAutosaveTimer() const { return autosaveTimer_ && autosaveTimer_->isValid(); }

private:
    void start(bool fromMonitorItself);
    void stop();
    void readIntervalsFromMenus();
    void lockControls();
    void showProtocolControls(bool ping);
    void applyProtocolMode(bool ping);
    void takeEmailAlertTargets(const pl::Dict& dict, bool suppressUserDialogs);
    void alertRecipientsChanged();
    // --- Testing (urlTesterTesting.cpp) ---------------------------------------------------------------
    void scheduleRetest(double delay, bool secondary);
    void send(bool secondary);
    void startDownloadingURL(const std::string& url, double timeOut);
    void performPingTestWithURL(const std::string& host);
    std::string uniqifyingToken();
    void connectionDidReceiveResponse(const URLProbeResponse& response);
    void connectionDidReceiveData(std::uint64_t bytesSoFar);
    void reportResultToController(bool good, bool ping);
    void generalFailureTasks(const std::string& failureText, bool ping);
    void checkForPrivateNetworkFailure();
    void privateNetworkCheckAndNotify();
    bool failureCountsAgainstServer() const;
    void declarePrimaryOutage(bool ping);
    void endPrimaryOutage(bool ping);
    void httpSuccessTasks(const URLProbeOutcome& outcome);
    void pingSuccessTasks(const URLProbeOutcome& outcome);
    void successTasks(pl::Dict sample, double totalTime);
    void appendSample(pl::Dict sample);
    void trimTestResults();
    void logNewestSample();
    void endSeries();
    std::string dateStamp(Date date) const;
    void startAutosaveTimer();
    std::optional<std::filesystem::path> autosaveFolder() const;
    void lockSession();
    // After a log was replaced as a whole.
    void recountLogCharacters();

    URLMonitorContext context_;
    std::unique_ptr<URLMonitorProbe> probe_;
    URLMonitorConfig config_;
    URLMonitorControls controls_;
    std::vector<URLMonitorLogEntry> outageLog_;
    std::vector<URLMonitorLogEntry> activityLog_;
    std::string saveFileName_;
    std::unique_ptr<Timer> postTimer_;
    std::unique_ptr<Timer> countdownTimer_;
    std::unique_ptr<Timer> autosaveTimer_;
    std::unique_ptr<Timer> startTimer_;
    std::optional<Date> lastProgressUpdate_;
    std::size_t outageLogCharacters_ = 0;
    std::size_t activityLogCharacters_ = 0;
    std::mt19937 tokenRandom_{std::random_device{}()};
    const ObserverList<URLMonitorObserver>* observers_ = nullptr;
};

}  // namespace vantorel
