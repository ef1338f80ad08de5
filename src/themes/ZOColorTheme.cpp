/*
 * Holds every loaded colour theme by name, tracks the selected one and notifies listeners when it
 * or its colours change. The constructor loads the built-in folder and then the user folder. It
 * records which names are built-in, selects the stored theme or the one for the desktop scheme,
 * and collects the element names to offer. selected_ points into the std::map themes_, whose nodes
 * do not move on insertion. Erasing the selected entry must clear selected_, as removeUserTheme
 * does.
 */
#include "themes/ZOColorTheme.h"

#include <algorithm>
#include <system_error>

#include "platform/Files.h"
#include "themes/ThemeFile.h"

namespace vantorel {

ZOColorTheme::ZOColorTheme(Folders folders, ThemeSettings& settings, ColorScheme desktop)
    : folders_(std::move(folders)), settings_(settings)
{
    addDirectoryToColorThemeDictionary(folders_.builtIn);
    // Runs before the built-in names are recorded, so the default counts as built-in even when no
    // file supplied it.
    if (!themes_.contains(kDefaultThemeName)) themes_.emplace(kDefaultThemeName, defineDefaultColorTheme());
    // Taken before the user folder is read. A user file with a new name is therefore not built-in,
    // while one replacing a built-in name stays marked built-in, and removeUserTheme refuses it.
    for (const auto& [name, theme] : themes_) builtInNames_.insert(name);
    addDirectoryToColorThemeDictionary(folders_.user);

    if (auto stored = settings_.colorThemeName())
        setTheme(*stored);
    else
        setTheme(themeForScheme(desktop));

    // Collected only once, here; names that setColors later adds are not appended to colorNames_.
    std::set<std::string> names;
    for (const auto& [element, color] : selectedColorTheme()) names.insert(element);
    for (const auto& [element, color] : defineDefaultColorTheme()) names.insert(element);
    colorNames_.assign(names.begin(), names.end());
}

void ZOColorTheme::addDirectoryToColorThemeDictionary(const std::filesystem::path& folder)
{
    // insert_or_assign lets a later file with the same name replace an earlier one, in the order
    // walkFiles returns them.
    for (const std::filesystem::path& file : Files::walkFiles(folder))
        themes_.insert_or_assign(file.filename().string(), readThemeFile(file));
}

void ZOColorTheme::setTheme(std::string_view name)
{
    auto it = themes_.find(name);
    if (it == themes_.end()) {
        it = themes_.find(kDefaultThemeName);
        if (it == themes_.end()) return;
        // Once the fallback name is written to the settings, colorThemeName is no longer empty, so
        // desktopSchemeChanged stops following the desktop.
        settings_.storeColorThemeName(kDefaultThemeName);
    }
    // Compares addresses, so reselecting the current theme notifies no listener.
    const bool different = selected_ != &it->second;
    selectedName_ = it->first;
    selected_ = &it->second;
    if (different) changed();
}

const char* ZOColorTheme::themeForScheme(ColorScheme scheme)
{
    return scheme == ColorScheme::Light ? kLightThemeName : kDefaultThemeName;
}

void ZOColorTheme::desktopSchemeChanged(ColorScheme scheme)
{
    if (!settings_.colorThemeName()) setTheme(themeForScheme(scheme));
}

const ColorTheme& ZOColorTheme::selectedColorTheme() const
{
    // A static empty theme is returned while nothing is selected, for example after
    // removeUserTheme erased the selected theme, so callers always get a valid reference.
    static const ColorTheme kNone;
    return selected_ ? *selected_ : kNone;
}

RgbaColor ZOColorTheme::colorForName(std::string_view elementName) const
{
    if (!selected_) return kUnknownElementColor;
    const auto it = selected_->find(elementName);
    return it == selected_->end() ? kUnknownElementColor : it->second;
}

void ZOColorTheme::duplicateSelectedThemeWithName(const std::string& name)
{
    ColorTheme copy = selectedColorTheme();
    // Replaces any theme already under that name, built-in ones included. The change is made in
    // memory only, and the name's built-in mark remains.
    auto [it, inserted] = themes_.insert_or_assign(name, std::move(copy));
    (void)inserted;
    selectedName_ = it->first;
    selected_ = &it->second;
    changed();
}

void ZOColorTheme::setColors(std::span<const std::string_view> elements, const RgbaColor& color)
{
    if (!selected_ || elements.empty()) return;
    // Names the theme lacks are added to it, so a partial theme gains those elements.
    for (std::string_view element : elements) selected_->insert_or_assign(std::string(element), color);
    changed();
}

bool ZOColorTheme::saveTheme(const std::string& name, std::string* error)
{
    const auto it = themes_.find(name);
    if (it == themes_.end()) {
        if (error) *error = "no theme named " + name;
        return false;
    }
    if (!Files::ensureDirectory(folders_.user)) {
        if (error) *error = "cannot create " + folders_.user.string();
        return false;
    }
    // The theme's name becomes its file name in the user folder, which is the name the constructor
    // reads it back under.
    return writeThemeFile(folders_.user / name, it->second, error);
}

bool ZOColorTheme::removeUserTheme(const std::string& name)
{
    if (isBuiltIn(name)) return false;
    std::error_code error;
    // A missing file sets no error code, so it counts as success and the theme is still dropped
    // from the store.
    std::filesystem::remove(folders_.user / name, error);
    if (error) return false;
    const auto it = themes_.find(name);
    if (it == themes_.end()) return true;
    // selected_ is cleared before erase so that it never points at a destroyed map entry.
    if (selected_ == &it->second) {
        selected_ = nullptr;
        selectedName_.clear();
    }
    themes_.erase(it);
    return true;
}

ZOColorTheme::Subscription ZOColorTheme::addChangeListener(std::function<void()> listener)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(listener));
    // Expired registrations are pruned on each new one, so dropped subscriptions do not pile up.
    std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
    listeners_.push_back(shared);
    // The caller's handle is the only strong reference; the store keeps only a weak_ptr, so
    // releasing the handle ends the calls.
    return shared;
}

void ZOColorTheme::changed()
{
    // A listener may register or drop others while being told; tell those alive now.
    const auto listeners = listeners_;
    for (const auto& weak : listeners)
        if (auto listener = weak.lock()) (*listener)();
}

}  // namespace vantorel
