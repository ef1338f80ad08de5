/*
 * Checks InstanceLock. acquire creates any missing folders, takes an exclusive lock on kFileName
 * there, and writes the holder's process id and a newline into it. A refused attempt reports
 * HeldElsewhere with the recorded id, or with no id if the file is empty, and changes nothing.
 * Releasing empties the file. A folder that cannot be made gives Failed and an error naming the
 * path. LockingChild forks a process that takes the lock and sleeps, so another process holds the
 * lock until it is killed.
 */
#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// st_mtim carries nanoseconds, so comparing it shows whether a refused attempt touched the file at
// all.
struct timespec modificationTime(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

// A child process that takes the lock and keeps it until it is killed.
class LockingChild {
public:
    explicit LockingChild(const fs::path& folder)
    {
        // The pipe makes the parent wait until the child has tried the lock, so the test never
        // runs before the lock is held.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            auto attempt = InstanceLock::acquire(folder);
            const char answer = attempt.outcome == InstanceLock::Outcome::Acquired ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(ready[1], &answer, 1);
            // The child never returns into the test; it leaves only through SIGKILL, so it never
            // releases the lock itself.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // If the child dies before writing, read returns 0 and this expectation fails instead of
        // hanging.
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        acquired_ = answer == 'y';
    }
    ~LockingChild() { kill(); }
    // As a crash would: no destructor runs in the child.
    void kill()
    {
        // Safe to call again: after the first kill, pid_ is -1 and the destructor does nothing.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    bool acquired() const { return acquired_; }

private:
    pid_t pid_ = -1;
    bool acquired_ = false;
};

TEST(InstanceLockTest, SecondTakerIsRefusedWithTheHolderNamedAndTheFileUntouched)
{
    test::TemporaryFolder root;
    // Two folder levels are missing, so acquire must create both.
    const fs::path folder = root.path() / "missing" / "config";
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.outcome, InstanceLock::Outcome::Acquired) << first.error;
    ASSERT_TRUE(first.lock);
    const fs::path file = folder / InstanceLock::kFileName;
    EXPECT_EQ(first.lock->file(), file);
    EXPECT_EQ(contents(file), std::to_string(::getpid()) + "\n");
    const auto stamp = modificationTime(file);

    // A second open of the file conflicts as another process would.
    auto second = InstanceLock::acquire(folder);
    EXPECT_EQ(second.outcome, InstanceLock::Outcome::HeldElsewhere);
    EXPECT_FALSE(second.lock);
    // The holder id comes from the file's contents, here this process's own id.
    EXPECT_EQ(second.holder, ::getpid());
    EXPECT_EQ(contents(file), std::to_string(::getpid()) + "\n");
    const auto after = modificationTime(file);
    // Equal times show the refused attempt did not rewrite the file, even with the same contents.
    EXPECT_EQ(after.tv_sec, stamp.tv_sec);
    EXPECT_EQ(after.tv_nsec, stamp.tv_nsec);

    // Released with its owner, and taken again at once.
    first.lock.reset();
    auto third = InstanceLock::acquire(folder);
    EXPECT_EQ(third.outcome, InstanceLock::Outcome::Acquired) << third.error;
}

TEST(InstanceLockTest, AnotherProcessHoldsItUntilItDiesAndItsIdIsReplaced)
{
    test::TemporaryFolder root;
    // An id left by a long-gone holder, longer than ours, must not survive in part.
    {
        // The child's id is written over this longer one, so the file must be truncated, or its
        // trailing digits would remain.
        std::ofstream(root.path() / InstanceLock::kFileName) << "2147483000\n";
    }
    LockingChild child(root.path());
    ASSERT_TRUE(child.acquired());

    auto refused = InstanceLock::acquire(root.path());
    EXPECT_EQ(refused.outcome, InstanceLock::Outcome::HeldElsewhere);
    EXPECT_EQ(refused.holder, child.pid());

    child.kill();
    auto taken = InstanceLock::acquire(root.path());
    ASSERT_EQ(taken.outcome, InstanceLock::Outcome::Acquired) << taken.error;
    // The exact match shows nothing of the earlier, longer id remained.
    EXPECT_EQ(contents(root.path() / InstanceLock::kFileName), std::to_string(::getpid()) + "\n");
}

TEST(InstanceLockTest, HolderWithoutARecordedIdIsRefusedAnonymously)
{
    test::TemporaryFolder root;
    const fs::path file = root.path() / InstanceLock::kFileName;
    // A holder between taking the lock and writing its id.
    UniqueFd raw(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(raw);
    // LOCK_NB makes the call fail at once rather than block if the lock were already held.
    ASSERT_EQ(::flock(raw.get(), LOCK_EX | LOCK_NB), 0);

    auto refused = InstanceLock::acquire(root.path());
    EXPECT_EQ(refused.outcome, InstanceLock::Outcome::HeldElsewhere);
    // The file is locked but still empty, so there is no id to report.
    EXPECT_EQ(refused.holder, std::nullopt);
}

TEST(InstanceLockTest, ReleaseEmptiesTheRecordedId)
{
    test::TemporaryFolder root;
    {
        auto held = InstanceLock::acquire(root.path());
        ASSERT_EQ(held.outcome, InstanceLock::Outcome::Acquired) << held.error;
    }
    // Released, the file still exists but holds no id.
    EXPECT_EQ(contents(root.path() / InstanceLock::kFileName), "");
}

TEST(InstanceLockTest, FolderThatCannotExistFailsWithTheReason)
{
    test::TemporaryFolder root;
    std::ofstream(root.path() / "plain-file") << "x";
    // "plain-file" is a regular file, so no folder can be made beneath it.
    auto attempt = InstanceLock::acquire(root.path() / "plain-file" / "config");
    EXPECT_EQ(attempt.outcome, InstanceLock::Outcome::Failed);
    EXPECT_FALSE(attempt.lock);
    EXPECT_NE(attempt.error.find("plain-file"), std::string::npos) << attempt.error;
}

}  // namespace
}  // namespace vantorel
