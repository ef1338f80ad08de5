/*
 * Keeps the network history session and its settings: the autosave state, last file name, file
 * number and autoload policy are read at construction and again at the start-up choice. A save
 * points a NetworkHistorySave at the host's live interface table and outage events, adds the
 * trimmed interface keys and the autosaving URL Monitors' file URLs, and writes it atomically. A
 * load reads an XML property list and converts all of it with networkHistoryFromDict before
 * anything changes; only then are URL Monitors reopened and interfaces and outage events replaced.
 * The autosave folder comes from a stored path or from a modal chooser posted to the run loop. A
 * repeating timer drives autoSaveNetworkStatusHistory, and incrementAutosaveFileNumber clears the
 * cached name so that the next autosave starts a new file.
 */
#include "app/NetworkHistorySession.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <system_error>

#include "plist/XmlPlist.h"
#include "traffic/NetworkHistoryFile.h"

namespace vantorel {

namespace {

// The answers of the start-up question, in the order of its buttons.
constexpr int kLoadLastConfiguration = kAlertFirstButtonReturn;
// The second and third answers are the first button's return plus one and plus two, matching the
// order of alert.buttons in the start-up question.
constexpr int kLoadLastSession = kAlertFirstButtonReturn + 1;
constexpr int kFreshStart = kAlertFirstButtonReturn + 2;

// Formats the file numbers in decimal, e.g. 7 gives "7", for the autosave names.
std::string decimalString(std::int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// "12.3 MB" for a progress line.
std::string sizeText(std::uintmax_t bytes)
{
    // Decimal megabytes: 12345678 bytes is 12.345678, printed as "12.3 MB".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Removes what saves of `target` that were interrupted (a crash, a kill, a power cut) left
// behind: the temporary files the atomic write makes beside its target, ".<name>.XXXXXX". Each
// is as large as a whole session file.
void removeLeftoverTemporaryFiles(const std::filesystem::path& target)
{
    // For a target "log.x" the prefix is ".log.x.", and a leftover is any name of exactly six more
    // characters after it, such as ".log.x.a1B2c3".
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code code;
    // A bare file name has an empty parent, so the current folder is scanned. A folder that cannot
    // be opened makes the cleanup do nothing.
    std::filesystem::directory_iterator folder(target.parent_path().empty() ? "." : target.parent_path(), code);
    if (code) return;
    for (const auto& item : folder) {
        const std::string name = item.path().filename().string();
        // Names of another length or with another start are left alone, so other files in the
        // folder are never touched.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        // Only regular files are removed, and the error_code overloads keep a failed check or
        // removal from throwing.
        if (item.is_regular_file(code)) std::filesystem::remove(item.path(), code);
    }
}

}  // namespace

NetworkHistorySession::NetworkHistorySession(Platform& platform, Settings& settings, NetworkHistorySessionHost& host)
    : platform_(platform), settings_(settings), host_(host)
{
    // Reading here gives the fields their stored values before the start-up choice, which reads
    // them again.
    readSettings();
}

void NetworkHistorySession::readSettings()
{
    autoloadPolicy = settings_.integer(Setting::autoloadPolicyPopupButtonTag);
    // With no stored name the optional stays empty, and the next autosave derives a name from the
    // file number.
    NSH_AutoSaveFileName = settings_.string(Setting::lastNSHSaveFile);
    // Only the integer value 1 switches autosave off.
    NSH_AutoSaveState = settings_.integer(Setting::autosaveOff) != 1;
    // A stored 0 means no number yet; getNetworkStatusHistoryAutoSaveFilename turns it into 1.
    networkStatusHistoryAutosaveFilenumber = settings_.integer(Setting::networkStatusHistoryAutoSaveFileNameNumber);
}

NetworkHistorySession::~NetworkHistorySession() = default;

// --- Saving ---

std::vector<std::string> NetworkHistorySession::trimmedmasterNIClookupForFileSave() const
{
    // Which interfaces are kept, and how many, is decided by trimmedmasterNIClookupKeysForFileSave
    // with the maxNICsToSave limit in force.
    return trimmedmasterNIClookupKeysForFileSave(host_.trafficMonitor(),
                                                 host_.trafficMonitor().parameters.maxNICsToSave);
}

bool NetworkHistorySession::saveNetworkLogWithFileURL(const std::filesystem::path& fileURL)
{
    // The save holds pointers to the host's live table and events, not copies, so they must stay
    // unchanged until the write below returns.
    NetworkHistorySave save;
    save.masterNIClookup = &host_.trafficMonitor().masterNIClookup;
    save.keys = trimmedmasterNIClookupForFileSave();
    save.networkOutageLogEvents = &host_.networkOutageLogEvents();
    // URL Monitor session files are recorded only when an autosave folder is known, each as a file
    // URL inside that folder.
    if (autosaveDirectoryURL)
        for (const std::string& name : host_.autosavingURLMonitorSessionFileNames())
            save.URLMonitorSessionFilenames.push_back(fileURLStringForPath(*autosaveDirectoryURL / name));
    // The flag is cleared before the empty check and the write, so a skipped or failed save also
    // clears it.
    needsNSH_Save = false;

    // The interface entries are made for every interface at start-up, so the table itself is
    // never empty: what must not replace an earlier file is a save without any history to keep.
    if (save.keys.empty()) {
        platform_.log.info("Network history not saved to " + inQuotes(fileURL.filename().string()) +
                           ": no interface has history yet");
        return false;
    }

    // Clearing leftovers first keeps temporary files from earlier interrupted saves of this target
    // from piling up beside it.
    removeLeftoverTemporaryFiles(fileURL);
    std::string error;
    // On failure the reason goes to the log and the status line, and the last-file setting is left
    // as it was.
    if (!writeNetworkHistoryFile(fileURL, save, &error)) {
        platform_.log.error("Session file not written to URL " + fileURLStringForPath(fileURL));
        platform_.log.error(error);
        host_.showNetworkHistoryStatus("Network history not saved to " + inQuotes(fileURL.filename().string()) + ": " +
                                       error);
        return false;
    }
    // The stored last file is what the start-up choice loads at the next launch. For a save from
    // the File menu, this runs before that method takes the chosen name, so the setting gets the
    // new name only at the next successful save.
    if (NSH_AutoSaveFileName)
        settings_.setString(Setting::lastNSHSaveFile, *NSH_AutoSaveFileName);
    else
        settings_.remove(Setting::lastNSHSaveFile);
    return true;
}

void NetworkHistorySession::autoSaveNetworkStatusHistory()
{
    // With autosave off the call returns without any report.
    if (!NSH_AutoSaveState) return;
    // A skipped save is said aloud in the log and the status line: the user relies on it.
    if (askingForAutosaveDirectory) {
        reportSkippedAutosave("the autosave folder is being chosen");
        return;
    }
    // This may only post the folder chooser, leaving the folder unset, in which case the skip is
    // reported just below.
    if (!autosaveDirectoryURL) getAutosaveDirectory();
    if (!autosaveDirectoryURL) {
        reportSkippedAutosave("no autosave folder");
        return;
    }
    // The name is derived only when missing, so later autosaves overwrite the same file until
    // incrementAutosaveFileNumber clears it.
    if (!NSH_AutoSaveFileName) NSH_AutoSaveFileName = getNetworkStatusHistoryAutoSaveFilename();
    saveNetworkLogWithFileURL(*autosaveDirectoryURL / *NSH_AutoSaveFileName);
}

void NetworkHistorySession::reportSkippedAutosave(const std::string& reason)
{
    platform_.log.warning("Network history not autosaved: " + reason);
    host_.showNetworkHistoryStatus("Network history not autosaved: " + reason);
}

std::string NetworkHistorySession::getNetworkStatusHistoryAutoSaveFilename()
{
    std::int64_t& number = networkStatusHistoryAutosaveFilenumber;
    // The member is set through the reference but not written to the settings here. Number 3 gives
    // "Network Log 3." followed by the extension.
    if (number == 0) number = 1;
    return "Network Log " + decimalString(number) + "." + std::string(kNetworkHistoryExtension);
}

void NetworkHistorySession::incrementAutosaveFileNumber()
{
    std::int64_t& number = networkStatusHistoryAutosaveFilenumber;
    // The new number is stored at once so the next launch continues from it. Clearing the name
    // makes the next autosave write the new file: 3 becomes 4, and the next autosave writes
    // "Network Log 4".
    ++number;
    settings_.setInteger(Setting::networkStatusHistoryAutoSaveFileNameNumber, number);
    NSH_AutoSaveFileName.reset();
}

std::string NetworkHistorySession::getULMonitorAutosaveFilename()
{
    // A member value of 0 means the number has not been read yet, so it is read from the settings
    // lazily.
    if (autosaveFilenumber == 0) autosaveFilenumber = settings_.integer(Setting::autosaveFilenumber);
    // Each call increments and stores the number before returning, so every call gives a new name:
    // a stored 5 gives "URL Monitor Session 6.vrms".
    ++autosaveFilenumber;
    settings_.setInteger(Setting::autosaveFilenumber, autosaveFilenumber);
    return "URL Monitor Session " + decimalString(autosaveFilenumber) + ".vrms";
}

void NetworkHistorySession::saveNetworkHistorySession()
{
    // The folder is only used to propose a place. If the chooser was posted instead, the Documents
    // folder is proposed.
    if (!autosaveDirectoryURL) getAutosaveDirectory();
    FileRequest request;
    request.title = "Save Network History Session";
    const std::filesystem::path folder =
        autosaveDirectoryURL ? *autosaveDirectoryURL : platform_.files.layout().documentsDirectory;
    request.proposedPath = folder / "Network History Session.vrnh";
    request.extensions = {std::string(kNetworkHistoryExtension)};
    auto chosen = platform_.dialogs.runSavePanel(request);
    if (!chosen) return;
    // The panel hides the extension; a name typed without it still gets it.
    if (chosen->extension() != "." + std::string(kNetworkHistoryExtension))
        *chosen += "." + std::string(kNetworkHistoryExtension);
    saveNetworkLogWithFileURL(*chosen);
    // Only the file name is kept: later autosaves write that name inside the autosave folder,
    // whatever folder the panel chose. The name is taken even when the save was skipped or failed.
    NSH_AutoSaveFileName = chosen->filename().string();
}

// --- Loading ---

void NetworkHistorySession::openNetworkHistorySession()
{
    if (!autosaveDirectoryURL) getAutosaveDirectory();
    FileRequest request;
    request.title = "Open Network History Session";
    request.proposedPath = autosaveDirectoryURL ? *autosaveDirectoryURL : platform_.files.layout().documentsDirectory;
    request.extensions = {std::string(kNetworkHistoryExtension)};
    const auto chosen = platform_.dialogs.runOpenPanel(request);
    if (!chosen) return;
    // True loads the data too, not just the configuration.
    loadNetworkLogFromFile(*chosen, true);
}

std::optional<pl::Dict> NetworkHistorySession::openNetworkLog(const std::filesystem::path& fileURL, std::string* error)
{
    std::error_code code;
    // The size serves only the progress line. A missing file skips it here, and the read below
    // reports the failure.
    const auto bytes = std::filesystem::file_size(fileURL, code);
    if (!code)
        host_.showNetworkHistoryStatus("Loading network history from " + inQuotes(fileURL.filename().string()) + " (" +
                                       sizeText(bytes) + ")...");
    pl::ReadResult read = pl::readXmlFile(fileURL);
    if (!read) {
        // The error pointer is optional; with none the reason is dropped.
        if (error) *error = read.error;
        return std::nullopt;
    }
    pl::Dict* root = read.value->asDict();
    if (!root) {
        if (error) *error = "the property list is not a dictionary";
        return std::nullopt;
    }
    return std::move(*root);
}

bool NetworkHistorySession::loadNetworkLogFromFile(const std::filesystem::path& path, bool includeData)
{
    std::string error;
    auto root = openNetworkLog(path, &error);
    // An empty result is passed on as well, so the failure is reported in one place with the
    // reason from openNetworkLog.
    return loadNetworkLogFromDict(std::move(root), includeData, path.string(), error);
}

void NetworkHistorySession::reportLoadFailure(const std::string& source, const std::string& reason)
{
    platform_.log.warning("Network history file " + inQuotes(source) + " not loaded: " + reason);
    // A source that is empty or ends in a separator has no file name, so the whole source is shown
    // instead.
    const std::string name = std::filesystem::path(source).filename().string();
    host_.showNetworkHistoryStatus("Network history " + inQuotes(name.empty() ? source : name) +
                                   " could not be loaded: " + reason);
}

bool NetworkHistorySession::loadNetworkLogFromDict(std::optional<pl::Dict> root, bool includeData,
                                                   const std::string& source, const std::string& error)
{
    if (!root) {
        // An empty error means the caller gave no dictionary and no reason.
        reportLoadFailure(source, error.empty() ? "not a network history file" : error);
        // The panel is brought forward even on failure, so the status line with the reason can be
        // seen.
        host_.showNetworkStatusPanel();
        return false;
    }

    TrafficMonitor& traffic = host_.trafficMonitor();
    NetworkHistoryLoadOptions options;
    options.includeData = includeData;
    // The current capacities are used, so the loaded buffers take the history length and increment
    // in force now.
    options.capacity = host_.trafficMonitor().parameters.maxHistoryGraphSamples;
    options.hgSampleBufferIncrementSize = host_.trafficMonitor().parameters.hgSampleBufferIncrementSize;
    options.callocFunction = traffic.historyStorage().callocFunction;
    const std::string name = std::filesystem::path(source).filename().string();
    // The lambda holds `name` by reference; it is only called during networkHistoryFromDict below,
    // while `name` lives. Index 0 of 3 shows "interface 1 of 3".
    options.progress = [this, &name](std::size_t index, std::size_t count) {
        host_.showNetworkHistoryStatus("Loading network history " + inQuotes(name) + ": interface " +
                                       std::to_string(index + 1) + " of " + std::to_string(count) + "...");
    };

    // Everything is checked and converted before anything changes.
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*root), options);
    if (!loaded) {
        reportLoadFailure(source, loaded.error);
        host_.showNetworkStatusPanel();
        return false;
    }
    NetworkHistoryContents& contents = *loaded.contents;

    // URL Monitors are reopened with and without data, with automatic start not cancelled.
    for (const std::string& url : contents.URLMonitorSessionFilenames)
        host_.loadMonitorFromSavedSessionURL(url, false, includeData);

    if (includeData) {
        // The interface table and outage events are replaced only for a load with data; a
        // configuration load leaves them.
        replaceInterfacesWithLoadedHistory(traffic, std::move(contents.masterNIClookup));
        // Events of this launch (a modal question runs the event loop, so probes may already have
        // logged some) stay after the loaded ones; events of an earlier load are replaced.
        pl::Array& events = host_.networkOutageLogEvents();
        // Say an earlier load left 5 events at the front and this launch added 3 (8 in all), and
        // the file holds 10. Merged is 10 + 3 = 13 and loadedEventCount_ becomes 10. std::min
        // keeps the start inside the array should it be shorter than the recorded count.
        pl::Array merged = std::move(contents.networkOutageLogEvents).value_or(pl::Array{});
        const std::size_t loadedCount = merged.size();
        const auto launchEvents =
            events.begin() + static_cast<std::ptrdiff_t>(std::min(loadedEventCount_, events.size()));
        merged.insert(merged.end(), std::make_move_iterator(launchEvents), std::make_move_iterator(events.end()));
        events = std::move(merged);
        loadedEventCount_ = loadedCount;
        host_.generateOutageLog();
        traffic.historyGraph().recalculateHistoryGraphDrawBuffer = true;
    }

    host_.showNetworkStatusPanel();
    // Marking enough samples lets the history graph draw the loaded history at once instead of
    // waiting for new samples.
    traffic.weHaveEnoughSamplesForGraphDrawing = true;
    traffic.historyGraph().recalculateHistoryGraphDrawBuffer = true;
    host_.markHistoryGraphNeedsDisplay();
    host_.showNetworkHistoryStatus(
        (includeData ? "Network history loaded from " : "Network history configuration loaded from ") +
        inQuotes(name.empty() ? source : name));
    platform_.log.info("Network history loaded from " + inQuotes(source) + (includeData ? "" : " (without data)"));
    return true;
}

void NetworkHistorySession::loadLastNetworkHistorySessionOrStartFresh()
{
    // Reading again picks up settings changed since construction.
    readSettings();
    const std::int64_t policy = autoloadPolicy;
    host_.showAutoloadPolicy(policy);
    host_.showAutosaveState(NSH_AutoSaveState);

    // This may post the chooser and leave the folder unset; then lastFile stays empty and nothing
    // is loaded.
    getAutosaveDirectory();

    const bool autosave = NSH_AutoSaveState;
    std::optional<std::filesystem::path> lastFile;
    if (autosaveDirectoryURL && NSH_AutoSaveFileName) lastFile = *autosaveDirectoryURL / *NSH_AutoSaveFileName;

    // A last session that is there but does not load is kept as it is: the autosave moves on to
    // a new file rather than replacing it.
    auto loadLast = [this, &lastFile](bool includeData) {
        if (!lastFile) return;
        // A load that fails because the file is missing moves nothing on; only an existing,
        // unreadable file makes the autosave start a new number.
        if (!loadNetworkLogFromFile(*lastFile, includeData)) {
            std::error_code code;
            if (std::filesystem::exists(*lastFile, code)) {
                platform_.log.warning("The unreadable network history file " + inQuotes(lastFile->string()) +
                                      " is kept; autosaving to a new file");
                incrementAutosaveFileNumber();
            }
        }
    };

    // Policy 1 asks, 2 starts a fresh file, 3 loads with data, 4 loads the configuration only, and
    // any other value does nothing. The question is asked only with autosave on and a last file
    // that is a regular file.
    switch (policy) {
    case 1: {
        std::error_code code;
        if (!autosave || !lastFile || !std::filesystem::is_regular_file(*lastFile, code)) break;
        AlertRequest alert;
        alert.messageText = "Would you like to load the last saved network log or start fresh?";
        alert.informativeText = "Choose the starting condition.";
        alert.buttons = {"Load Last Configuration", "Load Last Session", "Fresh Start"};
        alert.unattendedButton = 1;
        switch (platform_.dialogs.runModalAlert(alert)) {
        case kLoadLastConfiguration: loadLast(false); break;
        case kLoadLastSession: loadLast(true); break;
        case kFreshStart: incrementAutosaveFileNumber(); break;
        // Any other answer leaves the last file and the numbering as they are.
        default: break;
        }
        break;
    }
    case 2: incrementAutosaveFileNumber(); break;
    case 3:
    case 4:
        if (autosave) loadLast(policy == 3);
        break;
    default: break;
    }

    // startAutosaveTimer drops any timer askForAutosaveDirectory already started, so one timer
    // remains.
    if (autosave) startAutosaveTimer();
}

// --- Autosave folder ---

void NetworkHistorySession::getAutosaveDirectory()
{
    // Once resolved, the folder is kept for the rest of the run and the stored path is not checked
    // again.
    if (autosaveDirectoryURL) return;
    const auto bookmark = settings_.data(Setting::plainAutosaveDirectoryBookmark);
    if (!bookmark) {
        askForAutosaveDirectory();
        return;
    }
    // The stored data holds the folder path's bytes, as runAutosaveFolderChooser writes them.
    const std::filesystem::path folder(std::string(bookmark->begin(), bookmark->end()));
    std::error_code code;
    // A relative path or one that is not a folder counts as gone.
    if (folder.is_absolute() && std::filesystem::is_directory(folder, code)) {
        autosaveDirectoryURL = folder;
        return;
    }
    // Moved, deleted or on a volume that is gone: say so and ask again rather than let the
    // autosave stop without a word.
    const std::string text = "The autosave folder " + inQuotes(folder.string()) + " no longer exists";
    platform_.log.warning(text + "; asking for another");
    host_.showNetworkHistoryStatus(text + ". Choose another autosave folder.");
    askForAutosaveDirectory();
}

void NetworkHistorySession::askForAutosaveDirectory()
{
    NSH_AutoSaveTimer.reset();
    // A second request while the chooser is pending posts no second chooser.
    if (askingForAutosaveDirectory) return;
    askingForAutosaveDirectory = true;
    // The chooser is modal; it opens on the next turn of the run loop, so whoever asked (start-up
    // among them) carries on, and sampling goes on while it is open.
    platform_.runLoop.post(liveness_.guard([this] { runAutosaveFolderChooser(); }));
    // With autosave on, a new file number keeps the next autosave from overwriting the previous
    // file, and the timer restarts from zero.
    if (NSH_AutoSaveState) {
        incrementAutosaveFileNumber();
        startAutosaveTimer();
    }
}

void NetworkHistorySession::runAutosaveFolderChooser()
{
    FileRequest request;
    request.title = "Choose Autosave Folder Location";
    request.proposedPath = platform_.files.layout().documentsDirectory / kAutosaveFolderName;
    request.unattendedTakesProposal = true;
    // The chooser starts in the proposed folder, which must exist to be shown and accepted.
    if (!Files::ensureDirectory(request.proposedPath))
        platform_.log.warning("The proposed autosave folder " + inQuotes(request.proposedPath.string()) +
                              " cannot be created");
    if (auto chosen = platform_.dialogs.chooseFolder(request)) {
        std::error_code code;
        // A relative choice is made absolute against the current folder, because
        // getAutosaveDirectory accepts only absolute paths.
        const std::filesystem::path folder = std::filesystem::absolute(*chosen, code);
        if (code || !Files::ensureDirectory(folder)) {
            platform_.log.warning("The autosave folder " + inQuotes(chosen->string()) + " cannot be created");
            host_.showNetworkHistoryStatus("The autosave folder " + inQuotes(chosen->string()) + " cannot be created");
        } else {
            autosaveDirectoryURL = folder;
            const std::string path = folder.string();
            // Stored as the path's plain bytes, which getAutosaveDirectory reads back at the next
            // launch.
            settings_.setData(Setting::plainAutosaveDirectoryBookmark, pl::Data(path.begin(), path.end()));
            // Clears an earlier "no longer exists" or "cannot be created" message.
            host_.showNetworkHistoryStatus("");
        }
    }
    // Cleared whether the folder was chosen, cancelled or failed, so autosaves proceed and a later
    // request can open the chooser again.
    askingForAutosaveDirectory = false;
}

// --- Autosave timer ---

void NetworkHistorySession::autosaveStateChanged(bool on)
{
    // The timer is dropped either way. Switching on starts a new number so the file from before
    // autosave went off is not overwritten.
    NSH_AutoSaveTimer.reset();
    if (!on) return;
    incrementAutosaveFileNumber();
    startAutosaveTimer();
}

void NetworkHistorySession::startAutosaveTimer()
{
    // The old timer is released before a new one is made; the new one repeats every
    // kAutosaveInterval seconds.
    NSH_AutoSaveTimer.reset();
    NSH_AutoSaveTimer =
        platform_.runLoop.scheduleTimer(kAutosaveInterval, true, [this] { autoSaveNetworkStatusHistory(); });
}

}  // namespace vantorel
