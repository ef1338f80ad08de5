/*
 * Keeps preferences in one property-list file. The constructor loads the file once. An unreadable
 * file, or one whose root is not a dictionary, is renamed aside under a UTC-stamped name, and the
 * store starts empty. After that, each set or remove changes the in-memory dictionary and then
 * writes the whole root back, all under the mutex.
 */
#include "platform/PlistPreferencesStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>

#include "plist/XmlPlist.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// Builds the suffix for a file moved aside: year, month, day, "T", hour, minute, second, "Z", 16
// characters in all, which fits in the 32-byte buffer.
std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames without replacing an existing file, so an earlier corrupt copy is never lost.
bool renameNoReplace(const fs::path& from, const fs::path& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = errno;
    // EINVAL or ENOSYS means the flag is unsupported. Any other error, such as EEXIST, is the real
    // result.
    if (error != EINVAL && error != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: check first, accepting the small race.
    std::error_code ignored;
    if (fs::exists(to, ignored)) {
        error = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

}  // namespace

PlistPreferencesStore::PlistPreferencesStore(fs::path file, Logger& log) : file_(std::move(file)), log_(log) { load(); }

void PlistPreferencesStore::load()
{
    std::error_code ignored;
    // A missing file means a first run, so the store stays empty and nothing is moved.
    // symlink_status does not follow a link, so a dangling link is not taken as missing.
    if (fs::symlink_status(file_, ignored).type() == fs::file_type::not_found) return;

    pl::ReadResult read = pl::readXmlFile(file_);
    if (!read) {
        moveAside(read.error);
        return;
    }
    if (!read.value->isDict()) {
        moveAside("the root of " + file_.string() + " is not a dictionary");
        return;
    }
    // values_ refers into root_, so this moves the loaded dictionary into root_, which stays a
    // dictionary.
    values_ = std::move(*read.value->asDict());
}

void PlistPreferencesStore::moveAside(const std::string& reason)
{
    const std::string base = file_.filename().string() + ".corrupt-" + utcStamp();
    int error = 0;
    // Tries base, then base-2 up to base-100, and moves on only while the name is taken. Any other
    // error ends the attempts.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const fs::path target = file_.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        if (renameNoReplace(file_, target, error)) {
            movedAside_ = target;
            log_.warning("preferences could not be loaded (" + reason + "); the file was moved to " + target.string() +
                         " and the preferences start empty");
            return;
        }
        if (error != EEXIST) break;
    }
    log_.error("preferences could not be loaded (" + reason + ") and the file could not be moved aside (" +
               std::strerror(error) + "); the preferences start empty");
}

// Returns a copy made under the lock, so the caller holds no reference into the map.
std::optional<pl::Value> PlistPreferencesStore::object(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void PlistPreferencesStore::set(std::string_view key, pl::Value value)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace(std::string(key), std::move(value));
    // Written while the lock is still held, so concurrent changes reach the file one at a time, in
    // order.
    writeThrough();
}

void PlistPreferencesStore::remove(std::string_view key)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    writeThrough();
}

void PlistPreferencesStore::writeThrough()
{
    std::string error;
    std::error_code folderError;
    const fs::path folder = file_.parent_path();
    bool ok = true;
    // The folder is created again on each write, so a folder deleted after startup comes back.
    if (!folder.empty() && !fs::is_directory(folder, folderError)) {
        fs::create_directories(folder, folderError);
        if (folderError) {
            ok = false;
            error = "cannot create " + folder.string() + ": " + folderError.message();
        }
    }
    // Writes root_ itself, since values_ is its dictionary, with owner-only permissions.
    if (ok) ok = pl::writeXmlFileAtomically(file_, root_, &error, kPrivateFilePermissions);
    if (ok) {
        // Logs only on a change between failing and succeeding, so repeated failures give a single
        // error.
        if (writeFailing_) log_.info("preferences are written to " + file_.string() + " again");
        writeFailing_ = false;
        return;
    }
    if (!writeFailing_)
        log_.error("preferences could not be saved (" + error + "); changes are kept in memory until a save succeeds");
    writeFailing_ = true;
}

}  // namespace vantorel
