/*
 * Finds, reads, writes and deletes regime files in the Test Regimes folder of the application data
 * directory, falling back to the built-in regime whenever a name or file cannot be used.
 * loadTestRegimeNames fills a name-to-path map that later lookups prefer, so a regime is read,
 * saved and deleted at the path where the listing found it. Every name passes the name check
 * before any path is made from it.
 */
#include "connection/TestRegimeStore.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "connection/DefaultTestRegime.h"
#include "connection/TestRegimeName.h"
#include "plist/XmlPlist.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTestRegimesFolder = "Test Regimes";
}  // namespace

TestRegimeStore::TestRegimeStore(Files& files, Logger& log, ConnectionTestSettings& settings)
    : files_(files), log_(log), settings_(settings)
{
}

std::optional<fs::path> TestRegimeStore::testRegimeDirectoryURL()
{
    // The folder is created on each call when missing; none when it cannot be.
    fs::path folder = files_.layout().applicationDataDirectory / kTestRegimesFolder;
    if (!Files::ensureDirectory(folder)) {
        log_.warning("cannot create the Test Regimes folder");
        return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> TestRegimeStore::testRegimeDirectoryURL_withName(std::string_view name)
{
    // The name comes from the preferences, the folder or the user: never let it leave the folder.
    if (!isSafeTestRegimeName(name)) return std::nullopt;
    auto folder = testRegimeDirectoryURL();
    if (!folder) return std::nullopt;
    // Names from the latest listing, or saved since, keep their found paths; any other name maps
    // straight into the folder.
    if (auto found = testRegimePaths_.find(name); found != testRegimePaths_.end()) return found->second;
    return *folder / fs::path(std::string(name));
}

std::vector<std::string> TestRegimeStore::loadTestRegimeNames()
{
    // The built-in name is always first, even when the folder cannot be made.
    std::vector<std::string> names{kDefaultRegimeName};
    // Cleared before the folder check, so no path from an earlier listing survives a failed one.
    testRegimePaths_.clear();
    auto folder = testRegimeDirectoryURL();
    if (!folder) return names;
    std::vector<fs::path> files = Files::walkFiles(*folder);
    // Directory order differs between file systems; sorted paths give a stable pop-up.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::string name = path.filename().string();
        // A name already taken (the built-in regime, or a same-named file in another
        // subfolder) could never be told apart from it when chosen.
        if (name == kDefaultRegimeName || testRegimePaths_.contains(name)) continue;
        testRegimePaths_.emplace(name, path);
        names.push_back(std::move(name));
    }
    return names;
}

TestRegime TestRegimeStore::regimeWithName(std::string_view name)
{
    // An empty or built-in name gives the built-in regime without touching the folder.
    if (name.empty() || name == kDefaultRegimeName) return defaultTestRegime();
    auto path = testRegimeDirectoryURL_withName(name);
    if (!path) {
        log_.warning("Test Regime name is not a usable file name; using the built-in regime");
        return defaultTestRegime();
    }
    pl::ReadResult read = pl::readXmlFile(*path);
    if (read) {
        // Any failure to read or parse falls back to the built-in regime after a warning.
        if (auto regime = TestRegime::fromPropertyList(*read.value)) return std::move(*regime);
        log_.warning("Test Regime file " + path->string() + " does not hold a regime; using the built-in regime");
    } else {
        log_.warning("Test Regime file " + path->string() + " cannot be read (" + read.error +
                     "); using the built-in regime");
    }
    return defaultTestRegime();
}

void TestRegimeStore::defineDefaultTestRegime()
{
    defaultHttpURLArray_ = defaultHttpHostNames();
    defaultPingURLArray_ = defaultPingHostNames();
    defaultPingIPAddressArray_ = defaultPingIPAddresses();
}

TestRegime TestRegimeStore::defaultTestRegime()
{
    // The default lists are rebuilt on every call, and each fallback in regimeWithName passes
    // through here too.
    defineDefaultTestRegime();
    // The built-in regime is never stored, so the next launch starts with it as well.
    forgetCurrentTestRegimeName();
    return TestRegime{kDefaultRegimeName, makeAddressList(defaultHttpURLArray_), makeAddressList(defaultPingURLArray_),
                      makeAddressList(defaultPingIPAddressArray_)};
}

bool TestRegimeStore::saveTestRegime(std::string_view name, const TestRegime& regime)
{
    auto path = testRegimeDirectoryURL_withName(name);
    if (!path) return false;
    std::string error;
    // Written atomically; on failure the map is left as it was.
    if (!pl::writeXmlFileAtomically(*path, regime.toPropertyList(), &error)) {
        log_.warning("cannot write Test Regime file " + path->string() + ": " + error);
        return false;
    }
    // emplace keeps an existing entry, so a regime listed earlier goes on being saved to the path
    // it was found at.
    testRegimePaths_.emplace(std::string(name), *path);
    return true;
}

bool TestRegimeStore::deleteTestRegimeFile(std::string_view name)
{
    auto path = testRegimeDirectoryURL_withName(name);
    if (!path) return false;
    std::error_code error;
    // fs::remove gives false both when no file existed and on error; only the error is logged.
    const bool removed = fs::remove(*path, error);
    if (error) log_.warning("cannot remove Test Regime file " + path->string() + ": " + error.message());
    return removed;
}

std::optional<std::string> TestRegimeStore::newTestRegimeNameProblem(std::string_view name)
{
    // The name becomes a file name: refuse anything that is not one plain, visible file.
    if (auto problem = testRegimeNameProblem(name)) return problem;
    // The built-in name passes the general check but is refused here: a file under it would be
    // skipped by loadTestRegimeNames and never read by regimeWithName.
    if (name == kDefaultRegimeName)
        return "\"Default\" is the name of the built-in Test Regime, which cannot be replaced.  Please choose "
               "another name.";
    return std::nullopt;
}

}  // namespace vantorel
