#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/Fakes.h"
#include "themes/ThemeFile.h"
#include "themes/ThemeSettings.h"
#include "themes/ZOColorTheme.h"

namespace vantorel::test {

class MemoryThemeSettings final : public ThemeSettings {
public:
    std::optional<std::string> colorThemeName() const override { return name; }
    void storeColorThemeName(const std::string& stored) override
    {
        name = stored;
        ++stores;
    }
    std::optional<std::string> name;
    int stores = 0;
};

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A theme with one element, so themes read from files can be told apart.
inline ColorTheme oneElementTheme(const char* element, RgbaColor color) { return ColorTheme{{element, color}}; }

// A built-in folder and a user folder in a temporary folder, with a store made on demand.
struct ThemeFolders {
    TemporaryFolder root;
    ZOColorTheme::Folders folders{root.path() / "resources" / "Color Themes", root.path() / "data" / "Color Themes"};
    MemoryThemeSettings settings;

    void addBuiltIn(const std::string& name, const ColorTheme& theme)
    {
        std::filesystem::create_directories(folders.builtIn);
        ASSERT_TRUE(writeThemeFile(folders.builtIn / name, theme));
    }
    void addUser(const std::filesystem::path& relative, const ColorTheme& theme)
    {
        std::filesystem::create_directories((folders.user / relative).parent_path());
        ASSERT_TRUE(writeThemeFile(folders.user / relative, theme));
    }
    ZOColorTheme makeStore(ColorScheme desktop = ColorScheme::Dark) { return ZOColorTheme(folders, settings, desktop); }
};

}  // namespace vantorel::test
