/*
 * Tries the folder's instance lock once and sorts the outcome into a held lock, a refusal that
 * names the other program, or neither when locking itself failed.
 */
#include "program/ConfigFolderClaim.h"

namespace vantorel {

ConfigFolderClaim ConfigFolderClaim::take(const std::filesystem::path& folder, Logger& log)
{
    auto attempt = InstanceLock::acquire(folder);
    ConfigFolderClaim claim;
    switch (attempt.outcome) {
    // Moved into the claim, so the lock stays held as long as the claim lives.
    case InstanceLock::Outcome::Acquired: claim.lock = std::move(attempt.lock); break;
    case InstanceLock::Outcome::HeldElsewhere:
        claim.holder = attempt.holder;
        claim.refusal = refusalMessage(attempt.holder, folder);
        break;
    case InstanceLock::Outcome::Failed:
        // Neither lock nor refusal is set, so the caller goes on running.
        log.warning(attempt.error + "; a second vantorel on this folder would not be noticed");
        break;
    }
    return claim;
}

std::string ConfigFolderClaim::refusalMessage(std::optional<pid_t> holder, const std::filesystem::path& folder)
{
    const std::string who = holder ? "another vantorel (pid " + std::to_string(*holder) + ")" : "another vantorel";
    return who + " is using " + folder.string();
}

}  // namespace vantorel
