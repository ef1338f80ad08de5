#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vantorel {

// Files anyone on the machine may read, and files only their owner may read: those that hold or
// will hold secrets (tokens, SNMP communities).
inline constexpr std::filesystem::perms kSharedFilePermissions =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read |
    std::filesystem::perms::others_read;
inline constexpr std::filesystem::perms kPrivateFilePermissions =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// A temporary file beside its target, made visible under the target's name only by commit().
// Destroying it without a commit removes the temporary file and leaves the target untouched.
//
// The temporary file has `permissions` (whatever the umask) from before its first byte, and the
// target takes them with the rename: replacing a file gives it these permissions, not its old ones.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target, std::filesystem::perms permissions = kSharedFilePermissions);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return stream_ != nullptr; }
    std::FILE* stream() { return stream_; }
    const std::string& error() const { return error_; }

    // Flushes, syncs and renames over the target, then syncs the folder. False on any failure.
    bool commit();

private:
    void discard();
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    std::string error_;
};

}  // namespace vantorel
