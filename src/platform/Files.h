#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/AtomicFile.h"

namespace vantorel {

// Where the program keeps its files.
struct FolderLayout {
    std::filesystem::path configDirectory;  // holds preferences.plist
    std::filesystem::path applicationDataDirectory;  // holds "Test Regimes/", "Color Themes/"
    std::filesystem::path documentsDirectory;  // where "Vantorel Sessions" is proposed

    // `--config-dir` and `--data-dir` when given, else the XDG base and user folders of
    // `environment` (a lookup such as getenv).
    static FolderLayout resolve(const std::optional<std::filesystem::path>& configDirOption,
                                const std::optional<std::filesystem::path>& dataDirOption,
                                std::optional<std::string> (*environment)(const char*));
};

std::optional<std::string> processEnvironment(const char* name);

class Files {
public:
    explicit Files(FolderLayout layout) : layout_(std::move(layout)) {}

    const FolderLayout& layout() const { return layout_; }
    std::filesystem::path preferencesFile() const { return layout_.configDirectory / "preferences.plist"; }

    // Creates `folder` and its parents when missing; false when it cannot.
    static bool ensureDirectory(const std::filesystem::path& folder);

    // Regular files under `root` in walk order, skipping hidden entries and the contents of
    // folders named "_extras" in any case. Unreadable folders are skipped, not reported.
    static std::vector<std::filesystem::path> walkFiles(const std::filesystem::path& root);

    // Writes bytes to a temporary file in the same folder, syncs it and renames it over `path`.
    // The file gets `permissions` (kPrivateFilePermissions for secrets), also when it replaces one.
    static bool writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                std::string* error = nullptr,
                                std::filesystem::perms permissions = kSharedFilePermissions);
    static bool writeAtomically(const std::filesystem::path& path, std::string_view text, std::string* error = nullptr,
                                std::filesystem::perms permissions = kSharedFilePermissions);

    static std::optional<std::string> readAll(const std::filesystem::path& path);

private:
    FolderLayout layout_;
};

}  // namespace vantorel
