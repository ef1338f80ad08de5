#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include "base/UniqueFd.h"

namespace vantorel {

// One process per folder: an advisory lock (flock) on the folder's lock file, held for the life of
// this object. The kernel drops it when the process ends however it ends, so a crash leaves no
// stale lock behind. The file records the holder's process id so a refused start can name it.
class InstanceLock {
public:
    static constexpr const char* kFileName = "vantorel.lock";

    enum class Outcome {
        Acquired,  // this process holds the folder now
        HeldElsewhere,  // another process holds it; nothing in the folder was changed
        Failed,  // the lock could not be tried (folder or file not creatable, no locks there)
    };
    struct Attempt;

    // Creates the folder when missing, then tries the lock without waiting.
    static Attempt acquire(const std::filesystem::path& folder);

    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) noexcept = default;
    ~InstanceLock();

    const std::filesystem::path& file() const { return file_; }

private:
    InstanceLock(UniqueFd fd, std::filesystem::path file) : fd_(std::move(fd)), file_(std::move(file)) {}
    UniqueFd fd_;
    std::filesystem::path file_;
};

struct InstanceLock::Attempt {
    Outcome outcome = Outcome::Failed;
    std::optional<InstanceLock> lock;  // with Acquired
    std::optional<pid_t> holder;  // with HeldElsewhere, when the file names the holder
    std::string error;  // with Failed: what went wrong, with the system's reason
};

}  // namespace vantorel
