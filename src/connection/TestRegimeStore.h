#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Logger.h"
#include "connection/ConnectionTestSettings.h"
#include "connection/TestRegime.h"
#include "platform/Files.h"

namespace vantorel {

// Where Test Regimes are kept: one property-list file per user regime in the regimes folder (and
// its subfolders), the built-in regime that is never stored, and the stored name of the current
// regime. It reads, writes and deletes regimes; which regime is loaded, and everything shown,
// belongs to the tester. Main thread.
class TestRegimeStore {
public:
    static constexpr const char* kDefaultRegimeName = "Default";

    TestRegimeStore(Files& files, Logger& log, ConnectionTestSettings& settings);
    TestRegimeStore(const TestRegimeStore&) = delete;
    TestRegimeStore& operator=(const TestRegimeStore&) = delete;

    // The regimes folder, created when missing; none when it cannot be created.
    std::optional<std::filesystem::path> testRegimeDirectoryURL();
    // The file of a regime: where the last folder walk found that name, else directly in the
    // folder. None when there is no folder or the name is not a safe file name.
    std::optional<std::filesystem::path> testRegimeDirectoryURL_withName(std::string_view name);
    // "Default", then the file names found in the regimes folder and its subfolders (sorted by
    // path; hidden files, "_extras" folders and names already listed left out). Remembers where
    // each was found.
    std::vector<std::string> loadTestRegimeNames();

    // The built-in regime for "" or "Default", else the named file's lists; the built-in
    // regime (with `regimeName` set) when the file cannot be read as a regime.
    TestRegime regimeWithName(std::string_view name);
    // The built-in regime with fresh counters; forgets the stored current regime name.
    TestRegime defaultTestRegime();
    void defineDefaultTestRegime();

    // Writes the regime's three lists (never its name) to the named regime's file; false when
    // nothing was written.
    bool saveTestRegime(std::string_view name, const TestRegime& regime);
    // Removes the named regime's file; false when no file was removed.
    bool deleteTestRegimeFile(std::string_view name);

    // Why a new regime cannot take this name, as the alert says it; none when it can.
    static std::optional<std::string> newTestRegimeNameProblem(std::string_view name);

    // The current regime's name as stored; none means the built-in regime.
    std::optional<std::string> currentTestRegimeName() const { return settings_.currentTestRegimeName(); }
    void setCurrentTestRegimeName(const std::string& name) { settings_.setCurrentTestRegimeName(name); }
    void forgetCurrentTestRegimeName() { settings_.forgetCurrentTestRegimeName(); }

private:
    Files& files_;
    Logger& log_;
    ConnectionTestSettings& settings_;
    std::span<const char* const> defaultHttpURLArray_;
    std::span<const char* const> defaultPingURLArray_;
    std::span<const char* const> defaultPingIPAddressArray_;
    // Where the last walk of the regimes folder found each name (files in subfolders too).
    std::map<std::string, std::filesystem::path, std::less<>> testRegimePaths_;
};

}  // namespace vantorel
