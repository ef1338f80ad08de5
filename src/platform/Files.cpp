/*
 * Works out the program's folders and does its plain file I/O. FolderLayout::resolve reads HOME
 * and the XDG variables through the given lookup, falling back to ~/.config, ~/.local/share and
 * the user-dirs.dirs documents entry. Files keeps that layout and offers static helpers to create
 * folders, list files, write them through AtomicFile and read them whole.
 */
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/AtomicFile.h"

namespace vantorel {

namespace fs = std::filesystem;

std::optional<std::string> processEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Unset and empty both count as absent, so callers apply their defaults in either case.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

namespace {

fs::path homeFolder(std::optional<std::string> (*environment)(const char*))
{
    if (auto home = environment("HOME")) return *home;
    // Without HOME, folders not set by XDG variables or options fall under /tmp.
    return fs::path("/tmp");
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs, with "$HOME" expanded; none when not configured.
std::optional<fs::path> userDocumentsFolder(const fs::path& configHome, const fs::path& home)
{
    std::ifstream file(configHome / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view prefix = "XDG_DOCUMENTS_DIR=";
        // Only lines starting with the key count; a missing file ends the loop at once.
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Example: "$HOME/Work Docs" loses its quotes, then "/Work Docs" becomes "Work Docs" under
        // home; a value neither $HOME-based nor absolute is passed over.
        if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

bool isExtrasFolder(const fs::path& path)
{
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "_extras";
}

}  // namespace

FolderLayout FolderLayout::resolve(const std::optional<fs::path>& configDirOption,
                                   const std::optional<fs::path>& dataDirOption,
                                   std::optional<std::string> (*environment)(const char*))
{
    const fs::path home = homeFolder(environment);
    const fs::path configHome = environment("XDG_CONFIG_HOME").value_or((home / ".config").string());
    const fs::path dataHome = environment("XDG_DATA_HOME").value_or((home / ".local/share").string());

    FolderLayout layout;
    layout.configDirectory = configDirOption ? *configDirOption : configHome / "vantorel";
    if (dataDirOption) {
        layout.applicationDataDirectory = *dataDirOption;
        // A data folder option also places Documents inside it and skips user-dirs.dirs.
        layout.documentsDirectory = *dataDirOption / "Documents";
    } else {
        layout.applicationDataDirectory = dataHome / "Vantorel";
        layout.documentsDirectory = userDocumentsFolder(configHome, home).value_or(home / "Documents");
    }
    return layout;
}

bool Files::ensureDirectory(const fs::path& folder)
{
    std::error_code error;
    // Checking first lets an existing folder pass; the final check, not create_directories,
    // decides the answer.
    if (fs::is_directory(folder, error)) return true;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

std::vector<fs::path> Files::walkFiles(const fs::path& root)
{
    std::vector<fs::path> found;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    if (error) return found;
    // increment(error) replaces ++ so a failing step ends the walk with what was found instead of
    // throwing.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        const bool hidden = path.filename().string().starts_with(".");
        const bool folder = it->is_directory(error);
        if (folder) {
            // Hidden and _extras folders are not entered; folders themselves are never added.
            if (hidden || isExtrasFolder(path)) it.disable_recursion_pending();
            continue;
        }
        if (!hidden && it->is_regular_file(error)) found.push_back(path);
    }
    return found;
}

bool Files::writeAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, std::string* error,
                            fs::perms permissions)
{
    AtomicFile file(path, permissions);
    if (file.isOpen() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size() && file.commit())
        return true;
    // AtomicFile's message wins; the generic text covers failures for which it reports none.
    if (error) *error = file.error().empty() ? "cannot write " + path.string() : file.error();
    return false;
}

bool Files::writeAtomically(const fs::path& path, std::string_view text, std::string* error, fs::perms permissions)
{
    return writeAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error,
                           permissions);
}

std::optional<std::string> Files::readAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    // Only badbit marks a read error, so an empty file gives an empty string, not nullopt.
    if (file.bad()) return std::nullopt;
    return std::move(content).str();
}

}  // namespace vantorel
