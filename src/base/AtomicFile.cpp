/*
 * Writes a file through a private temporary beside its target. The constructor creates and opens
 * it with the requested permissions, the caller writes through stream(), and commit() syncs it and
 * renames it over the target. Any failure stores a message in error_ and removes the temporary,
 * and so does destruction without a successful commit.
 */
#include "base/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::perms permissions) : target_(std::move(target))
{
    // Built piecewise: GCC 12 reports a false -Wrestrict for "." + string in optimised builds.
    std::string name = ".";
    name += target_.filename().string();
    name += ".XXXXXX";
    std::string pattern = (target_.parent_path() / name).string();
    // mkstemp replaces the six X's in place, creates the file exclusively and returns its
    // descriptor.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error_ = "cannot create a temporary file beside " + target_.string() + ": " + std::strerror(errno);
        return;
    }
    temporary_ = pattern;
    // mkstemp made it 0600, so a failure here leaves it private rather than open.
    if (::fchmod(fd, static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0) {
        error_ = "cannot set the permissions of " + pattern + ": " + std::strerror(errno);
        ::close(fd);
        discard();
        return;
    }
    // On success the stream owns the descriptor; on failure it is still open and must be closed
    // here.
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        error_ = std::strerror(errno);
        ::close(fd);
        discard();
    }
}

AtomicFile::~AtomicFile()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    discard();
}

void AtomicFile::discard()
{
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool AtomicFile::commit()
{
    if (!stream_) return false;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && ::fsync(fileno(stream_)) == 0;
    if (!ok) error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
    // The stream is closed even after a failed write, and a failed close also fails the commit.
    ok = (std::fclose(stream_) == 0) && ok;
    stream_ = nullptr;
    if (!ok) {
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = std::string("cannot replace ") + target_.string() + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // Cleared so the destructor does not unlink this name, which now belongs to the target.
    temporary_.clear();
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    // Syncing the folder makes the rename durable; when the folder cannot be opened, commit still
    // reports success.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace vantorel
