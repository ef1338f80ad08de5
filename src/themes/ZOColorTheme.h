#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Appearance.h"
#include "themes/ColorTheme.h"
#include "themes/ThemeSettings.h"

namespace vantorel {

// The colour theme store: every built-in and user theme by name, and the selected theme that
// every drawn colour comes from. Built once, when the controller is made, and kept until exit;
// the selected theme is shared, so an edit shows in the next lookup. Main thread only.
class ZOColorTheme final : public ColorLookup {
public:
    static constexpr const char* kDefaultThemeName = "Blue & Green";
    // The theme a light desktop gets while the user has chosen none.
    static constexpr const char* kLightThemeName = "Light";
    static constexpr const char* kFolderName = "Color Themes";

    struct Folders {
        std::filesystem::path builtIn;  // the shipped themes, "Color Themes" in the resources
        std::filesystem::path user;  // "Color Themes" in the data folder
    };

    // Reads the built-in folder, then the user folder (a user theme with a built-in theme's name
    // replaces it), and selects the stored theme; without a stored name, the theme of the
    // desktop's scheme. Should the built-in folder lack "Blue & Green", the default definition
    // stands in for it, so every lookup has a theme to answer from.
    ZOColorTheme(Folders folders, ThemeSettings& settings, ColorScheme desktop);
    ZOColorTheme(const ZOColorTheme&) = delete;
    ZOColorTheme& operator=(const ZOColorTheme&) = delete;

    // Walks `folder` and its subfolders (hidden files and "_extras" folders skipped) and stores
    // every file as a theme under its file name.
    void addDirectoryToColorThemeDictionary(const std::filesystem::path& folder);

    void setDefaultColorTheme() { setTheme(kDefaultThemeName); }
    // Selects `name` when the store holds it; else "Blue & Green", whose name is then stored.
    void setTheme(std::string_view name);
    // The desktop's scheme changed: followed only while the user has chosen no theme.
    void desktopSchemeChanged(ColorScheme scheme);
    static const char* themeForScheme(ColorScheme scheme);

    // ColorLookup: the selected theme's colour, or grey for an element it does not have.
    RgbaColor colorForName(std::string_view elementName) const override;

    // A copy of the selected theme under `name` becomes the selected theme.
    void duplicateSelectedThemeWithName(const std::string& name);
    // Writes colours into the selected theme.
    void setColors(std::span<const std::string_view> elements, const RgbaColor& color);
    // Writes the theme to its file in the user folder, creating the folder when missing.
    bool saveTheme(const std::string& name, std::string* error = nullptr);
    // Removes the user file of `name`; only when that worked (or there was no file) is the theme
    // removed from the store. Built-in themes stay. The selection is the caller's to repair.
    bool removeUserTheme(const std::string& name);

    const std::string& selectedThemeName() const { return selectedName_; }
    const ColorTheme& selectedColorTheme() const;
    const std::map<std::string, ColorTheme, std::less<>>& colorThemesDictionary() const { return themes_; }
    // The element names the editor offers: those of the theme selected at start-up and of the
    // default definition, sorted.
    const std::vector<std::string>& colorNameArray() const { return colorNames_; }
    const std::set<std::string, std::less<>>& builtInColorThemeNames() const { return builtInNames_; }
    bool isBuiltIn(std::string_view name) const { return builtInNames_.contains(name); }
    const Folders& folders() const { return folders_; }

    // Told after every change of the selected theme or of its colours. Destroying the handle
    // ends the registration.
    using Subscription = std::shared_ptr<void>;
    [[nodiscard]] Subscription addChangeListener(std::function<void()> listener);

private:
    void changed();

    Folders folders_;
    ThemeSettings& settings_;
    std::map<std::string, ColorTheme, std::less<>> themes_;
    std::set<std::string, std::less<>> builtInNames_;
    std::vector<std::string> colorNames_;
    std::string selectedName_;
    ColorTheme* selected_ = nullptr;
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
};

}  // namespace vantorel
