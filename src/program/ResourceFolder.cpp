/*
 * Looks for the shipped-files folder from the executable's path read through /proc/self/exe. It
 * tries the build-tree layout first, then the installed one. It falls back to the compile-time
 * source folder when the link cannot be read or neither candidate is a directory.
 */
#include "program/ResourceFolder.h"

#include <system_error>

namespace vantorel {

std::filesystem::path findResourceFolder()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto folder = executable.parent_path();
        for (const auto& candidate : {folder / "resources", folder / ".." / "share" / "vantorel"}) {
            // A failed check counts as "not a directory", and the next candidate is tried.
            if (std::filesystem::is_directory(candidate, error))
                return std::filesystem::weakly_canonical(candidate, error);
        }
    }
    return std::filesystem::path(VANTOREL_SOURCE_RESOURCES);
}

}  // namespace vantorel
