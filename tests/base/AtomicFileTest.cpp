#include "base/AtomicFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Fakes.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(int fd)
{
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    return info.st_mode & 07777;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A umask that would strip the group and others bits, to show it plays no part.
class AtomicFileTest : public ::testing::Test {
protected:
    AtomicFileTest() : savedMask_(::umask(077)) {}
    ~AtomicFileTest() override { ::umask(savedMask_); }
    test::TemporaryFolder folder;

private:
    mode_t savedMask_;
};

TEST_F(AtomicFileTest, TheFileHasItsPermissionsFromTheFirstByteAndKeepsThemOverAnOlderFile)
{
    struct Case {
        const char* what;
        std::optional<fs::perms> asked;  // none: the default
        bool replacesAWorldWritableFile;
        mode_t expected;
    } cases[] = {
        {"new, default", std::nullopt, false, 0644},
        {"new, private", kPrivateFilePermissions, false, 0600},
        {"replacing, default", std::nullopt, true, 0644},
        {"replacing, private", kPrivateFilePermissions, true, 0600},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = folder.path() / ("file" + std::to_string(++n));
        if (c.replacesAWorldWritableFile) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        }
        AtomicFile file = c.asked ? AtomicFile(target, *c.asked) : AtomicFile(target);
        ASSERT_TRUE(file.isOpen()) << file.error();
        // The temporary file: a secret written now is never readable by others, even after a crash.
        EXPECT_EQ(modeOf(fileno(file.stream())), c.expected) << c.what;
        std::fputs("new", file.stream());
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(modeOf(target), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace vantorel
