// A program killed with SIGKILL while it autosaves leaves the previous session file whole: the
// helper saves a large history back to back and is killed at random moments; after every kill
// the file on disk must load completely and come from one single save.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "traffic/NetworkHistoryFile.h"

extern char** environ;

namespace vantorel {
namespace {

// The helper running with its standard output on a pipe.
class Helper {
public:
    explicit Helper(const std::filesystem::path& folder)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        readFd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::string program = HISTORY_AUTOSAVE_HELPER;
        std::string argument = folder.string();
        char* argv[] = {program.data(), argument.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~Helper()
    {
        kill();
        if (readFd_ >= 0) ::close(readFd_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    bool started() const { return pid_ > 0; }

    // Number of the newest completed save reported so far, waiting up to `timeout` for the
    // first report; 0 when none came.
    long waitForSave(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (lastSaved_ == 0 && std::chrono::steady_clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{readFd_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
            if (!readAvailable()) break;
        }
        return lastSaved_;
    }

    // Drains what the helper printed so far without waiting.
    long lastSaved()
    {
        pollfd fd{readFd_, POLLIN, 0};
        while (::poll(&fd, 1, 0) > 0 && readAvailable()) {}
        return lastSaved_;
    }

    void kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }

private:
    bool readAvailable()
    {
        char buffer[4096];
        const ssize_t got = ::read(readFd_, buffer, sizeof buffer);
        if (got <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = text_.find('\n'); end != std::string::npos; end = text_.find('\n')) {
            const std::string line = text_.substr(0, end);
            text_.erase(0, end + 1);
            if (line.rfind("saved ", 0) == 0) lastSaved_ = std::stol(line.substr(6));
        }
        return true;
    }

    pid_t pid_ = -1;
    int readFd_ = -1;
    std::string text_;
    long lastSaved_ = 0;
};

// The save round a file on disk comes from, checking that all of it comes from that round.
long roundOfWholeFile(const std::filesystem::path& path)
{
    pl::ReadResult read = pl::readXmlFile(path);
    EXPECT_TRUE(read) << read.error;
    if (!read || !read.value->asDict()) return -1;
    NetworkHistoryLoadOptions options;
    options.capacity = 100'000;
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*read.value->asDict()), options);
    EXPECT_TRUE(loaded) << loaded.error;
    if (!loaded) return -1;
    const NetworkHistoryContents& c = *loaded.contents;
    EXPECT_EQ(c.masterNIClookup.size(), 3u);
    if (!c.networkOutageLogEvents || c.networkOutageLogEvents->size() != 1) return -1;
    const auto round = c.networkOutageLogEvents->at(0).asDict()->at("round").asInt64().value_or(-1);
    for (const auto& [key, entry] : c.masterNIClookup) {
        EXPECT_EQ(entry.hgSampleSlotsAllocated, 100'000) << key;
        EXPECT_EQ(entry.hgSampleAddIndex, 100'000 - 1 - round % 1000) << key;
        for (std::int64_t i = 0; i < entry.hgSampleSlotsAllocated; ++i) {
            if (entry.hgDownSampleBuffer[i].value != static_cast<double>(round) ||
                entry.hgUpSampleBuffer[i].value != static_cast<double>(round) + 0.5) {
                ADD_FAILURE() << key << " record " << i << " is not from round " << round;
                return -1;
            }
        }
    }
    return round;
}

int temporaryFiles(const std::filesystem::path& folder)
{
    int count = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().rfind(".Network Log 1.vrnh.", 0) == 0) ++count;
    return count;
}

TEST(NetworkHistoryCrashTest, KillingTheAutosaveAtAnyMomentLeavesTheLastFileWhole)
{
    test::TemporaryFolder folder;
    const auto file = folder.path() / "Network Log 1.vrnh";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int interrupted = 0;

    for (int kill = 0; kill < 8; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        Helper helper(folder.path());
        ASSERT_TRUE(helper.started());
        const long first = helper.waitForSave(std::chrono::seconds(120));
        ASSERT_GT(first, 0) << "the helper never completed a save";
        // The helper saves back to back, so nearly every moment falls inside a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 600)(random)));
        const long reported = helper.lastSaved();
        helper.kill();

        if (temporaryFiles(folder.path()) > 0) ++interrupted;
        // Leftovers of earlier kills went with the helper's next save.
        EXPECT_LE(temporaryFiles(folder.path()), 1);
        const long round = roundOfWholeFile(file);
        // The file is the last save reported, or one that completed after the report was read.
        EXPECT_GE(round, reported);
        EXPECT_LE(round, reported + 1);
    }
    // At least one kill landed in the middle of a save (its temporary file was left behind).
    EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace vantorel
