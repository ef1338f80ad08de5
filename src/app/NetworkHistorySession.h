#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Settings.h"
#include "base/LivenessToken.h"
#include "platform/Platform.h"
#include "plist/Value.h"
#include "traffic/TrafficMonitor.h"

namespace vantorel {

// What the network history session asks of the application controller. Every call comes on the
// main thread.
class NetworkHistorySessionHost {
public:
    virtual ~NetworkHistorySessionHost() = default;

    // The interfaces and their history, with the capacities in force.
    virtual TrafficMonitor& trafficMonitor() = 0;

    // The connection outage log events; a load replaces them and then rebuilds the log text.
    virtual pl::Array& networkOutageLogEvents() = 0;
    virtual void generateOutageLog() = 0;

    // Brings the status panel to the front.
    virtual void showNetworkStatusPanel() = 0;
    virtual void markHistoryGraphNeedsDisplay() = 0;

    // Session file names of the URL Monitors that are testing with autosave on.
    virtual std::vector<std::string> autosavingURLMonitorSessionFileNames() const { return {}; }
    // Reopens a URL Monitor session saved at `url` (a "file://" URL).
    virtual void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData)
    {
        (void)url;
        (void)cancelAutoStart;
        (void)includeData;
    }

    // The status panel's status line: progress of a load, and a load that failed.
    virtual void showNetworkHistoryStatus(std::string_view text) { (void)text; }
    // The preferences window's autosave check box and autoload pop-up.
    virtual void showAutosaveState(bool on) { (void)on; }
    virtual void showAutoloadPolicy(std::int64_t tag) { (void)tag; }
};

// The network history session: the autosave folder and its stored bookmark, the autosave file
// names and numbering, the 900 s autosave, saving and opening session files, and the start-up
// choice between the last session and a fresh start. Owned by the application controller.
class NetworkHistorySession {
public:
    static constexpr double kAutosaveInterval = 900.0;
    static constexpr const char* kAutosaveFolderName = "Vantorel Sessions";

    NetworkHistorySession(Platform& platform, Settings& settings, NetworkHistorySessionHost& host);
    ~NetworkHistorySession();
    NetworkHistorySession(const NetworkHistorySession&) = delete;
    NetworkHistorySession& operator=(const NetworkHistorySession&) = delete;

    // --- Saving ---
    // Builds the root dictionary and writes it atomically; nothing is written when no interface
    // is to be saved. False when nothing was written.
    bool saveNetworkLogWithFileURL(const std::filesystem::path& fileURL);
    // The keys of masterNIClookup a save writes.
    std::vector<std::string> trimmedmasterNIClookupForFileSave() const;
    // The autosave (the timer's action, at quit, and when the alert targets change).
    void autoSaveNetworkStatusHistory();
    std::string getNetworkStatusHistoryAutoSaveFilename();
    void incrementAutosaveFileNumber();
    std::string getULMonitorAutosaveFilename();
    // File menu: save panel, then save; later autosaves write a file of the chosen name.
    void saveNetworkHistorySession();

    // --- Loading ---
    // File menu: open panel, then load with data.
    void openNetworkHistorySession();
    // The file's root dictionary, or none (with the reason in `error`) when it is missing,
    // unreadable or not a property-list dictionary.
    std::optional<pl::Dict> openNetworkLog(const std::filesystem::path& fileURL, std::string* error = nullptr);
    // Loads a session; without data only the URL Monitors are reopened. `source` names the file
    // in messages. Every problem fails the whole load (nothing is changed) and is logged and
    // shown in the status line. True when the session was loaded.
    bool loadNetworkLogFromDict(std::optional<pl::Dict> root, bool includeData, const std::string& source,
                                const std::string& error = {});
    // Opens and loads the file at `path`.
    bool loadNetworkLogFromFile(const std::filesystem::path& path, bool includeData);
    // The start-up choice, once, after the settings are read.
    void loadLastNetworkHistorySessionOrStartFresh();

    // --- Autosave folder ---
    // The stored folder; when none is stored or it is gone, the folder choice is offered.
    void getAutosaveDirectory();
    // Offers the folder chooser on the next turn of the run loop (it is modal) and, with autosave
    // on, moves the autosave to a new file at once.
    void askForAutosaveDirectory();

    // --- Autosave timer ---
    // The autosave check box changed (the controller has stored the state): drops the timer and,
    // when autosave is now on, starts a new autosave file and a new timer.
    void autosaveStateChanged(bool on);
    void startAutosaveTimer();
    void stopAutosaveTimer() { NSH_AutoSaveTimer.reset(); }
    bool hasAutoSaveTimer() const { return NSH_AutoSaveTimer && NSH_AutoSaveTimer->isValid(); }

    // --- State (the controller's variables of this subsystem) ---
    // Read from the settings at creation and again at the start-up choice.
    bool NSH_AutoSaveState = true;
    std::optional<std::string> NSH_AutoSaveFileName;
    std::int64_t networkStatusHistoryAutosaveFilenumber = 0;
    std::int64_t autoloadPolicy = 0;
    std::optional<std::filesystem::path> autosaveDirectoryURL;
    // Security-scoped bookmarks do not exist here: the folder's path is stored as plain data.
    const bool securityScopedBookMarksPresentOnSystem = false;
    std::int64_t autosaveFilenumber = 0;
    bool askingForAutosaveDirectory = false;
    bool needsNSH_Save = false;

private:
    void readSettings();
    void runAutosaveFolderChooser();
    void reportSkippedAutosave(const std::string& reason);
    void reportLoadFailure(const std::string& source, const std::string& reason);

    Platform& platform_;
    Settings& settings_;
    NetworkHistorySessionHost& host_;
    // How many of the outage log events at the front came from the last load with data.
    std::size_t loadedEventCount_ = 0;
    std::unique_ptr<Timer> NSH_AutoSaveTimer;
    LivenessToken liveness_;
};

}  // namespace vantorel
