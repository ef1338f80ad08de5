/*
 * Holds the colour theme editor's state between the window and the ZOColorTheme store. Colour
 * changes go to the store at once but reach the file later. setElementColor and setupNewTheme
 * record the theme in themeAwaitingSave_, set colorThemeNeedsSave_ and start a timer of
 * kSaveDelay. saveTheme writes that theme and clears both. It runs from the timer, before another
 * theme becomes pending, and from the quit prompt, so at most one theme waits at a time. The
 * derivative mix blends the derivative element's colour with the well colour by mixPercentage_.
 * Every user action ends in controlsChanged so the window redraws.
 */
#include "themes/ColorThemeEditor.h"

#include <algorithm>

#include "base/MainThreadCheck.h"

namespace vantorel {

namespace {

// A theme's name is its file's name, so it must make one file, shown by the folder walk.
bool usableThemeName(const std::string& name)
{
    // Refuses empty names, names starting with a dot (including "." and ".."), and names
    // containing a slash or NUL.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

ColorThemeEditor::ColorThemeEditor(ZOColorTheme& themes, ThemeSettings& settings, RunLoop& runLoop, Dialogs& dialogs,
                                   Logger& log)
    : themes_(themes), settings_(settings), runLoop_(runLoop), dialogs_(dialogs), log_(log)
{
    // The first menu entries are preselected, so an element is chosen whenever the store names
    // any.
    const auto elements = elementMenuItems();
    if (!elements.empty()) selectedElement_ = elements.front();
    const auto derivatives = derivativeMenuItems();
    if (!derivatives.empty()) derivativeElement_ = derivatives.front();
    updateDerivativeMixColor();
}

ColorThemeEditor::~ColorThemeEditor() = default;

std::vector<std::string> ColorThemeEditor::themeMenuItems() const
{
    std::vector<std::string> names;
    for (const auto& [name, theme] : themes_.colorThemesDictionary()) names.push_back(name);
    return names;
}

std::vector<std::string> ColorThemeEditor::elementMenuItems() const
{
    if (!groupMode_) return themes_.colorNameArray();
    const auto groups = uiColorGroupNames();
    return {groups.begin(), groups.end()};
}

std::vector<std::string> ColorThemeEditor::derivativeMenuItems() const { return themes_.colorNameArray(); }

void ColorThemeEditor::chooseColorTheme(const std::string& name)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    themes_.setTheme(name);
    // A name is stored only when the store reports a selected theme, so an empty name is never
    // written.
    if (!themes_.selectedThemeName().empty()) settings_.storeColorThemeName(themes_.selectedThemeName());
    updateDerivativeMixColor();
    controlsChanged();
}

void ColorThemeEditor::chooseThemeElement(const std::string& name)
{
    selectedElement_ = name;
    controlsChanged();
}

void ColorThemeEditor::toggleGroupColorElements(bool groupMode)
{
    groupMode_ = groupMode;
    const auto items = elementMenuItems();
    // A mode switch can leave the chosen name outside the new menu. It then falls back to the
    // first entry, or to empty when the menu is empty.
    if (std::find(items.begin(), items.end(), selectedElement_) == items.end())
        selectedElement_ = items.empty() ? std::string() : items.front();
    controlsChanged();
}

std::vector<std::string_view> ColorThemeEditor::targetElements() const
{
    // Group mode with a group name gives all of the group's elements. A name that is not a group
    // gives that element alone, in either mode.
    if (groupMode_) {
        if (const ElementGroup* group = elementGroupNamed(selectedElement_))
            return {group->elements.begin(), group->elements.end()};
    }
    if (selectedElement_.empty()) return {};
    return {selectedElement_};
}

RgbaColor ColorThemeEditor::colorForElementOrGroupName(std::string_view name) const
{
    if (groupMode_) {
        if (const ElementGroup* group = elementGroupNamed(name)) return themes_.colorForName(group->elements.front());
    }
    return themes_.colorForName(name);
}

void ColorThemeEditor::setElementColor(const RgbaColor& color)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (!editable()) return;
    const auto targets = targetElements();
    if (targets.empty()) return;
    // One pending save at a time: a change waiting for another theme is written now.
    if (colorThemeNeedsSave_ && themeAwaitingSave_ != selectedThemeName()) saveTheme();
    themes_.setColors(targets, color);
    // Each change installs a new timer in place of the held one, so the save is timed from the
    // latest change.
    themeAwaitingSave_ = selectedThemeName();
    colorThemeNeedsSave_ = true;
    setColorThemeSaveTimer();
    // The mix source is read again only when its element was among those just changed.
    if (std::find(targets.begin(), targets.end(), derivativeElement_) != targets.end()) updateDerivativeMixColor();
    controlsChanged();
}

void ColorThemeEditor::setColorThemeSaveTimer()
{
    colorThemeSaveTimer_ = runLoop_.scheduleTimer(kSaveDelay, false, [this] { saveTheme(); });
}

void ColorThemeEditor::chooseDerivativeColorThemeElement(const std::string& name)
{
    derivativeElement_ = name;
    updateDerivativeMixColor();
    controlsChanged();
}

void ColorThemeEditor::updateDerivativeMixColor()
{
    derivativeMixSourceColor_ = themes_.colorForName(derivativeElement_);
}

void ColorThemeEditor::setDerivativeMixColor(const RgbaColor& color)
{
    derivativeWellColor_ = color;
    controlsChanged();
}

void ColorThemeEditor::setMixPercentage(double percentage)
{
    // Out-of-range input is pinned to the ends. Example: 150 becomes 100.
    mixPercentage_ = std::clamp(percentage, 0.0, 100.0);
    controlsChanged();
}

RgbaColor ColorThemeEditor::mixColor() const
{
    // Linear blend per component. Example: source red 0.2, well red 1.0 at 25% gives 0.2 + 0.8 *
    // 0.25 = 0.4.
    const double fraction = mixPercentage_ / 100.0;
    auto mix = [fraction](double source, double well) { return source + (well - source) * fraction; };
    const RgbaColor& s = derivativeMixSourceColor_;
    const RgbaColor& w = derivativeWellColor_;
    return {mix(s.red, w.red), mix(s.green, w.green), mix(s.blue, w.blue), mix(s.alpha, w.alpha)};
}

void ColorThemeEditor::applyDerivativeMixColor() { setElementColor(mixColor()); }

bool ColorThemeEditor::setupNewTheme(const std::string& name)
{
    if (!usableThemeName(name)) return false;
    // A change pending for another theme is written first, because the new theme becomes the only
    // pending one below.
    if (colorThemeNeedsSave_ && themeAwaitingSave_ != name) saveTheme();
    // Duplicated before being chosen, so chooseColorTheme finds the new name in the store.
    themes_.duplicateSelectedThemeWithName(name);
    chooseColorTheme(name);
    // A new theme is a change of its own: without a save it would be gone at the next start.
    if (editable()) {
        themeAwaitingSave_ = name;
        colorThemeNeedsSave_ = true;
        setColorThemeSaveTimer();
    }
    return true;
}

void ColorThemeEditor::removeTheme()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (!editable()) return;
    const std::string name = selectedThemeName();
    const int answer = dialogs_.runModalAlert({.messageText = "Delete Current Theme?",
                                               .informativeText = "This will permanently remove the theme:\n" + name,
                                               .buttons = {"Delete", "Cancel"},
                                               .unattendedButton = 1});
    // Only the first button, Delete, goes on.
    if (answer != kAlertFirstButtonReturn) return;
    if (themes_.removeUserTheme(name)) {
        // Drops the deleted theme's pending save so the timer cannot write its file again.
        if (themeAwaitingSave_ == name) {
            colorThemeSaveTimer_.reset();
            themeAwaitingSave_.clear();
            colorThemeNeedsSave_ = false;
        }
    } else {
        log_.warning("could not delete the file of the colour theme " + name);
    }
    // Whether or not the file went away, the editor falls back to the default theme and stores the
    // placeholder name.
    themes_.setDefaultColorTheme();
    updateDerivativeMixColor();
    settings_.storeColorThemeName(kDeletedThemeStoredName);
    controlsChanged();
}

void ColorThemeEditor::saveTheme()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    // The timer is dropped first, so a direct call leaves no second save scheduled.
    colorThemeSaveTimer_.reset();
    if (themeAwaitingSave_.empty()) return;
    std::string error;
    if (!themes_.saveTheme(themeAwaitingSave_, &error)) {
        // The change stays pending, so quitting offers the save again.
        log_.warning("could not save the colour theme " + themeAwaitingSave_ + ": " + error);
        return;
    }
    colorThemeNeedsSave_ = false;
    themeAwaitingSave_.clear();
}

void ColorThemeEditor::applicationWillTerminate()
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    if (colorThemeNeedsSave_) promptForUnsavedColorTheme();
    colorThemeSaveTimer_.reset();
}

void ColorThemeEditor::promptForUnsavedColorTheme()
{
    const int answer = dialogs_.runModalAlert(
        {.messageText = "Unsaved Theme Changes",
         .informativeText = "This color theme has unsaved changes.  Would you like to save it?",
         .buttons = {"NO", "YES"},
         .unattendedButton = 1});
    // "YES" is the second button, one past kAlertFirstButtonReturn.
    if (answer == kAlertFirstButtonReturn + 1) saveTheme();
    // Cleared whatever the answer or the save's outcome.
    colorThemeNeedsSave_ = false;
}

void ColorThemeEditor::controlsChanged()
{
    // The handler is optional; before it is set, changes go unreported.
    if (controlsChanged_) controlsChanged_();
}

}  // namespace vantorel
