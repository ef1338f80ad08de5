// The session of a URL Monitor: saving it by hand and automatically, opening a whole session or
// only its configuration, and the exports.
#include "traffic/NetworkHistoryFile.h"
#include "urlmonitor/URLMonitorExports.h"
#include "urlmonitor/URLMonitorSessionFile.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

namespace {

// Each entry contributes its stamp, its text and, when it ends a line, a line break, in the log's
// order, so the newest comes first. An empty log gives an empty string.
std::string logPlainText(const std::vector<URLMonitorLogEntry>& log)
{
    std::string text;
    for (const URLMonitorLogEntry& entry : log) {
        text += entry.stamp;
        text += entry.text;
        if (entry.endsLine) text += '\n';
    }
    return text;
}

// A log read from a file: its whole text as one entry, drawn in the date stamp colour.
void replaceLog(std::vector<URLMonitorLogEntry>& log, std::string text, Date now)
{
    log.clear();
    // The entry does not end a line, so a reloaded log is written back without an extra line
    // break. Its date is the time of loading.
    log.push_back(URLMonitorLogEntry{now, std::move(text), urlcolor::dateStamp, {}, false, {}});
}

}  // namespace

std::string urlTester::activityLogText() const { return logPlainText(activityLog_); }
std::string urlTester::websiteOutageLogText() const { return logPlainText(outageLog_); }

const std::string& urlTester::saveFileName()
{
    // The controller is asked only while no name is held; an empty answer means it is asked again
    // on the next call.
    if (saveFileName_.empty()) saveFileName_ = context_.host.getULMonitorAutosaveFilename();
    return saveFileName_;
}

void urlTester::setSaveFileName(const std::string& name)
{
    // An empty name never erases the current one.
    if (!name.empty()) saveFileName_ = name;
}

std::optional<std::filesystem::path> urlTester::autosaveFolder() const
{
    const std::optional<std::string> url = context_.host.autosaveDirectoryURL();
    // No folder URL from the controller means there is no autosave folder.
    if (!url) return std::nullopt;
    return pathForFileURLString(*url);
}

void urlTester::autoSaveSession()
{
    if (!config_.autosaveOn) return;
    if (!context_.host.hasAutosaveDirectory()) {
        // The old timer is dropped before asking for the folder and restarted below, so a running
        // monitor's next autosave is a full interval from now.
        autosaveTimer_.reset();
        context_.host.getAutosaveDirectory();
        // Only a running monitor keeps saving; the save at a stop must not leave a timer behind.
        if (on) startAutosaveTimer();
    }
    const std::optional<std::filesystem::path> folder = autosaveFolder();
    // When there is still no folder after asking, nothing is written.
    if (!folder) return;
    saveSessionWithFileURL(*folder / saveFileName());
}

void urlTester::startAutosaveTimer()
{
    // Assigning the new timer releases any earlier one. The timer repeats every 900 seconds.
    autosaveTimer_ = context_.runLoop.scheduleTimer(autosaveInterval, true, [this] { autoSaveSession(); });
}

bool urlTester::saveSessionWithFileURL(const std::filesystem::path& path)
{
    // The plot rectangles are removed from the samples held in memory, not only from the file.
    if (testResults) {
        for (pl::Value& sample : *testResults)
            if (pl::Dict* record = sample.asDict()) record->erase(samplekey::samplePlotRect);
    }
    URLMonitorSessionSave save;
    save.configuration = monitorConfigToDict();
    save.sessionWasActiveWhenLastSaved = on;
    // The save points at the live samples; the pointer is null when there are none.
    save.testResults = testResults ? &*testResults : nullptr;
    save.activityLogText = activityLogText();
    save.websiteOutageLogText = websiteOutageLogText();
    save.longestResponseTime = longestResponseTime;
    save.graphYTimeSeconds = graphYTimeSeconds;
    save.peakRequestBytesPerSecond = peakRequestBytesPerSecond;
    std::string error;
    const bool written = writeURLMonitorSessionFile(path, save, &error);
    // The "Saved file" line is added after the log text was captured, so it appears in a file only
    // at the next save.
    if (written)
        activityLogEntry("\n" + dateStamp(context_.runLoop.now()) + ": Saved file " + path.string() + "\n",
                         urlcolor::logTextForURL1);
    else
        context_.log.error("Session file not written to " + fileURLStringForPath(path) + ": " + error);
    // Cleared either way: the next autosave tries again.
    needsSave = false;
    return written;
}

void urlTester::saveSession()
{
    // A monitor without samples has nothing to save by hand.
    if (!testResults) return;
    if (!context_.host.hasAutosaveDirectory()) context_.host.getAutosaveDirectory();
    FileRequest request;
    request.title = "Save URL Monitor Session";
    // The panel proposes the autosave folder when there is one; otherwise it proposes a bare file
    // name.
    request.proposedPath = autosaveFolder().value_or(std::filesystem::path()) / "URL Monitor Session.vrms";
    request.extensions = {std::string(kURLMonitorSessionExtension)};
    const std::optional<std::filesystem::path> chosen = context_.dialogs.runSavePanel(request);
    // A cancelled panel writes nothing and keeps the old file name.
    if (!chosen) return;
    saveSessionWithFileURL(*chosen);
    // Later autosaves write a file of this name, in the autosave folder.
    setSaveFileName(chosen->filename().string());
}

bool urlTester::windowShouldClose()
{
    // The window closes at once when nothing is unsaved or there are no samples.
    if (!needsSave || !testResults || testResults->empty()) return true;
    AlertRequest alert;
    alert.messageText = "Save this session?";
    alert.informativeText = config_.autosaveOn ? "This session has been autosaved already but contains unsaved data."
                                               : "This session has not been autosaved.";
    alert.buttons = {"Save", "Don't Save", "Cancel"};
    // Nobody to ask: keep the data and the window.
    alert.unattendedButton = 2;
    const int answer = context_.dialogs.runModalAlert(alert);
    // Cancel, the third button, is also the unattended answer; it keeps the window open.
    if (answer == kAlertFirstButtonReturn + 2) return false;
    // Any answer other than Save closes the window without saving.
    if (answer != kAlertFirstButtonReturn) return true;
    // With autosave on and a folder known, Save writes to the autosave file instead of showing a
    // panel.
    if (config_.autosaveOn && context_.host.hasAutosaveDirectory()) {
        autoSaveSession();
        return true;
    }
    saveSession();
    // A save panel cancelled keeps the window open, so nothing is lost unseen.
    return !needsSave;
}

void urlTester::lockSession()
{
    // Only the lock flag and the read-only fields change here. The hiding of other items comes
    // from lockControls, which openSession also calls.
    sessionLocked = true;
    controls_.urlFieldsEditable = false;
}

bool urlTester::openSession(const std::filesystem::path& path, bool cancelAutoStart, std::string* error)
{
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
    // A file that cannot be read leaves the samples, logs and configuration untouched, but still
    // locks the monitor.
    if (!loaded) {
        if (error) *error = loaded.error;
        lockSession();
        return false;
    }
    URLMonitorSession& session = *loaded.session;
    context_.host.activateSaveSessionMenuItem();
    testResults = std::move(session.testResults);
    const Date now = context_.runLoop.now();
    // A log is replaced only when the file holds one, and the character counts are then recomputed
    // for both logs.
    if (session.activityLogText) replaceLog(activityLog_, std::move(*session.activityLogText), now);
    if (session.websiteOutageLogText) replaceLog(outageLog_, std::move(*session.websiteOutageLogText), now);
    recountLogCharacters();
    // Dialogs are suppressed and the window frame is applied, so opening a file never asks about
    // email addresses.
    setConfigWithDict(session.configuration, true, true);
    showProtocolControls(config_.testProtocolIsPingNotHTTP);
    if (session.longestResponseTime) longestResponseTime = *session.longestResponseTime;
    if (session.graphYTimeSeconds) graphYTimeSeconds = *session.graphYTimeSeconds;
    if (session.peakRequestBytesPerSecond) peakRequestBytesPerSecond = *session.peakRequestBytesPerSecond;
    // The monitor restarts as though it had started itself, and only when the file was saved while
    // running.
    if (session.sessionWasActiveWhenLastSaved && !cancelAutoStart) {
        controls_.startButtonOn = true;
        toggleTestActivityState(true);
    }
    controlValuesSetUp = true;
    lockControls();
    lockSession();
    return true;
}

bool urlTester::newActiveSessionFromConfigOfSessionFileURL(const std::filesystem::path& path, std::string* error)
{
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
    if (!loaded) {
        if (error) *error = loaded.error;
        lockSession();
        return false;
    }
    context_.host.activateSaveSessionMenuItem();
    // The samples start as a fresh, empty array with room for 1000. Nothing else from the file is
    // loaded except its configuration.
    testResults.emplace();
    testResults->reserve(1000);
    setConfigWithDict(loaded.session->configuration, true, true);
    showProtocolControls(config_.testProtocolIsPingNotHTTP);
    controls_.startButtonOn = true;
    // This series always starts, whatever state the file was saved in.
    toggleTestActivityState(true);
    controlValuesSetUp = true;
    lockSession();
    return true;
}

void urlTester::exportTestResultsAsCSV()
{
    FileRequest request;
    request.title = "Export Test Results as CSV";
    request.proposedPath = autosaveFolder().value_or(std::filesystem::path()) / "Vantorel Test Results.csv";
    request.extensions = {"csv"};
    const std::optional<std::filesystem::path> chosen = context_.dialogs.runSavePanel(request);
    // Export failures report nothing.
    static const pl::Array kNoSamples;
    // Without samples, the export writes from an empty array; the result of the write is not
    // checked.
    if (chosen)
        writeTestResultsCSV(*chosen, testResults ? *testResults : kNoSamples, context_.host.use12HourTimeFormat());
}

void urlTester::exportWebOutageLog()
{
    FileRequest request;
    request.title = "Export Web Outage Log";
    request.proposedPath = autosaveFolder().value_or(std::filesystem::path()) / "Web Outage.log";
    request.extensions = {"log"};
    const std::optional<std::filesystem::path> chosen = context_.dialogs.runSavePanel(request);
    // The outage log is exported with its newest entry first, as activityLogText also orders it.
    if (chosen) writeWebOutageLog(*chosen, websiteOutageLogText());
}

}  // namespace vantorel
