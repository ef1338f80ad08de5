#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plist/Value.h"
#include "traffic/InterfaceEntry.h"
#include "traffic/TrafficMonitor.h"

namespace vantorel {

// The network history session file: an XML property list whose root dictionary holds the format
// tag, the most-viewed interface entries with their history buffers as <data>, the connection
// outage log events and the URL Monitor sessions that were running.
inline constexpr std::string_view kNetworkHistoryFormatTag = "VRLog_4";
inline constexpr std::string_view kNetworkHistoryExtension = "vrnh";

// Keys the interface entries keep their buffers under in the file.
inline constexpr std::string_view kDownSampleBufferDataKey = "hgDownSampleBufferData";
inline constexpr std::string_view kUpSampleBufferDataKey = "hgUpSampleBufferData";

// "file://" URL of an absolute path, percent-encoding everything but unreserved characters and "/".
std::string fileURLStringForPath(const std::filesystem::path& path);
// The path of a "file://" URL (with or without "localhost"), or none for anything else.
std::optional<std::filesystem::path> pathForFileURLString(std::string_view url);

// The interface keys a file saves, at most maxNICsToSave: first the first maxNICsToSave keys of
// the viewing-time ranking, less those never displayed (durationDisplayedOnHG not above 0); then,
// in the slots left, the interfaces never displayed that carried bytes in this session, most
// bytes first. Only the displayed interface gains viewing time, so without windows (or for a
// router row nobody clicked) the history would otherwise never be kept.
std::vector<std::string> trimmedmasterNIClookupKeysForFileSave(const TrafficMonitor& monitor,
                                                               std::int64_t maxNICsToSave);

// The scalar keys of a saved interface entry (everything but the two buffers).
pl::Dict interfaceEntryRecord(const InterfaceEntry& entry);

// What one save writes.
struct NetworkHistorySave {
    const TrafficMonitor::InterfaceTable* masterNIClookup = nullptr;
    std::vector<std::string> keys;  // which entries, in any order
    const pl::Array* networkOutageLogEvents = nullptr;  // none or empty: the key is left out
    std::vector<std::string> URLMonitorSessionFilenames;
};

// Writes the file atomically (a temporary file beside `path`, synced and renamed over it), with
// every buffer streamed from memory as "hgSampleSlotsAllocated" x 24 bytes: nothing is copied
// into a second in-memory document. False with a message in `error` when the write failed; the
// previous file is then left as it was.
bool writeNetworkHistoryFile(const std::filesystem::path& path, const NetworkHistorySave& save,
                             std::string* error = nullptr);

struct NetworkHistoryLoadOptions {
    // Without data only the URL Monitor list is taken (the rest is still checked).
    bool includeData = true;
    // The current history capacity (maxHistoryGraphSamples): longer buffers are cut to it.
    std::int64_t capacity = 30000;
    // Slots given to an entry whose file says it has none.
    std::int64_t hgSampleBufferIncrementSize = 10000;
    // Zero-filling allocator for the buffers (std::calloc when unset). No memory relief here: a
    // load that cannot get its memory fails as a whole rather than freeing current history.
    std::function<void*(std::size_t count, std::size_t size)> callocFunction;
    // Called before each interface entry is converted, with its position and the entry count.
    std::function<void(std::size_t index, std::size_t count)> progress;
};

struct NetworkHistoryContents {
    std::vector<std::pair<std::string, InterfaceEntry>> masterNIClookup;  // empty without data
    std::optional<pl::Array> networkOutageLogEvents;  // absent in the file: none
    std::vector<std::string> URLMonitorSessionFilenames;
};

struct NetworkHistoryLoadResult {
    std::optional<NetworkHistoryContents> contents;
    std::string error;  // what was wrong, when contents is none
    explicit operator bool() const { return contents.has_value(); }
};

// Checks a root dictionary and converts it. Every problem (format tag, a key of the wrong type,
// a number out of range, memory) fails the whole conversion with a message; nothing partial is
// returned. The root is taken by value so that each buffer's bytes can be freed once copied.
//
// Files written elsewhere are read as far as they make sense: missing numbers of an entry read as
// 0, integer keys stored as reals are read for their whole part, and a configuration-only load
// (includeData false) accepts a file without "masterNIClookup".
//
// For each entry, with s = "hgSampleSlotsAllocated" and a = "hgSampleAddIndex": two zero-filled
// buffers of s records receive the records the data holds (never read beyond the data; a
// shorter payload leaves the rest zero and the add index is clamped to the records present in
// both directions). When s exceeds the capacity the buffers get the capacity; with a >= 1 they
// keep the newest 1 % of it, as a capacity change cuts them.
NetworkHistoryLoadResult networkHistoryFromDict(pl::Dict root, const NetworkHistoryLoadOptions& options);

// Replaces every interface of the monitor by the loaded ones (the current ones are removed with
// their status menu items and buffers). Loaded entries have no status menu item yet: their tags
// are cleared and the selection is cleared, so the items are made afresh by their next samples.
void replaceInterfacesWithLoadedHistory(TrafficMonitor& monitor,
                                        std::vector<std::pair<std::string, InterfaceEntry>> entries);

}  // namespace vantorel
