#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace vantorel {

// A temporary file beside its target, made visible under the target's name only by commit().
// Destroying it without a commit removes the temporary file and leaves the target untouched.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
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
