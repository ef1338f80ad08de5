/*
 * Creates and removes a unique temporary folder, and builds TestPlatform's config, data and
 * Documents layout inside it.
 */
#include "support/Fakes.h"

#include <cstdlib>
#include <stdexcept>

namespace vantorel::test {

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the buffer then holds the created path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

namespace {
FolderLayout layoutIn(const std::filesystem::path& root)
{
    return FolderLayout{root / "config", root / "data", root / "data" / "Documents"};
}
}  // namespace

// folder is declared before files, so its path exists when files is built.
TestPlatform::TestPlatform() : files(layoutIn(folder.path())) {}

}  // namespace vantorel::test
