#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "base/Logger.h"
#include "platform/PreferencesStore.h"

namespace vantorel {

// The preferences kept in one XML property-list file whose root is a dictionary. The file is
// read once at construction and every change is written through to it atomically. Only its owner
// may read it (it holds tokens and SNMP communities): every write leaves it at 0600, also one that
// replaces a file with wider permissions.
//
// A file that cannot be read or is not a dictionary is never overwritten in place: it is renamed
// to "<name>.corrupt-<UTC time stamp>" in the same folder and the store starts empty. A write
// that fails is logged once per run of failures; the value stays in memory either way.
class PlistPreferencesStore final : public PreferencesStore {
public:
    PlistPreferencesStore(std::filesystem::path file, Logger& log);

    std::optional<pl::Value> object(std::string_view key) const override;
    void set(std::string_view key, pl::Value value) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& file() const { return file_; }
    // Where an unreadable file found at construction was moved, if one was.
    const std::optional<std::filesystem::path>& movedAsideFile() const { return movedAside_; }

private:
    void load();
    void moveAside(const std::string& reason);
    void writeThrough();

    const std::filesystem::path file_;
    Logger& log_;
    mutable std::mutex mutex_;
    pl::Value root_;  // always a dictionary; held as a value so writing needs no copy
    pl::Dict& values_ = *root_.asDict();
    std::optional<std::filesystem::path> movedAside_;
    bool writeFailing_ = false;
};

}  // namespace vantorel
