#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Logger.h"
#include "platform/linux/InstanceLock.h"

namespace vantorel {

// One running program per configuration folder, so two processes never write the same preferences
// and history files. Taken before anything reads or writes the folder.
struct ConfigFolderClaim {
    // Held for the life of the process.
    std::optional<InstanceLock> lock;
    // Set when another program has the folder: the message that names it. Nothing was written.
    std::optional<std::string> refusal;
    // The other program's process id, when its lock file names it.
    std::optional<pid_t> holder;

    // Where the lock cannot be tried at all (a read-only folder, a file system without locks) the
    // program still runs: the trouble is logged as a warning and the claim holds no lock.
    static ConfigFolderClaim take(const std::filesystem::path& folder, Logger& log);

    // "another vantorel (pid N) is using FOLDER"
    static std::string refusalMessage(std::optional<pid_t> holder, const std::filesystem::path& folder);
};

}  // namespace vantorel
