#include "platform/linux/InstanceLock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace vantorel {

namespace {

InstanceLock::Attempt failure(std::string what, int error)
{
    InstanceLock::Attempt attempt;
    attempt.outcome = InstanceLock::Outcome::Failed;
    attempt.error = std::move(what) + ": " + std::strerror(error);
    return attempt;
}

// The process id the holder wrote, or none while it has not written it yet.
std::optional<pid_t> readHolder(int fd)
{
    char text[32] = {};
    const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
    if (length <= 0) return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(text, text + length, pid);
    if (error != std::errc() || end == text || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

}  // namespace

InstanceLock::Attempt InstanceLock::acquire(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure("cannot create " + folder.string(), error.value());

    const std::filesystem::path file = folder / kFileName;
    // O_CREAT alone leaves an existing file as it is: a refused start changes nothing.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return failure("cannot open " + file.string(), errno);

    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return failure("cannot lock " + file.string(), errno);
        Attempt attempt;
        attempt.outcome = Outcome::HeldElsewhere;
        attempt.holder = readHolder(fd.get());
        return attempt;
    }

    // A process id left by an earlier holder is replaced, never appended to.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        return failure("cannot write " + file.string(), errno);

    Attempt attempt;
    attempt.outcome = Outcome::Acquired;
    attempt.lock = InstanceLock(std::move(fd), file);
    return attempt;
}

InstanceLock::~InstanceLock()
{
    // Emptied before the lock goes, so a start that takes it next never reads this process's id
    // as its rival's. The file stays: removing it would let two processes lock different files.
    if (fd_) {
        [[maybe_unused]] const int result = ::ftruncate(fd_.get(), 0);
    }
}

}  // namespace vantorel
